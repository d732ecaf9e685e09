// A new listing of the memory walker opens at its first line: switching to the disassembly of
// $4000-$40FF shows $4000 at the top, not the NOPs at the listing's end. The terminal keeps
// following its end (gtk_frontend_test).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "core/handlers.h"
#include "core/inspect/navigation.h"
#include "gui/handlers.h"
#include "gui/memory_window.h"
#include "gui_support.h"

namespace {

// The line at the top of what the view shows.
std::string top_line(Gtk::TextView* view) {
  Gdk::Rectangle visible;
  view->get_visible_rect(visible);
  Gtk::TextIter start;
  int line_top = 0;
  view->get_line_at_y(start, visible.get_y(), line_top);
  Gtk::TextIter end = start;
  end.forward_to_line_end();
  // A line half scrolled out is not the top one.
  if (line_top < visible.get_y()) {
    start.forward_line();
    end = start;
    end.forward_to_line_end();
  }
  return view->get_buffer()->get_text(start, end);
}

bool shows_line(Gtk::TextView* view, const std::string& prefix) {
  Gdk::Rectangle visible;
  view->get_visible_rect(visible);
  auto buffer = view->get_buffer();
  for (Gtk::TextIter it = buffer->begin(); !it.is_end(); it.forward_line()) {
    Gtk::TextIter end = it;
    end.forward_to_line_end();
    if (buffer->get_text(it, end).rfind(prefix, 0) != 0) continue;
    int y = 0, height = 0;
    view->get_line_yrange(it, y, height);
    if (y >= visible.get_y() && y + height <= visible.get_y() + visible.get_height()) return true;
  }
  return false;
}

class WalkerListingTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    go_offline();
    app().board_state = BoardState::Offline;
    window->build(MainForm::Picture);
    disp_mem();
    ASSERT_NE(mem_window(), nullptr);
    ASSERT_TRUE(iterate_until([] { return mem_window()->get_mapped() && !gtk_events_pending(); }));
  }
};

TEST_F(WalkerListingTest, ANewListingOpensAtItsFirstLine) {
  Gtk::TextView* view = mem_view();
  ASSERT_TRUE(iterate_until([&] { return shows_line(view, "4000  00"); })) << top_line(view);

  // The disassembly of the same range is 256 lines, far more than the view shows.
  gtk_frontend().select_walker_view(WalkerView::Disassembly);
  EXPECT_TRUE(iterate_until([&] { return top_line(view).rfind("4000 (00) NOP", 0) == 0; })) << top_line(view);
  auto adj = view->get_vadjustment();
  EXPECT_LT(adj->get_value() + adj->get_page_size(), adj->get_upper() - 1.0) << "the view stands at the end";

  // Another range, further down the view: its first line again.
  goto_rom();
  EXPECT_TRUE(iterate_until([&] { return top_line(view).rfind("0000 (", 0) == 0; })) << top_line(view);

  // A listing shorter than the view, at the view's end: all of it in view, from its first line.
  app().start_addr = 0x4000;
  app().end_addr = 0x401F;
  gtk_frontend().select_walker_view(WalkerView::HexDump);
  EXPECT_TRUE(iterate_until([&] { return shows_line(view, "4000  00") && shows_line(view, "4010  00"); }));
}

}  // namespace
