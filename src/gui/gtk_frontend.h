// The GTK front end: the Frontend of the board operations, on gtkmm-3.0. It finds, builds and
// fills the windows through the one GUI (gui/gui.h), which owns them:
//   window_of(win)                the Gtk::Window of a Win, or nullptr
//   view_of(view)                 the Gtk::TextView behind a View, or nullptr
//   confirm_replace(parent, title, text)  a question with "Cancel" and "Replace"; true: replace
//   ask_append(parent, title, text)       a question with "Cancel", "Replace" and "Append"
//                                 (the default: it loses nothing); nothing when cancelled
//   default_extension(path, ext)  ext (".txt" unless given) appended to a name without an extension
//   gtk_frontend()                the GTK front end in use; use_gtk_frontend(fe) puts another
//                                 in its place before start-up (window tests answer dialogs so)
//   gtk_open_display(argc, argv)  GTK and gtkmm ready on the display, or false
// Win::Main is the main window of gui/main_window.h; Win::Progress the open progress window.
// Everything runs on the GTK main thread.
#pragma once

#include <gtkmm.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "core/monitor/frontend.h"
#include "core/term_log.h"

class GtkFrontend : public Frontend {
 public:
  Gtk::Window* window_of(Win win);

  void message_box(Win parent, std::string_view title, std::string_view text) override;
  virtual bool confirm_replace(Win parent, std::string_view title, std::string_view text);
  virtual std::optional<LogMode> ask_append(Win parent, std::string_view title, std::string_view text);
  std::optional<std::string> file_dialog(Win parent, FileDialogMode mode) override;
  void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) override;
  void progress_set(int percent) override;
  void progress_close() override;
  void progress_offer_cancel() override;
  bool progress_cancelled() override;
  void set_busy_cursor(Win win, Cursor cursor) override;
  void handle_pending_events() override;
  void show_status(std::string_view text) override;
  void set_autostart_check(bool on) override;
  bool append_view(View view, std::string_view text) override;
  bool append_feed(View view, const FeedText& text) override;
  bool window_exists(Win win) override;
  bool create_window(Win win) override;
  void set_field(Field field, std::string_view text) override;
  void mark_field(Field field, bool changed) override;
  void mark_view_spans(View view, const std::vector<ViewSpan>& spans) override;
  void highlight_view_line(View view, std::optional<std::size_t> line, bool scroll) override;
  void select_walker_view(WalkerView view) override;
  void show_connection(std::string_view text) override;
  void board_outputs_changed() override;

  Gtk::TextView* view_of(View view);

 private:
  int ask(Win parent, std::string_view title, std::string_view text,
          std::initializer_list<std::pair<const char*, int>> buttons, int default_response);
};

// The longest path file_dialog returns: 259 characters with the terminating null.
inline constexpr std::size_t FILE_PATH_MAX = 258;
// "prog" -> "prog.txt"; a name that has an extension stays as it is.
std::string default_extension(std::string path, const char* extension = ".txt");

// The GTK front end in use (the GUI's): the program's own unless use_gtk_frontend put another in
// its place.
GtkFrontend& gtk_frontend();
void use_gtk_frontend(GtkFrontend& fe);
// Opens the display and readies gtkmm; false when there is no display to open.
bool gtk_open_display(int* argc, char*** argv);
