/*
 * Reads and stores the board's clock divider and turns it into what the clock dialog shows. Slider
 * and divider run in opposite directions, each being 255 minus the other. Reading holds an
 * exchange with the board and waits for the answer, while storing only sends a line. In offline
 * mode both use app().offline_clock_divider and nothing is sent.
 */
#include "core/inspect/cpu_clock.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/clock.h"
#include "core/monitor/frontend.h"
#include "core/monitor/memory_write.h"
#include "core/monitor/offline.h"
#include "core/monitor/run_control.h"

namespace {

constexpr std::string_view READ_DIVIDER = "md f036 1\n";

}  // namespace

std::string clock_dialog_title() {
  return offline_title("Set the CPU Clock");
}

void set_cpu_clock() {
  trace("set_cpu_clock()\n");
  if (connect_rule()) frontend().create_window(Win::Clock);
}

std::optional<std::uint8_t> read_clock_divider() {
  std::uint8_t d = 0;
  if (session().offline()) {
    d = app().offline_clock_divider;
  } else {
    std::optional<std::uint8_t> value;
    {
      // The inner block ends the exchange before the result is judged and the status line written.
      Exchange exchange(READ_DIVIDER);
      sleep_ms(200);
      AnswerLine line;
      // Only the last line read can hold the value; the MD_SKIP_LINES lines before it are traced
      // and overwritten.
      for (int i = 1; i <= MD_SKIP_LINES + 1; ++i) {
        line = exchange.read_line();
        trace("do_cpu_clk(): %d buf=%s", i, line.text.c_str());
      }
      // Nothing where the value belongs: moving the slider would show a made-up clock as the board's.
      value = md_byte_two_digits(line.text);
      // An unreadable answer is reported, yet the value taken from it is still returned.
      if (value && !md_byte_readable(line.text)) frontend().answer_unreadable("CPU clock divider", line.text);
      if (value && line.status == LineStatus::Line) exchange.read_tail();
    }
    // An empty result is kept apart from 0, which is itself a valid divider.
    if (!value) {
      trace("do_cpu_clk(): no answer\n");
      status_printf("No answer from the board: CPU clock not read");
      return std::nullopt;
    }
    d = *value;
  }
  trace("do_cpu_clk(): divider=0x%2.2x\n", d);
  return d;
}

std::uint8_t slider_byte(double value) { return static_cast<std::uint8_t>(static_cast<int>(value) & 0xFF); }
// Slider 255 gives divider 0, the fastest clock, and slider 0 gives 255; 12.7 is cut to 12 and
// gives 243.
std::uint8_t slider_to_divider(double value) { return static_cast<std::uint8_t>(255 - slider_byte(value)); }
int divider_to_slider(std::uint8_t divider) { return 255 - divider; }

ClockReadout clock_readout(double slider_value) {
  trace("cpu_clk_slider_cb(): ");
  int v = slider_byte(slider_value);
  trace("value=%d, ", v);
  ClockReadout out;
  std::string text;
  out.freq = clock_divider_to_text(255 - v, text);
  trace("freq=%u\n", out.freq);
  auto space = text.find(' ');
  // "12.5 MHz" splits into "12.5" and "MHz". Without a space, substr takes the whole text as the
  // number and the unit stays empty.
  out.number = text.substr(0, space);
  out.unit = space == std::string::npos ? std::string() : text.substr(space + 1);
  return out;
}

bool clock_button(int number, double slider_value) {
  // Must come before the trace, which uses number as an index into the names. Of the valid
  // buttons, OK stores and closes, Apply stores and keeps the dialog open, and Close stores
  // nothing.
  if (number < CLOCK_OK || number > CLOCK_CLOSE) return false;
  trace("cpu_clk_button_cb() %s button\n", CLOCK_BUTTON_NAMES[static_cast<std::size_t>(number)]);
  if (number == CLOCK_OK || number == CLOCK_APPLY) {
    std::uint8_t d = slider_to_divider(slider_value);
    if (session().offline()) {
      app().offline_clock_divider = d;
    } else {
      // The reply is left to the poll: it shows in the terminal when one is open.
      session().send(mw_line(d, CLOCK_DIVIDER_ADDR, 1));
    }
  }
  return number == CLOCK_OK || number == CLOCK_CLOSE;
}
