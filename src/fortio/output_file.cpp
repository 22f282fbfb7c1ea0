/*
 * Writes an output file under a temporary name beside its final one and renames it into place only
 * when every byte has been written. The stream's buffer writes straight to the temporary's
 * descriptor and keeps the errno of the first failed write. commit() flushes, checks that errno
 * and the stream state, then closes and renames. Any failure goes through fail(), which removes
 * the temporary, prints a message and throws; a file never committed is discarded by the
 * destructor.
 */
#include "fortio/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fortio/output.hpp"

namespace kestralund {

namespace {

constexpr std::size_t buffer_size = 1 << 16;

}  // namespace

// For "out/kovrel.out" in process 123 the temporary is "out/.kovrel.out.tmp.123".
std::filesystem::path temporary_for(const std::filesystem::path& path) {
  std::string name(1, '.');
  name += path.filename().string();
  name += ".tmp.";
  name += std::to_string(::getpid());
  return path.parent_path() / name;
}

OutputFile::Buffer::Buffer() : text_(buffer_size) {
  setp(text_.data(), text_.data() + buffer_size);
}

bool OutputFile::Buffer::drain() {
  const char* next = pbase();
  const char* const end = pptr();
  // A short write advances `next` and loops for the rest; EINTR retries; any other failure stops
  // the loop and is kept.
  while (error == 0 && next < end) {
    const ssize_t written = ::write(fd, next, static_cast<std::size_t>(end - next));
    if (written < 0) {
      if (errno != EINTR) error = errno;
    } else {
      next += written;
    }
  }
  setp(text_.data(), text_.data() + buffer_size);  // after a failure the text is dropped
  return error == 0;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  // Returning eof when the drain fails makes the stream set badbit.
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputFile::Buffer::sync() { return drain() ? 0 : -1; }

OutputFile::OutputFile(std::filesystem::path path, std::string_view routine, std::ostream& out)
    : path_(std::move(path)),
      temporary_(temporary_for(path_)),
      routine_(routine),
      out_(out),
      stream_(&buffer_) {
  buffer_.fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (buffer_.fd < 0) fail("create", errno);
}

OutputFile::~OutputFile() {
  if (!done_) discard();
}

void OutputFile::commit() {
  stream_.flush();
  if (buffer_.error != 0) fail("write", buffer_.error);
  if (!stream_) fail("write", EIO);  // a failure without a system reason
  // The descriptor is set to -1 before close, so a failure there does not let discard() close it
  // again.
  const int fd = std::exchange(buffer_.fd, -1);
  if (::close(fd) != 0) fail("write", errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("create", errno);
  done_ = true;
}

void OutputFile::fail(const char* what, int error) {
  const std::string reason = std::strerror(error);
  discard();
  fortio::print(out_, routine_, ". Cannot ", what, " the file ", path_.string(), ": ", reason);
  throw OutputError(std::string("cannot ") + what + " " + path_.string() + ": " + reason);
}

void OutputFile::discard() {
  // Setting done_ makes the destructor do nothing after a failed commit.
  if (buffer_.fd >= 0) ::close(std::exchange(buffer_.fd, -1));
  ::unlink(temporary_.c_str());
  done_ = true;  // nothing left to discard
}

}  // namespace kestralund
