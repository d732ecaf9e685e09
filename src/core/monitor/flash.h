// Saving a memory range to the board's flash with the monitor's cpflash.
//   parse_flash_address(text)      one to four hex digits with the blanks around them trimmed; else none
//   flash_count(start, end)        the command's count: (end - start) within 16 bits
//   flash_expected(count)          wait steps the copy is expected to take
//   flash_budget(expected)         wait steps allowed in all
//   flash_bar(step, expected)      the bar's value in a wait step
//   cpflash_command(from, count)   the command line, "cpflash FROM COUNT\n"
//   PromptScanner                  finds the prompt in the chunks of a wait, also split across two
//   save_button(save, from, to)    what the dialog's Save or Cancel does; true when the dialog closes
//   save_to_flash(from, to)        the save of two checked addresses; true when the monitor finished
// The dialog itself is in gui/save_dialog.cpp; this module runs with any front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The first platform counted its wait steps in scheduler ticks of about this length.
inline constexpr int FLASH_STEP_MS = 16;
inline constexpr int FLASH_EXTRA_STEPS = 100;

// The trimmed text when it is an address the command may carry, else none.
std::optional<std::string> parse_flash_address(std::string_view text);
std::uint16_t flash_count(std::int32_t start, std::int32_t end);
int flash_expected(std::uint16_t count);
inline int flash_budget(int expected) { return expected + FLASH_EXTRA_STEPS; }
int flash_bar(int step, int expected);
std::string cpflash_command(std::string_view from, std::uint16_t count);

class PromptScanner {
 public:
  // True once the prompt has arrived, counting the chunk before this one.
  bool feed(std::string_view chunk);

 private:
  char last_ = 0;
};

bool save_button(bool save, std::string_view from_text, std::string_view to_text);
bool save_to_flash(const std::string& from, const std::string& to);
