#include "cli/term_frontend.h"

#include <unistd.h>

#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// A line rewritten more often than this only costs the terminal time.
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);

std::string size_text(double bytes) {
  char buf[32];
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  else
    std::snprintf(buf, sizeof buf, "%.1f KiB", bytes / 1024);
  return buf;
}

}  // namespace

std::string progress_text(std::string_view label, int percent, double total_bytes, double elapsed_s) {
  const double done = total_bytes * percent / 100.0;
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, "%.*s %3d%%  %s of %s", static_cast<int>(label.size()), label.data(),
                        percent, size_text(done).c_str(), size_text(total_bytes).c_str());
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
}

TermFrontend::~TermFrontend() {
  erase();
  set_frontend(nullptr);
}

void TermFrontend::message_box(Win, std::string_view, std::string_view text) {
  erase();
  messages.emplace_back(text);
  // The boxes' texts break lines for a window; one line reads better on a terminal.
  std::string line(text);
  for (std::size_t i; (i = line.find("\n ")) != std::string::npos;) line.replace(i, 2, " ");
  for (char& c : line)
    if (c == '\n') c = ' ';
  std::fprintf(err_, "trelliq-ctl: %s\n", line.c_str());
  std::fflush(err_);
}

void TermFrontend::track_progress(std::string label, double total_bytes) {
  label_ = std::move(label);
  total_ = total_bytes;
  span_offset_ = 0;
  span_bytes_ = total_bytes;
  started_ = Clock::now();
}

void TermFrontend::progress_span(double offset, double bytes) {
  span_offset_ = offset;
  span_bytes_ = bytes;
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
  draw(percent >= 100);
}

void TermFrontend::progress_close() {
  open_ = false;
  erase();
}

void TermFrontend::draw(bool force) {
  if (!show_ || label_.empty() || total_ <= 0) return;
  const auto now = Clock::now();
  if (!force && drawn_ > 0 && now - last_draw_ < REDRAW_EVERY) return;
  last_draw_ = now;
  const double done = span_offset_ + span_bytes_ * percent_ / 100.0;
  const int overall = static_cast<int>(std::lround(done * 100.0 / total_));
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  std::string text = progress_text(label_, overall > 100 ? 100 : overall, total_, elapsed);
  // Blanks over what a longer line before left behind.
  const std::size_t width = text.size();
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

std::string TermFrontend::field(Field f) const {
  auto it = fields_.find(f);
  return it == fields_.end() ? std::string() : it->second;
}
