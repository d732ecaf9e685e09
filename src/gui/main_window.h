// The main window: menu bar, picture or terminal view, status line, the five buttons, the poll timer.
//   create_main_window()                      the top-level window (border 10; closing it ends the loop)
//   release_main_window()                     content and poll timer go; the window is forgotten
//   build_main_window(window, form)           fill window with one form (picture or terminal)
//   destroy_main_content()                    the whole content goes: menu, view, status line, buttons
//   set_window_title(window, suffix)          the banner title (built once) followed by suffix
//   end_main_loop()                           what closing the window does: the main loop ends
//   exit_requested()                          the program was told to end (before its loop may run)
//   main_menu_items() / close_terminal_item() the menu table and the entry that replaces Terminal
//   main_window() / main_menu() / term_view() the live widgets (nullptr when absent)
//   main_status_text()                        what the status line shows
//   main_connection_text()                    what the connection field at its right shows
//   main_button(label)                        one of the five buttons (nullptr when absent)
//   show_main_status(text)                    put a text on the status line (front end)
//   show_main_connection(text)                put a text in the connection field (front end)
//   start_line_events() / stop_line_events()  the main loop reads the session's line (the poll)
//                                             from start-up until the program is told to end
//   line_event_sources()                      GLib sources held for the line: its descriptor's
//                                             watch and the session's one timer (0, 1 or 2)
//   menu_handler<fn>                          a menu callback that runs the handler fn
// exit_program() is declared in gui/handlers.h.
#pragma once

#include <gtkmm.h>

#include <string>
#include <string_view>
#include <vector>

#include "gui/gtk_menu.h"

inline constexpr const char* PICTURE_RESOURCE = "/org/trelliq/load/trelliq.png";
inline constexpr const char* INITIAL_STATUS = "Waiting for Trelliq ... ";

// The main window shows the board picture or the terminal on the monitor's console.
enum class MainForm { Picture, Terminal };

template <void (*Handler)()>
void menu_handler(int, Gtk::MenuItem*) {
  Handler();
}

Gtk::Window* create_main_window();
void release_main_window();
void build_main_window(Gtk::Window* window, MainForm form);
void destroy_main_content();
void set_window_title(Gtk::Window* window, std::string_view suffix);
void end_main_loop();
bool exit_requested();

const std::vector<MenuEntry>& main_menu_items();
const MenuEntry& close_terminal_item();

Gtk::Window* main_window();
MenuFactory* main_menu();
Gtk::TextView* term_view();
std::string main_status_text();
Gtk::Button* main_button(std::string_view label);
void show_main_status(std::string_view text);
std::string main_connection_text();
void show_main_connection(std::string_view text);
void start_line_events();
void stop_line_events();
int line_event_sources();
