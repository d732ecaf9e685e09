#include "core/session.h"

#include <cerrno>
#include <cstring>

#include "core/trace.h"

namespace {

using Clock = std::chrono::steady_clock;

// Failures of a read, write or wait that mean the line itself is gone; for a network port also
// the connection's end and a network that no longer reaches the server.
bool line_gone(int err) {
  return err == EIO || err == ENXIO || err == ENODEV || err == ETIMEDOUT || err == ECONNRESET || err == EPIPE ||
         err == ECONNABORTED || err == ENETUNREACH || err == EHOSTUNREACH || err == ENETDOWN;
}

std::string lost_reason_text(int err) {
  if (err == ETIMEDOUT) return "the board stopped reading";
  if (err == ENODEV) return "the device was removed";
  if (err == ECONNRESET || err == EPIPE) return SERVER_CLOSED_REASON;
  return std::strerror(err);
}

constexpr char BACKSPACE = 0x08;
constexpr char DELETE = 0x7f;
constexpr char RESET_BYTE = 0x03;

bool is_typed_character(unsigned char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

Session::~Session() {
  // The program's own session outlives main: a port still open there is the device's to keep.
  if (port_) port_->close();
}

Session& session() {
  static Session the_session;
  return the_session;
}

void Session::adopt(std::unique_ptr<Port> port) {
  port_ = std::move(port);
  terminal.typed = 0;
  update_watch();
}

int Session::close_port() {
  trace("close_port(): hport=0x%x ... ", static_cast<unsigned>(handle_value()));
  if (!port_) {
    trace("invalid handle\n");
    errno = EBADF;
    return -1;
  }
  std::unique_ptr<Port> closing = std::move(port_);
  terminal.typed = 0;
  update_watch();
  // Offline names no device: there is nothing to close.
  const bool offline_port = closing->offline();
  const int r = closing->close();
  if (r != 0 || offline_port) {
    trace("ERROR\n");
    errno = EIO;
    return -1;
  }
  trace("OK\n");
  return 0;
}

void Session::lose_line(int err) {
  if (!port_ || port_->offline()) return;
  const std::string reason = lost_reason_text(err);
  trace("port: line lost: %s\n", reason.c_str());
  port_->close();
  port_.reset();
  terminal.typed = 0;
  lost_reason_ = reason;
  ++losses_;
  update_watch();
  // A listener may open a port or run an exchange: the list is not walked while it changes.
  const auto listeners = line_lost_;
  for (const auto& fn : listeners) fn(reason);
  errno = err;
}

template <typename T>
T Session::checked(T result) {
  if (result < 0 && line_gone(errno)) lose_line(errno);
  return result;
}

long Session::write(const void* buf, std::size_t n) {
  // Offline nothing is written: no exchange starts, and the request has nowhere to go.
  if (port_ && port_->offline()) {
    errno = ENOTCONN;
    return -1;
  }
  ++writes_;
  if (!port_ || (!buf && n > 0)) return -1;
  const long r = checked(port_->write_all(buf, n));
  if (r > 0) bytes_written_ += static_cast<unsigned long long>(r);
  return r;
}

long Session::read(void* buf, std::size_t n) {
  if (!port_ || (!buf && n > 0)) {
    if (buf && n > 0) static_cast<char*>(buf)[0] = 0;
    return -1;
  }
  const long r = checked(port_->read_waiting(buf, n));
  if (r < 0 && n > 0 && buf) static_cast<char*>(buf)[0] = 0;
  return r;
}

int Session::wait_readable(int timeout_ms) {
  if (!port_) return -1;
  const int r = checked(port_->wait_readable(timeout_ms));
  // A quiet line may be a removed one: an adapter's node can go before its descriptor fails.
  if (r == 0 && !check_line()) return -1;
  return r;
}

bool Session::check_line() {
  if (!port_) return false;
  if (port_->still_there()) return true;
  lose_line(ENODEV);
  return false;
}

void Session::erase_typed() {
  if (terminal.typed == 0 || !connected()) return;
  const std::string rubout(terminal.typed, BACKSPACE);
  terminal.typed = 0;
  trace("session: %zu typed characters erased before the request\n", rubout.size());
  write(rubout.data(), rubout.size());
}

long Session::send(std::string_view bytes) {
  erase_typed();
  return write(bytes.data(), bytes.size());
}

long Session::send_keys(std::string_view bytes) {
  // The monitor's own line editing, so the host knows what its line holds.
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r' || c == RESET_BYTE) {
      terminal.typed = 0;
    } else if (c == BACKSPACE || c == DELETE) {
      if (terminal.typed > 0) --terminal.typed;
    } else if (is_typed_character(u)) {
      ++terminal.typed;
    }
  }
  return write(bytes.data(), bytes.size());
}

void Session::hold() {
  ++holds_;
  update_watch();
}

void Session::release() {
  if (holds_ > 0) --holds_;
  update_watch();
}

void Session::set_reader(std::function<int()> reader) {
  reader_ = std::move(reader);
  update_watch();
}

void Session::ready() {
  if (!reader_ || !poll_enabled() || resting_) return;
  // The descriptor is not watched while the poll rests: a stream is read once a rest.
  resting_ = true;
  update_watch();
  const int rest = reader_();
  schedule(SessionTimer::PollRest, rest > POLL_REST_MS ? rest : POLL_REST_MS, [this] {
    resting_ = false;
    // What came during the rest is read now, before anything else is due. What the last read left
    // behind may also sit in a port's own buffer, where no descriptor shows it.
    if (reader_ && poll_enabled() && connected() && (poll.full_read || wait_readable(0) > 0)) {
      ready();
      return;
    }
    update_watch();
  });
}

void Session::update_watch() {
  if (!loop_) return;
  const int fd = port_ ? port_->descriptor() : -1;
  const int wanted = (fd >= 0 && reader_ && poll_enabled() && !resting_) ? fd : -1;
  if (wanted == watched_fd_) return;
  watched_fd_ = wanted;
  if (wanted >= 0) {
    loop_->watch(wanted);
  } else {
    loop_->unwatch();
  }
}

void Session::schedule(SessionTimer timer, int ms, std::function<void()> fn) {
  timers_[static_cast<std::size_t>(timer)] = Due{Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms), std::move(fn)};
  arm_loop();
}

void Session::cancel(SessionTimer timer) {
  timers_[static_cast<std::size_t>(timer)].reset();
  arm_loop();
}

bool Session::scheduled(SessionTimer timer) const { return timers_[static_cast<std::size_t>(timer)].has_value(); }

void Session::timer_due() {
  armed_.reset();
  const auto now = Clock::now();
  for (auto& slot : timers_) {
    if (!slot || slot->at > now) continue;
    // The timer may schedule itself again from its own call.
    std::function<void()> fn = std::move(slot->fn);
    slot.reset();
    if (fn) fn();
  }
  arm_loop();
}

void Session::arm_loop() {
  std::optional<Clock::time_point> next;
  for (const auto& slot : timers_)
    if (slot && (!next || slot->at < *next)) next = slot->at;
  if (!loop_) return;
  if (next == armed_) return;
  armed_ = next;
  if (!next) {
    loop_->cancel_wake();
    return;
  }
  // Rounded up: a wake a fraction of a millisecond early would find nothing due and ask again,
  // over and over until the time came.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(*next - Clock::now()).count();
  loop_->wake_after(us > 0 ? static_cast<int>((us + 999) / 1000) : 0);
}

void Session::on_line_lost(std::function<void(const std::string&)> fn) { line_lost_.push_back(std::move(fn)); }

void Session::set_event_loop(EventLoop* loop) {
  if (loop_ && loop_ != loop) {
    loop_->unwatch();
    loop_->cancel_wake();
  }
  loop_ = loop;
  watched_fd_ = -1;
  armed_.reset();
  update_watch();
  arm_loop();
}

void Session::reset() {
  if (port_) port_->close();
  port_.reset();
  writes_ = 0;
  bytes_written_ = 0;
  lost_reason_.clear();
  losses_ = 0;
  holds_ = 0;
  resting_ = false;
  reader_ = nullptr;
  line_lost_.clear();
  for (auto& slot : timers_) slot.reset();
  open_error.clear();
  open_notice.clear();
  exchange = {};
  poll = {};
  watch = {};
  terminal.reset();
  update_watch();
  arm_loop();
}
