// The main window: menu bar, picture or terminal view, status line, the five buttons.
//   MainWindow()                      the top-level window, empty (border 10; closing it ends the loop)
//   build(form)                       fill it with one form (picture or terminal) in place of the one it
//                                     holds
//   destroy_content()                 the whole content goes: menu, view, status line, buttons
//   set_title_suffix(suffix)          the banner title (built once) followed by suffix
//   menu() / terminal() / terminal_find() / term_view()   the live parts (nullptr when absent)
//   status_text() / show_status(text)             the status line
//   connection_text() / show_connection(text)     the connection field at its right
//   button(label)                     one of the five buttons (nullptr when absent)
//   picture()                         the board picture (nullptr in the terminal form)
// The one main window is the Gui's (gui/gui.h: open_main, close_main). On it, for the front end,
// the window tests and the tools:
//   main_window() / main_menu() / term_view() / main_status_text() / main_connection_text() /
//   main_button(label)                the live widgets (nullptr or "" when absent)
//   exit_requested()                  the program was told to end (before its loop may run)
//   main_menu_items() / close_terminal_item()  the menu table and the entry that replaces Terminal
//   menu_handler<fn>                  a menu callback that runs the handler fn
// exit_program() is declared in gui/handlers.h.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/board_picture.h"
#include "gui/gtk_menu.h"
#include "gui/find_bar.h"
#include "gui/terminal_window.h"

inline constexpr const char* INITIAL_STATUS = "Waiting for Trelliq ... ";

// The main window shows the board picture or the terminal on the monitor's console.
enum class MainForm { Picture, Terminal };

template <void (*Handler)()>
void menu_handler(int, Gtk::MenuItem*) {
  Handler();
}

class MainWindow : public Gtk::Window {
 public:
  MainWindow();
  ~MainWindow() override;

  void build(MainForm form);
  void destroy_content();
  void set_title_suffix(std::string_view suffix);

  MenuFactory* menu() { return content_ ? content_->menu.get() : nullptr; }
  TerminalPane* terminal() { return content_ ? content_->terminal.get() : nullptr; }
  FindBar* terminal_find() { return content_ ? content_->find.get() : nullptr; }
  Gtk::TextView* term_view() { return terminal() ? &terminal()->view() : nullptr; }
  std::string status_text() const;
  void show_status(std::string_view text);
  std::string connection_text() const;
  void show_connection(std::string_view text);
  Gtk::Button* button(std::string_view label);
  BoardPicture* picture() { return content_ ? content_->picture.get() : nullptr; }

 private:
  // One form's widgets: a new form builds them anew. The menu bar and the form's view leave
  // the box before the box goes (members go in reverse order).
  struct Content {
    Gtk::Box vbox{Gtk::ORIENTATION_VERTICAL, 0};
    Glib::RefPtr<Gtk::AccelGroup> accel;
    std::unique_ptr<MenuFactory> menu;
    std::unique_ptr<BoardPicture> picture;   // the picture form
    std::unique_ptr<TerminalPane> terminal;  // the terminal form
    std::unique_ptr<FindBar> find;           // its search bar, over the view (goes before it)
    Gtk::Box status_row{Gtk::ORIENTATION_HORIZONTAL, 20};
    Gtk::Label status{INITIAL_STATUS};
    Gtk::Label connection;
    Gtk::Box button_row{Gtk::ORIENTATION_HORIZONTAL, 20};
    std::vector<Gtk::Button*> buttons;  // in button_row, which owns them
  };

  void add_picture(Content& c);
  void add_terminal(Content& c);

  std::unique_ptr<Content> content_;
};

const std::vector<MenuEntry>& main_menu_items();
const MenuEntry& close_terminal_item();

MainWindow* main_window();
MenuFactory* main_menu();
Gtk::TextView* term_view();
std::string main_status_text();
std::string main_connection_text();
Gtk::Button* main_button(std::string_view label);
bool exit_requested();
