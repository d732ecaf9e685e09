#include "gui/memory_window.h"

#include <vector>

#include "core/inspect/navigation.h"
#include "gui/address_dialog.h"
#include "gui/gui.h"
#include "gui/view_save.h"

namespace {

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

}  // namespace

MemoryWindow::MemoryWindow(WindowSlot<MemoryWindow>& slot, Gtk::Window* parent) : slot_(slot) {
  set_border_width(10);
  set_title("Memory Display");
  property_destroy_with_parent() = true;
  place_on_parent(*this, parent);
  set_size_request(640, 450);

  add(vbox_);

  auto accel = Gtk::AccelGroup::create();
  menu_ = std::make_unique<MenuFactory>(mem_menu_entries, accel);
  add_accel_group(accel);
  vbox_.pack_start(menu_->bar(), false, false, 2);

  scrolled_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled_.set_border_width(5);
  // The listing is what the board holds: the user selects and copies it but never edits it.
  view_.set_editable(false);
  // A line longer than the view goes on below, never widens the window.
  view_.set_wrap_mode(Gtk::WRAP_CHAR);
  offer_save_as(view_, View::Memory);
  style_monospace(view_);
  scrolled_.add(view_);
  vbox_.pack_start(scrolled_, true, true, 0);

  buttons_.set_homogeneous(true);
  vbox_.pack_start(buttons_, false, true, 0);
  for (int field = 0; field < static_cast<int>(address_labels.size()); ++field) {
    auto* button = Gtk::make_managed<Gtk::Button>(address_labels[field]);
    button->signal_clicked().connect([field] { goto_address(field); });
    buttons_.pack_start(*button, true, true, 0);
  }
  close_.signal_clicked().connect([this] { slot_.close(this); });
  buttons_.pack_start(close_, true, true, 0);
  escape_presses(*this, close_);

  signal_delete_event().connect([this](GdkEventAny*) {
    slot_.close(this);
    return true;  // freed by the slot, not destroyed by the default handler
  });

  // The toolkit hides a window whose parent goes (it leaves the destroying to its owner): then
  // the walker is closed, so that the next open builds a window the user can see.
  signal_hide().connect([this] { slot_.close(this); });

  show_all();
}

// Activating the item already switched on does not toggle a radio pair, so the display a
// click on it would give is asked for directly.
void MemoryWindow::select_view(WalkerView view) {
  auto* item = dynamic_cast<Gtk::CheckMenuItem*>(
      menu_->find(view == WalkerView::Disassembly ? "/View/Disassembler" : "/View/Hex dump"));
  if (item == nullptr) return;
  if (item->get_active())
    view_select(view, true);
  else
    item->activate();
}

Gtk::Window* mem_window() { return gui().memory.get(); }
Gtk::TextView* mem_view() { return gui().memory ? &gui().memory->view() : nullptr; }
MenuFactory* mem_factory() { return gui().memory ? &gui().memory->menu() : nullptr; }
