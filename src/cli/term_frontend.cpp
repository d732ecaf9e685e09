/*
 * Turns the core's window calls into terminal output: one progress line rewritten in place, and
 * message boxes as plain lines. track_progress() sets the label and total without which draw()
 * shows nothing; after that, percentages or counted bytes reach draw(), which has progress_text()
 * word the line. drawn_ remembers how wide that line is, so that erase() can blank it before other
 * text is printed. Two signal flags link the interrupt handler with the Cancel calls.
 */
#include "cli/term_frontend.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// A line rewritten more often than this only costs the terminal time.
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);

// What a signal handler may touch: whether Cancel is on offer, and the signal that pressed it.
volatile sig_atomic_t g_cancel_offered = 0;
volatile sig_atomic_t g_cancel_pressed = 0;

// Does only what a handler may: set a flag, or restore the default action and raise the signal
// again. The second way lets the parent process see a death by that signal and not an ordinary
// exit.
extern "C" void on_interrupt(int sig) {
  if (g_cancel_offered) {
    g_cancel_pressed = sig;
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// SA_RESTART lets an interrupted read or write carry on, so a pressed Cancel takes effect when
// progress_cancelled() is next asked.
void set_interrupt_handler(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

std::string size_text(double bytes) {
  char buf[32];
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  else
    std::snprintf(buf, sizeof buf, "%.1f KiB", bytes / 1024);
  return buf;
}

// 8192 of 32768 bytes after 2 s make 25%, a rate of 4.0 KiB/s and, with 24576 bytes to go, "0:06
// left".
std::string progress_text(std::string_view label, double done_bytes, double total_bytes, double elapsed_s,
                          std::string_view counted) {
  const double done = std::clamp(done_bytes, 0.0, total_bytes);
  // A total of 0 gives 0% instead of a division by zero.
  const int percent = total_bytes > 0 ? static_cast<int>(done * 100 / total_bytes) : 0;
  const std::string count = counted.empty() ? std::string() : "  " + std::string(counted);
  char buf[200];
  int n =
      std::snprintf(buf, sizeof buf, "%.*s %3d%%%s  %s of %s", static_cast<int>(label.size()), label.data(),
                    percent, count.c_str(), size_text(done).c_str(), size_text(total_bytes).c_str());
  // Before the first bytes, and in the first tenth of a second, a rate would be noise.
  if (done > 0 && elapsed_s >= 0.1 && n > 0) {
    const double rate = done / elapsed_s;
    const long left = std::lround((total_bytes - done) / rate);
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "  %s/s  %ld:%02ld left",
                  size_text(rate).c_str(), left / 60, left % 60);
  }
  return buf;
}

TermFrontend::TermFrontend(bool quiet, std::FILE* err) : err_(err), show_(!quiet && isatty(fileno(err))) {
  set_frontend(this);
  set_interrupt_handler(on_interrupt);
}

TermFrontend::~TermFrontend() {
  erase();
  set_interrupt_handler(SIG_DFL);
  set_frontend(nullptr);
}

void TermFrontend::message_box(Win, std::string_view, std::string_view text) {
  erase();
  messages.emplace_back(text);
  // The boxes' texts break lines for a window; one line reads better on a terminal.
  std::string line(text);
  // A line break followed by a space becomes one space, then each break left becomes a space: "A\n
  // B\nC" prints as "A B C".
  for (std::size_t i; (i = line.find("\n ")) != std::string::npos;) line.replace(i, 2, " ");
  for (char& c : line)
    if (c == '\n') c = ' ';
  std::fprintf(err_, "trelliq-ctl: %s\n", line.c_str());
  std::fflush(err_);
}

// Until progress_span() narrows it, a window covers the whole total. The clock starts here and not
// in progress_open(), so the rate runs across several windows.
void TermFrontend::track_progress(std::string label, double total_bytes, ProgressBasis basis) {
  label_ = std::move(label);
  total_ = total_bytes;
  span_offset_ = 0;
  span_bytes_ = total_bytes;
  basis_ = basis;
  counted_bytes_ = 0;
  counted_.clear();
  drew_end_ = false;
  started_ = Clock::now();
}

// With offset 100 and 50 bytes, a window at 40% stands for 120 bytes done.
void TermFrontend::progress_span(double offset, double bytes) {
  span_offset_ = offset;
  span_bytes_ = bytes;
}

void TermFrontend::progress_count(double done_bytes, std::string counted) {
  counted_bytes_ = done_bytes;
  counted_ = std::move(counted);
  if (open_) draw();
}

void TermFrontend::stop_progress() {
  erase();
  label_.clear();
  total_ = 0;
}

void TermFrontend::progress_open(Win, std::string_view, std::string_view, bool) {
  open_ = true;
  percent_ = 0;
}

void TermFrontend::progress_set(int percent) {
  if (!open_) return;
  percent_ = percent;
  draw();
}

// Withdrawing the offer lets the next signal end the program again. The pressed signal is kept, so
// cancel_signal() can still name it afterwards.
void TermFrontend::progress_close() {
  open_ = false;
  g_cancel_offered = 0;
  erase();
}

void TermFrontend::progress_offer_cancel() {
  // Cleared before the offer is made; the other way round, a signal arriving between the two lines
  // would be lost.
  g_cancel_pressed = 0;
  g_cancel_offered = 1;
}

bool TermFrontend::progress_cancelled() { return g_cancel_offered && g_cancel_pressed; }

int TermFrontend::cancel_signal() const { return g_cancel_pressed; }

void TermFrontend::draw() {
  if (!show_ || label_.empty() || total_ <= 0) return;
  const auto now = Clock::now();
  const bool counted = basis_ == ProgressBasis::Counted;
  const double done = counted ? counted_bytes_ : span_offset_ + span_bytes_ * percent_ / 100.0;
  // The end is drawn once, however often it is reported; the rest at most every REDRAW_EVERY.
  const bool at_end = done >= total_;
  // drawn_ is 0 when no line is showing, so the first draw after an erase() is not held back by
  // the time limit.
  if (at_end ? drew_end_ : drawn_ > 0 && now - last_draw_ < REDRAW_EVERY) return;
  drew_end_ = at_end;
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  std::string text = progress_text(label_, done, total_, elapsed, counted ? counted_ : std::string());
  // Blanks over what a longer line before left behind.
  const std::size_t width = text.size();
  // If 40 characters stood there and the new text has 36, four blanks cover the rest. drawn_ then
  // takes 36, the width without blanks.
  if (drawn_ > width) text.append(drawn_ - width, ' ');
  std::fprintf(err_, "\r%s\r", text.c_str());
  std::fflush(err_);
  drawn_ = width;
}

void TermFrontend::erase() {
  if (drawn_ == 0) return;
  std::fprintf(err_, "\r%*s\r", static_cast<int>(drawn_), "");
  std::fflush(err_);
  drawn_ = 0;
}

void TermFrontend::answer_unreadable(std::string_view what, std::string_view line) {
  // Only the first bad value is kept, until clear_unreadable().
  if (!unreadable_.empty()) return;
  // The line as its bytes came: noise is shown, never sent to the terminal as it stands.
  std::string shown;
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else if (c == '\\' || c == '"') shown += std::string("\\") + ch;
    else if (c >= 0x20 && c < 0x7F) shown += ch;
    else {
      // A byte such as 0x1B becomes the four characters \x1B, so it cannot act as a terminal
      // control.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  unreadable_ = std::string(what) + " in \"" + shown + "\"";
}

void TermFrontend::mark_field(Field field, bool changed) {
  if (changed)
    changed_.insert(field);
  else
    changed_.erase(field);
}

// Looks up without inserting, so asking for an unset field does not make has_field() true.
std::string TermFrontend::field(Field f) const {
  auto it = fields_.find(f);
  return it == fields_.end() ? std::string() : it->second;
}
