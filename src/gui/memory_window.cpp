#include "gui/memory_window.h"

#include <memory>
#include <vector>

#include "gui/gtk_frontend.h"
#include "gui/gtk_menu.h"
#include "gui/gtk_windows.h"
#include "gui/view_save.h"
#include "gui/window_lifetime.h"
#include "core/inspect/navigation.h"
#include "core/inspect/walker.h"

namespace {

// Members go in reverse order: the menu bar leaves the window before the window goes.
struct MemoryWindow {
  Gtk::Window window;
  std::unique_ptr<MenuFactory> factory;
  Gtk::TextView* view = nullptr;
};

WindowSlot<MemoryWindow> g_mem;

void on_view_select(int action, Gtk::MenuItem* item) {
  auto* radio = dynamic_cast<Gtk::CheckMenuItem*>(item);
  view_select(static_cast<WalkerView>(action), radio != nullptr && radio->get_active());
}

const std::vector<MenuEntry> mem_menu_entries = {
    {"/_Goto Address", nullptr, MenuKind::Branch, nullptr},
    {"/Goto Address/R_AM", nullptr, MenuKind::Item, [](int, Gtk::MenuItem*) { goto_ram(); }},
    {"/Goto Address/R_OM", nullptr, MenuKind::Item, [](int, Gtk::MenuItem*) { goto_rom(); }},
    {"/Goto Address/_Input Ports", nullptr, MenuKind::Item, [](int, Gtk::MenuItem*) { goto_input_ports(); }},
    {"/Goto Address/_Output Ports", nullptr, MenuKind::Item,
     [](int, Gtk::MenuItem*) { goto_output_ports(); }},
    {"/Goto Address/_Stack Pointer", nullptr, MenuKind::Item, [](int, Gtk::MenuItem*) { goto_stack(); }},
    {"/Goto Address/_Program Counter", nullptr, MenuKind::Item, [](int, Gtk::MenuItem*) { goto_pc(); }},
    {"/Goto Address/_Monitor RAM", nullptr, MenuKind::Item, [](int, Gtk::MenuItem*) { goto_monitor_ram(); }},
    {"/_Enter Address", nullptr, MenuKind::Branch, nullptr},
    {"/Enter Address/_Start Address", nullptr, MenuKind::Item,
     [](int action, Gtk::MenuItem*) { goto_address(action); }, 0},
    {"/Enter Address/_End Address", nullptr, MenuKind::Item,
     [](int action, Gtk::MenuItem*) { goto_address(action); }, 1},
    {"/Enter Address/Address _Range", nullptr, MenuKind::Item,
     [](int action, Gtk::MenuItem*) { goto_address(action); }, 2},
    {"/_View", nullptr, MenuKind::Branch, nullptr},
    {"/View/He_x dump", nullptr, MenuKind::RadioItem, on_view_select, static_cast<int>(WalkerView::HexDump)},
    {"/View/_Disassembler", nullptr, MenuKind::RadioSibling, on_view_select,
     static_cast<int>(WalkerView::Disassembly), "/View/Hex dump"},
    {"/View/_Refresh", nullptr, MenuKind::Item, [](int, Gtk::MenuItem*) { view_refresh(); }},
};

void style_monospace(Gtk::Widget& widget) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data("textview { font-family: monospace; font-size: 10pt; }");
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool create_mem_window(GtkFrontend& fe) {
  if (g_mem) return true;
  auto mem = std::make_unique<MemoryWindow>();
  Gtk::Window* window = &mem->window;
  window->set_border_width(10);
  window->set_title("Memory Display");
  window->property_destroy_with_parent() = true;
  place_on_parent(*window, fe.window_of(Win::Main));
  window->set_size_request(640, 450);

  auto* vbox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  window->add(*vbox);

  auto accel = Gtk::AccelGroup::create();
  mem->factory = std::make_unique<MenuFactory>(mem_menu_entries, accel);
  window->add_accel_group(accel);
  vbox->pack_start(mem->factory->bar(), false, false, 2);

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled->set_border_width(5);
  auto* view = Gtk::make_managed<Gtk::TextView>();
  // The listing is what the board holds: the user selects and copies it but never edits it.
  view->set_editable(false);
  offer_save_as(*view, View::Memory);
  style_monospace(*view);
  scrolled->add(*view);
  vbox->pack_start(*scrolled, true, true, 0);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 20);
  buttons->set_homogeneous(true);
  vbox->pack_start(*buttons, false, true, 0);
  for (int field = 0; field < static_cast<int>(address_labels.size()); ++field) {
    auto* button = Gtk::make_managed<Gtk::Button>(address_labels[field]);
    button->signal_clicked().connect([field] { goto_address(field); });
    buttons->pack_start(*button, true, true, 0);
  }
  auto* close = Gtk::make_managed<Gtk::Button>("Close");
  close->signal_clicked().connect([] { close_mem_window(); });
  buttons->pack_start(*close, true, true, 0);
  escape_presses(*window, *close);

  window->signal_delete_event().connect([](GdkEventAny*) {
    close_mem_window();
    return true;  // destroyed by close_mem_window, not by the default handler
  });

  // The toolkit hides a window whose parent goes (it leaves the destroying to its owner): then
  // the walker is closed, so that the next open builds a window the user can see.
  window->signal_hide().connect([m = mem.get()] {
    if (g_mem.get() == m) close_mem_window();
  });

  mem->view = view;
  g_mem.open(std::move(mem));
  window->show_all();
  return true;
}

// Activating the item already switched on does not toggle a radio pair, so the display a
// click on it would give is asked for directly.
void select_view(WalkerView view) {
  if (!g_mem) return;
  auto* item = dynamic_cast<Gtk::CheckMenuItem*>(
      g_mem->factory->find(view == WalkerView::Disassembly ? "/View/Disassembler" : "/View/Hex dump"));
  if (item == nullptr) return;
  if (item->get_active())
    view_select(view, true);
  else
    item->activate();
}

}  // namespace

Gtk::Window* mem_window() { return g_mem ? &g_mem->window : nullptr; }
Gtk::TextView* mem_view() { return g_mem ? g_mem->view : nullptr; }
MenuFactory* mem_factory() { return g_mem ? g_mem->factory.get() : nullptr; }

// The button or the close request that runs this belongs to the window.
void close_mem_window() { g_mem.close(); }

void register_memory_window(GtkFrontend& fe) {
  fe.register_window(Win::Memory, {
                                      .exists = [] { return static_cast<bool>(g_mem); },
                                      .create = [&fe] { return create_mem_window(fe); },
                                      .set_field = [](Field, std::string_view) { return false; },
                                      .window = mem_window,
                                  });
  fe.register_view(View::Memory, mem_view);
  fe.set_walker_view_selector(select_view);
  register_address_dialog(fe);
}
