/*
 * Drives the memory walker's window from its menu, its buttons and the address dialog, and checks
 * the result in app() and in the text view. disp_mem() opens the window and shows a first range; a
 * change of range or view then appends another display to the same text, so tests look at the last
 * block or at the growth in size. The fixture works offline, so no board takes part. The menu, the
 * view and the address dialog can be reached only once disp_mem() has run.
 */
#include "gui/memory_window.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/gtk_menu.h"
#include "gui/gui.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui_support.h"
#include "core/inspect/navigation.h"
#include "core/inspect/walker.h"

namespace {

// Branches are listed as well as the items below them, in the form the menu's find() takes,
// without mnemonic underscores.
const char* const MENU_PATHS[] = {
    "/Goto Address",
    "/Goto Address/RAM",
    "/Goto Address/ROM",
    "/Goto Address/Input Ports",
    "/Goto Address/Output Ports",
    "/Goto Address/Stack Pointer",
    "/Goto Address/Program Counter",
    "/Goto Address/Monitor RAM",
    "/Enter Address",
    "/Enter Address/Start Address",
    "/Enter Address/End Address",
    "/Enter Address/Address Range",
    "/View",
    "/View/Hex dump",
    "/View/Disassembler",
    "/View/Refresh",
};

// A radio item is a kind of check item in GTK, so this cast fits both. It gives null for an
// unknown path and for an entry of another type, which is why the first test checks for null
// before the others rely on it.
Gtk::CheckMenuItem* radio(const char* path) {
  return dynamic_cast<Gtk::CheckMenuItem*>(mem_factory()->find(path));
}

// Walks the tree depth first and appends to out, a parent before its children. A hit is searched
// further, as a button is itself a container and may hold a label.
template <typename W>
void collect(Gtk::Widget* w, std::vector<W*>& out) {
  if (auto* hit = dynamic_cast<W*>(w)) out.push_back(hit);
  if (auto* c = dynamic_cast<Gtk::Container*>(w))
    for (Gtk::Widget* child : c->get_children()) collect(child, out);
}

// Compares the whole label and returns the first match, or null. Menu items are not buttons, so
// "Start Address" finds the button and not the menu entry of the same name.
Gtk::Button* button_labelled(Gtk::Window* win, const std::string& label) {
  std::vector<Gtk::Button*> buttons;
  collect(win, buttons);
  for (Gtk::Button* b : buttons)
    if (b->get_label() == label) return b;
  return nullptr;
}

// The first line of the last display (the text after the last empty line).
std::string last_display_first_line() {
  std::string text = view_text(mem_view());
  // Each display starts with a newline and its lines end with one, so an empty line parts two
  // displays. In "\n4000 a\n\nF000 b\n" the pair is at 7 and the text starts at 9. With a single
  // display there is no pair, and 1 skips the leading newline. The view must not be empty, since
  // substr(1) would throw.
  std::size_t sep = text.rfind("\n\n");
  std::size_t from = sep == std::string::npos ? 1 : sep + 2;
  return text.substr(from, text.find('\n', from) - from);
}

}  // namespace

class MemoryWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The base comes first because the steps below work on the application state it prepares.
    MainWindowTest::SetUp();
    go_offline();
    // Set directly and not through set_status(), so the main window's status line is left alone.
    app().board_state = BoardState::Offline;
  }
  void TearDown() override {
    // From the inside out: the dialog is transient for the walker, and the walker for the main
    // window, which the base deals with last.
    if (addr_dialog() != nullptr) addr_dialog()->close();
    gui().memory.close();
    MainWindowTest::TearDown();
  }
};

TEST_F(MemoryWindowTest, BuildsWithItsMenuViewAndButtons) {
  disp_mem();
  Gtk::Window* win = mem_window();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->get_title(), "Memory Display");
  int w = 0, h = 0;
  win->get_size_request(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 450);
  EXPECT_FALSE(win->get_modal());
  EXPECT_EQ(win->get_transient_for(), window);

  for (const char* path : MENU_PATHS) EXPECT_NE(mem_factory()->find(path), nullptr) << path;
  ASSERT_NE(radio("/View/Hex dump"), nullptr);
  ASSERT_NE(radio("/View/Disassembler"), nullptr);
  EXPECT_TRUE(radio("/View/Hex dump")->get_active());
  EXPECT_FALSE(radio("/View/Disassembler")->get_active());

  Pango::FontDescription font = mem_view()->get_style_context()->get_font();
  EXPECT_EQ(font.get_family(), "monospace");
  // Pango counts font sizes in units of 1/PANGO_SCALE point, so this is 10 points.
  EXPECT_EQ(font.get_size(), 10 * PANGO_SCALE);

  for (const char* label : {"Start Address", "End Address", "Address Range", "Close"})
    EXPECT_NE(button_labelled(win, label), nullptr) << label;

  // The first display is already there on opening: a newline, then the line of the start address.
  EXPECT_EQ(view_text(mem_view()).substr(0, 6), "\n4000 ");
}

TEST_F(MemoryWindowTest, RadioPairSwitchesTheViewWithoutRebuilding) {
  disp_mem();
  radio("/View/Disassembler")->activate();
  EXPECT_TRUE(radio("/View/Disassembler")->get_active());
  EXPECT_FALSE(radio("/View/Hex dump")->get_active());
  EXPECT_EQ(app().dmode, WalkerView::Disassembly);
  // The byte at 4000 reads as 00 with no board, and the disassembler shows 00 as NOP.
  EXPECT_EQ(last_display_first_line(), "4000 (00) NOP    ");

  // Input Ports while the disassembly shows: the pair goes back to the hex dump.
  mem_factory()->find("/Goto Address/Input Ports")->activate();
  EXPECT_TRUE(radio("/View/Hex dump")->get_active());
  EXPECT_FALSE(radio("/View/Disassembler")->get_active());
  EXPECT_EQ(app().dmode, WalkerView::HexDump);
  EXPECT_EQ(last_display_first_line().substr(0, 5), "F000 ");

  // Selecting the view already shown still displays the new range once.
  std::size_t before = view_text(mem_view()).size();
  mem_factory()->find("/Goto Address/Monitor RAM")->activate();
  std::string text = view_text(mem_view());
  EXPECT_EQ(last_display_first_line().substr(0, 5), "FE00 ");
  EXPECT_EQ(text.size() - before, 1 + 32 * 74u);
}

// The fixture is offline, so the selector is called directly here. The radio pair has to follow a
// change that did not come from the menu.
TEST_F(MemoryWindowTest, ProgramCounterOnlineSelectsTheDisassembler) {
  disp_mem();
  // The selector the navigation uses, as goto_pc calls it.
  gtk_frontend().select_walker_view(WalkerView::Disassembly);
  EXPECT_TRUE(radio("/View/Disassembler")->get_active());
  EXPECT_EQ(app().dmode, WalkerView::Disassembly);
  EXPECT_EQ(last_display_first_line(), "4000 (00) NOP    ");
}

TEST_F(MemoryWindowTest, CloseClearsTheHandleAndKeepsTheRange) {
  disp_mem();
  radio("/View/Disassembler")->activate();
  // An address other than the initial 4000, so that a reset of the range on closing or reopening
  // would show.
  app().start_addr = 0x4010;
  Gtk::Button* close = button_labelled(mem_window(), "Close");
  ASSERT_NE(close, nullptr);
  close->clicked();
  EXPECT_EQ(mem_window(), nullptr);
  EXPECT_EQ(mem_view(), nullptr);
  EXPECT_FALSE(gtk_frontend().window_exists(Win::Memory));
  EXPECT_EQ(app().start_addr, 0x4010);
  EXPECT_EQ(app().dmode, WalkerView::Disassembly);
  // Lets the events left by the close run out before a new window is opened.
  iterate_until([] { return !gtk_events_pending(); });

  // A new window starts with a zeroed shadow in the hex dump.
  app().mem_shadow[0x4010] = 0x41;
  disp_mem();
  ASSERT_NE(mem_window(), nullptr);
  EXPECT_EQ(app().dmode, WalkerView::HexDump);
  EXPECT_TRUE(radio("/View/Hex dump")->get_active());
  EXPECT_EQ(app().mem_shadow[0x4010], 0);
  // Nine characters: the newline, four address digits, two spaces and the first byte. The address
  // shows that the new window took over the kept range.
  EXPECT_EQ(view_text(mem_view()).substr(0, 9), "\n4010  00");

  // The window manager's close request closes it the same way.
  mem_window()->close();
  EXPECT_TRUE(iterate_until([] { return mem_window() == nullptr; }));
}

TEST_F(MemoryWindowTest, AddressRangeDialogSetsTheEnd) {
  disp_mem();
  button_labelled(mem_window(), "Address Range")->clicked();
  Gtk::Window* dlg = addr_dialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->get_title(), "Set Address Range");
  EXPECT_TRUE(dlg->get_modal());
  EXPECT_EQ(dlg->get_transient_for(), mem_window());
  // The range is a length in hex, with both ends included: 4000 to 40FF is 100.
  EXPECT_EQ(addr_entry()->get_text(), "100");
  std::vector<Gtk::Label*> labels;
  collect(dlg, labels);
  std::vector<std::string> texts;
  for (Gtk::Label* l : labels) texts.push_back(l->get_text());
  // The labels inside the buttons are collected too, so the text is counted among all of them and
  // not expected at a fixed place.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Address Range $"), 1) << texts.size();

  addr_entry()->set_text("10");
  addr_entry()->activate();  // Enter in the entry sets
  EXPECT_EQ(addr_dialog(), nullptr);
  // The end is start plus length less one: 4000 + 10 - 1 = 400F.
  EXPECT_EQ(app().end_addr, 0x400F);
  EXPECT_EQ(last_display_first_line().substr(0, 5), "4000 ");
}

TEST_F(MemoryWindowTest, EndAddressDialogShowsTheEndAndCancelChangesNothing) {
  disp_mem();
  // Every display makes the text longer, so an unchanged size later shows that nothing was
  // displayed again.
  std::size_t shown = view_text(mem_view()).size();
  mem_factory()->find("/Enter Address/End Address")->activate();
  ASSERT_NE(addr_dialog(), nullptr);
  EXPECT_EQ(addr_dialog()->get_title(), "Set End Address");
  EXPECT_EQ(addr_entry()->get_text(), "40FF");
  // A valid address that differs from 40FF; if Cancel took it over, end_addr would show it.
  addr_entry()->set_text("4FFF");
  button_labelled(addr_dialog(), "Cancel")->clicked();
  EXPECT_EQ(addr_dialog(), nullptr);
  EXPECT_EQ(app().end_addr, 0x40FF);
  EXPECT_EQ(view_text(mem_view()).size(), shown);

  // Closing it through the window manager changes nothing either.
  button_labelled(mem_window(), "Start Address")->clicked();
  ASSERT_NE(addr_dialog(), nullptr);
  EXPECT_EQ(addr_entry()->get_text(), "4000");
  addr_entry()->set_text("5000");
  addr_dialog()->close();
  // The close request is handled in the main loop, so the dialog is still there until events have
  // run.
  EXPECT_TRUE(iterate_until([] { return addr_dialog() == nullptr; }));
  EXPECT_EQ(app().start_addr, 0x4000);
  EXPECT_EQ(view_text(mem_view()).size(), shown);
}

TEST_F(MemoryWindowTest, GoesWithItsParentAndOpensAgain) {
  disp_mem();
  ASSERT_NE(mem_window(), nullptr);
  EXPECT_TRUE(mem_window()->property_destroy_with_parent().get_value());
  gui().close_main();  // the parent goes, and the walker with it
  // The fixture's pointer would otherwise go on naming the window just closed.
  window = &gui().open_main();
  EXPECT_EQ(mem_window(), nullptr);
  // Both the handle and the frontend's record must be cleared, though the walker was never closed
  // itself; the disp_mem() below then has to build a new window.
  EXPECT_FALSE(gtk_frontend().window_exists(Win::Memory));
  iterate_until([] { return !gtk_events_pending(); });
  disp_mem();
  ASSERT_NE(mem_window(), nullptr);
  EXPECT_EQ(view_text(mem_view()).substr(0, 6), "\n4000 ");
}
