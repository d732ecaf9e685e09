// The front end: the only way board operations reach the screen.
// The GTK front end implements it (src/gui/gtk_frontend.*); tests use a recorder
// (tests/support/recording_frontend.*); the command-line companion will print.
//
//   message_box(parent, title, text)       modal; returns when closed
//   file_dialog(parent, mode)              chosen path, or empty optional when cancelled
//   progress_open/progress_set/progress_close   the one progress window
//   progress_offer_cancel()                the open progress window gets a Cancel button
//   progress_cancelled()                   its Cancel was pressed since it was offered
//   set_busy_cursor(win, cursor)           cursor on a window, then one main-loop iteration
//   handle_pending_events()                one pass of pending events (pump_events sleeps)
//   show_status(text)                      the status line
//   set_autostart_check(on)                the menu check mark, without running its handler
//   append_view(view, text)                text whole at the end of a view; false (dropped) when none
//   append_feed(view, text)                a terminal feed's text with its stamps, in one go
//   window_exists / create_window          the windows that exist at most once
//   set_field(field, text)                 one read-only entry of an inspector window
//   mark_field(field, changed)             that entry shown as changed since the fill before, or not
//   mark_view_spans(view, spans)           spans of the text last appended to a view shown as changed
//   highlight_view_line(view, line, scroll)   one line of the text last appended to a view
//                                          highlighted (none: no line), and scrolled into view
//   select_walker_view(view)               activate a View radio item of the walker
//   show_connection(text)                  the connection field beside the status line (may show nothing)
//   board_outputs_changed()                the display or LEDs last read changed (board_outputs.h)
// Plus the helpers the core builds on it: pump_events, set_status, status_printf, term_append,
// term_printf.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/term_feed.h"

enum class Win {
  Main,
  Registers,
  Memory,
  Io,
  Clock,
  Version,
  Save,
  Port,
  Address,
  Progress,  // the open progress window
};

enum class View { Terminal, Memory };

enum class Cursor : int { LeftPtr = 68, Watch = 150 };

// What a file dialog is for. The bits are tested in this order: Load gives the open dialog
// "Load File", else Save gives "Save File", else SaveAs "Save File As", else Log "Log to File"
// (the terminal's log: log files offered, and no question before an existing file, which the
// caller asks about); None has no title.
enum class FileDialogMode : unsigned { None = 0, Load = 1, Save = 2, SaveAs = 4, Log = 8 };
constexpr FileDialogMode operator|(FileDialogMode a, FileDialogMode b) {
  return static_cast<FileDialogMode>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_mode(FileDialogMode mode, FileDialogMode bit) {
  return (static_cast<unsigned>(mode) & static_cast<unsigned>(bit)) != 0;
}

enum class Field {
  // register window
  Pc,
  Ir,
  Acc,
  X,
  Sp,
  Iv,
  FlagI,
  FlagO,
  FlagN,
  FlagZ,
  FlagC,
  // I/O ports window
  IoDisplay,
  IoLeds,
  IoKeypad,
  IoIrq,
  IoUartStat,
  IoUartData,
  IoClock,
  IoSpiStat,
  IoSpiData,
  // version window rows 0..5
  Version0,
  Version1,
  Version2,
  Version3,
  Version4,
  Version5,
};

// Characters of a view's text: line counted from 0 in the text last appended, column in that line.
struct ViewSpan {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t length = 0;
  bool operator==(const ViewSpan&) const = default;
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  virtual void message_box(Win parent, std::string_view title, std::string_view text) = 0;
  virtual std::optional<std::string> file_dialog(Win parent, FileDialogMode mode) = 0;
  virtual void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) = 0;
  virtual void progress_set(int percent) = 0;
  virtual void progress_close() = 0;
  // A front end without a way to cancel offers none: the operation then runs to its end.
  virtual void progress_offer_cancel() {}
  virtual bool progress_cancelled() { return false; }
  virtual void set_busy_cursor(Win win, Cursor cursor) = 0;
  virtual void handle_pending_events() = 0;
  virtual void show_status(std::string_view text) = 0;
  virtual void set_autostart_check(bool on) = 0;
  virtual bool append_view(View view, std::string_view text) = 0;
  // The terminal's feed with the lines' time stamps in it (core/term_stamp.h), which a front end
  // may show apart from the board's text; by default the text as it is.
  virtual bool append_feed(View view, const FeedText& text) { return append_view(view, text.text); }
  virtual bool window_exists(Win win) = 0;
  virtual bool create_window(Win win) = 0;
  virtual void set_field(Field field, std::string_view text) = 0;
  // What changed is decided by the core; a front end only shows it (and tells assistive technology).
  virtual void mark_field(Field /*field*/, bool /*changed*/) {}
  // The spans replace those marked before in the view.
  virtual void mark_view_spans(View /*view*/, const std::vector<ViewSpan>& /*spans*/) {}
  virtual void highlight_view_line(View /*view*/, std::optional<std::size_t> /*line*/, bool /*scroll*/) {}
  virtual void select_walker_view(WalkerView view) = 0;
  virtual void show_connection(std::string_view /*text*/) {}
  // A front end that shows the board's display and LEDs reads board_outputs() again.
  virtual void board_outputs_changed() {}
  // Where a value belongs, the board's answer held something else (line noise, a line cut
  // short); what names the value, line is the answer line as it came. The readers still show
  // what they always have; a front end that must not print a value the board never sent (trelliq-ctl)
  // fails instead.
  virtual void answer_unreadable(std::string_view /*what*/, std::string_view /*line*/) {}
};

// The front end in use (the session's); every core operation goes through it.
Frontend& frontend();
void set_frontend(Frontend* fe);

// n = ms / 22 passes (at least one) of a 1 ms sleep and the pending events.
void pump_events(unsigned ms);
// board_state = state and the status line shows its text.
void set_status(BoardState state);
// A text on the status line, cut at 199 characters; board_state does not change.
[[gnu::format(printf, 1, 2)]] void status_printf(const char* fmt, ...);
const char* status_text(BoardState state);
// Text from the board, whole and never a format ("%" stays "%"); the characters appended,
// 0 when the view is not there.
int term_append(View view, std::string_view text);
// The host's own formatted texts, cut at 199 characters; 0 when the view is not there.
[[gnu::format(printf, 2, 3)]] int term_printf(View view, const char* fmt, ...);
