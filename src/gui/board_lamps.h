// The lamps of the board picture: its eight user LEDs ($F032) and the digit of its main display
// ($F031). The picture in src/assets (scripts/draw_board.cpp) holds their sockets and labels; the
// main window lights them over it at run time, from what was last read from the board.
//   draw_leds(cr, leds)         the LEDs, bit 7 at the left; every LED dark without a value
//   draw_display(cr, pattern)   the digit: segments a..g in bits 0..6, the dot in bit 7; dark
//                               without a value
//   LED_X(i), LED_Y, ...        where they stand on the 626 x 402 picture
// Cairo only, so that the drawing program can share the places.
#pragma once

#include <cairomm/context.h>

#include <cstdint>
#include <optional>

namespace board_lamps {

inline constexpr double LED_Y = 64;
inline constexpr double LED_RIM_RADIUS = 6.5;
inline constexpr double LED_LENS_RADIUS = 5;
// LED i from the left shows bit 7 - i.
constexpr double LED_X(int i) { return 262 + i * 20; }

// The display: a frame, the digit's cell of 22 x 40 drawn at DIGIT_SCALE inside it.
inline constexpr double DISPLAY_X = 475;  // centred over the keypad
inline constexpr double DISPLAY_Y = 56;
inline constexpr double DISPLAY_WIDTH = 70;
inline constexpr double DISPLAY_HEIGHT = 66;
inline constexpr double DIGIT_SCALE = 1.15;
inline constexpr double DIGIT_X = DISPLAY_X + 19;
inline constexpr double DIGIT_Y = DISPLAY_Y + 10;

void draw_leds(const Cairo::RefPtr<Cairo::Context>& cr, std::optional<std::uint8_t> leds);
void draw_display(const Cairo::RefPtr<Cairo::Context>& cr, std::optional<std::uint8_t> pattern);

}  // namespace board_lamps
