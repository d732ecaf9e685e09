// The main window's picture against a virtual board: its LEDs and display show what the loader
// last read of $F032 and $F031, dark before any read, and the picture itself asks the board
// nothing. Seen through the accessibility tree (the picture's description) and in its pixels.
#include "gui/board_picture.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "core/handlers.h"
#include "core/inspect/navigation.h"
#include "core/monitor/board_outputs.h"
#include "gui/board_lamps.h"
#include "gui/handlers.h"
#include "gui_support.h"

namespace {

// The accessible named name below root, as an assistive technology finds it.
Glib::RefPtr<Atk::Object> find_accessible(const Glib::RefPtr<Atk::Object>& root, const std::string& name) {
  if (!root) return {};
  if (root->get_name() == name) return root;
  for (int i = 0; i < root->get_n_accessible_children(); ++i)
    if (auto hit = find_accessible(root->get_accessible_child(i), name)) return hit;
  return {};
}

class BoardPictureTest : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    window->build(MainForm::Picture);
    window->show();
    ASSERT_TRUE(iterate_until([&] { return window->get_mapped() && picture_laid_out(); }));
  }

  bool picture_laid_out() {
    BoardPicture* p = window->picture();
    return p && p->get_mapped() && p->get_allocated_width() >= PICTURE_WIDTH &&
           p->get_allocated_height() >= PICTURE_HEIGHT;
  }

  std::string description() {
    auto board = find_accessible(window->get_accessible(), "Board");
    return board ? std::string(board->get_description()) : std::string("(no accessible named Board)");
  }

  // The picture as it draws itself now.
  Cairo::RefPtr<Cairo::ImageSurface> drawn() {
    BoardPicture* picture = window->picture();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, picture->get_allocated_width(),
                                               picture->get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(picture->gobj()), cr->cobj());
    surface->flush();
    return surface;
  }

  // The red channel where the picture's own (x, y) lands in the widget.
  int red_at(const Cairo::RefPtr<Cairo::ImageSurface>& s, double x, double y) {
    const int dx = (window->picture()->get_allocated_width() - PICTURE_WIDTH) / 2;
    const int dy = (window->picture()->get_allocated_height() - PICTURE_HEIGHT) / 2;
    const unsigned char* p =
        s->get_data() + (static_cast<int>(y) + dy) * s->get_stride() + (static_cast<int>(x) + dx) * 4;
    return p[2];  // FORMAT_RGB24 is B, G, R, unused in memory on a little-endian machine
  }

  // "10100101": which LEDs the picture lights, bit 7 at the left.
  std::string leds_lit() {
    auto s = drawn();
    std::string lit;
    for (int i = 0; i < 8; ++i) lit += red_at(s, board_lamps::LED_X(i), board_lamps::LED_Y) > 200 ? '1' : '0';
    return lit;
  }

  // Which of the segments a..g and the dot are lit, as the register's bits 0..7.
  unsigned segments_lit() {
    auto s = drawn();
    // The middle of each segment in the digit's 22 x 40 cell, then the dot.
    const double middles[8][2] = {{11, 2}, {20, 11}, {20, 29}, {11, 38},
                                  {2, 29}, {2, 11},  {11, 20}, {25, 38}};
    unsigned bits = 0;
    for (int b = 0; b < 8; ++b) {
      const double x = board_lamps::DIGIT_X + middles[b][0] * board_lamps::DIGIT_SCALE;
      const double y = board_lamps::DIGIT_Y + middles[b][1] * board_lamps::DIGIT_SCALE;
      if (red_at(s, x, y) > 200) bits |= 1u << b;
    }
    return bits;
  }
};

TEST_F(BoardPictureTest, ShowsWhatWasLastReadAndNothingBefore) {
  start_board();
  board->poke(DISPLAY_ADDR, 0x66);  // "4"
  board->poke(LEDS_ADDR, 0xA5);
  const std::size_t received = board->received().size();

  // Before any read the lamps are dark, however the board's registers stand, and drawing the
  // picture asks the board nothing.
  EXPECT_EQ(description(), "LEDs not read, display not read");
  EXPECT_EQ(leds_lit(), "00000000");
  EXPECT_EQ(segments_lit(), 0u);
  window->picture()->queue_draw();
  iterate_until([] { return !gtk_events_pending(); });
  EXPECT_EQ(board->received().size(), received) << board->received().substr(received);

  // The I/O window reads them.
  disp_io();
  ASSERT_TRUE(iterate_until([&] { return description() == "LEDs 10100101, display $66"; })) << description();
  EXPECT_EQ(leds_lit(), "10100101");
  EXPECT_EQ(segments_lit(), 0x66u);

  // So does the walker, for a range that holds them: the dot (bit 7) and other LEDs.
  board->poke(DISPLAY_ADDR, 0x86);
  board->poke(LEDS_ADDR, 0x3C);
  disp_mem();
  goto_output_ports();
  ASSERT_TRUE(iterate_until([&] { return description() == "LEDs 00111100, display $86"; })) << description();
  EXPECT_EQ(leds_lit(), "00111100");
  EXPECT_EQ(segments_lit(), 0x86u);

  // The terminal and back: the picture shows the same, with no read of its own.
  const std::size_t before_rebuild = board->received().size();
  window->build(MainForm::Terminal);
  window->build(MainForm::Picture);
  ASSERT_TRUE(iterate_until([&] { return picture_laid_out(); }));
  EXPECT_EQ(description(), "LEDs 00111100, display $86");
  EXPECT_EQ(leds_lit(), "00111100");
  iterate_until([] { return !gtk_events_pending(); });
  EXPECT_EQ(board->received().size(), before_rebuild) << board->received().substr(before_rebuild);
}

// The window keeps the size the picture had when it was a fixed image.
TEST_F(BoardPictureTest, KeepsThePicturesSize) {
  int w = 0, h = 0;
  window->picture()->get_size_request(w, h);
  EXPECT_EQ(w, 626);
  EXPECT_EQ(h, 402);
  window->get_size_request(w, h);
  EXPECT_EQ(w, 626);
  EXPECT_EQ(h, 522);
  EXPECT_GE(window->picture()->get_allocated_width(), 626);
  EXPECT_GE(window->picture()->get_allocated_height(), 402);
}

TEST(LampsDescription, SaysEachValueOrThatItWasNotRead) {
  const std::pair<BoardOutputs, const char*> cases[] = {
      {{}, "LEDs not read, display not read"},
      {{.display = 0x3F, .leds = std::nullopt}, "LEDs not read, display $3F"},
      {{.display = std::nullopt, .leds = 0x01}, "LEDs 00000001, display not read"},
      {{.display = 0x00, .leds = 0xFF}, "LEDs 11111111, display $00"},
  };
  for (const auto& [outputs, text] : cases) EXPECT_EQ(lamps_description(outputs), text);
}

}  // namespace
