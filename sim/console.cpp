/*
 * Splits a typed line into a command name and an argument and runs the matching row of one table,
 * which also supplies the help text. Handlers that can reject an argument do so before touching
 * the board, so a rejected command changes nothing. They reach the board only through the
 * BoardConsole interface. The functions at the end work on plain strings and know nothing of the
 * board.
 */
#include "console.h"

#include <algorithm>

#include "core/monitor/ram_record.h"

namespace {

using Handler = std::string (*)(BoardConsole&, std::string_view arg);

// One table row: name is matched exactly, usage and help are only for display. run is a plain
// function pointer, so a handler can capture nothing and gets its board as a parameter.
struct ConsoleCommand {
  const char* name;
  const char* usage;
  const char* help;
  Handler run;
};

// These limits are also written out as numbers in the help and error texts of the table, so a
// change here needs one there too.
constexpr std::size_t DEFAULT_GARBAGE = 32;
constexpr std::size_t MAX_GARBAGE = 65536;
constexpr std::size_t MAX_FLOOD = 1 << 20;

std::string no_arg(std::string_view arg, const char* name) {
  return arg.empty() ? std::string() : std::string(name) + " takes no argument";
}

// A decimal count from 1 to max; empty when the argument is none.
std::optional<std::size_t> count_arg(std::string_view arg, std::size_t max) {
  std::size_t n = 0;
  if (arg.empty()) return std::nullopt;
  for (char c : arg) {
    // Checking n before it grows keeps the product small: with max 65536 the largest value passed
    // on is 65536, which becomes at most 655369, so a long row of digits cannot overflow.
    if (c < '0' || c > '9' || n > max) return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  // The loop tests n before adding a digit, so a last digit that overshoots, as in 65537, is
  // caught here, along with 0.
  if (n == 0 || n > max) return std::nullopt;
  return n;
}

const ConsoleCommand CONSOLE_COMMANDS[] = {
    {"reset", "reset", "press the reset button: banner unasked, then autostart if its flag is on",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "reset");
       b.press_reset_button();
       return std::string();
     }},
    {"announce", "announce TEXT", "send TEXT as it stands (escapes \\r \\n \\t \\\\ \\xHH)",
     [](BoardConsole& b, std::string_view arg) {
       // The whole text is decoded first, so a bad escape near its end sends nothing at all.
       std::optional<std::string> bytes = unescape(arg);
       if (!bytes) return std::string("announce: bad escape in the text");
       if (bytes->empty()) return std::string("announce: nothing to send");
       b.send_unasked(std::move(*bytes));
       return std::string();
     }},
    {"regdump", "regdump", "send a register dump unasked (as after a breakpoint)",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "regdump");
       b.send_register_dump();
       return std::string();
     }},
    {"memdisplay", "memdisplay", "announce a memory display unasked (the loader fetches the memory)",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "memdisplay");
       b.send_unasked("Memory display\r\n");
       return std::string();
     }},
    {"keypad", "keypad XX", "set the keypad register F011 to the hex byte XX",
     [](BoardConsole& b, std::string_view arg) {
       std::uint32_t v = 0;
       if (!parse_hex(arg, v) || v > 0xFF) return std::string("keypad: a hex byte (00 to FF) expected");
       b.set_keypad(static_cast<std::uint8_t>(v));
       return std::string();
     }},
    {"autostart", "autostart on|off", "set or clear the autostart flag (bit 0 of FE7A)",
     [](BoardConsole& b, std::string_view arg) {
       if (arg != "on" && arg != "off") return std::string("autostart: on or off expected");
       b.set_autostart_flag(arg == "on");
       return std::string();
     }},
    {"silent", "silent", "go silent: take no input and send nothing, like a board switched off",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "silent");
       b.set_silent(true);
       return std::string();
     }},
    {"back", "back", "come back after silent or deaf, at the prompt",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "back");
       b.set_silent(false);  // also ends deaf
       return std::string();
     }},
    {"deaf", "deaf", "stop reading the line, like a board program that hangs: what the loader sends piles up",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "deaf");
       b.set_deaf(true);
       return std::string();
     }},
    {"half", "half", "send only the first half of the next answer, then go silent",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "half");
       b.cut_next_answer();
       return std::string();
     }},
    {"stretch", "stretch N",
     "the next line sent with a $ value (a register dump, info) carries N more bytes (up to 1048576) after it",
     [](BoardConsole& b, std::string_view arg) {
       const auto n = count_arg(arg, MAX_FLOOD);
       if (!n) return std::string("stretch: a count from 1 to 1048576 expected");
       b.stretch_next_value(*n);
       return std::string();
     }},
    {"refuse", "refuse [TEXT]",
     "answer the next line that starts with TEXT (without it: that is not empty) with an error, not carrying "
     "it out",
     [](BoardConsole& b, std::string_view arg) {
       b.refuse_next_line(std::string(arg));
       return std::string();
     }},
    {"flood", "flood N", "send N bytes (up to 1048576) of one line of text without a line end",
     [](BoardConsole& b, std::string_view arg) {
       const auto n = count_arg(arg, MAX_FLOOD);
       if (!n) return std::string("flood: a count from 1 to 1048576 expected");
       b.send_unasked(flood_text(*n));
       return std::string();
     }},
    {"nul", "nul N", "send N NUL bytes (up to 65536)",
     [](BoardConsole& b, std::string_view arg) {
       const auto n = count_arg(arg, MAX_GARBAGE);
       if (!n) return std::string("nul: a count from 1 to 65536 expected");
       b.send_unasked(std::string(*n, '\0'));
       return std::string();
     }},
    {"garbage", "garbage [N]", "send a burst of N garbage bytes (default 32), as line noise does",
     [](BoardConsole& b, std::string_view arg) {
       // Only a missing argument takes the default; "garbage 0" is refused like any other bad
       // count.
       const auto n = arg.empty() ? std::optional<std::size_t>(DEFAULT_GARBAGE) : count_arg(arg, MAX_GARBAGE);
       if (!n) return std::string("garbage: a count from 1 to 65536 expected");
       b.send_garbage(*n);
       return std::string();
     }},
    {"hangup", "hangup", "hang up the line: the pseudo-terminal closes and the board stops serving",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "hangup");
       b.hang_up();
       return std::string();
     }},
    {"status", "status", "show what the board is doing",
     [](BoardConsole& b, std::string_view arg) {
       if (!arg.empty()) return no_arg(arg, "status");
       return b.status();
     }},
    {"help", "help", "this list", [](BoardConsole&, std::string_view) { return console_help(); }},
};

}  // namespace

std::string console_help() {
  std::string out;
  for (const ConsoleCommand& c : CONSOLE_COMMANDS) {
    std::string usage = c.usage;
    // Pads to 20 columns but leaves at least two blanks: "regdump" gets 13, while a usage of 19
    // characters would grow to 21 and push its help to the right.
    usage.resize(std::max<std::size_t>(usage.size() + 2, 20), ' ');
    out += "  " + usage + c.help + "\n";
  }
  return out;
}

std::string run_console_command(BoardConsole& board, std::string_view line) {
  // Trailing blanks go for every command, announce included, so its text has to end in \x20 to
  // send one.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) return {};
  std::size_t sp = line.find(' ');
  std::string_view name = line.substr(0, sp);
  std::string_view arg = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  // For announce only the one separating blank is dropped and further ones belong to the text:
  // with two blanks before hi, " hi" is sent.
  if (name != "announce")
    while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
  for (const ConsoleCommand& c : CONSOLE_COMMANDS)
    if (name == c.name) return c.run(board, arg);
  return "unknown command \"" + std::string(name) + "\"; help lists the commands";
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        std::uint32_t v = 0;
        // Here i is at the x, and both digits must exist: in \x41 the x is at 1, the digits are at
        // 2 and 3, and a size of 4 just passes.
        if (i + 2 >= text.size() || !parse_hex(text.substr(i + 1, 2), v)) return std::nullopt;
        out += static_cast<char>(v);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Repeats the filler and cuts the last copy to fit: the filler has 55 characters, so n = 60 gives
// one full copy and "the q".
std::string flood_text(std::size_t n) {
  static constexpr std::string_view FILLER_TEXT = "the quick brown fox jumps over the lazy dog 0123456789 ";
  std::string out;
  out.reserve(n);
  while (out.size() < n) out.append(FILLER_TEXT.substr(0, std::min(FILLER_TEXT.size(), n - out.size())));
  return out;
}

// The filler lands at the end of the line that holds the first "$", not right behind the value:
// "A=$40 B\r\n" with n = 3 becomes "A=$40 Bthe\r\n". Without a line end it goes at the end of the
// text.
bool stretch_value(std::string& text, std::size_t n) {
  const std::size_t dollar = text.find('$');
  if (dollar == std::string::npos) return false;
  std::size_t end = text.find_first_of("\r\n", dollar);
  if (end == std::string::npos) end = text.size();
  text.insert(end, flood_text(n));
  return true;
}

// The caller's seed moves on with each draw, so the next burst continues the sequence instead of
// repeating it. The sequence relies on unsigned arithmetic wrapping at 32 bits.
std::string garbage_bytes(std::size_t n, std::uint32_t& seed) {
  std::string out;
  while (out.size() < n) {
    seed = seed * 1664525u + 1013904223u;
    // The high byte is used because the low bits of such a generator repeat after short cycles.
    auto b = static_cast<char>(seed >> 24);
    // A "#" could complete a prompt by chance; noise is noise, not the monitor's text.
    if (b != '#') out += b;
  }
  return out;
}
