// The CPU clock dialog, GTK-free half: the divider register $F036 and the slider over it.
//   set_cpu_clock()              menu handler (handlers.h): connect rule, then the dialog
//   clock_dialog_title()         "Set the CPU Clock", with " - offline" in offline mode
//   read_clock_divider()         the divider: offline_clock_divider, or "md f036 1\n" from the board
//                                (its answer read to the prompt)
//   slider_to_divider(v)         the slider is the complement of the divider (and back)
//   clock_readout(v)             number and unit shown for a slider value (the slider handler's traces)
//   clock_button(number, v)      OK/Apply store the divider for slider value v; true when the dialog closes
//   CLOCK_BUTTON_NAMES           button numbers to names, for the trace
// The GTK dialog (clock_window.cpp) owns the widgets and calls these from its handlers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

enum ClockButton : int { CLOCK_OK = 0, CLOCK_APPLY = 1, CLOCK_CLOSE = 2 };
inline constexpr std::array<const char*, 3> CLOCK_BUTTON_NAMES = {"OK", "Apply", "Close"};

struct ClockReadout {
  std::string number;  // text before the first space, "12.5"
  std::string unit;    // text after it, "MHz"
  std::uint32_t freq = 0;
};

std::string clock_dialog_title();

// Offline: app().offline_clock_divider. Online: the byte the board answered; empty when the
// fifth line of the answer does not reach the value's column (no answer), so the caller
// leaves the slider alone. An answer that came is read to its prompt, so the next exchange
// starts clean even when no poll runs before it.
std::optional<std::uint8_t> read_clock_divider();

// A slider value as the adjustment holds it: truncated toward zero, low 8 bits.
std::uint8_t slider_byte(double value);
std::uint8_t slider_to_divider(double value);
int divider_to_slider(std::uint8_t divider);

ClockReadout clock_readout(double slider_value);
bool clock_button(int number, double slider_value);

void set_cpu_clock();
