// A front end for tests: keeps every call, answers dialogs from a script, owns no window.
//   events            every call in order, as text ("message_box Main|ERROR|Cannot open ...")
//   progress_values   every progress_set since the last clear, in order
//   fields, views     what the windows would show (missing_views: views that are not there)
//   stamps            where the time stamps appended to a view begin in its text
//   marks             the fields marked as changed by the last mark_field of each (true) or not
//   view_spans, view_line   the spans marked and the line highlighted in a view's last text
//   status, connection  the status line and the connection field as last shown
//   outputs_changed   how often the display or LEDs last read changed
//   cancel_offered, cancel_pressed   the progress window's Cancel: offered by the operation, pressed by the test
//   file_answer       what file_dialog returns next (empty optional: cancelled)
//   on_pending_events called at every pass of the event pump (tests run a poll there)
// Install it with set_frontend(&rec); it uninstalls itself when destroyed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/monitor/frontend.h"

class RecordingFrontend : public Frontend {
 public:
  RecordingFrontend();
  ~RecordingFrontend() override;

  void message_box(Win parent, std::string_view title, std::string_view text) override;
  std::optional<std::string> file_dialog(Win parent, FileDialogMode mode) override;
  void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) override;
  void progress_set(int percent) override;
  void progress_close() override;
  void progress_offer_cancel() override { cancel_offered = true; }
  bool progress_cancelled() override { return cancel_offered && cancel_pressed; }
  void set_busy_cursor(Win win, Cursor cursor) override;
  void handle_pending_events() override;
  void show_status(std::string_view text) override;
  void show_connection(std::string_view text) override;
  void set_autostart_check(bool on) override;
  bool append_view(View view, std::string_view text) override;
  bool append_feed(View view, const FeedText& text) override;
  bool window_exists(Win win) override;
  bool create_window(Win win) override;
  void set_field(Field field, std::string_view text) override;
  void mark_field(Field field, bool changed) override { marks[field] = changed; }
  void mark_view_spans(View view, const std::vector<ViewSpan>& spans) override { view_spans[view] = spans; }
  void highlight_view_line(View view, std::optional<std::size_t> line, bool scroll) override {
    view_line[view] = line;
    if (line && scroll) ++view_line_scrolls;
  }
  void select_walker_view(WalkerView view) override;
  void board_outputs_changed() override { ++outputs_changed; }

  // Events whose text starts with prefix.
  std::vector<std::string> events_starting(std::string_view prefix) const;
  void clear();

  std::vector<std::string> events;
  std::vector<int> progress_values;
  std::map<Field, std::string> fields;
  std::map<Field, bool> marks;
  std::map<View, std::vector<ViewSpan>> view_spans;
  std::map<View, std::optional<std::size_t>> view_line;
  int view_line_scrolls = 0;
  std::map<View, std::string> views;
  std::map<View, std::vector<std::size_t>> stamps;  // where each stamp begins in views (also there)
  std::set<Win> windows;
  std::string status;
  std::string connection;  // the connection field (not in events)
  int outputs_changed = 0;  // board_outputs_changed calls (not in events)
  std::optional<bool> autostart_check;
  bool progress_open_now = false;
  bool cancel_offered = false;  // the open progress window has a Cancel button
  bool cancel_pressed = false;  // a test pressed it (say, from on_pending_events)
  int pending_passes = 0;
  bool refuse_windows = false;   // create_window fails (a window that cannot be built)
  std::set<View> missing_views;  // views that are not there: append_view drops their text

  std::optional<std::string> file_answer;
  std::function<void()> on_pending_events;
  std::function<void(WalkerView)> on_select_walker_view;
};

const char* win_name(Win win);
