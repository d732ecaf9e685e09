#include "core/term_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TerminalLog::~TerminalLog() { close_fd(); }

bool TerminalLog::open_fd(int flags) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | flags, 0644);
  if (fd_ >= 0) return true;
  error_ = std::strerror(errno);
  return false;
}

void TerminalLog::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TerminalLog::open(const std::string& path, LogMode mode) {
  stop();
  error_.clear();
  path_ = path;
  bytes_ = 0;
  if (open_fd(mode == LogMode::Replace ? O_TRUNC : 0)) return true;
  path_.clear();
  return false;
}

bool TerminalLog::write(std::string_view bytes) {
  if (fd_ < 0) return true;  // none, or paused while the line is lost: nothing comes then
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = std::strerror(n < 0 ? errno : ENOSPC);
      failed_path_ = path_;
      stop();
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    bytes_ += static_cast<unsigned long long>(n);
  }
  return true;
}

void TerminalLog::pause() { close_fd(); }

bool TerminalLog::resume() {
  if (!active() || fd_ >= 0) return true;
  if (open_fd(0)) return true;
  path_.clear();
  return false;
}

void TerminalLog::stop() {
  close_fd();
  path_.clear();
}

std::string TerminalLog::name() const {
  const std::size_t slash = path_.rfind('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}
