// The memory walker's window ("Memory Display") and its address dialog, on gtkmm.
//   register_memory_window(fe)   (gui/gtk_windows.h) Win::Memory, Win::Address, View::Memory and the
//                                walker's view selector
//   close_mem_window()           destroy the window; range, view and fetched range stay as they are
//   mem_window(), mem_view(), mem_factory()   the open window's parts; nullptr while it is closed
//   goto_address(field)          open the modal "Set ..." dialog for field 0, 1 or 2
//   addr_dialog(), addr_entry()  the open address dialog and its entry; nullptr while closed
//   register_address_dialog(fe)  Win::Address for the front end (called by register_memory_window)
#pragma once

#include <gtkmm.h>

class GtkFrontend;
class MenuFactory;

void close_mem_window();
Gtk::Window* mem_window();
Gtk::TextView* mem_view();
MenuFactory* mem_factory();

void goto_address(int field);
Gtk::Window* addr_dialog();
Gtk::Entry* addr_entry();
void register_address_dialog(GtkFrontend& fe);
