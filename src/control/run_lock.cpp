/*
 * Takes a non-blocking exclusive flock on a descriptor for the run directory; the descriptor stays
 * open only while the lock is held, and the destructor closes it.
 */
#include "control/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestralund {

RunLock::RunLock(const std::filesystem::path& dir) {
  const std::string name = dir.empty() ? "." : dir.string();
  fd_ = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    reason_ = std::strerror(errno);
    return;
  }
  int rc;
  // A signal arriving during flock is retried rather than reported as a failure.
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    status_ = Status::held;
    return;
  }
  if (errno == EWOULDBLOCK) {
    status_ = Status::busy;
  } else {
    reason_ = std::strerror(errno);
  }
  ::close(fd_);
  fd_ = -1;
}

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kestralund
