/*
 * Runs an emulated monitor board on a pseudo-terminal, with one service thread between the pty and
 * the monitor. Bytes read from the pty go through take_input() to the monitor. What it answers
 * passes absorb() into a send queue, which send_due() writes out at the pace of the line. Console
 * commands and the public calls change the same state from other threads under one mutex, which
 * the service thread gives up while it polls. A byte on a pipe ends that poll early, so the loop
 * sees a command's changes or a stop at once.
 */
#include "virtual_board.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "board_log.h"
#include "board_pty.h"
#include "console.h"
#include "flash_file.h"
#include "monitor.h"
#include "monitor_text.h"
#include "pacer.h"
#include "core/serial/port.h"

namespace {

using Clock = std::chrono::steady_clock;

// Boards in one process share the PID, so their published names are kept apart here.
std::mutex g_names_mu;
// Holds full link paths, PID suffix included; the link named in the options is not entered here.
std::set<std::string> g_names;

constexpr std::size_t BOARD_READ_CHUNK = 4096;
// Shortest sleep between paced sends. At 38400 baud the line carries 38400 / 11 = 3490 bytes a
// second, one every 0.29 ms; waking after 1 ms instead sends about 3 bytes per wake-up.
constexpr auto BATCH = std::chrono::milliseconds(1);
// Longest the loop sleeps while the log has something pending, so that flush_due() gets its turn
// on a quiet line.
constexpr auto LOG_GATHER = std::chrono::milliseconds(50);

}  // namespace

// All state of the board, and the console's view of it. The BoardConsole overrides expect the
// caller to hold mu and never lock it themselves; stop() is the exception among the other methods,
// as it locks mu on its own.
struct VirtualBoard::Impl final : BoardConsole {
  // The order of the members matters: opt is filled before the monitor and the pacer read its
  // baud, and the machine exists before the monitor is given it. Baud 0 gives a rate of 0, which
  // turns pacing off.
  explicit Impl(BoardOptions o)
      : opt(std::move(o)), monitor(machine, opt.baud > 0), pacer(Pacer::wire_rate(opt.baud)) {}

  BoardOptions opt;
  // Guards the members below; mutable so that the const accessors can lock it.
  mutable std::mutex mu;
  mutable std::condition_variable rx_cv;
  Machine machine;
  Monitor monitor;
  Pacer pacer;
  BoardLog log;
  BoardPty pty;
  // Both ends of the wake-up pipe, -1 while the board is not started.
  int wake_r = -1;
  int wake_w = -1;
  std::string outq;  // what the loader has not taken yet
  // Bytes read from the pty since the last clear_received(), including those that arrive while the
  // board is silent.
  std::string rx_all;
  std::vector<std::string> complaint_list;
  std::string published;
  // Reason of the latest failed start() or flash save.
  std::string error;
  bool started = false;
  bool stopping = false;
  bool silent = false;
  bool deaf = false;         // takes nothing from the line: what the loader sends piles up
  bool cut_answer = false;   // the next answer goes out half, then the board falls silent
  std::size_t stretch = 0;   // bytes the next line with a "$" value carries after the value
  bool hung_up = false;
  bool write_blocked = false;  // the pty is full: wait for POLLOUT
  std::uint32_t garbage_seed = 0x2545F491;
  std::thread thread;

  bool start();
  void stop();
  void serve();
  // The result of the write is ignored on purpose: the pipe does not block, and when it is full a
  // wake-up is already waiting in it.
  void wake() const {
    if (wake_w >= 0) {
      char c = 1;
      [[maybe_unused]] ssize_t n = write(wake_w, &c, 1);
    }
  }
  void absorb(MonitorOutput& out, Clock::time_point now);
  void take_input(std::string_view bytes, Clock::time_point now);
  void send_due(Clock::time_point now);
  bool wants_pollout(Clock::time_point now) const;
  int poll_timeout_ns(Clock::time_point now) const;
  bool publish(std::string& why);
  void unpublish();
  void close_line();

  // BoardConsole, called with mu held.
  void press_reset_button() override {
    // Unasked texts take the same way through absorb() as answers, so a silent or hung-up board
    // drops them and an armed stretch applies to them too.
    MonitorOutput out;
    monitor.reset_button(out);
    absorb(out, Clock::now());
  }
  void send_unasked(std::string bytes) override {
    MonitorOutput out;
    out.tx = std::move(bytes);
    absorb(out, Clock::now());
  }
  void send_register_dump() override {
    MonitorOutput out;
    out.tx = register_dump(machine) + MONITOR_PROMPT;
    absorb(out, Clock::now());
  }
  void send_garbage(std::size_t n) override { send_unasked(garbage_bytes(n, garbage_seed)); }
  void set_keypad(std::uint8_t value) override {
    machine.mem[KEYPAD_REG] = value;
    log.note("keypad set to " + std::to_string(value), Clock::now());
  }
  void set_autostart_flag(bool on) override {
    // Replaces bit 0 alone and keeps the other seven: 0x5A becomes 0x5B when switched on.
    machine.mem[AUTOSTART_FLAG_ADDR] =
        static_cast<std::uint8_t>((machine.mem[AUTOSTART_FLAG_ADDR] & ~1u) | (on ? 1u : 0u));
  }
  void set_silent(bool s) override {
    // Ending the silence also ends deafness, even when the board was not silent; hence this comes
    // before the check for no change.
    if (!s) set_deaf(false);
    if (s == silent) return;
    silent = s;
    if (s) {
      // Going silent drops what is still queued, so nothing more goes out after the command.
      outq.clear();
      pacer.idle();
    } else {
      // The monitor saw none of the bytes that came during the silence, so a line begun before it
      // must not be joined to what comes next.
      monitor.clear_line();
    }
    log.note(s ? "gone silent" : "back from silence", Clock::now());
  }
  void set_deaf(bool d) override {
    if (d == deaf) return;
    deaf = d;
    log.note(d ? "stopped reading the line" : "reading the line again", Clock::now());
  }
  void cut_next_answer() override {
    cut_answer = true;
    log.note("the next answer goes out half", Clock::now());
  }
  void stretch_next_value(std::size_t n) override {
    stretch = n;
    log.note("the next value sent is followed by " + std::to_string(n) + " bytes", Clock::now());
  }
  void refuse_next_line(std::string prefix) override {
    log.note(
        prefix.empty() ? "the next line is refused" : "the next line starting \"" + prefix + "\" is refused",
        Clock::now());
    monitor.refuse_next(std::move(prefix));
  }
  void hang_up() override {
    // A second hang-up, or one before start(), does nothing. The service thread goes on running
    // and then polls the wake-up pipe alone.
    if (hung_up || !started) return;
    log.note("line hung up", Clock::now());
    close_line();
    hung_up = true;
  }
  std::string status() override {
    // Indexed by the number of monitor.mode(), so the order must follow that enumeration.
    static const char* const MODE_NAMES[] = {"at the prompt", "loading", "programming flash",
                                         "running the user program"};
    std::string s = hung_up ? "hung up"
                    : silent ? "silent"
                    : deaf   ? "not reading the line"
                             : MODE_NAMES[static_cast<int>(monitor.mode())];
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s; PC %04X%s; autostart %s; %zu bytes waiting to be sent", s.c_str(),
                  machine.regs.pc, machine.halted ? " (halted)" : "", machine.autostart_set() ? "on" : "off",
                  outq.size());
    return buf;
  }
};

// Makes the optional fixed link first, then the NAME.PID link. On failure the first link may
// already exist; start() calls unpublish() to take it back.
bool VirtualBoard::Impl::publish(std::string& why) {
  if (!opt.link.empty() && !publish_link(opt.link, pty.slave_path, why)) return false;
  if (!opt.publish) return true;
  if (!valid_board_name(opt.name)) {
    why = "board name \"" + opt.name + "\": only letters, digits, \"-\" and \"_\"";
    return false;
  }
  std::string dir = runtime_port_dir();
  if (!ensure_runtime_dir(dir, why)) return false;
  std::string suffix = "." + std::to_string(getpid());
  // Held from the search for a free name until its insertion, so two boards starting together
  // cannot pick the same path.
  std::lock_guard lk(g_names_mu);
  std::string path = dir + "/" + opt.name + suffix;
  // The first board takes the plain name and later ones count from 2: with PID 4711, vboard.4711,
  // then vboard-2.4711.
  for (int n = 2; g_names.count(path); ++n) path = dir + "/" + opt.name + "-" + std::to_string(n) + suffix;
  if (!publish_link(path, pty.slave_path, why)) return false;
  g_names.insert(path);
  published = path;
  return true;
}

void VirtualBoard::Impl::unpublish() {
  if (!opt.link.empty()) unpublish_link(opt.link, pty.slave_path);
  if (!published.empty()) {
    unpublish_link(published, pty.slave_path);
    std::lock_guard lk(g_names_mu);
    g_names.erase(published);
  }
}

void VirtualBoard::Impl::close_line() {
  // The line goes before the names that point at it: a loader reading then sees a hang-up,
  // not a port whose name vanished while it was still quiet.
  close_board_pty(pty);
  unpublish();
  outq.clear();
}

// Called with mu held. Publishing comes after the pty and the pipe are ready, since from then on a
// loader can find the board. Calling it on a started board succeeds and changes nothing.
bool VirtualBoard::Impl::start() {
  if (started) return true;
  Clock::time_point now = Clock::now();
  if (!opt.log_file.empty() && !log.open(opt.log_file, now)) {
    error = opt.log_file + ": " + std::strerror(errno);
    return false;
  }
  if (!opt.flash_file.empty() && !load_flash_file(opt.flash_file, machine.flash, error)) return false;
  if (!open_board_pty(pty, error)) return false;
  int p[2];
  // Non-blocking at both ends: wake() must not stall on a full pipe, and serve() reads until the
  // pipe is empty while holding mu.
  if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    close_board_pty(pty);
    return false;
  }
  wake_r = p[0];
  wake_w = p[1];
  if (!publish(error)) {
    unpublish();
    close_board_pty(pty);
    close(wake_r);
    close(wake_w);
    wake_r = wake_w = -1;
    return false;
  }
  log.note("serving on " + pty.slave_path +
               (opt.baud > 0 ? ", paced at " + std::to_string(opt.baud) + " baud" : ""),
           now);
  MonitorOutput out;
  // What the board says at power-on ("Starting ..." with autostart) waits on the line for the
  // first program that opens it; the loader flushes it at open, a terminal program shows it.
  monitor.power_on(opt.autostart, out);
  absorb(out, now);
  started = true;
  // The new thread waits for mu at the top of serve() until the caller of start() releases it, so
  // it finds the start-up complete.
  thread = std::thread([this] { serve(); });
  return true;
}

// Locks mu in two separate steps. Holding it across the join would deadlock, because serve() needs
// mu to get back from its poll and see stopping.
void VirtualBoard::Impl::stop() {
  {
    std::lock_guard lk(mu);
    if (!started) return;
    stopping = true;
  }
  wake();
  if (thread.joinable()) thread.join();
  std::lock_guard lk(mu);
  log.note("stopped", Clock::now());
  close_line();
  log.close();
  close(wake_r);
  close(wake_w);
  wake_r = wake_w = -1;
  started = false;
  stopping = false;
}

// Takes over everything the monitor produced. A silent or hung-up board loses only the text to
// send; complaints, notes and the flash save are still handled.
void VirtualBoard::Impl::absorb(MonitorOutput& out, Clock::time_point now) {
  // The stretch stays armed until a text that can really go out holds a value to stretch.
  if (stretch > 0 && !silent && !hung_up && stretch_value(out.tx, stretch)) {
    log.note("a value stretched by " + std::to_string(stretch) + " bytes", now);
    stretch = 0;
  }
  if (!silent && !hung_up) outq += out.tx;
  for (std::string& c : out.complaints) {
    log.complaint(c, now);
    complaint_list.push_back(std::move(c));
  }
  for (const std::string& n : out.notes) log.note(n, now);
  if (out.flash_written && !opt.flash_file.empty()) {
    std::string why;
    if (!save_flash_file(opt.flash_file, machine.flash, why)) {
      log.note("flash not saved: " + why, now);
      error = why;
    }
  }
  // Emptied so that a caller reusing the object cannot deliver the same output twice.
  out = MonitorOutput{};
}

void VirtualBoard::Impl::take_input(std::string_view bytes, Clock::time_point now) {
  // Recorded, logged and announced before the check for silence, so wait_received() also sees
  // bytes the monitor never gets.
  rx_all += bytes;
  log.rx(bytes, now);
  rx_cv.notify_all();
  if (silent) return;
  MonitorOutput out;
  monitor.receive(bytes, now, out);
  // Input that draws no answer yet, such as part of a line, leaves the cut armed. An answer of 9
  // bytes is cut to 4.
  if (cut_answer && !out.tx.empty()) {
    out.tx.resize(out.tx.size() / 2);
    // Must come before silent is set, since absorb() drops text on a silent board. Going through
    // set_silent() instead would clear the queue and lose the half answer.
    absorb(out, now);
    cut_answer = false;
    silent = true;
    log.note("answer cut in half; gone silent", now);
    return;
  }
  absorb(out, now);
}

// Unpaced, it writes until the queue is empty or the pty is full; paced, it writes one batch per
// call and leaves the rest to a later pass of the loop.
void VirtualBoard::Impl::send_due(Clock::time_point now) {
  while (!outq.empty() && pty.master >= 0) {
    std::size_t n = pacer.allowance(now, outq.size());
    if (n == 0) return;
    ssize_t w = write(pty.master, outq.data(), n);
    if (w < 0) {
      if (errno == EINTR) continue;
      // EAGAIN: the loader has not read; the rest waits here, in the board's own queue. The time
      // the line stands blocked earns no burst, or a loader that fell behind would later be sent
      // bytes faster than the wire carries them.
      write_blocked = errno == EAGAIN;
      pacer.idle();
      return;
    }
    write_blocked = false;
    // Counts what write() took, which may be less than n; the remainder stays at the front of the
    // queue.
    pacer.sent(static_cast<std::size_t>(w));
    // Logged before the erase, because the view points into outq.
    log.tx(std::string_view(outq).substr(0, static_cast<std::size_t>(w)), now);
    outq.erase(0, static_cast<std::size_t>(w));
    if (pacer.paced()) break;  // the next batch when its time has come
  }
  if (outq.empty()) pacer.idle();
}

bool VirtualBoard::Impl::wants_pollout(Clock::time_point now) const {
  if (outq.empty()) return false;
  if (!pacer.paced()) return true;
  // Paced, the pty's room matters only once the pacer lets a byte go: asked for earlier, a
  // writable pty would wake the loop again and again until then.
  return write_blocked && pacer.next_due() <= now;
}

// Time until the earliest thing to do: a monitor deadline, the next paced batch or a log flush.
// Returns -1 when there is none, meaning wait without limit.
int VirtualBoard::Impl::poll_timeout_ns(Clock::time_point now) const {
  std::optional<Clock::time_point> t = monitor.next_deadline();
  auto take = [&t](Clock::time_point c) {
    if (!t || c < *t) t = c;
  };
  if (pacer.paced() && !outq.empty() && !wants_pollout(now)) take(std::max(pacer.next_due(), now + BATCH));
  if (log.pending()) take(now + LOG_GATHER);
  if (!t) return -1;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*t - now).count();
  // A deadline already past gives 0. A far one is cut to one second, which fits an int; the loop
  // then wakes early and works out the rest anew.
  return static_cast<int>(std::clamp<long long>(ns, 0, 1'000'000'000));
}

// Each pass first does all work that is due and then sleeps, so changes made by another thread
// during the poll are acted on in the next pass.
void VirtualBoard::Impl::serve() {
  std::unique_lock lk(mu);
  char buf[BOARD_READ_CHUNK];
  while (!stopping) {
    Clock::time_point now = Clock::now();
    MonitorOutput out;
    monitor.tick(now, out);
    absorb(out, now);
    send_due(now);
    log.flush_due(now);

    // A deaf board does not ask for input, so the loader's bytes stay in the pty until it fills.
    pollfd fds[2] = {{wake_r, POLLIN, 0}, {pty.master, static_cast<short>(deaf ? 0 : POLLIN), 0}};
    if (wants_pollout(now)) fds[1].events |= POLLOUT;
    int nfds = pty.master >= 0 ? 2 : 1;
    int timeout_ns = poll_timeout_ns(now);
    timespec ts{timeout_ns / 1'000'000'000, timeout_ns % 1'000'000'000};
    lk.unlock();
    int r = ppoll(fds, static_cast<nfds_t>(nfds), timeout_ns < 0 ? nullptr : &ts, nullptr);
    // Other threads may have run meanwhile: a hang-up can have closed the pty, which is why
    // pty.master is tested again before the read.
    lk.lock();
    if (r < 0) continue;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (read(wake_r, drain, sizeof drain) > 0) {
      }
    }
    if (nfds == 2 && pty.master >= 0 && (fds[1].revents & POLLIN)) {
      ssize_t n = read(pty.master, buf, sizeof buf);
      if (n > 0) take_input(std::string_view(buf, static_cast<std::size_t>(n)), Clock::now());
    }
    if (nfds == 2 && (fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN) && !deaf) {
      // The board holds the slave itself, so this should not happen; do not spin if it does.
      lk.unlock();
      // Paused without the mutex, so stop() and the other calls can get in.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lk.lock();
    }
  }
}

VirtualBoard::VirtualBoard(BoardOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
VirtualBoard::~VirtualBoard() { stop(); }

bool VirtualBoard::start() {
  std::lock_guard lk(impl_->mu);
  return impl_->start();
}
// Takes no lock here, unlike start(), because Impl::stop() must release mu before it joins the
// thread.
void VirtualBoard::stop() { impl_->stop(); }
const std::string& VirtualBoard::slave_path() const { return impl_->pty.slave_path; }
const std::string& VirtualBoard::published_path() const { return impl_->published; }
std::string VirtualBoard::last_error() const {
  std::lock_guard lk(impl_->mu);
  return impl_->error;
}
// Reads the settings through the board's own descriptor of the slave; false once that is closed.
bool VirtualBoard::line_settings(termios& t) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->pty.slave_hold >= 0 && tcgetattr(impl_->pty.slave_hold, &t) == 0;
}

bool VirtualBoard::serving() const {
  std::lock_guard lk(impl_->mu);
  return impl_->started && !impl_->hung_up;
}

std::string VirtualBoard::command(std::string_view line) {
  std::lock_guard lk(impl_->mu);
  std::string reply = run_console_command(*impl_, line);
  // The service thread may be asleep with the old events and timeout; waking it makes new output
  // or a changed deaf flag count at once.
  impl_->wake();
  return reply;
}

std::vector<std::uint8_t> VirtualBoard::memory(std::uint16_t start, std::size_t count) const {
  std::lock_guard lk(impl_->mu);
  // Cut at the end of the 64 KiB space rather than wrapped: start 0xFFF0 with count 64 gives 16
  // bytes.
  std::size_t n = std::min<std::size_t>(count, 0x10000 - start);
  return {impl_->machine.mem.begin() + start, impl_->machine.mem.begin() + start + n};
}
void VirtualBoard::poke(std::uint16_t addr, std::uint8_t value) {
  std::lock_guard lk(impl_->mu);
  impl_->machine.mem[addr] = value;
}
std::vector<std::uint8_t> VirtualBoard::flash(std::uint16_t start, std::size_t count) const {
  std::lock_guard lk(impl_->mu);
  std::size_t n = std::min<std::size_t>(count, 0x10000 - start);
  return {impl_->machine.flash.begin() + start, impl_->machine.flash.begin() + start + n};
}
CpuRegisters VirtualBoard::registers() const {
  std::lock_guard lk(impl_->mu);
  return impl_->machine.regs;
}
void VirtualBoard::set_registers(const CpuRegisters& regs) {
  std::lock_guard lk(impl_->mu);
  impl_->machine.regs = regs;
}
std::string VirtualBoard::received() const {
  std::lock_guard lk(impl_->mu);
  return impl_->rx_all;
}
void VirtualBoard::clear_received() {
  std::lock_guard lk(impl_->mu);
  impl_->rx_all.clear();
}
// Releases mu while it waits, so the service thread can add bytes. The whole record is searched
// each time: a needle split over two reads is found, and one received earlier succeeds at once
// unless clear_received() was called.
bool VirtualBoard::wait_received(std::string_view needle, int timeout_ms) const {
  std::unique_lock lk(impl_->mu);
  return impl_->rx_cv.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                               [&] { return impl_->rx_all.find(needle) != std::string::npos; });
}
std::vector<std::string> VirtualBoard::complaints() const {
  std::lock_guard lk(impl_->mu);
  return impl_->complaint_list;
}
