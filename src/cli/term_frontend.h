// trelliq-ctl's front end: the core's operations on a terminal.
//   TermFrontend(quiet)       message boxes as one line on standard error; the windows that exist
//                             at most once are there, and what the core shows in their fields is kept
//   track_progress(label, n, basis)  the next progress windows move one line on standard error for
//                             n bytes: by the windows' percentage, or by what the caller counts
//   progress_count(bytes, what)  Counted: bytes done so far, and what they are ("3 of 9 records")
//   progress_span(offset, n)  the windows that follow cover bytes offset..offset+n of those n
//   stop_progress()           progress windows show nothing again
//   field(f)                  the text the core last set in a field ("" when it set none)
//   changed(f)                the core marked the field as changed by its last fill
//   messages                  every message box's text, in order
//   unreadable()              the first value the board's answer did not hold (line noise)
//   progress_text(...)        the progress line: percent, what was counted, bytes, rate and time left
//   size_text(bytes)          "512 B", "13.4 KiB"
//   cancel_signal()           the signal that pressed Cancel (SIGINT, SIGTERM); 0 when none did
// Progress shows only when standard error is a terminal and -q was not given. While a progress
// window offers Cancel (a load), SIGINT and SIGTERM press it; at any other time they end the
// program as they always do.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/monitor/frontend.h"

// "load  42%  120 of 286 records  13.4 KiB of 32.0 KiB  3.4 KiB/s  0:06 left"; the count when
// given, rate and time left once there is one.
std::string progress_text(std::string_view label, double done_bytes, double total_bytes, double elapsed_s,
                          std::string_view counted = {});
std::string size_text(double bytes);

enum class ProgressBasis {
  Percent,  // what the core's progress window shows
  Counted,  // what the caller tells progress_count (a load: the file's bytes and records sent)
};

class TermFrontend final : public Frontend {
 public:
  explicit TermFrontend(bool quiet, std::FILE* err = stderr);
  ~TermFrontend() override;

  void message_box(Win parent, std::string_view title, std::string_view text) override;
  std::optional<std::string> file_dialog(Win, FileDialogMode) override { return std::nullopt; }
  void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) override;
  void progress_set(int percent) override;
  void progress_close() override;
  void progress_offer_cancel() override;
  bool progress_cancelled() override;
  void set_busy_cursor(Win, Cursor) override {}
  void handle_pending_events() override {}
  void show_status(std::string_view text) override { status_ = text; }
  void set_autostart_check(bool) override {}
  bool append_view(View, std::string_view) override { return false; }
  bool window_exists(Win) override { return true; }
  bool create_window(Win) override { return true; }
  void set_field(Field field, std::string_view text) override { fields_[field] = text; }
  void mark_field(Field field, bool changed) override;
  void select_walker_view(WalkerView) override {}
  void answer_unreadable(std::string_view what, std::string_view line) override;

  void track_progress(std::string label, double total_bytes, ProgressBasis basis = ProgressBasis::Percent);
  void progress_span(double offset, double bytes);
  void progress_count(double done_bytes, std::string counted);
  void stop_progress();
  [[nodiscard]] int cancel_signal() const;

  [[nodiscard]] std::string field(Field f) const;
  [[nodiscard]] bool has_field(Field f) const { return fields_.count(f) != 0; }
  [[nodiscard]] bool changed(Field f) const { return changed_.count(f) != 0; }
  void clear_fields() {
    fields_.clear();
    changed_.clear();
  }
  [[nodiscard]] const std::string& status() const { return status_; }
  // The first value the core could not read from the board's answer since the last clear:
  // "what in <the line, its bytes escaped>", or "" when every value was there.
  [[nodiscard]] const std::string& unreadable() const { return unreadable_; }
  void clear_unreadable() { unreadable_.clear(); }
  std::vector<std::string> messages;

 private:
  void draw();
  void erase();

  std::FILE* err_;
  bool show_;  // a terminal, and not quiet
  std::map<Field, std::string> fields_;
  std::set<Field> changed_;
  std::string status_;
  std::string unreadable_;

  std::string label_;
  double total_ = 0;
  double span_offset_ = 0;
  double span_bytes_ = 0;
  ProgressBasis basis_ = ProgressBasis::Percent;
  double counted_bytes_ = 0;
  std::string counted_;
  bool drew_end_ = false;
  bool open_ = false;
  int percent_ = 0;
  std::size_t drawn_ = 0;  // characters of the line on the terminal now
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point last_draw_{};
};
