// A small table-driven menu builder (menus are data: one MenuEntry per item).
//   MenuFactory(entries, accel_group)  builds a menu bar from a table of paths
//   bar()                               the menu bar widget
//   find(path)                          an item by its path without mnemonic underscores
//                                       ("/Setup/User Program Autostart", "/View/Hex dump")
//   remove(path)                        delete one item
//   append(entry)                       create one item at the end of its parent menu
//   set_active_silently(path, on)       a check item's mark without running its callback
//   strip_mnemonics(path)               "/File/_Connect" -> "/File/Connect"
//   gtk_accelerator_text(accel)         "<ALT>V" -> "<Alt>v", the form GTK parses
// Paths carry mnemonics ("/File/_Connect"); accelerators are written "<ALT>V".
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class MenuKind {
  Branch,      // a submenu
  LastBranch,  // a submenu placed at the right end of the bar (Help)
  Item,
  CheckItem,
  RadioItem,     // first item of a radio group
  RadioSibling,  // further item in the group of `group` (a path without underscores)
  Separator,
};

// action: the entry's action number; item: the activated item (for radio and check items,
// test item->get_active() to tell the item switched on from the one switched off).
using MenuCallback = void (*)(int action, Gtk::MenuItem* item);

struct MenuEntry {
  const char* path;
  const char* accelerator;  // nullptr or "" for none
  MenuKind kind;
  MenuCallback callback;  // nullptr for branches and separators
  int action = 0;
  const char* group = nullptr;  // RadioSibling: path of the group's first item
};

class MenuFactory {
 public:
  MenuFactory(const std::vector<MenuEntry>& entries, const Glib::RefPtr<Gtk::AccelGroup>& accel);
  ~MenuFactory();
  MenuFactory(const MenuFactory&) = delete;
  MenuFactory& operator=(const MenuFactory&) = delete;

  Gtk::MenuBar& bar();
  Gtk::MenuItem* find(std::string_view path) const;
  bool remove(std::string_view path);
  Gtk::MenuItem* append(const MenuEntry& entry);
  void set_active_silently(std::string_view path, bool on);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "/File/_Connect" -> "/File/Connect"; "__" stands for one literal underscore.
std::string strip_mnemonics(std::string_view path);
// "<ALT>V" -> "<Alt>v"; "" for none. Modifiers CTRL, SHIFT and ALT in any case.
std::string gtk_accelerator_text(std::string_view accel);
