/*
 * Plays the far end of a serial line on the master of a pseudo-terminal, while the loader opens
 * the slave by its path. The master is non-blocking, so sending and reading wait in poll().
 * Threads in senders_ write through this same object, which is why hang_up() and the destructor
 * join them before closing the master. After a failed open or a hang-up master_ is -1, and the
 * loops end at once.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

PtyPair::PtyPair() {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    // The message is built before close(), which may change errno.
    error_ = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return;
  }
  char name[128];
  if (ptsname_r(fd, name, sizeof name) != 0) {
    error_ = std::string("ptsname: ") + std::strerror(errno);
    close(fd);
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  master_ = fd;
  slave_path_ = name;
}

PtyPair::~PtyPair() {
  wait_sent();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtyPair::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && master_ >= 0) {
    ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      // A write may take only part: if 6 of 10 bytes go, the next one starts at offset 6.
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The line is full until the loader reads. Each wait is limited to 100 ms, but the retries
      // as a whole have no deadline.
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return done == bytes.size();
}

// Pauses add up: pieces with 10 and 20 ms go out after about 10 and 30 ms. Each call starts its
// own thread, so two scripts run side by side.
void PtyPair::send_later(std::vector<Piece> script) {
  senders_.emplace_back([this, script = std::move(script)] {
    for (const Piece& p : script) {
      std::this_thread::sleep_for(std::chrono::milliseconds(p.pause_ms));
      send(p.bytes);
    }
  });
}

void PtyPair::wait_sent() {
  for (std::thread& t : senders_)
    if (t.joinable()) t.join();
  senders_.clear();
}

// The quiet time starts again after each read: with 100 ms, bytes arriving at 0, 80 and 160 ms are
// all returned.
std::string PtyPair::received(int quiet_ms) {
  std::string out;
  char buf[512];
  while (master_ >= 0) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Bytes that arrive in the same read after the needle are returned too, and a later call will not
// see them.
std::string PtyPair::read_until(std::string_view needle, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string out;
  char buf[512];
  while (master_ >= 0 && out.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    if (!(p.revents & POLLIN)) break;  // the loader's side is closed
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0)
      out.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EAGAIN)
      break;
  }
  return out;
}

// Opened on the first call and shared by later ones; the pair closes it, so callers must not.
int PtyPair::open_slave() {
  if (slave_ < 0 && !slave_path_.empty()) slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return slave_;
}

void PtyPair::hang_up() {
  wait_sent();
  if (master_ >= 0) close(master_);
  master_ = -1;
}
