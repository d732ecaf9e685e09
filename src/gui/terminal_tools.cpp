/*
 * Puts the same terminal actions into two menus, the terminal's context menu and the main menu's
 * Tools, and keeps both in step with the session. The session's terminal state holds the truth: a
 * handler changes it, then terminal_tools_changed copies it to whichever of the two menus exist.
 * Check marks written back this way must not count as a user's choice, so each menu has its own
 * guard against that. The Tools items are looked up by path, the context menu's by label.
 */
#include "gui/terminal_tools.h"

#include <sys/stat.h>

#include <string>

#include "core/session.h"
#include "core/settings.h"
#include "core/monitor/frontend.h"
#include "core/monitor/terminal_log.h"
#include "gui/gtk_frontend.h"
#include "gui/gtk_menu.h"
#include "gui/main_window.h"
#include "gui/terminal_window.h"

namespace {

// The underscores mark mnemonics. Lookups in the main menu go through strip_mnemonics first, so
// "/Tools/Stop Lo_gging" is sought as "/Tools/Stop Logging".
constexpr const char* TOOLS_TIMESTAMPS = "/Tools/T_imestamps";
constexpr const char* TOOLS_LOG = "/Tools/_Log to File...";
constexpr const char* TOOLS_STOP = "/Tools/Stop Lo_gging";
constexpr const char* TOOLS_FIND = "/Tools/_Find...";

void on_timestamps(int, Gtk::MenuItem* item) {
  auto* check = dynamic_cast<Gtk::CheckMenuItem*>(item);
  if (check != nullptr) set_terminal_timestamps(check->get_active());
}
void on_log(int, Gtk::MenuItem*) { log_terminal_to_file(); }
void on_stop(int, Gtk::MenuItem*) { stop_terminal_log(); }
void on_find(int, Gtk::MenuItem*) { open_terminal_find(); }

// An empty file counts as not existing: there is no text to lose, so the log starts without a
// question. A directory or device also gives false.
bool is_existing_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

void add_terminal_tools(Gtk::Menu& menu) {
  menu.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  auto* stamps = Gtk::make_managed<Gtk::CheckMenuItem>(TIMESTAMPS_LABEL);
  // The comparison ends a loop: set_terminal_timestamps stores the new value and then refreshes
  // this menu, whose set_active could toggle the item again. By then item and session agree, so
  // nothing more happens.
  stamps->signal_toggled().connect([stamps] {
    if (stamps->get_active() != session().terminal.timestamps) set_terminal_timestamps(stamps->get_active());
  });
  menu.append(*stamps);
  auto* log = Gtk::make_managed<Gtk::MenuItem>(LOG_TO_FILE_LABEL);
  // After the menu has gone: the dialog is modal and the menu still holds the pointer grab.
  log->signal_activate().connect([] { Glib::signal_idle().connect_once([] { log_terminal_to_file(); }); });
  menu.append(*log);
  auto* stop = Gtk::make_managed<Gtk::MenuItem>(STOP_LOGGING_LABEL);
  stop->signal_activate().connect([] { stop_terminal_log(); });
  menu.append(*stop);
  auto* find = Gtk::make_managed<Gtk::MenuItem>(FIND_LABEL);
  // This only displays the shortcut beside the label; it binds no key.
  if (auto* accel = dynamic_cast<Gtk::AccelLabel*>(find->get_child())) accel->set_accel(GDK_KEY_f, Gdk::CONTROL_MASK);
  find->signal_activate().connect([] { Glib::signal_idle().connect_once([] { open_terminal_find(); }); });
  menu.append(*find);
  // The menu is built once and shown many times: its items say what holds when it opens, and
  // whenever it changes (assistive technology reads them closed too).
  menu.signal_show().connect([&menu] { show_terminal_tools_state(menu); });
  show_terminal_tools_state(menu);
}

// Items are matched by their exact label text, so they must be created from the same constants and
// without mnemonics. Others in the menu, such as Copy, are left as they are.
void show_terminal_tools_state(Gtk::Menu& menu) {
  const bool logging = session().terminal.log.active();
  for (Gtk::Widget* child : menu.get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    if (item == nullptr) continue;
    const std::string label = item->get_label();
    if (auto* check = dynamic_cast<Gtk::CheckMenuItem*>(item); check && label == TIMESTAMPS_LABEL) {
      check->set_active(session().terminal.timestamps);  // its handler sees nothing changed
    } else if (label == LOG_TO_FILE_LABEL) {
      item->set_sensitive(!logging);
    } else if (label == STOP_LOGGING_LABEL) {
      item->set_sensitive(logging);
    }
  }
}

void add_terminal_tool_items(MenuFactory& menu) {
  static const MenuEntry items[] = {
      {"/Tools/sep_terminal_tools", nullptr, MenuKind::Separator, nullptr},
      {TOOLS_TIMESTAMPS, nullptr, MenuKind::CheckItem, on_timestamps},
      {TOOLS_LOG, nullptr, MenuKind::Item, on_log},
      {TOOLS_STOP, nullptr, MenuKind::Item, on_stop},
      {TOOLS_FIND, "<CTRL>F", MenuKind::Item, on_find},
  };
  for (const MenuEntry& e : items) menu.append(e);
  // Freshly added items know nothing of the session, so the timestamps setting must already be
  // loaded when this runs, as open_terminal does.
  terminal_tools_changed();
}

void terminal_tools_changed() {
  MainWindow* window = main_window();
  if (TerminalPane* pane = window ? window->terminal() : nullptr) show_terminal_tools_state(pane->menu());
  MenuFactory* menu = main_menu();
  if (menu == nullptr) return;
  const bool logging = session().terminal.log.active();
  // The Tools items exist only while the terminal is open, hence the lookup before each change.
  if (menu->find(strip_mnemonics(TOOLS_TIMESTAMPS)) != nullptr)
    menu->set_active_silently(strip_mnemonics(TOOLS_TIMESTAMPS), session().terminal.timestamps);
  if (Gtk::MenuItem* item = menu->find(strip_mnemonics(TOOLS_LOG))) item->set_sensitive(!logging);
  if (Gtk::MenuItem* item = menu->find(strip_mnemonics(TOOLS_STOP))) item->set_sensitive(logging);
}

// The session value must be set before the refresh, which reads it back to draw the check marks.
void set_terminal_timestamps(bool on) {
  session().terminal.timestamps = on;
  remember_timestamps(on);
  terminal_tools_changed();
}

void log_terminal_to_file() {
  GtkFrontend& fe = gtk_frontend();
  const std::optional<std::string> path = fe.file_dialog(Win::Main, FileDialogMode::Log);
  if (!path) return;
  // Replace stands for a new or empty file; only a file with content leads to the question, and
  // dismissing that starts no log.
  LogMode mode = LogMode::Replace;
  if (is_existing_file(*path)) {
    const std::optional<LogMode> answer =
        fe.ask_append(Win::Main, LOG_TITLE, "\"" + *path + "\" already exists.\nAppend the new text to it, or replace it?");
    if (!answer) return;
    mode = *answer;
  }
  if (!start_terminal_log(*path, mode))
    fe.message_box(Win::Main, LOG_TITLE, "Cannot open \"" + *path + "\": " + terminal_log_error());
}

void open_terminal_find() {
  MainWindow* window = main_window();
  if (FindBar* bar = window ? window->terminal_find() : nullptr) bar->open();
}
