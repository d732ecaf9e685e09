// Entry points the menus and buttons call that are the front end's own: each opens, closes or
// is a window. The board operations' entry points are in core/handlers.h.
//   exit_program()    Quit and File/Exit: the poll timer goes and the main loop ends
//   exec_term()       open or close the terminal form of the main window
//   exec_www()        the project's web site in the desktop's browser
//   help_about()      the about box
//   save_ram()        the connect rule, then the "Save to Flash" dialog
//   set_comm_port()   the "Select Communications Port" dialog
//   step_n()          the connect rule, then the "Step N" dialog (Debug/Step N...)
//   run_to_address()  the connect rule, then the "Run to Address" dialog (Debug/Run to Address...)
#pragma once

void exit_program();
void exec_term();
void exec_www();
void help_about();
void save_ram();
void set_comm_port();
void step_n();
void run_to_address();
