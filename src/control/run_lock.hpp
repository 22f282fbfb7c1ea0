// One run at a time in a run directory. Two runs started in the same directory would write the
// same file names (kovrel.out, the phase-matrix files, the reports) and each would replace the
// other's results. A run therefore holds an exclusive advisory lock (flock) on the directory
// itself for as long as it lives: nothing is created in the directory, and the system releases
// the lock when the process ends, however it ends (a kill included).
#pragma once

#include <filesystem>
#include <string>

namespace kestralund {

class RunLock {
 public:
  enum class Status {
    held,        // this process holds the directory
    busy,        // another process holds it
    unavailable  // the file system cannot lock it (reason())
  };

  // Tries once to lock `dir`; never waits.
  explicit RunLock(const std::filesystem::path& dir);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  Status status() const { return status_; }
  const std::string& reason() const { return reason_; }

 private:
  int fd_ = -1;
  Status status_ = Status::unavailable;
  std::string reason_;
};

}  // namespace kestralund
