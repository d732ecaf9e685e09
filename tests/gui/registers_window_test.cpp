// The CPU register window on a display, against an in-process virtual board.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "core_reset.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui_support.h"
#include "core/inspect/registers.h"
#include "core/monitor/channel.h"
#include "core/serial/port.h"
#include "virtual_board.h"

namespace {

// The entry inside the frame with this label, or nullptr.
Gtk::Entry* entry_in_frame(Gtk::Widget* root, const std::string& label) {
  // A frame with the wanted label ends the descent here. Only the direct children of its child are
  // tried, and with no entry among them the caller goes on to the next sibling.
  if (auto* frame = dynamic_cast<Gtk::Frame*>(root)) {
    if (frame->get_label() == label) {
      auto* box = dynamic_cast<Gtk::Container*>(frame->get_child());
      if (box == nullptr) return nullptr;
      for (Gtk::Widget* w : box->get_children())
        if (auto* entry = dynamic_cast<Gtk::Entry*>(w)) return entry;
      return nullptr;
    }
  }
  // A frame with another label is a container too, so it is searched as well. That is how the
  // entry of "I" is reached through the "Status Reg" frame around it.
  if (auto* container = dynamic_cast<Gtk::Container*>(root))
    for (Gtk::Widget* w : container->get_children())
      if (Gtk::Entry* e = entry_in_frame(w, label)) return e;
  return nullptr;
}

// Depth-first search for the first button whose label matches exactly, or nullptr.
Gtk::Button* button_labelled(Gtk::Widget* root, const std::string& label) {
  if (auto* button = dynamic_cast<Gtk::Button*>(root))
    if (button->get_label() == label) return button;
  if (auto* container = dynamic_cast<Gtk::Container*>(root))
    for (Gtk::Widget* w : container->get_children())
      if (Gtk::Button* b = button_labelled(w, label)) return b;
  return nullptr;
}

// Frame labels of a box's frames, in packing order.
std::vector<std::string> frame_labels(Gtk::Container* box) {
  std::vector<std::string> out;
  // Only direct children count, so frames nested deeper do not mix into the list.
  for (Gtk::Widget* w : box->get_children())
    if (auto* f = dynamic_cast<Gtk::Frame*>(w)) out.push_back(f->get_label());
  return out;
}

// Fixture that finds the register window and its entries through the widget tree, by visible
// label. Renaming a frame or button in the window therefore breaks these lookups.
class RegistersWindow : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
  }
  void TearDown() override {
    // The window is closed through its own button before the base fixture tears down. A test that
    // already closed it gets nullptr here and skips this.
    if (Gtk::Window* w = reg_window()) {
      if (Gtk::Button* close = button_labelled(w, "Close")) close->clicked();
    }
    BoardWindowTest::TearDown();
  }

  // Looked up on each call rather than kept, because tests close the window and open a new one,
  // and a stored pointer would dangle.
  static Gtk::Window* reg_window() { return gtk_frontend().window_of(Win::Registers); }

  static std::string text_of(const std::string& frame) {
    // The marker text keeps a missing window or entry apart from an entry that is merely empty.
    Gtk::Entry* e = reg_window() ? entry_in_frame(reg_window(), frame) : nullptr;
    return e ? std::string(e->get_text()) : std::string("<no entry>");
  }

  static long value_of(const std::string& frame) {
    std::string t = text_of(frame);
    // The "$" is cut off before conversion: "$4ABC" gives 0x4ABC. Text without it, such as
    // "offline" or "<no entry>", gives -1.
    return t.size() > 1 && t[0] == '$' ? hex_to_int(std::string_view(t).substr(1)) : -1;
  }

  void expect_shows(const CpuRegisters& r) {
    EXPECT_EQ(value_of("Program Counter"), r.pc);
    EXPECT_EQ(value_of("Instruction Reg"), r.ir);
    EXPECT_EQ(value_of("Accumulator"), r.acc);
    EXPECT_EQ(value_of("Index Reg"), r.x);
    EXPECT_EQ(value_of("Stack Pointer"), r.sp);
    EXPECT_EQ(value_of("Interrupt Vector"), r.iv);
    const char* flags[] = {"I", "O", "N", "Z", "C"};
    // The flags run from bit 4 (I) down to bit 0 (C). For sr = 0x0A, binary 01010, the entries
    // must read 0, 1, 0, 1, 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(text_of(flags[i]), (r.sr >> (4 - i)) & 1 ? "1" : "0") << flags[i];
  }
};

TEST_F(RegistersWindow, BuildsTheLayoutWithItsInitialTexts) {
  ASSERT_TRUE(frontend().create_window(Win::Registers));
  Gtk::Window* w = reg_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->get_title(), "CPU Register Display");
  EXPECT_FALSE(w->get_modal());
  EXPECT_EQ(w->get_transient_for(), window);

  auto* vbox = dynamic_cast<Gtk::Box*>(w->get_child());
  ASSERT_NE(vbox, nullptr);
  std::vector<Gtk::Widget*> rows = vbox->get_children();
  // Fatal checks guard the indexing below: a missing row or column ends the test instead of
  // reading past the vector.
  ASSERT_EQ(rows.size(), 3u);
  auto* columns = dynamic_cast<Gtk::Box*>(rows[0]);
  ASSERT_NE(columns, nullptr);
  EXPECT_TRUE(columns->get_homogeneous());
  std::vector<Gtk::Widget*> cols = columns->get_children();
  ASSERT_EQ(cols.size(), 2u);
  // The comparison includes the order, so swapping two frames in a column fails just as a missing
  // one does.
  EXPECT_EQ(frame_labels(dynamic_cast<Gtk::Container*>(cols[0])),
            (std::vector<std::string>{"Accumulator", "Instruction Reg", "Interrupt Vector"}));
  EXPECT_EQ(frame_labels(dynamic_cast<Gtk::Container*>(cols[1])),
            (std::vector<std::string>{"Program Counter", "Index Reg", "Stack Pointer"}));
  auto* status = dynamic_cast<Gtk::Frame*>(rows[1]);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->get_label(), "Status Reg");
  EXPECT_EQ(frame_labels(dynamic_cast<Gtk::Container*>(status->get_child())),
            (std::vector<std::string>{"I", "O", "N", "Z", "C"}));

  for (const char* frame : {"Program Counter", "Instruction Reg", "Accumulator", "Index Reg", "Stack Pointer",
                            "Interrupt Vector"}) {
    Gtk::Entry* e = entry_in_frame(w, frame);
    ASSERT_NE(e, nullptr) << frame;
    // No register values have been shown yet, so the entries must still hold their placeholder.
    EXPECT_EQ(e->get_text(), "$XX") << frame;
    EXPECT_FALSE(e->get_editable()) << frame;
    EXPECT_FLOAT_EQ(e->get_alignment(), 0.5f) << frame;
    int width = 0, height = 0;
    // This reads the requested minimum size, not the allocated one, so theme and font do not
    // affect the numbers.
    e->get_size_request(width, height);
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 20);
  }
  for (const char* flag : {"I", "O", "N", "Z", "C"}) {
    Gtk::Entry* e = entry_in_frame(w, flag);
    ASSERT_NE(e, nullptr) << flag;
    EXPECT_EQ(e->get_text(), "X");
    int width = 0, height = 0;
    e->get_size_request(width, height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 20);
  }
  EXPECT_NE(button_labelled(w, "Refresh"), nullptr);
  EXPECT_NE(button_labelled(w, "Close"), nullptr);
}

TEST_F(RegistersWindow, StepShowsTheBoardsRegisters) {
  start_board();
  CpuRegisters regs;
  regs.pc = 0x4200;
  regs.acc = 0x99;
  // Binary 10101: I, N and C are set, O and Z are clear.
  regs.sr = 0x15;
  regs.x = 0x0F0F;
  regs.sp = 0xEE00;
  regs.iv = 0x4800;
  board->set_registers(regs);

  do_step();

  ASSERT_NE(reg_window(), nullptr);
  EXPECT_TRUE(reg_window()->get_visible());
  // The expected values are read back from the board after the step, not taken from regs, so the
  // check follows any change the step made to them.
  expect_shows(board->registers());
  EXPECT_EQ(text_of("I"), "1");
  EXPECT_EQ(text_of("N"), "1");
  EXPECT_EQ(text_of("C"), "1");
  EXPECT_EQ(app().board_state, BoardState::SingleStep);
  // The progress window must already be gone when do_step() returns, as no events are processed in
  // between.
  EXPECT_FALSE(gtk_frontend().window_exists(Win::Progress));
}

TEST_F(RegistersWindow, RefreshAsksForANewDump) {
  start_board();
  // The window is opened before the new values are set, so the values checked at the end can only
  // come from the refresh.
  disp_cpu_reg();
  ASSERT_NE(reg_window(), nullptr);
  CpuRegisters regs;
  regs.pc = 0x4ABC;
  regs.sr = 0x0A;
  board->set_registers(regs);
  // Drops what opening the window sent, so that the exact comparison below sees the refresh
  // command alone.
  board->clear_received();
  Gtk::Button* refresh = button_labelled(reg_window(), "Refresh");
  ASSERT_NE(refresh, nullptr);
  refresh->clicked();
  // Nothing runs the main loop between the click and these checks: the command must be sent and
  // its reply shown by the time clicked() returns.
  EXPECT_EQ(board->received(), "rdump\n");
  expect_shows(regs);
}

TEST_F(RegistersWindow, OfflineShowsTheOfflineTexts) {
  go_offline();
  open_and_reset("");
  disp_cpu_reg();
  ASSERT_NE(reg_window(), nullptr);
  EXPECT_EQ(text_of("Program Counter"), "offline");
  EXPECT_EQ(text_of("Stack Pointer"), "offline");
  // Joining the five one-letter texts in status order checks them at once; a missing entry would
  // add "<no entry>" and fail.
  EXPECT_EQ(text_of("I") + text_of("O") + text_of("N") + text_of("Z") + text_of("C"), "oflin");
}

TEST_F(RegistersWindow, CloseAndTheCloseRequestClearTheHandle) {
  ASSERT_TRUE(frontend().create_window(Win::Registers));
  Gtk::Button* close = button_labelled(reg_window(), "Close");
  ASSERT_NE(close, nullptr);
  close->clicked();
  EXPECT_FALSE(gtk_frontend().window_exists(Win::Registers));
  EXPECT_EQ(reg_window(), nullptr);
  // The handle is cleared at once, but events from the closing may still be queued. They are
  // drained before the next window is opened.
  iterate_until([] { return !gtk_events_pending(); });

  // Opened again, it is a new window with the initial texts; the window manager's close
  // request clears the handle the same way.
  ASSERT_TRUE(frontend().create_window(Win::Registers));
  EXPECT_EQ(text_of("Accumulator"), "$XX");
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  // The event owns a reference to its window, which gdk_event_free() drops. Without the extra
  // g_object_ref() the window would lose a reference it still needs. The window must be realized,
  // or get_window() has nothing to give.
  ev->any.window = GDK_WINDOW(g_object_ref(reg_window()->get_window()->gobj()));
  ev->any.send_event = TRUE;
  // Dispatches the event directly, so the handle can be checked right after without running the
  // main loop.
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  EXPECT_EQ(reg_window(), nullptr);
  iterate_until([] { return !gtk_events_pending(); });
}

}  // namespace
