/*
 * Paints eight round lamps and a seven-segment digit with a dot from the bits of two optional
 * bytes, over what the context already shows. Unlit parts are painted too, in a dark shade. Each
 * drawing function works between save() and restore(), so the caller's colours and transform
 * survive it.
 */
#include "gui/board_lamps.h"

#include <cairomm/pattern.h>

#include <cmath>

namespace board_lamps {

namespace {

// Segments a..g as (x0, y0, x1, y1) in the digit's 22 x 40 cell.
constexpr double SEGMENTS[7][4] = {{4, 2, 18, 2},  {20, 4, 20, 18}, {20, 22, 20, 36}, {4, 38, 18, 38},
                                   {2, 22, 2, 36}, {2, 4, 2, 18},   {4, 20, 18, 20}};

void segment_colour(const Cairo::RefPtr<Cairo::Context>& cr, bool on) {
  if (on)
    cr->set_source_rgb(1.0, 0.18, 0.12);
  else
    cr->set_source_rgb(0.28, 0.06, 0.05);
}

}  // namespace

void draw_leds(const Cairo::RefPtr<Cairo::Context>& cr, std::optional<std::uint8_t> leds) {
  cr->save();
  for (int i = 0; i < 8; ++i) {
    const double x = LED_X(i);
    // For 0x81 the shifts by 7 and 0 find a set bit, so the first and last lamps light.
    const bool on = leds && ((*leds >> (7 - i)) & 1);
    cr->arc(x, LED_Y, LED_LENS_RADIUS, 0, 2 * M_PI);
    if (on) {
      auto glow = Cairo::RadialGradient::create(x - 1.5, LED_Y - 1.5, 0.5, x, LED_Y, 6);
      glow->add_color_stop_rgb(0, 1.0, 1.0, 0.8);
      glow->add_color_stop_rgb(1, 0.95, 0.75, 0.05);
      cr->set_source(glow);
    } else {
      cr->set_source_rgb(0.40, 0.32, 0.08);
    }
    cr->fill();
  }
  cr->restore();
}

void draw_display(const Cairo::RefPtr<Cairo::Context>& cr, std::optional<std::uint8_t> pattern) {
  const unsigned bits = pattern.value_or(0);
  cr->save();
  // Moved before scaling, so DIGIT_X and DIGIT_Y stay in picture units; the cell's lengths grow by
  // DIGIT_SCALE.
  cr->translate(DIGIT_X, DIGIT_Y);
  cr->scale(DIGIT_SCALE, DIGIT_SCALE);
  cr->set_line_width(3.5);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  for (int s = 0; s < 7; ++s) {
    segment_colour(cr, (bits >> s) & 1);
    cr->move_to(SEGMENTS[s][0], SEGMENTS[s][1]);
    cr->line_to(SEGMENTS[s][2], SEGMENTS[s][3]);
    cr->stroke();
  }
  // The dot lies right of the 22-wide cell: 494 + 25 * 1.15 = 522.75, within the frame that ends
  // at 545.
  cr->arc(25, 38, 2, 0, 2 * M_PI);
  segment_colour(cr, (bits >> 7) & 1);
  cr->fill();
  cr->restore();
}

}  // namespace board_lamps
