#include "gui/main_window.h"

#include <cstdio>
#include <memory>

#include "core/app_state.h"
#include "core/banner.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/terminal_window.h"
#include "gui/view_save.h"
#include "core/trace.h"
#include "gui/widget_text.h"
#include "core/monitor/reconnect.h"
#include "core/session.h"
#include "gui/line_events.h"

extern "C" GResource* trelliq_get_resource(void);

namespace {

struct MainWindow {
  Gtk::Window* window = nullptr;
  Glib::RefPtr<Gtk::AccelGroup> accel;
  std::unique_ptr<MenuFactory> main_menu;
  std::unique_ptr<Gtk::Box> main_vbox;
  Gtk::Label* status_label = nullptr;
  Gtk::Label* connection_label = nullptr;
  Gtk::TextView* term_view = nullptr;
  std::vector<Gtk::Button*> buttons;
  // The main loop reads the line for the session while the program runs (the poll).
  std::unique_ptr<GlibLineEvents> line_events;
  bool exit_requested = false;
};

MainWindow g;

constexpr int PICTURE_WIDTH = 626;
constexpr int PICTURE_HEIGHT = 402;
constexpr int TERMINAL_MIN_WIDTH = 600;
constexpr int TERMINAL_MIN_HEIGHT = 460;

struct Button {
  const char* label;
  void (*handler)();
};
constexpr Button BUTTONS[] = {
    {"Load", load_ram}, {"Reset", do_reset}, {"Step", do_step}, {"Run", do_run}, {"Quit", exit_program},
};

void add_picture(Gtk::Window& window) {
  trelliq_get_resource();  // keeps the compiled-in resource linked (and so registered)
  auto* image = Gtk::manage(new Gtk::Image);
  try {
    image->set(Gdk::Pixbuf::create_from_resource(PICTURE_RESOURCE));
  } catch (const Glib::Error& e) {
    std::fprintf(stderr, "trelliq_load: cannot load the main window picture: %s\n", e.what().c_str());
  }
  g.main_vbox->pack_start(*image, true, true, 0);
  window.set_size_request(PICTURE_WIDTH, PICTURE_HEIGHT + 120);
}

void add_terminal(Gtk::Window& window) {
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow);
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_border_width(5);
  auto* view = Gtk::manage(new Gtk::TextView);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("textview { font-family: monospace; font-size: 10pt; }");
  view->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  view->get_buffer()->signal_end_user_action().connect(sigc::ptr_fun(viewer_callback));
  offer_save_as(*view, View::Terminal);
  scroller->add(*view);
  g.main_vbox->pack_start(*scroller, true, true, 0);
  g.term_view = view;
  window.set_size_request(TERMINAL_MIN_WIDTH, TERMINAL_MIN_HEIGHT);
}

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
      {"/_Help", nullptr, K::LastBranch, nullptr},
      {"/Help/_About", nullptr, K::Item, menu_handler<help_about>},
  };
}

}  // namespace

const std::vector<MenuEntry>& main_menu_items() {
  static const std::vector<MenuEntry> items = make_main_menu();
  return items;
}

const MenuEntry& close_terminal_item() {
  static const MenuEntry item{"/Tools/Clos_e Terminal", "<ALT>E", MenuKind::Item, menu_handler<exec_term>};
  return item;
}

void build_main_window(Gtk::Window* window, MainForm form) {
  if (window == nullptr) return;
  if (g.main_vbox) destroy_main_content();  // a window holds one content
  g.window = window;

  g.main_vbox = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  window->add(*g.main_vbox);

  g.accel = Gtk::AccelGroup::create();
  g.main_menu = std::make_unique<MenuFactory>(main_menu_items(), g.accel);
  window->add_accel_group(g.accel);
  g.main_vbox->pack_start(g.main_menu->bar(), false, false, 2);

  switch (form) {
    case MainForm::Terminal:
      add_terminal(*window);
      break;
    case MainForm::Picture:
      add_picture(*window);
      break;
  }

  // The status line, and at its right the port and its settings.
  auto* status_row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 20));
  g.status_label = Gtk::manage(new Gtk::Label(INITIAL_STATUS));
  g.status_label->set_xalign(0.0);
  g.status_label->set_yalign(0.0);
  status_row->pack_start(*g.status_label, true, true, 0);
  g.connection_label = Gtk::manage(new Gtk::Label(widget_text(connection_text())));
  g.connection_label->set_xalign(1.0);
  g.connection_label->set_yalign(0.0);
  status_row->pack_end(*g.connection_label, false, false, 0);
  g.main_vbox->pack_start(*status_row, false, false, 10);

  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 20));
  buttons->set_homogeneous(true);
  g.main_vbox->pack_start(*buttons, false, true, 0);
  for (const Button& b : BUTTONS) {
    auto* button = Gtk::manage(new Gtk::Button(b.label));
    button->signal_clicked().connect(sigc::ptr_fun(b.handler));
    buttons->pack_start(*button, true, true, 0);
    g.buttons.push_back(button);
  }

  window->show_all();
}

void destroy_main_content() {
  if (g.window != nullptr && g.accel) g.window->remove_accel_group(g.accel);
  g.main_menu.reset();
  g.main_vbox.reset();  // takes the picture or view, the status line and the buttons with it
  g.accel.reset();
  g.status_label = nullptr;
  g.connection_label = nullptr;
  g.term_view = nullptr;
  g.buttons.clear();
}

Gtk::Window* create_main_window() {
  auto* window = new Gtk::Window(Gtk::WINDOW_TOPLEVEL);
  window->set_border_width(10);
  window->signal_delete_event().connect([](GdkEventAny*) {
    end_main_loop();
    return true;  // the window stays until the program has closed its port
  });
  g.window = window;
  return window;
}

void start_line_events() {
  if (!g.line_events) g.line_events = std::make_unique<GlibLineEvents>(session());
}

void stop_line_events() { g.line_events.reset(); }

int line_event_sources() { return g.line_events ? g.line_events->sources() : 0; }

void release_main_window() {
  destroy_main_content();
  stop_line_events();
  g.window = nullptr;
  g.exit_requested = false;
}

void set_window_title(Gtk::Window* window, std::string_view suffix) {
  if (window != nullptr) window->set_title(app_title_text() + std::string(suffix));
}

void end_main_loop() {
  g.exit_requested = true;
  stop_line_watch();
  if (gtk_main_level() > 0) gtk_main_quit();
}

bool exit_requested() { return g.exit_requested; }

void exit_program() {
  trace("exit_program()\n");
  stop_line_events();
  end_main_loop();
}

Gtk::Window* main_window() { return g.window; }
MenuFactory* main_menu() { return g.main_menu.get(); }
Gtk::TextView* term_view() { return g.term_view; }
std::string main_status_text() {
  return g.status_label ? std::string(g.status_label->get_text()) : std::string();
}

void show_main_status(std::string_view text) {
  if (g.status_label != nullptr) show_text(*g.status_label, text);
}

std::string main_connection_text() {
  return g.connection_label ? std::string(g.connection_label->get_text()) : std::string();
}

void show_main_connection(std::string_view text) {
  if (g.connection_label != nullptr) show_text(*g.connection_label, text);
}

Gtk::Button* main_button(std::string_view label) {
  for (Gtk::Button* b : g.buttons) {
    if (b->get_label() == Glib::ustring(std::string(label))) return b;
  }
  return nullptr;
}

