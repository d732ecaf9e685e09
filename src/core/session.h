// The session with the board: the one open port and everything that shares it.
//   session()                     the program's session (one GUI thread)
//
// The line
//   adopt(port)                   the port the serial layer opened becomes the one open port
//   close_port()                  its settings restored and closed; "close_port(): hport=... " traced
//   has_port() / connected() / offline()   any port / a device or network port / the offline port
//   handle_value()                what the trace shows as hport: the descriptor, 100 offline, -1 none
//   descriptor()                  the open port's file descriptor (-1: none to watch)
//   read(buf, n), wait_readable(ms), check_line()   what is waiting; a wait; the node still there
//   writes(), bytes_written()     writes made (each starts a new exchange) and their bytes
//   lost_reason(), losses()       why the line was last lost, and how often
// A read, write or wait that means the line is gone (EIO, ENXIO, ENODEV, a hang-up, the node
// removed, a write that cannot drain in time; for network ports also a closed or unreachable
// connection) closes the port at once, traces "port: line lost: REASON" and tells the listeners.
//
// Requests. An Exchange (core/monitor/channel.h) writes a request and reads its answer; the
// session writes only what has no answer to read:
//   send(bytes)                   a request of the host whose answer is left to the poll
//   send_keys(bytes)              what the user typed in the terminal, byte for byte
// Every request of the host first erases what the user has typed since the last line end, one
// backspace a character, so the monitor runs the request alone (erase_typed()).
//
// The poll (core/monitor/poll.h) and its hold
//   poll_enabled(), PollHold      an exchange holds the poll off the port; holds nest
//   set_reader(fn)                what runs when the line is readable or hangs up; it returns how
//                                 long the poll may rest before it reads again (ms)
//   ready()                       the event loop's call when the port's descriptor is readable
// The port's descriptor is watched only while the poll may read: no wake-up while idle or
// while an exchange owns the port. After each read the poll rests (POLL_REST_MS, longer while
// what it read waits for the terminal's frame anyway) and then reads at once what came meanwhile,
// so a steady stream wakes the program a few times a second, not at every byte.
//
// Time: a handful of one-shot timers, armed in the event loop only while one is due
//   schedule(timer, ms, fn), cancel(timer), timer_due()
//
// Listeners: on_line_lost(fn) is called once a lost line has been closed, with the reason
// (SERVER_CLOSED_REASON when a network server ended the connection).
//
// State of the layers above that lives as long as the line: exchange, poll, watch, terminal.
// Wiring, kept by reset(): the front end (core/monitor/frontend.h) and the event loop.
//   reset()                       the port closed, every state, listener and timer dropped
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/port.h"
#include "core/term_feed.h"
#include "core/term_log.h"
#include "core/term_stamp.h"

class Frontend;
class ServerProbe;

// What runs the session: the front end's main loop watches the port and keeps time for it.
// The GTK front end implements it with GLib sources; without one (trelliq-ctl, most tests)
// nothing is watched and nobody reads but the operations themselves.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Call Session::ready() while fd is readable or hung up, until unwatch() or the next watch().
  virtual void watch(int fd) = 0;
  virtual void unwatch() = 0;
  // Call Session::timer_due() once, after ms; a later wake_after replaces it.
  virtual void wake_after(int ms) = 0;
  virtual void cancel_wake() = 0;
};

inline constexpr const char* SERVER_CLOSED_REASON = "the server closed the connection";

enum class SessionTimer : std::size_t {
  PollRest,       // the poll may read again
  TerminalFrame,  // the terminal takes what the poll kept for it
  LineWatch,      // the watch for a lost line tries again
  LogFailed,      // the terminal's log failed: its box opens outside the poll
  Count,
};

// The exchange the line reader is in (core/monitor/channel.cpp).
struct ExchangeState {
  unsigned long writes = 0;  // writes() when it began: every write starts a new one
  bool forced = false;       // a new one was begun without a write
  bool met_silence = false;  // once silent, its later reads return at once
};

// The poll's own state (core/monitor/poll.cpp).
struct PollState {
  std::string tail;               // the end of the previous read, for announcements split across reads
  unsigned long tail_writes = 0;  // writes() at that read: an exchange since ends the tail
  bool in_poll = false;           // the register fill runs the event loop; no poll inside it
  bool full_read = false;         // the last read filled its buffer: more may be waiting
  TerminalFeed feed;              // what it read for the open terminal and the view has not taken
  // What the inspectors do when the board announces by itself (core/inspect installs them).
  std::function<void(std::string_view rest)> register_dump;  // rest: what followed the header in the read
  std::function<void()> memory_display;
};

// The watch for a lost port to come back (core/monitor/reconnect.cpp).
struct LineWatchState {
  bool active = false;
  bool server_closed = false;          // a network server closed the line: was it handed to another client?
  bool taken = false;                  // it was: no watch, the next operation connects again
  unsigned long tries = 0;             // opens tried since start-up
  std::shared_ptr<ServerProbe> probe;  // the connection attempt to a network port's server
};

// The terminal as far as the line is concerned.
struct TerminalState {
  bool active = false;     // the terminal owns all incoming text; no announcement is acted on
  std::size_t typed = 0;   // characters the user typed since the last line end (the monitor's line)
  bool timestamps = false; // each line the board sends shows the host's time in front
  LineStamper stamper;     // where the board's lines begin
  TerminalLog log;         // the live log (core/monitor/terminal_log.h)

  void reset() {
    active = false;
    typed = 0;
    timestamps = false;
    stamper.reset();
    log.stop();
  }
};

class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- the line
  void adopt(std::unique_ptr<Port> port);
  int close_port();
  [[nodiscard]] bool has_port() const { return port_ != nullptr; }
  [[nodiscard]] bool connected() const { return port_ != nullptr && !port_->offline(); }
  [[nodiscard]] bool offline() const { return port_ != nullptr && port_->offline(); }
  [[nodiscard]] int handle_value() const { return port_ ? port_->trace_value() : -1; }
  [[nodiscard]] int descriptor() const { return port_ ? port_->descriptor() : -1; }
  // The open port to look at (nullptr: none); bytes go through the session's writers only.
  [[nodiscard]] const Port* port() const { return port_.get(); }
  long read(void* buf, std::size_t n);
  int wait_readable(int timeout_ms);
  bool check_line();
  [[nodiscard]] unsigned long writes() const { return writes_; }
  [[nodiscard]] unsigned long long bytes_written() const { return bytes_written_; }
  [[nodiscard]] const std::string& lost_reason() const { return lost_reason_; }
  [[nodiscard]] unsigned long losses() const { return losses_; }

  // --- requests without an answer to read
  long send(std::string_view bytes);
  long send_keys(std::string_view bytes);
  void erase_typed();

  // --- the poll
  [[nodiscard]] bool poll_enabled() const { return holds_ == 0; }
  class PollHold {
   public:
    explicit PollHold(Session& s) : s_(s) { s_.hold(); }
    ~PollHold() { s_.release(); }
    PollHold(const PollHold&) = delete;
    PollHold& operator=(const PollHold&) = delete;

   private:
    Session& s_;
  };
  void set_reader(std::function<int()> reader);
  void ready();

  // --- time
  void schedule(SessionTimer timer, int ms, std::function<void()> fn);
  void cancel(SessionTimer timer);
  [[nodiscard]] bool scheduled(SessionTimer timer) const;
  void timer_due();

  // --- listeners
  void on_line_lost(std::function<void(const std::string& reason)> fn);

  // --- wiring
  void set_frontend(Frontend* fe) { frontend_ = fe; }
  [[nodiscard]] Frontend* frontend_ptr() const { return frontend_; }
  void set_event_loop(EventLoop* loop);
  [[nodiscard]] bool watching() const { return watched_fd_ >= 0; }

  void reset();

  std::string open_error;   // why the last open of a port failed (core/serial/port.cpp)
  std::string open_notice;  // what the user should know of the last open that worked
  ExchangeState exchange;
  PollState poll;
  LineWatchState watch;
  TerminalState terminal;

  // The poll rests at least this long after a read: the old poll's period, so the monitor's
  // announcements are acted on as soon as before.
  static constexpr int POLL_REST_MS = 20;

 private:
  friend class Exchange;  // core/monitor/channel.h: the only writer of requests with an answer
  long write(const void* buf, std::size_t n);
  void hold();
  void release();
  void lose_line(int err);
  template <typename T>
  T checked(T result);
  void update_watch();
  void arm_loop();

  std::unique_ptr<Port> port_;
  unsigned long writes_ = 0;
  unsigned long long bytes_written_ = 0;
  std::string lost_reason_;
  unsigned long losses_ = 0;
  int holds_ = 0;
  bool resting_ = false;

  std::function<int()> reader_;
  std::vector<std::function<void(const std::string&)>> line_lost_;

  struct Due {
    std::chrono::steady_clock::time_point at;
    std::function<void()> fn;
  };
  std::array<std::optional<Due>, static_cast<std::size_t>(SessionTimer::Count)> timers_{};
  std::optional<std::chrono::steady_clock::time_point> armed_;

  Frontend* frontend_ = nullptr;
  EventLoop* loop_ = nullptr;
  int watched_fd_ = -1;
};

Session& session();
