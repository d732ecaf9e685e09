/*
 * Exchanges raw bytes with a board over a terminal device. open() sets up a non-blocking
 * descriptor, send() writes to it, and both readers wait in fill(), which appends what has arrived
 * to buf_. That buffer outlives a call, so bytes behind a match stay for the next read.
 */
#include "board_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

BoardClient::~BoardClient() { close(); }

bool BoardClient::open(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetspeed(&t, B38400);
    tcsetattr(fd_, TCSANOW, &t);
  }
  buf_.clear();
  return true;
}

// Resetting fd_ makes a second call harmless; open() and the destructor both rely on that.
void BoardClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool BoardClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    // write() may take only part of the bytes; the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool BoardClient::fill(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
  char tmp[4096];
  ssize_t n = ::read(fd_, tmp, sizeof tmp);
  if (n <= 0) return false;
  buf_.append(tmp, static_cast<std::size_t>(n));
  return true;
}

std::string BoardClient::read_until(std::string_view needle, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  found_ = false;
  for (;;) {
    std::size_t at = buf_.find(needle);
    if (at != std::string::npos) {
      found_ = true;
      // Returns the text through the needle: from "ab# cd", "# " yields "ab# " and leaves "cd"
      // buffered.
      std::string out = buf_.substr(0, at + needle.size());
      buf_.erase(0, at + needle.size());
      return out;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    fill(static_cast<int>(left));
  }
  // On a timeout the caller gets everything collected, with found_ false.
  std::string out = std::move(buf_);
  buf_.clear();
  return out;
}

std::string BoardClient::read_for(int ms) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // Keeps collecting until the deadline, however early data arrives.
    fill(static_cast<int>(left));
  }
  std::string out = std::move(buf_);
  buf_.clear();
  return out;
}
