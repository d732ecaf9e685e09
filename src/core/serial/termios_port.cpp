#include "core/serial/termios_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/serial/port_holder.h"

namespace {

class TermiosPort final : public Port {
 public:
  TermiosPort(int fd, const termios& saved, std::string path) : fd_(fd), saved_(saved), path_(std::move(path)) {
    struct stat st {};
    if (fstat(fd_, &st) == 0) rdev_ = st.st_rdev;
  }
  ~TermiosPort() override {
    if (fd_ >= 0) close();
  }
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  long write_all(const void* buf, std::size_t n) override;
  long read_waiting(void* buf, std::size_t n) override;
  int wait_readable(int timeout_ms) override;
  bool still_there() override;
  int close() override;
  int descriptor() const override { return fd_; }

 private:
  bool hung_up();
  bool drain_until(std::chrono::steady_clock::time_point deadline);

  int fd_;
  termios saved_;
  std::string path_;  // the name it was opened by (a by-id link stays that link)
  dev_t rdev_ = 0;
};

int ms_left(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

long TermiosPort::write_all(const void* buf, std::size_t n) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  // The bytes must be on the wire within their wire time plus a grace: a board program that
  // stopped reading (or an adapter that stopped sending) would otherwise hold the GUI forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(write_deadline_ms(n));
  const auto* p = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // The driver's buffer is full: wait until it takes more; a line that hangs up ends the wait.
    const int left = ms_left(deadline);
    if (left == 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    pollfd pfd{fd_, POLLOUT, 0};
    int r = ::poll(&pfd, 1, left);
    if (r < 0 && errno != EINTR) return -1;
    if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
      errno = EIO;
      return -1;
    }
  }
  // Drained, so the bytes are on the wire before the caller's next pause starts.
  if (!drain_until(deadline)) {
    errno = ETIMEDOUT;
    return -1;
  }
  return static_cast<long>(n);
}

// tcdrain has no time limit; the output queue is watched until it is empty first, so that
// tcdrain is left only the last bytes in the UART.
bool TermiosPort::drain_until(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) < 0 || queued <= 0) break;
    const int left = ms_left(deadline);
    if (left == 0) return false;
    ::poll(nullptr, 0, left < 2 ? left : 2);
  }
  while (tcdrain(fd_) < 0 && errno == EINTR) {
  }
  return true;
}

bool TermiosPort::still_there() {
  if (fd_ < 0) return false;
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) return st.st_rdev == rdev_;
  return errno != ENOENT && errno != ENOTDIR;
}

// A hung-up tty reads as end of file forever; only poll tells it apart from a quiet line.
bool TermiosPort::hung_up() {
  pollfd pfd{fd_, POLLIN, 0};
  if (::poll(&pfd, 1, 0) <= 0) return false;
  if (!(pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
  int waiting = 0;
  return ioctl(fd_, FIONREAD, &waiting) < 0 || waiting == 0;
}

long TermiosPort::read_waiting(void* buf, std::size_t n) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  auto* p = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (got > 0) break;  // hand over what came; the failure shows on the next read
      return -1;
    }
    break;  // nothing more waiting
  }
  if (got == 0 && n > 0 && hung_up()) {
    errno = EIO;
    return -1;
  }
  return static_cast<long>(got);
}

int TermiosPort::wait_readable(int timeout_ms) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pfd{fd_, POLLIN, 0};
    int r = ::poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return 0;
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      int waiting = 0;
      if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) return 1;
      errno = EIO;
      return -1;
    }
    return 1;
  }
}

int TermiosPort::close() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  int fd = fd_;
  fd_ = -1;
  ioctl(fd, TIOCNXCL);
  // The device's own settings come back; a line that is already gone cannot take them.
  tcsetattr(fd, TCSANOW, &saved_);
  return ::close(fd);
}

}  // namespace

std::string access_hint(const struct stat& st) {
  // Only a group that may read and write the device opens it for its members.
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
  std::vector<char> buf(4096);
  group g{};
  group* found = nullptr;
  if (getgrgid_r(st.st_gid, &g, buf.data(), buf.size(), &found) != 0 || !found) return {};
  const std::string name = found->gr_name;
  return "your user must be in the group \"" + name + "\" that owns the device: sudo adduser $USER " +
         name + ", then log in again";
}

namespace {

std::string open_reason(const std::string& path, int err) {
  if (err == EBUSY) {
    const std::string holder = port_holder(path);
    return path + " is busy: " + (holder.empty() ? std::string("another program") : holder) + " is using it";
  }
  std::string reason = "cannot open " + path + ": " + std::strerror(err);
  struct stat st {};
  if (err == EACCES && stat(path.c_str(), &st) == 0) {
    const std::string hint = access_hint(st);
    if (!hint.empty()) reason += " (" + hint + ")";
  }
  return reason;
}

PortOpenResult fail(PortOpenResult::Stage stage, int err, std::string reason) {
  PortOpenResult r;
  r.stage = stage;
  r.error = err;
  r.reason = std::move(reason);
  return r;
}

bool same_line_settings(const termios& want, const termios& got) {
  constexpr tcflag_t cflags = CSIZE | CSTOPB | PARENB | CRTSCTS | CREAD | CLOCAL;
  constexpr tcflag_t iflags = ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IXON | IXOFF | IXANY;
  constexpr tcflag_t lflags = ICANON | ECHO | ISIG | IEXTEN;
  return (want.c_cflag & cflags) == (got.c_cflag & cflags) &&
         (want.c_iflag & iflags) == (got.c_iflag & iflags) &&
         (want.c_lflag & lflags) == (got.c_lflag & lflags) &&
         (want.c_oflag & OPOST) == (got.c_oflag & OPOST) && cfgetispeed(&got) == cfgetispeed(&want) &&
         cfgetospeed(&got) == cfgetospeed(&want);
}

// Applies t and reads it back: tcsetattr reports success when any part of it took.
int set_and_check(int fd, const termios& t, bool timing) {
  if (tcsetattr(fd, TCSANOW, &t) < 0) return errno;
  termios back{};
  if (tcgetattr(fd, &back) < 0) return errno;
  bool ok = timing ? back.c_cc[VMIN] == t.c_cc[VMIN] && back.c_cc[VTIME] == t.c_cc[VTIME]
                   : same_line_settings(t, back);
  return ok ? 0 : EINVAL;
}

}  // namespace

void apply_line_settings(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                                      ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &=
      ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CRTSCTS);
  t.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
}

void apply_read_timing(termios& t) {
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

PortOpenResult open_termios_port(const std::string& path) {
  using Stage = PortOpenResult::Stage;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == EISDIR) return fail(Stage::Open, ENOTTY, path + " is not a terminal device");
    return fail(Stage::Open, err, open_reason(path, err));
  }
  // TIOCEXCL keeps other users out, but not root; the lock also refuses a second open
  // from a program running as root, this one included.
  if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
    int err = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return fail(Stage::Open, err, open_reason(path, err));
  }
  ioctl(fd, TIOCEXCL);

  termios saved{};
  if (tcgetattr(fd, &saved) < 0) {
    int err = errno;
    ::close(fd);
    if (err == ENOTTY || err == EINVAL)
      return fail(Stage::Configuration, ENOTTY, path + " is not a terminal device");
    return fail(Stage::Configuration, err,
                "cannot set the line settings of " + path + ": " + std::strerror(err));
  }
  auto port = std::make_unique<TermiosPort>(fd, saved, path);

  termios t = saved;
  apply_line_settings(t);
  if (int err = set_and_check(fd, t, false)) {
    port->close();
    return fail(Stage::Configuration, err,
                "cannot set the line settings of " + path + ": " + std::strerror(err));
  }
  apply_read_timing(t);
  if (int err = set_and_check(fd, t, true)) {
    port->close();
    return fail(Stage::Timing, err, "cannot set the read timing of " + path + ": " + std::strerror(err));
  }
  // A pseudo-terminal has no modem lines; that is not an error.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);
  // Bytes that waited on the line before we owned it belong to an earlier program (or
  // arrived with the wrong settings): an answer reader must never take them for its own.
  tcflush(fd, TCIFLUSH);

  PortOpenResult r;
  r.port = std::move(port);
  r.stage = Stage::Done;
  return r;
}
