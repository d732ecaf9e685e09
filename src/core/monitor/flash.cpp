/*
 * Turns two typed addresses into one cpflash command and waits for the monitor's prompt as the
 * sign that the copy ended. The save handler validates both texts, then the save derives a count
 * from them, which sets both the command and the expected number of wait steps. Each step reads
 * what has arrived, moves the bar and runs pending events, so the windows stay alive. Offline
 * nothing is sent, and the same wait loop ends on a made-up prompt.
 */
#include "core/monitor/flash.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/offline.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string flash_title() { return offline_title("Save to Flash"); }

std::string format_range(std::int32_t start, std::int32_t end) {
  char text[64];
  std::snprintf(text, sizeof text, "Saving address $%4.4X to $%4.4X to Flash ... ",
                static_cast<unsigned>(start), static_cast<unsigned>(end));
  return text;
}

// What arrived in this step; false on a read error. Offline the prompt is made up in its step.
bool read_step(Exchange& copy, int step, int expected, std::string& text) {
  text.clear();
  if (session().offline()) {
    // With 33 expected steps the prompt appears in step 31, when the bar stands at 93; the clamp
    // keeps short copies at step 0.
    const int prompt_step = expected < 2 ? 0 : expected - 2;
    if (step == prompt_step) text = PROMPT;
    return true;
  }
  std::array<char, 200> buf{};
  const long n = copy.read_waiting(buf.data(), buf.size());
  if (n < 0) return false;
  text.assign(buf.data(), static_cast<std::size_t>(n));
  return true;
}

// Waits for the monitor's prompt after cpflash; true when it came within the budget.
bool wait_for_flash(Exchange& copy, int expected) {
  Frontend& fe = frontend();
  PromptScanner scanner;
  std::string text;
  for (int step = 0; step < flash_budget(expected); ++step) {
    // The end is fixed before reading and event handling, so their time counts towards the step; a
    // step that overruns is not followed by a sleep.
    const auto step_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(FLASH_STEP_MS);
    if (!read_step(copy, step, expected, text)) return false;
    fe.progress_set(flash_bar(step, expected));
    pump_events(10);
    if (scanner.feed(text)) return true;
    std::this_thread::sleep_until(step_end);
  }
  return false;
}

}  // namespace

std::optional<std::string> parse_flash_address(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // Four digits keep the value within 16 bits; "00200" is refused despite its small value.
  if (text.empty() || text.size() > 4) return std::nullopt;
  for (char c : text)
    if (!is_hex_digit(c)) return std::nullopt;
  return std::string(text);
}

// Unsigned subtraction wraps: $0200 to $02FF gives $FF, and an end one below the start gives
// $FFFF.
std::uint16_t flash_count(std::int32_t start, std::int32_t end) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(start));
}

// Rounds down: 4096 bytes give 33 steps, fewer than 124 give 0. The largest product, 65535 * 5300,
// still fits an int.
int flash_expected(std::uint16_t count) { return static_cast<int>(count) * 5300 / 655360; }

int flash_bar(int step, int expected) {
  // An expected 0 divides by 1, so the bar jumps from 0 to 100 at step 1.
  const int percent = step * 100 / (expected == 0 ? 1 : expected);
  return percent > 100 ? 100 : percent;
}

std::string cpflash_command(std::string_view from, std::uint16_t count) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(count));
  return "cpflash " + std::string(from) + " " + hex + "\n";
}

bool PromptScanner::feed(std::string_view chunk) {
  // An empty read must leave last_ alone, so "#", nothing, then " " still counts as the prompt.
  if (chunk.empty()) return false;
  const bool found = chunk.find(PROMPT) != std::string_view::npos || (last_ == '#' && chunk.front() == ' ');
  last_ = chunk.back();
  return found;
}

bool save_to_flash(const std::string& from, const std::string& to) {
  AppState& st = app();
  Frontend& fe = frontend();
  st.start_addr = hex_to_int(from);
  st.end_addr = hex_to_int(to);
  fe.progress_open(Win::Save, flash_title(), format_range(st.start_addr, st.end_addr), true);
  fe.set_busy_cursor(Win::Progress, Cursor::Watch);
  fe.progress_set(0);

  const std::uint16_t count = flash_count(st.start_addr, st.end_addr);
  const std::string cmd = cpflash_command(from, count);
  bool finished = false;
  {
    // The scope ends the exchange before the outcome windows open.
    Exchange copy;
    if (!session().offline()) {
      trace("Sending cmd: %s", cmd.c_str());
      copy.request(cmd);
    }
    // A read error also yields false and is reported as a timeout.
    finished = wait_for_flash(copy, flash_expected(count));
  }
  fe.progress_close();

  if (finished) {
    fe.progress_open(Win::Save, "Save to Flash", "Success!", true);
    fe.set_busy_cursor(Win::Progress, Cursor::Watch);
    fe.progress_set(100);
    pump_events(1000);
    fe.progress_close();
  } else {
    fe.message_box(Win::Save, "Save to Flash", "Timeout Error!");
  }
  return finished;
}

bool save_button(bool save, std::string_view from_text, std::string_view to_text) {
  trace("save_ram_button_cb() ");
  trace(save ? "Save button\n" : "Cancel button\n");
  Frontend& fe = frontend();
  if (!save) {
    fe.set_busy_cursor(Win::Save, Cursor::Watch);
    return true;
  }
  // Checked before anything happens: the From text goes into the command line as typed.
  const auto from = parse_flash_address(from_text);
  const auto to = parse_flash_address(to_text);
  if (!from || !to) {
    // When both are bad, the From text is the one named.
    const std::string_view bad = from ? to_text : from_text;
    fe.message_box(Win::Save, "Save to Flash", "Invalid address \"" + std::string(bad) + "\"!");
    return false;
  }
  fe.set_busy_cursor(Win::Save, Cursor::Watch);
  // The result is not needed here: the outcome has been shown, and the dialog closes even after a
  // timeout.
  save_to_flash(*from, *to);
  fe.set_busy_cursor(Win::Save, Cursor::LeftPtr);
  return true;
}
