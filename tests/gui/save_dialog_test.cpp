// The "Save to Flash" dialog under a display, against the virtual board.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core_reset.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "board_session.h"
#include "gui_support.h"
#include "core/serial/port.h"
#include "virtual_board.h"
#include "widget_find.h"

namespace {

// Fixture for the dialog tests. A board is connected only by the tests that call connect_board(),
// so the offline and unconnected cases can start without one.
class SaveDialogTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    // The board was connected after the base set-up, so it is closed before the base tear-down.
    boards.close();
    MainWindowTest::TearDown();
  }

  VirtualBoard& connect_board() { return boards.connect(); }
  Gtk::Window* dialog() { return gtk_frontend().window_of(Win::Save); }
  // Tests rely on the order of the result: index 0 is the "from" address, index 1 the "to"
  // address.
  std::vector<Gtk::Entry*> entries() { return all_of<Gtk::Entry>(dialog()); }

  BoardSession boards{"save_dialog_test"};
};

TEST_F(SaveDialogTest, OpensWithTheWalkerRangeAndCancelKeepsIt) {
  connect_board();
  app().start_addr = 0x4100;
  app().end_addr = 0x41FF;
  // Taken after connecting, so the traffic of the connection itself is not counted against the
  // dialog.
  const unsigned long writes = session().writes();
  app().debug = 1;
  testing::internal::CaptureStdout();
  save_ram();
  // The trace may still sit in the stdio buffer; flushing puts it into the capture before that is
  // read.
  std::fflush(stdout);
  const std::string traced = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(traced, "save_ram()\ndo_save_ram()\n");
  Gtk::Window* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->get_title(), "Save to Flash");
  EXPECT_TRUE(d->get_modal());
  EXPECT_EQ(d->get_transient_for(), window);
  std::vector<std::string> labels;
  // The caption of a button is a label as well, so labels whose parent is a button are left out
  // and only the two prompts remain.
  for (auto* l : all_of<Gtk::Label>(d))
    if (!dynamic_cast<Gtk::Button*>(l->get_parent())) labels.push_back(l->get_text());
  EXPECT_EQ(labels, (std::vector<std::string>{"From addr: $", "to addr: $"}));
  auto e = entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]->get_text(), "4100");
  EXPECT_EQ(e[1]->get_text(), "41FF");
  ASSERT_NE(button(d, "Save"), nullptr);
  ASSERT_NE(button(d, "Cancel"), nullptr);

  // Both entries get valid addresses that differ from the stored range, so the checks below would
  // notice if Cancel took them over.
  e[0]->set_text("0");
  e[1]->set_text("FFFF");
  button(d, "Cancel")->clicked();
  EXPECT_FALSE(gtk_frontend().window_exists(Win::Save));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(app().start_addr, 0x4100);
  EXPECT_EQ(app().end_addr, 0x41FF);
  boards.expect_nothing_sent(writes);
  iterate_until([] { return !gtk_events_pending(); });
}

TEST_F(SaveDialogTest, EnterMovesToTheSecondEntryAndSavesFromIt) {
  VirtualBoard& b = connect_board();
  // Each cell holds the low byte of its own address, 0x00 to 0x0F, so a copy shifted by even one
  // byte would differ.
  for (unsigned a = 0x4800; a <= 0x480F; ++a)
    b.poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a));
  save_ram();
  auto e = entries();
  ASSERT_EQ(e.size(), 2u);
  // A leading space and lower-case digits are accepted: the two texts must give 0x4800 and 0x480F.
  e[0]->set_text(" 4800");
  e[1]->set_text("480f");
  e[0]->activate();
  EXPECT_EQ(dialog()->get_focus(), e[1]);
  // Enter in the first entry only moves the focus; nothing may reach the board yet.
  EXPECT_TRUE(b.received().empty());
  e[1]->activate();
  EXPECT_EQ(dialog(), nullptr);
  // The second argument is the end minus the start in hex, 480F - 4800 = f, while the range
  // includes its end: 16 bytes are copied.
  EXPECT_TRUE(b.wait_received("cpflash 4800 f\n", 2000)) << b.received();
  std::vector<std::uint8_t> expected;
  for (unsigned a = 0x4800; a <= 0x480F; ++a) expected.push_back(static_cast<std::uint8_t>(a));
  EXPECT_EQ(b.flash(0x4800, 16), expected);
  EXPECT_EQ(app().start_addr, 0x4800);
  EXPECT_EQ(app().end_addr, 0x480F);
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

TEST_F(SaveDialogTest, InvalidAddressKeepsTheDialogOpen) {
  connect_board();
  const unsigned long writes = session().writes();
  save_ram();
  auto e = entries();
  ASSERT_EQ(e.size(), 2u);
  // Starts with valid hex digits, but the text after them makes the whole entry invalid.
  e[1]->set_text("40FF md");
  button(dialog(), "Save")->clicked();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  const auto& box = answering_frontend().boxes().front();
  EXPECT_EQ(box.parent, Win::Save);
  EXPECT_EQ(box.title, "Save to Flash");
  EXPECT_EQ(box.text, "Invalid address \"40FF md\"!");
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(dialog()->get_visible());
  // The leading digits are stored even though the entry is refused: end_addr is 0x40FF while the
  // dialog stays open.
  EXPECT_EQ(app().end_addr, 0x40FF);
  boards.expect_nothing_sent(writes);
}

TEST_F(SaveDialogTest, OfflineTitleAndSilentBoardTimeout) {
  go_offline();
  app().board_state = BoardState::Offline;
  save_ram();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->get_title(), "Save to Flash - offline");
  // Offline, Save just closes the dialog, with no message box.
  button(dialog(), "Save")->clicked();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(answering_frontend().boxes().empty());

  // Clears the offline state of the first half before a board is connected for the second.
  reset_core();
  VirtualBoard& b = connect_board();
  b.command("silent");
  save_ram();
  ASSERT_NE(dialog(), nullptr);
  button(dialog(), "Save")->clicked();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  EXPECT_EQ(answering_frontend().boxes().front().text, "Timeout Error!");
  EXPECT_EQ(answering_frontend().boxes().front().parent, Win::Save);
  // Unlike an invalid address, a timeout closes the dialog once the error has been reported.
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SaveDialogTest, WindowManagerCloseChangesNothing) {
  connect_board();
  const unsigned long writes = session().writes();
  save_ram();
  ASSERT_NE(dialog(), nullptr);
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  // gdk_event_free() releases the event's window, so the event needs a reference of its own.
  ev->any.window = GDK_WINDOW(g_object_ref(dialog()->get_window()->gobj()));
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  EXPECT_EQ(dialog(), nullptr);
  // The test never sets start_addr, so this is the value it had before the dialog opened.
  EXPECT_EQ(app().start_addr, 0x4000);
  boards.expect_nothing_sent(writes);
}

TEST_F(SaveDialogTest, NoDialogWithoutABoard) {
  app().board_state = BoardState::NotConnected;
  save_ram();
  EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
