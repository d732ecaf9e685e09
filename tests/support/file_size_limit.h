// A file size limit for the length of a scope: writes past it fail with EFBIG, as on a full disk.
//   FileSizeLimit limit(4096);  limit.ok()  false when the limit could not be set
// SIGXFSZ is ignored meanwhile, so the write fails instead of ending the test; both come back at
// the end of the scope.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace test_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGXFSZ, &ignore, &saved_action_) != 0) return;
    signal_set_ = true;
    if (getrlimit(RLIMIT_FSIZE, &saved_limit_) != 0) return;
    rlimit small = saved_limit_;
    small.rlim_cur = bytes;
    limit_set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (limit_set_) setrlimit(RLIMIT_FSIZE, &saved_limit_);
    if (signal_set_) sigaction(SIGXFSZ, &saved_action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  [[nodiscard]] bool ok() const { return limit_set_; }

 private:
  struct sigaction saved_action_ {};
  rlimit saved_limit_{};
  bool signal_set_ = false;
  bool limit_set_ = false;
};

}  // namespace test_support
