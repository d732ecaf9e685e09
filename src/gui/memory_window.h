// The memory walker's window ("Memory Display"), on gtkmm; its address dialog is gui/address_dialog.h.
//   MemoryWindow(slot, parent)   built and shown on parent: the walker's menu, its view, the three
//                                address buttons and Close
//   view(), menu()               the listing's view and the window's menu
//   select_view(view)            the View radio item for view, as a click on it would do
//   mem_window(), mem_view(), mem_factory()   the open walker's parts; nullptr while it is closed
// Closing the walker keeps its range, view and fetched range as they are.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "core/inspect/walker.h"
#include "gui/gtk_menu.h"
#include "gui/window_lifetime.h"

class MemoryWindow : public Gtk::Window {
 public:
  MemoryWindow(WindowSlot<MemoryWindow>& slot, Gtk::Window* parent);
  Gtk::TextView& view() { return view_; }
  MenuFactory& menu() { return *menu_; }
  void select_view(WalkerView view);

 private:
  WindowSlot<MemoryWindow>& slot_;
  // The menu bar leaves the box before the box goes: members go in reverse order.
  Gtk::Box vbox_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<MenuFactory> menu_;
  Gtk::ScrolledWindow scrolled_;
  Gtk::TextView view_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 20};
  Gtk::Button close_{"Close"};
};

Gtk::Window* mem_window();
Gtk::TextView* mem_view();
MenuFactory* mem_factory();
