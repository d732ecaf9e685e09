// No text, of any length, grows a window past the screen or ends the program: GDK refuses a
// window wider than 32,767 pixels and X answers BadAlloc, which ends the process. The status line
// and the connection field keep the main window's width (a long text is cut, whole in the
// tooltip); every field of the inspectors and the walker's view hold a megabyte on one line; a
// register dump and an info answer with a megabyte where a value stands leave the GUI running.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/widget_text.h"
#include "gui_support.h"
#include "widget_find.h"

namespace {

constexpr std::size_t MEGABYTE = 1 << 20;

std::string long_line(std::size_t n) {
  std::string text;
  while (text.size() < n) text += "0123456789ABCDEF the line goes on ";
  text.resize(n);
  return text;
}

// 4,500 characters were already too wide for a window on one line; a megabyte also overflows
// the toolkit's own measures.
constexpr std::size_t LONG_LENGTHS[] = {4500, 20000, MEGABYTE};

int monitor_width(Gtk::Window& w) {
  Gdk::Rectangle area;
  auto gdk_window = w.get_window();
  auto monitor =
      gdk_window ? w.get_display()->get_monitor_at_window(gdk_window) : w.get_display()->get_monitor(0);
  monitor->get_workarea(area);
  return area.get_width();
}

class LongTextTest : public BoardWindowTest {
 protected:
  void show_main() {
    window->build(MainForm::Picture);
    window->show();
    ASSERT_TRUE(iterate_until([&] { return window->get_mapped() && window->get_allocated_width() > 1; }));
    settle();
  }
  static void settle() { settle_events(); }


  Gtk::Label* label_showing(const std::string& start) {
    for (Gtk::Label* l : all_of<Gtk::Label>(window))
      if (std::string(l->get_text()).rfind(start, 0) == 0) return l;
    return nullptr;
  }

  // Until the window has taken any new size it asked for.
  static int width_after_changes(Gtk::Window& w) {
    after_a_frame(w);
    after_a_frame(w);  // a new size comes back from the server as a configure event
    int width = 0, height = 0;
    w.get_size(width, height);
    return width;
  }
};

// A long file path on the status line: cut at the window's width, whole in the tooltip; the
// window keeps its width, before and after; a short text again has no tooltip.
TEST_F(LongTextTest, TheStatusLineKeepsTheMainWindowsWidth) {
  show_main();
  const int width = width_after_changes(*window);
  EXPECT_LE(width, 626 + 2 * 10) << "the picture and the window's border";

  const std::string path =
      "/home/someone/projects/trelliq/examples/" + std::string(120, 'w') + "/led_counter.ram";
  status_printf("Loaded \"%s\" successfully", path.c_str());
  const std::string shown = main_status_text();
  EXPECT_EQ(shown, ("Loaded \"" + path + "\" successfully").substr(0, 199));
  EXPECT_EQ(width_after_changes(*window), width);
  Gtk::Label* status = label_showing("Loaded \"");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->get_layout()->is_ellipsized());
  EXPECT_EQ(std::string(status->get_tooltip_text()), shown);

  for (std::size_t length : LONG_LENGTHS) {
    SCOPED_TRACE(length);
    frontend().show_status(long_line(length));
    EXPECT_EQ(width_after_changes(*window), width);
    EXPECT_EQ(status->get_tooltip_text().size(), static_cast<std::size_t>(LINE_TOOLTIP_MAX));
  }

  set_status(BoardState::Reset);
  EXPECT_EQ(width_after_changes(*window), width);
  EXPECT_EQ(main_status_text(), "Reset");
  EXPECT_EQ(status->get_tooltip_text(), "") << "a text that fits has no tooltip";
}

// The connection field beside it: a long port name keeps the window's width too, also in a
// window built while the name was already long.
TEST_F(LongTextTest, TheConnectionFieldKeepsTheMainWindowsWidth) {
  show_main();
  const int width = width_after_changes(*window);
  app().portname =
      "/dev/serial/by-id/usb-Some_Maker_Some_Long_Product_Name_" + std::string(150, '0') + "-if00-port0";
  set_status(BoardState::NotConnected);
  EXPECT_EQ(main_connection_text(), app().portname + " not open");
  EXPECT_EQ(width_after_changes(*window), width);

  gui().close_main();
  window = &gui().open_main();
  show_main();
  EXPECT_EQ(width_after_changes(*window), width) << "a window opened on the long name is as wide";
  Gtk::Label* field = label_showing("/dev/serial/by-id/");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->get_layout()->is_ellipsized());
  EXPECT_EQ(std::string(field->get_tooltip_text()), app().portname + " not open");
}

// Every field of every inspector, and the walker's view, take a megabyte on one line.
TEST_F(LongTextTest, EveryFieldAndTheWalkersViewHoldAMegabyteLine) {
  show_main();
  go_offline();
  app().board_state = BoardState::Offline;
  const Win wins[] = {Win::Registers, Win::Io, Win::Memory};
  for (Win win : wins) ASSERT_TRUE(frontend().create_window(win));
  settle();
  std::vector<int> widths;
  for (Win win : wins) widths.push_back(width_after_changes(*gtk_frontend().window_of(win)));

  for (std::size_t length : LONG_LENGTHS) {
    SCOPED_TRACE(length);
    const std::string line = long_line(length);
    for (int f = static_cast<int>(Field::Pc); f <= static_cast<int>(Field::IoSpiData); ++f)
      frontend().set_field(static_cast<Field>(f), line);
    frontend().append_view(View::Memory, line);
    for (std::size_t i = 0; i < std::size(wins); ++i) {
      Gtk::Window* w = gtk_frontend().window_of(wins[i]);
      SCOPED_TRACE(w->get_title());
      EXPECT_EQ(width_after_changes(*w), widths[i]);
      EXPECT_LE(w->get_allocated_width(), monitor_width(*w));
    }
    // Each entry holds the line from its start.
    for (Win win : {Win::Registers, Win::Io})
      for (Gtk::Entry* e : all_of<Gtk::Entry>(gtk_frontend().window_of(win)))
        EXPECT_EQ(std::string(e->get_text()).substr(0, 40), line.substr(0, 40));
  }
  // The version window, built anew with its fields.
  ASSERT_TRUE(frontend().create_window(Win::Version));
  Gtk::Window* version = gtk_frontend().window_of(Win::Version);
  const int version_width = width_after_changes(*version);
  for (std::size_t length : LONG_LENGTHS) {
    SCOPED_TRACE(length);
    for (int f = static_cast<int>(Field::Version0); f <= static_cast<int>(Field::Version5); ++f)
      frontend().set_field(static_cast<Field>(f), long_line(length));
    EXPECT_EQ(width_after_changes(*version), version_width);
    EXPECT_LE(version->get_allocated_width(), monitor_width(*version));
  }
}

// The board sends a megabyte where the PC's value stands, then where the FPGA version's does:
// the register window and the version window show what fits of it, keep their width, and the
// loader goes on talking to the board.
TEST_F(LongTextTest, AMegabyteValueFromTheBoardLeavesTheGuiRunning) {
  show_main();
  start_board();
  disp_cpu_reg();
  Gtk::Window* registers = gtk_frontend().window_of(Win::Registers);
  ASSERT_NE(registers, nullptr);
  const int registers_width = width_after_changes(*registers);

  ASSERT_EQ(board->command("stretch 1048576"), "");
  const std::size_t sent = board->received().size();
  refresh_cpu_regs();
  ASSERT_TRUE(board->wait_received("rdump", 3000)) << board->received().substr(sent);
  Gtk::Entry* pc = nullptr;
  for (Gtk::Entry* e : all_of<Gtk::Entry>(registers))
    if (std::string(e->get_text()).rfind("$0000", 0) == 0 ||
        std::string(e->get_text()).rfind("$4000", 0) == 0)
      if (e->get_text().size() > 100) pc = e;
  ASSERT_NE(pc, nullptr) << "no register field holds the long value";
  EXPECT_EQ(width_after_changes(*registers), registers_width);
  EXPECT_LE(registers->get_allocated_width(), monitor_width(*registers));

  // The version window as it opens on a plain answer, then on the long one: the FPGA line's
  // field holds what it is read from (two digits), the window keeps its width.
  version_info();
  Gtk::Window* version = gtk_frontend().window_of(Win::Version);
  ASSERT_NE(version, nullptr);
  const int version_width = width_after_changes(*version);
  version->close();
  ASSERT_EQ(board->command("stretch 1048576"), "");
  version_info();
  version = gtk_frontend().window_of(Win::Version);
  ASSERT_NE(version, nullptr);
  auto* grid = first_of<Gtk::Grid>(version);
  ASSERT_NE(grid, nullptr);
  auto* fpga = dynamic_cast<Gtk::Entry*>(grid->get_child_at(1, 0));
  ASSERT_NE(fpga, nullptr);
  EXPECT_EQ(fpga->get_text(), "2.1");
  EXPECT_EQ(width_after_changes(*version), version_width);
  EXPECT_LE(version->get_allocated_width(), monitor_width(*version));
  version->close();

  // What was left of the long lines is read and dropped; the board answers again.
  do_reset();
  EXPECT_TRUE(iterate_until([] { return app().board_state == BoardState::Reset; })) << main_status_text();
  EXPECT_EQ(width_after_changes(*window), 626 + 2 * 10);
}

}  // namespace
