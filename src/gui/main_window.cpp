/*
 * Fills the one main window with either the board picture or the terminal, between a menu bar
 * above and a status row and buttons below. The widgets of a form live together in one Content
 * object, so changing the form means throwing that object away and building another. Menu items
 * and buttons call plain handler functions, which reach the window again through gui(). The free
 * functions at the end ask gui() for the window on each call and give nullptr or an empty string
 * while there is none.
 */
#include "gui/main_window.h"

#include "core/app_state.h"
#include "core/banner.h"
#include "core/handlers.h"
#include "core/monitor/reconnect.h"
#include "core/settings.h"
#include "core/trace.h"
#include "gui/gui.h"
#include "gui/handlers.h"
#include "gui/widget_text.h"

namespace {

// Size requests are minimums in GTK: the user can enlarge the terminal form but not shrink it
// below this.
constexpr int TERMINAL_MIN_WIDTH = 600;
constexpr int TERMINAL_MIN_HEIGHT = 460;
// The status line and the connection field ask for no more than this many characters: a long
// text (a file's path, a port's by-id name) is cut to the width they have, never widens the window.
constexpr int STATUS_WIDTH_CHARS = 44;
constexpr int CONNECTION_WIDTH_CHARS = 32;

// The handler takes no arguments, so the same functions serve the buttons here and, through
// menu_handler, the menu.
struct Button {
  const char* label;
  void (*handler)();
};
constexpr Button BUTTONS[] = {
    {"Load", load_ram}, {"Reset", do_reset}, {"Step", do_step}, {"Run", do_run}, {"Quit", exit_program},
};

// Each underscore marks the next letter as the mnemonic: "/File/E_xit" is reached with x. The
// menu_handler adapter drops the action number and the item, so set_autostart is not handed the
// state of its check item.
std::vector<MenuEntry> make_main_menu() {
  using K = MenuKind;
  return {
      {"/_File", nullptr, K::Branch, nullptr},
      {"/File/_Connect", nullptr, K::Item, menu_handler<do_connect>},
      {"/File/sep1", nullptr, K::Separator, nullptr},
      {"/File/_Version Info", "<ALT>V", K::Item, menu_handler<version_info>},
      {"/File/sep2", nullptr, K::Separator, nullptr},
      {"/File/E_xit", "<ALT>Q", K::Item, menu_handler<exit_program>},
      {"/Se_tup", nullptr, K::Branch, nullptr},
      {"/Setup/System _Clock", "<ALT>C", K::Item, menu_handler<set_cpu_clock>},
      {"/Setup/User Program _Autostart", "<ALT>A", K::CheckItem, menu_handler<set_autostart>},
      {"/Setup/C_ommunications Port", "<ALT>O", K::Item, menu_handler<set_comm_port>},
      {"/_Display", nullptr, K::Branch, nullptr},
      {"/Display/Memory _Walker", "<ALT>W", K::Item, menu_handler<disp_mem>},
      {"/Display/_CPU Registers", "<ALT>R", K::Item, menu_handler<disp_cpu_reg>},
      {"/Display/_IO Ports", "<ALT>I", K::Item, menu_handler<disp_io>},
      {"/_Memory", nullptr, K::Branch, nullptr},
      {"/Memory/_Load RAM", "<ALT>L", K::Item, menu_handler<load_ram>},
      {"/Memory/_Save to Flash", "<ALT>S", K::Item, menu_handler<save_ram>},
      {"/Memory/_Purge RAM", "<ALT>P", K::Item, menu_handler<purge_ram>},
      {"/_Tools", nullptr, K::Branch, nullptr},
      {"/Tools/_Trelliq on the WEB", nullptr, K::Item, menu_handler<exec_www>},
      {"/Tools/T_erminal", "<ALT>E", K::Item, menu_handler<exec_term>},
      {"/De_bug", nullptr, K::Branch, nullptr},
      {"/Debug/Step _N...", "<ALT>N", K::Item, menu_handler<step_n>},
      {"/Debug/R_un to Address...", "<ALT>U", K::Item, menu_handler<run_to_address>},
      {"/_Help", nullptr, K::LastBranch, nullptr},
      {"/Help/_About", nullptr, K::Item, menu_handler<help_about>},
  };
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<MenuEntry>& main_menu_items() {
  static const std::vector<MenuEntry> items = make_main_menu();
  return items;
}

// Has the same shortcut and handler as the Terminal entry it stands in for: exec_term both opens
// and closes the terminal.
const MenuEntry& close_terminal_item() {
  static const MenuEntry item{"/Tools/Clos_e Terminal", "<ALT>E", MenuKind::Item, menu_handler<exec_term>};
  return item;
}

MainWindow::MainWindow() {
  set_border_width(10);
  signal_delete_event().connect([](GdkEventAny*) {
    gui().end_main_loop();
    return true;  // the window stays until the program has closed its port
  });
}

// Content is taken down while the window is still whole, because remove_accel_group is called on
// it.
MainWindow::~MainWindow() { destroy_content(); }

void MainWindow::add_picture(Content& c) {
  c.picture = std::make_unique<BoardPicture>();
  c.vbox.pack_start(*c.picture, true, true, 0);
  set_size_request(PICTURE_WIDTH, PICTURE_HEIGHT + 120);
}

// Without loaded settings the line count is the setting's fallback. The search bar is made from
// the pane's view, so the pane must exist first; packing the bar before the pane puts it on top.
void MainWindow::add_terminal(Content& c) {
  const long lines = app().settings ? app().settings->get(TERMINAL_LINES) : TERMINAL_LINES.fallback;
  c.terminal = std::make_unique<TerminalPane>(lines);
  c.find = std::make_unique<FindBar>(c.terminal->view());
  c.vbox.pack_start(*c.find, false, false, 0);
  c.vbox.pack_start(*c.terminal, true, true, 0);
  set_size_request(TERMINAL_MIN_WIDTH, TERMINAL_MIN_HEIGHT);
}

// The order of packing is the order on screen: menu, form, status row, buttons. Only one of
// picture and terminal is created, and the other pointer stays null, which is what the accessors
// report.
void MainWindow::build(MainForm form) {
  if (content_) destroy_content();  // a window holds one content
  content_ = std::make_unique<Content>();
  Content& c = *content_;
  add(c.vbox);

  c.accel = Gtk::AccelGroup::create();
  c.menu = std::make_unique<MenuFactory>(main_menu_items(), c.accel);
  add_accel_group(c.accel);
  c.vbox.pack_start(c.menu->bar(), false, false, 2);

  switch (form) {
    case MainForm::Terminal:
      add_terminal(c);
      break;
    case MainForm::Picture:
      add_picture(c);
      break;
  }

  // The status line, and at its right the port and its settings.
  show_line(c.status, INITIAL_STATUS, STATUS_WIDTH_CHARS);
  c.status.set_xalign(0.0);
  c.status.set_yalign(0.0);
  c.status_row.pack_start(c.status, true, true, 0);
  // The settings at its end say most: a long name loses its middle.
  show_line(c.connection, ::connection_text(), CONNECTION_WIDTH_CHARS, Pango::ELLIPSIZE_MIDDLE);
  c.connection.set_xalign(1.0);
  c.connection.set_yalign(0.0);
  c.status_row.pack_end(c.connection, false, false, 0);
  c.vbox.pack_start(c.status_row, false, false, 10);

  c.button_row.set_homogeneous(true);
  c.vbox.pack_start(c.button_row, false, true, 0);
  // Gtk::manage hands each button to button_row; the pointers kept in buttons are for lookup only
  // and die with the content.
  for (const Button& b : BUTTONS) {
    auto* button = Gtk::manage(new Gtk::Button(b.label));
    button->signal_clicked().connect(sigc::ptr_fun(b.handler));
    c.button_row.pack_start(*button, true, true, 0);
    c.buttons.push_back(button);
  }

  show_all();
}

// Does nothing when the window is already empty. The window holds its own reference to the
// accelerator group, so the group has to be removed explicitly, or the old menu's shortcuts would
// stay attached beside the next one's. Pointers obtained earlier from menu(), term_view() or
// button() are invalid afterwards.
void MainWindow::destroy_content() {
  if (!content_) return;
  if (content_->accel) remove_accel_group(content_->accel);
  content_.reset();  // the menu, the picture or view, the status line and the buttons with it
}

// The suffix is appended as it stands, so any separating space must be part of it.
void MainWindow::set_title_suffix(std::string_view suffix) {
  set_title(app_title_text() + std::string(suffix));
}

std::string MainWindow::status_text() const {
  return content_ ? std::string(content_->status.get_text()) : std::string();
}

// Text sent while the window has no content is dropped, and the next build starts again from
// INITIAL_STATUS.
void MainWindow::show_status(std::string_view text) {
  if (content_) show_line(content_->status, text, STATUS_WIDTH_CHARS);
}

std::string MainWindow::connection_text() const {
  return content_ ? std::string(content_->connection.get_text()) : std::string();
}

void MainWindow::show_connection(std::string_view text) {
  if (content_) show_line(content_->connection, text, CONNECTION_WIDTH_CHARS, Pango::ELLIPSIZE_MIDDLE);
}

// The label must match exactly, including case: "Load" finds a button, "load" gives nullptr.
Gtk::Button* MainWindow::button(std::string_view label) {
  if (!content_) return nullptr;
  for (Gtk::Button* b : content_->buttons) {
    if (b->get_label() == Glib::ustring(std::string(label))) return b;
  }
  return nullptr;
}

// Ends any pending line read before asking the main loop to end.
void exit_program() {
  trace("exit_program()\n");
  gui().stop_reading_line();
  gui().end_main_loop();
}

MainWindow* main_window() { return gui().main(); }
MenuFactory* main_menu() { return main_window() ? main_window()->menu() : nullptr; }
Gtk::TextView* term_view() { return main_window() ? main_window()->term_view() : nullptr; }
std::string main_status_text() { return main_window() ? main_window()->status_text() : std::string(); }
std::string main_connection_text() {
  return main_window() ? main_window()->connection_text() : std::string();
}
Gtk::Button* main_button(std::string_view label) {
  return main_window() ? main_window()->button(label) : nullptr;
}
bool exit_requested() { return gui().exit_requested(); }
