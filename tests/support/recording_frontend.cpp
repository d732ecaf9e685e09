/*
 * Stands in for the real windows: calls from the core become text in events or values in public
 * fields, which a test reads afterwards. Answers come from fields the test sets beforehand, such
 * as file_answer, refuse_windows and missing_views. The on_... hooks run inside the call that
 * triggers them, so a test can act in the middle of an operation.
 */
#include "recording_frontend.h"

#include <string>

const char* win_name(Win win) {
  switch (win) {
    case Win::Main:
      return "Main";
    case Win::Registers:
      return "Registers";
    case Win::Memory:
      return "Memory";
    case Win::Io:
      return "Io";
    case Win::Clock:
      return "Clock";
    case Win::Version:
      return "Version";
    case Win::Save:
      return "Save";
    case Win::Port:
      return "Port";
    case Win::Address:
      return "Address";
    case Win::Progress:
      return "Progress";
  }
  // Reached only by a value outside the enumerators above.
  return "?";
}

RecordingFrontend::RecordingFrontend() { set_frontend(this); }
// Leaves no front end installed; one that was set before this object is not put back.
RecordingFrontend::~RecordingFrontend() { set_frontend(nullptr); }

void RecordingFrontend::message_box(Win parent, std::string_view title, std::string_view text) {
  events.push_back(std::string("message_box ") + win_name(parent) + "|" + std::string(title) + "|" +
                   std::string(text));
}

std::optional<std::string> RecordingFrontend::file_dialog(Win parent, FileDialogMode mode) {
  events.push_back(std::string("file_dialog ") + win_name(parent) + "|" +
                   std::to_string(static_cast<unsigned>(mode)));
  // The answer is not used up: later dialogs get the same one until the test changes it.
  return file_answer;
}

void RecordingFrontend::progress_open(Win parent, std::string_view title, std::string_view text,
                                      bool with_bar) {
  events.push_back(std::string("progress_open ") + win_name(parent) + "|" + std::string(title) + "|" +
                   std::string(text) + "|" + (with_bar ? "bar" : "nobar"));
  progress_open_now = true;
}

void RecordingFrontend::progress_set(int percent) {
  events.push_back("progress_set " + std::to_string(percent));
  progress_values.push_back(percent);
}

void RecordingFrontend::progress_close() {
  events.push_back("progress_close");
  progress_open_now = false;
  // Both flags are dropped so that a press in one progress window cannot cancel the next.
  cancel_offered = false;
  cancel_pressed = false;
}

void RecordingFrontend::set_busy_cursor(Win win, Cursor cursor) {
  events.push_back(std::string("set_busy_cursor ") + win_name(win) + "|" +
                   std::to_string(static_cast<int>(cursor)));
  // Setting the cursor also counts as a pass of the event pump, so on_pending_events can run from
  // here, after the cursor event is recorded.
  handle_pending_events();
}

void RecordingFrontend::handle_pending_events() {
  // Counted before the hook, which therefore sees its own pass included.
  ++pending_passes;
  if (on_pending_events) on_pending_events();
}

void RecordingFrontend::show_status(std::string_view text) {
  status = std::string(text);
  events.push_back("status " + status);
}

// Kept apart from events: every state change updates the field.
void RecordingFrontend::show_connection(std::string_view text) { connection = std::string(text); }

void RecordingFrontend::set_autostart_check(bool on) {
  autostart_check = on;
  events.push_back(std::string("autostart_check ") + (on ? "1" : "0"));
}

bool RecordingFrontend::append_view(View view, std::string_view text) {
  if (missing_views.count(view) != 0) return false;
  views[view] += std::string(text);
  return true;
}

bool RecordingFrontend::append_feed(View view, const FeedText& text) {
  if (missing_views.count(view) != 0) return false;
  // Stamps come as offsets into the new text and are stored as offsets into the whole view, so
  // this must run before the append: with 12 characters already there, a stamp at 3 is kept as 15.
  for (std::size_t at : text.stamps) stamps[view].push_back(views[view].size() + at);
  views[view] += text.text;
  return true;
}

bool RecordingFrontend::window_exists(Win win) { return windows.count(win) != 0; }

bool RecordingFrontend::create_window(Win win) {
  // Recorded before the refusal, so a failed attempt shows in events too.
  events.push_back(std::string("create_window ") + win_name(win));
  if (refuse_windows) return false;
  windows.insert(win);
  return true;
}

void RecordingFrontend::set_field(Field field, std::string_view text) { fields[field] = std::string(text); }

void RecordingFrontend::select_walker_view(WalkerView view) {
  events.push_back("select_walker_view " + std::to_string(static_cast<int>(view)));
  if (on_select_walker_view) on_select_walker_view(view);
}

// Matches keep their order of arrival, and an event shorter than prefix does not match.
// "progress_" picks out the open, set and close events together.
std::vector<std::string> RecordingFrontend::events_starting(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (std::string_view(e).substr(0, prefix.size()) == prefix) out.push_back(e);
  return out;
}

// Forgets the call history only: views, stamps, fields, windows, status and the scripted answers
// stay as they are.
void RecordingFrontend::clear() {
  events.clear();
  progress_values.clear();
  pending_passes = 0;
}
