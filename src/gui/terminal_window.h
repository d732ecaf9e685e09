// The terminal form of the main window: a console on the monitor. The view is the monitor's
// screen, never the user's to edit: each key the user presses goes to the board as its byte, and
// what the board sends (its echo included) is appended at the end.
//   exec_term()                     open or close the terminal (declared in gui/handlers.h)
//   TerminalPane(max_lines)         the terminal's view in its scroller; the terminal form holds one.
//                                   max_lines: the lines the view keeps (0: no limit)
//     view()                        the text view: read-only, its insert point at the end
//     append(bytes)                 board text after the last character: a line longer than
//                                   TERMINAL_LINE_BREAK is broken in the view, the oldest whole
//                                   lines beyond max_lines go (once a hundredth of max_lines more
//                                   has come), and the view follows its end unless the user has
//                                   scrolled away from it
//     append(bytes, stamps)         the same, where STAMP_LENGTH bytes at each offset of stamps are
//                                   a line's time stamp, shown in a fainter colour (STAMP_TAG)
//     type(bytes)                   bytes as typed: to the board (offline: into the view)
//     paste(text)                   a paste: every character, line ends as LF; refused with a beep
//                                   (nothing sent) when it holds a character above U+00FF
//     copy(), select_all(), clear() the context menu's Copy, Select All and Clear (the view only)
//     menu()                        the context menu (right click, the Menu key, Shift+F10)
//   terminal_key(keyval, state)     what a key sends: its bytes, nothing, or refused (a beep)
//   terminal_paste(text)            the bytes a paste sends, nullopt when refused
//   term_view() (gui/main_window.h) the open terminal's view
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A line the board sends that runs past this many characters is broken in the view: a paragraph
// is laid out whole at every append to it, so one without end would cost more with every frame.
inline constexpr int TERMINAL_LINE_BREAK = 1024;
inline constexpr const char* STAMP_TAG = "trelliq-stamp";

struct TerminalKey {
  enum class Kind { None, Bytes, Refused };
  Kind kind = Kind::None;
  std::string bytes;
};

TerminalKey terminal_key(guint keyval, GdkModifierType state);
std::optional<std::string> terminal_paste(const Glib::ustring& text);

class TerminalPane : public Gtk::ScrolledWindow {
 public:
  explicit TerminalPane(long max_lines);
  Gtk::TextView& view() { return view_; }
  void append(std::string_view bytes, const std::vector<std::size_t>& stamps = {});
  void type(std::string_view bytes);
  void paste(const Glib::ustring& text);
  void copy();
  void select_all();
  void clear();
  Gtk::Menu& menu() { return menu_; }

 private:
  bool on_key(GdkEventKey* event);
  bool on_button_press(GdkEventButton* event);
  bool on_button_release(GdkEventButton* event);
  void paste_clipboard();
  void paste_from(GdkAtom selection);
  void popup_menu(const GdkEvent* event);
  // The context menu's items, in order, into menu (also into a popup GTK builds for the view).
  void fill_menu(Gtk::Menu& menu);
  Gtk::MenuItem& add_item(Gtk::Menu& menu, const char* label, void (TerminalPane::*action)(), guint key = 0,
                          Gdk::ModifierType mods = Gdk::ModifierType(0));
  Glib::RefPtr<Gtk::TextTag> stamp_tag();
  void trim();
  void follow_end(int lines_added);
  double row_height();  // of a row of the view's font, in pixels (row_height_, 0 until measured)
  bool on_frame(const Glib::RefPtr<Gdk::FrameClock>& clock);

  Gtk::TextView view_;
  Gtk::Menu menu_;
  long max_lines_;
  Glib::RefPtr<Gtk::TextBuffer::Mark> end_mark_;  // where the view scrolls to while it follows
  bool following_ = true;        // the view shows its end: appends scroll it along
  bool scroll_due_ = false;      // an append since the last frame: see to the end on the next one
  bool scrolling_ = false;       // the view's own scroll, not the user's
  bool extent_changed_ = false;  // the scroller's extent changed since the main loop was last idle
  guint tick_ = 0;
  double row_height_ = 0;
};
