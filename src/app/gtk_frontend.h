// The GTK front end: the Frontend of the board operations, on gtkmm-3.0.
// Window modules register how their window is found, built and filled:
//   register_window(win, hooks)   exists / create / set_field / window for each Win
//   set_walker_view_selector(fn)  what select_walker_view does (the walker's radio items)
//   register_view(view, fn)       the text view behind append_view (terminal, memory walker)
// Everything runs on the GTK main thread.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>

#include "monitor/frontend.h"

class GtkFrontend : public Frontend {
 public:
  struct WindowHooks {
    std::function<bool()> exists;
    std::function<bool()> create;                                  // build when missing; false on failure
    std::function<bool(Field, std::string_view)> set_field;        // true when the window owns the field
    std::function<Gtk::Window*()> window;                           // parent for dialogs and cursors
  };

  void register_window(Win win, WindowHooks hooks);
  void set_walker_view_selector(std::function<void(int)> fn);
  void register_view(View view, std::function<Gtk::TextView*()> fn);
  Gtk::Window* window_of(Win win);

  void message_box(Win parent, std::string_view title, std::string_view text) override;
  std::optional<std::string> file_dialog(Win parent, int mode) override;
  void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) override;
  void progress_set(int percent) override;
  void progress_close() override;
  void set_busy_cursor(Win win, Cursor cursor) override;
  void handle_pending_events() override;
  void show_status(std::string_view text) override;
  void set_autostart_check(bool on) override;
  void append_view(View view, std::string_view text) override;
  bool window_exists(Win win) override;
  bool create_window(Win win) override;
  void set_field(Field field, std::string_view text) override;
  void select_walker_view(int mode) override;

 private:
  std::map<Win, WindowHooks> hooks_;
  std::map<View, std::function<Gtk::TextView*()>> views_;
  std::function<void(int)> walker_view_selector_;
};

// The one GTK front end of the program.
GtkFrontend& gtk_frontend();
