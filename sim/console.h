// Console commands of the virtual board (trelliq-sim's standard input, VirtualBoard::command).
//   BoardConsole              what a console command can do to a board
//   run_console_command(b, line)   parse and run one line; the reply for the user ("" for none)
//   console_help()            the command list, as --help and "help" show it
//   unescape(text)            "\r" "\n" "\t" "\\" "\xHH" of announce TEXT to bytes
//   garbage_bytes(n, seed)    n bytes of line noise (never "#"), the same for the same seed
//   flood_text(n)             n bytes of one line of text without a line end (never "#")
//   stretch_value(text, n)    text with flood_text(n) after its first "$" value, before that
//                             line's end; false (text unchanged) when it holds no "$"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class BoardConsole {
 public:
  virtual ~BoardConsole() = default;
  virtual void press_reset_button() = 0;
  virtual void send_unasked(std::string bytes) = 0;
  virtual void send_register_dump() = 0;
  virtual void send_garbage(std::size_t n) = 0;
  virtual void set_keypad(std::uint8_t value) = 0;
  virtual void set_autostart_flag(bool on) = 0;
  virtual void set_silent(bool silent) = 0;  // false: back, reading the line again too
  virtual void set_deaf(bool deaf) = 0;
  virtual void cut_next_answer() = 0;
  virtual void stretch_next_value(std::size_t n) = 0;
  virtual void refuse_next_line(std::string prefix) = 0;
  virtual void hang_up() = 0;
  virtual std::string status() = 0;
};

std::string run_console_command(BoardConsole& board, std::string_view line);
std::string console_help();
std::optional<std::string> unescape(std::string_view text);
std::string garbage_bytes(std::size_t n, std::uint32_t& seed);
std::string flood_text(std::size_t n);
bool stretch_value(std::string& text, std::size_t n);
