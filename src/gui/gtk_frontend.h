// The GTK front end: the Frontend of the board operations, on gtkmm-3.0.
// Window modules register how their window is found, built and filled:
//   register_window(win, hooks)   exists / create / set_field / window for each Win
//   set_walker_view_selector(fn)  what select_walker_view does (the walker's radio items)
//   register_view(view, fn)       the text view behind append_view (terminal, memory walker)
//   window_of(win)                the Gtk::Window of a Win (main window, progress, registered ones)
//   view_of(view)                 the Gtk::TextView behind a View, or nullptr
//   confirm_replace(parent, title, text)  a question with "Cancel" and "Replace"; true: replace
//   default_extension(path)       ".txt" appended to a name without an extension
//   gtk_frontend()                the GTK front end in use; use_gtk_frontend(fe) puts another
//                                 in its place before start-up (window tests answer dialogs so)
//   gtk_open_display(argc, argv)  GTK and gtkmm ready on the display, or false
// Win::Main is the main window of gui/main_window.h; Win::Progress the open progress window.
// The terminal view answers View::Terminal unless a hook is registered for it.
// Everything runs on the GTK main thread.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/monitor/frontend.h"
#include "gui/window_lifetime.h"

class GtkFrontend : public Frontend {
 public:
  struct WindowHooks {
    std::function<bool()> exists;
    std::function<bool()> create;                            // build when missing; false on failure
    std::function<bool(Field, std::string_view)> set_field;  // true when the window owns the field
    std::function<Gtk::Window*()> window;                    // parent for dialogs and cursors
  };

  void register_window(Win win, WindowHooks hooks);
  void set_walker_view_selector(std::function<void(WalkerView)> fn);
  void register_view(View view, std::function<Gtk::TextView*()> fn);
  Gtk::Window* window_of(Win win);

  void message_box(Win parent, std::string_view title, std::string_view text) override;
  virtual bool confirm_replace(Win parent, std::string_view title, std::string_view text);
  std::optional<std::string> file_dialog(Win parent, FileDialogMode mode) override;
  void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) override;
  void progress_set(int percent) override;
  void progress_close() override;
  void progress_offer_cancel() override;
  bool progress_cancelled() override { return progress_cancelled_; }
  void set_busy_cursor(Win win, Cursor cursor) override;
  void handle_pending_events() override;
  void show_status(std::string_view text) override;
  void set_autostart_check(bool on) override;
  bool append_view(View view, std::string_view text) override;
  bool window_exists(Win win) override;
  bool create_window(Win win) override;
  void set_field(Field field, std::string_view text) override;
  void select_walker_view(WalkerView view) override;
  void show_connection(std::string_view text) override;

  Gtk::TextView* view_of(View view);

 private:
  std::optional<bool> own_window_present(Win win) const;
  void wait_drawn(Gtk::Window& w);

  std::map<Win, WindowHooks> hooks_;
  std::map<View, std::function<Gtk::TextView*()>> views_;
  std::function<void(WalkerView)> walker_view_selector_;
  WindowSlot<Gtk::Window> progress_window_;
  Gtk::ProgressBar* progress_bar_ = nullptr;
  Gtk::Box* progress_box_ = nullptr;
  bool progress_cancellable_ = false;
  bool progress_cancelled_ = false;
};

// The longest path file_dialog returns: 259 characters with the terminating null.
inline constexpr std::size_t FILE_PATH_MAX = 258;
// "prog" -> "prog.txt"; a name that has an extension stays as it is.
std::string default_extension(std::string path);

// The GTK front end in use: the program's own unless use_gtk_frontend put another in its place.
GtkFrontend& gtk_frontend();
void use_gtk_frontend(GtkFrontend& fe);
// Opens the display and readies gtkmm; false when there is no display to open.
bool gtk_open_display(int* argc, char*** argv);
