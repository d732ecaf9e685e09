// The terminal's tools for long sessions, in its context menu and, while it is open, in Tools:
//   Timestamps (a check item)   each line the board sends shows the host's time in front; kept
//                               in the settings
//   Log to File... / Stop Logging   everything the board sends, appended to a file as it arrives
//                               (core/monitor/terminal_log.h); Stop Logging only while one runs
//   Find... (Ctrl+F)            the search bar over the terminal's view
//
//   add_terminal_tools(menu)    the items at the end of a context menu
//   add_terminal_tool_items(m)  the items at the end of the main menu's Tools
//   set_terminal_timestamps(on) the check item's work
//   log_terminal_to_file()      the save dialog, a question before an existing file, the log
//                               (Stop Logging is core/monitor/terminal_log.h's stop_terminal_log)
//   open_terminal_find()        the search bar of the open terminal
//   show_terminal_tools_state(menu)   the items of a menu that add_terminal_tools filled say
//                               what holds now (check mark, which log item can be chosen)
//   terminal_tools_changed()    the items' marks and sensitivity follow the terminal's state, in
//                               the open terminal's menu and in Tools; the front end calls it with
//                               every change of the connection field, which says whether a log runs
#pragma once

#include <gtkmm.h>

class MenuFactory;

inline constexpr const char* TIMESTAMPS_LABEL = "Timestamps";
inline constexpr const char* LOG_TO_FILE_LABEL = "Log to File...";
inline constexpr const char* STOP_LOGGING_LABEL = "Stop Logging";
inline constexpr const char* FIND_LABEL = "Find...";

void add_terminal_tools(Gtk::Menu& menu);
void show_terminal_tools_state(Gtk::Menu& menu);
void add_terminal_tool_items(MenuFactory& menu);
void set_terminal_timestamps(bool on);
void log_terminal_to_file();
void open_terminal_find();
void terminal_tools_changed();
