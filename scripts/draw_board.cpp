// Draws the main window picture: a Trelliq board seen from above, 626 x 402, RGB, with the
// sockets of its LEDs and display empty: the main window lights them with what was read from
// the board (src/gui/board_lamps.*, which says where they stand).
// Built and run by scripts/draw-board.sh; the PNG it writes is committed in src/assets.
#include <cairomm/cairomm.h>

#include "gui/board_lamps.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The board and its parts stand at fixed pixel positions, so of what is drawn only the background
// follows a change of size.
constexpr int WIDTH = 626;
constexpr int HEIGHT = 402;

using Ctx = Cairo::RefPtr<Cairo::Context>;

// Leaves a closed path for the caller to fill or stroke. Cairo joins the four corner arcs with the
// straight sides; y points down, so -90 to 0 degrees is the top right corner and the path runs
// clockwise. r must not exceed half the shorter side, or the corners overlap.
void rounded_rect(const Ctx& cr, double x, double y, double w, double h, double r) {
  // Without this, a current point left by show_text() would be joined to the first arc by a line.
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// x and y give the left end of the baseline, not the top of the letters. The call changes the
// context's font and colour, so a caller sets its own colour after it.
void text(const Ctx& cr, double x, double y, const std::string& s, double size, bool bold = false,
          double r = 0.93, double g = 0.93, double b = 0.85) {
  cr->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL,
                       bold ? Cairo::FONT_WEIGHT_BOLD : Cairo::FONT_WEIGHT_NORMAL);
  cr->set_font_size(size);
  cr->set_source_rgb(r, g, b);
  cr->move_to(x, y);
  cr->show_text(s);
}

void centred_text(const Ctx& cr, double cx, double y, const std::string& s, double size, bool bold, double r,
                  double g, double b) {
  // The text is measured in this font and drawn in the one text() selects, so the two selections
  // have to agree.
  cr->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL,
                       bold ? Cairo::FONT_WEIGHT_BOLD : Cairo::FONT_WEIGHT_NORMAL);
  cr->set_font_size(size);
  Cairo::TextExtents ext;
  cr->get_text_extents(s, ext);
  // The ink starts x_bearing to the right of the origin, so both go into the shift: with cx 100,
  // width 20 and bearing 1 the origin is 89 and the ink spans 90 to 110.
  text(cr, cx - ext.width / 2 - ext.x_bearing, y, s, size, bold, r, g, b);
}

void background(const Ctx& cr) {
  auto grad = Cairo::LinearGradient::create(0, 0, 0, HEIGHT);
  grad->add_color_stop_rgb(0, 0.80, 0.83, 0.87);
  grad->add_color_stop_rgb(1, 0.62, 0.66, 0.72);
  cr->set_source(grad);
  cr->paint();
}

void pcb(const Ctx& cr) {
  // shadow, then the board
  rounded_rect(cr, 24, 26, 586, 364, 14);
  cr->set_source_rgba(0, 0, 0, 0.25);
  cr->fill();
  rounded_rect(cr, 18, 18, 586, 364, 14);
  auto grad = Cairo::LinearGradient::create(0, 18, 0, 382);
  grad->add_color_stop_rgb(0, 0.09, 0.42, 0.24);
  grad->add_color_stop_rgb(1, 0.05, 0.32, 0.18);
  cr->set_source(grad);
  // Keeps the path for the outline; a plain fill() would clear it and leave stroke() nothing to
  // draw.
  cr->fill_preserve();
  cr->set_source_rgb(0.03, 0.22, 0.12);
  cr->set_line_width(2);
  cr->stroke();

  // copper traces
  cr->set_source_rgba(0.35, 0.65, 0.40, 0.45);
  cr->set_line_width(1.6);
  for (int i = 0; i < 9; ++i) {
    double y = 120 + i * 9;
    cr->move_to(112, y);
    cr->line_to(160, y);
    // The bend narrows the spacing from 9 to 7 pixels: the first trace goes from y 120 to 150, the
    // last from 192 to 206.
    cr->line_to(178, y + 30 - i * 2);
    cr->line_to(232, y + 30 - i * 2);
    cr->stroke();
  }
  for (int i = 0; i < 8; ++i) {
    double x = 262 + i * 12;
    cr->move_to(x, 268);
    cr->line_to(x, 300);
    // All end at y 318, with the spacing narrowed from 12 to 8: the first at x 382, the last at
    // 438.
    cr->line_to(x + 120 - i * 4, 318);
    cr->stroke();
  }
  for (int i = 0; i < 6; ++i) {
    double y = 96 + i * 10;
    cr->move_to(368, y);
    cr->line_to(426, y);
    cr->stroke();
  }

  // mounting holes
  for (auto [x, y] : {std::pair{36.0, 36.0}, {586.0, 36.0}, {36.0, 364.0}, {586.0, 364.0}}) {
    cr->arc(x, y, 8, 0, 2 * M_PI);
    cr->set_source_rgb(0.78, 0.72, 0.45);
    cr->fill();
    cr->arc(x, y, 4.5, 0, 2 * M_PI);
    // A tone between the two ends of the background gradient, so that the hole looks open.
    cr->set_source_rgb(0.70, 0.74, 0.80);
    cr->fill();
  }
}

// pins_h counts the pins along the top and again along the bottom, pins_v those on the left and
// again on the right; 0 leaves the sides bare. The pins lie outside the w by h body.
void chip(const Ctx& cr, double x, double y, double w, double h, int pins_h, int pins_v,
          const std::string& top, const std::string& bottom) {
  cr->set_source_rgb(0.78, 0.78, 0.80);
  const double pin = 3;
  for (int i = 0; i < pins_h; ++i) {
    // Spreads the pin centres from 8 pixels inside one end to 8 inside the other: 14 pins on a
    // width of 120 stand 104 / 13 = 8 apart. The max() keeps a single pin from dividing by zero.
    double px = x + 8 + i * (w - 16) / std::max(1, pins_h - 1) - pin / 2;
    cr->rectangle(px, y - 6, pin, 6);
    cr->rectangle(px, y + h, pin, 6);
  }
  for (int i = 0; i < pins_v; ++i) {
    double py = y + 8 + i * (h - 16) / std::max(1, pins_v - 1) - pin / 2;
    cr->rectangle(x - 6, py, 6, pin);
    cr->rectangle(x + w, py, 6, pin);
  }
  cr->fill();
  rounded_rect(cr, x, y, w, h, 3);
  cr->set_source_rgb(0.12, 0.12, 0.14);
  cr->fill();
  cr->arc(x + 8, y + 8, 2.5, 0, 2 * M_PI);
  cr->set_source_rgb(0.25, 0.25, 0.28);
  cr->fill();
  // Fits the label to the body: a width of 120 reaches the cap of 16, a width of 70 gives 10.
  double size = std::min(16.0, w / 7.0);
  centred_text(cr, x + w / 2, y + h / 2, top, size, true, 0.85, 0.85, 0.88);
  centred_text(cr, x + w / 2, y + h / 2 + size + 2, bottom, size * 0.65, false, 0.65, 0.65, 0.70);
}

// The display's frame and window; its digit is lit at run time (src/gui/board_lamps.*).
void display(const Ctx& cr) {
  using namespace board_lamps;
  // The position and size come from board_lamps.h, which the main window's lamps share, so the lit
  // digit lands in this frame.
  rounded_rect(cr, DISPLAY_X, DISPLAY_Y, DISPLAY_WIDTH, DISPLAY_HEIGHT, 4);
  cr->set_source_rgb(0.08, 0.08, 0.09);
  cr->fill();
  rounded_rect(cr, DISPLAY_X + 7, DISPLAY_Y + 6, DISPLAY_WIDTH - 14, DISPLAY_HEIGHT - 12, 2);
  cr->set_source_rgb(0.16, 0.03, 0.03);
  cr->fill();
  text(cr, DISPLAY_X - 4, DISPLAY_Y + 82, "DISPLAY  $F031", 9);
}

// The LEDs' sockets and labels; the LEDs themselves are lit at run time.
void leds(const Ctx& cr) {
  using namespace board_lamps;
  for (int i = 0; i < 8; ++i) {
    const double x = LED_X(i);
    // After the first pass the label has left a current point, and arc() draws a line from it. A
    // full circle ends where it began, so that line encloses no area and the fill doesn't show it.
    cr->arc(x, LED_Y, LED_RIM_RADIUS, 0, 2 * M_PI);
    cr->set_source_rgb(0.75, 0.75, 0.72);
    cr->fill();
    // Labels run from 7 at index 0 down to 0 at index 7. Their baseline is a literal, so it does
    // not follow LED_Y.
    text(cr, x - 3, 84, std::to_string(7 - i), 8);
  }
  text(cr, LED_X(0), 44, "LEDS  $F032", 9);
}

void keypad(const Ctx& cr) {
  const char* keys = "0123456789ABCDEF";
  rounded_rect(cr, 440, 170, 140, 140, 6);
  cr->set_source_rgb(0.16, 0.17, 0.19);
  cr->fill();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Keys of 28 pixels at a step of 33 leave gaps of 5.
      double x = 448 + c * 33;
      double y = 178 + r * 33;
      rounded_rect(cr, x, y, 28, 28, 4);
      // Gradient coordinates are those of the drawing, not of the shape, so each key needs its
      // own.
      auto grad = Cairo::LinearGradient::create(0, y, 0, y + 28);
      grad->add_color_stop_rgb(0, 0.93, 0.93, 0.90);
      grad->add_color_stop_rgb(1, 0.72, 0.72, 0.70);
      cr->set_source(grad);
      cr->fill();
      centred_text(cr, x + 14, y + 19, std::string(1, keys[r * 4 + c]), 12, true, 0.15, 0.15, 0.18);
    }
  }
  text(cr, 440, 326, "KEYPAD  $F011", 9);
}

void serial_connector(const Ctx& cr) {
  // a 9-pin connector at the left edge
  cr->set_source_rgb(0.70, 0.72, 0.76);
  rounded_rect(cr, 8, 128, 52, 110, 5);
  cr->fill();
  rounded_rect(cr, 16, 146, 34, 74, 9);
  cr->set_source_rgb(0.18, 0.19, 0.22);
  cr->fill();
  cr->set_source_rgb(0.85, 0.75, 0.35);
  for (int i = 0; i < 5; ++i) {
    cr->arc(28, 156 + i * 13, 2.4, 0, 2 * M_PI);
    cr->fill();
  }
  for (int i = 0; i < 4; ++i) {
    cr->arc(39, 162 + i * 13, 2.4, 0, 2 * M_PI);
    cr->fill();
  }
  // The turn applies to everything drawn until restore(); without the pair the parts drawn later
  // would be turned too. Moving the origin first makes the text start at (78, 222) and read
  // upwards.
  cr->save();
  cr->translate(78, 222);
  cr->rotate(-M_PI / 2);
  text(cr, 0, 0, "SERIAL 38400 8N2", 9);
  cr->restore();
}

void passives(const Ctx& cr) {
  // crystal
  rounded_rect(cr, 122, 300, 46, 18, 9);
  cr->set_source_rgb(0.80, 0.80, 0.82);
  cr->fill();
  text(cr, 128, 313, "50MHz", 8, false, 0.2, 0.2, 0.2);
  // resistors and capacitors
  for (int i = 0; i < 6; ++i) {
    double x = 262 + i * 26;
    cr->rectangle(x, 100, 14, 6);
    cr->set_source_rgb(0.15, 0.15, 0.15);
    cr->fill();
    cr->rectangle(x - 2, 100, 3, 6);
    cr->rectangle(x + 13, 100, 3, 6);
    cr->set_source_rgb(0.82, 0.82, 0.80);
    cr->fill();
  }
  for (int i = 0; i < 4; ++i) {
    double x = 120 + i * 22;
    cr->rectangle(x, 90, 10, 14);
    cr->set_source_rgb(0.70, 0.55, 0.30);
    cr->fill();
  }
  // power jack and its LED
  rounded_rect(cr, 28, 300, 58, 40, 4);
  cr->set_source_rgb(0.10, 0.10, 0.11);
  cr->fill();
  cr->arc(57, 320, 9, 0, 2 * M_PI);
  cr->set_source_rgb(0.30, 0.30, 0.32);
  cr->fill();
  cr->arc(57, 320, 3, 0, 2 * M_PI);
  cr->set_source_rgb(0.75, 0.75, 0.75);
  cr->fill();
  // This LED is part of the picture and painted lit, unlike the empty sockets of leds().
  cr->arc(100, 330, 5, 0, 2 * M_PI);
  cr->set_source_rgb(0.2, 1.0, 0.3);
  cr->fill();
  text(cr, 30, 294, "5V DC", 9);
  text(cr, 93, 348, "PWR", 7);
}

void reset_button(const Ctx& cr) {
  rounded_rect(cr, 370, 296, 36, 36, 3);
  cr->set_source_rgb(0.55, 0.56, 0.58);
  cr->fill();
  cr->arc(388, 314, 11, 0, 2 * M_PI);
  cr->set_source_rgb(0.85, 0.15, 0.12);
  cr->fill();
  text(cr, 370, 348, "RESET", 9);
}

void silkscreen(const Ctx& cr) {
  text(cr, 120, 60, "TRELLIQ", 26, true, 0.96, 0.96, 0.90);
  text(cr, 122, 76, "8-bit CPU board", 10, false, 0.85, 0.88, 0.80);
  cr->set_source_rgba(0.93, 0.93, 0.85, 0.8);
  cr->set_line_width(1);
  // Leaves a margin of 10 pixels around the CPU chip that main() places at (236, 140).
  rounded_rect(cr, 226, 130, 140, 140, 4);
  cr->stroke();
  text(cr, 226, 285, "U1", 9);
  text(cr, 120, 268, "U2", 9);
  text(cr, 120, 180, "U3", 9);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_board OUTPUT.png\n");
    return 2;
  }
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, WIDTH, HEIGHT);
  auto cr = Cairo::Context::create(surface);
  // Later calls paint over earlier ones: the background covers the whole surface, and the board
  // has to lie under its parts. The chips hide the stretches of trace that run beneath them.
  background(cr);
  pcb(cr);
  silkscreen(cr);
  chip(cr, 236, 140, 120, 120, 14, 14, "TRELLIQ", "CPU + MONITOR");
  chip(cr, 120, 196, 70, 62, 6, 0, "RAM", "32K x 8");
  chip(cr, 120, 118, 70, 48, 4, 0, "FLASH", "SPI");
  display(cr);
  leds(cr);
  keypad(cr);
  serial_connector(cr);
  passives(cr);
  reset_button(cr);
  surface->write_to_png(argv[1]);
  return 0;
}
