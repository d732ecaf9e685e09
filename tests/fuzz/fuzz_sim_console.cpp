// The virtual board's console commands, one line of input each (NUL-separated), run on a board
// that records what it is asked to do.
// Properties: a line runs one command; a line that does nothing and is not blank gets a
// reply; announce sends exactly its unescaped text and never nothing; a garbage burst is 1 to
// 65536 bytes; unescape reads back any text escaped; garbage never holds "#".
#include "console.h"
#include "fuzz_check.h"

namespace {

struct RecordingBoard : BoardConsole {
  int actions = 0;
  std::string sent;
  std::size_t garbage = 0;
  void press_reset_button() override { ++actions; }
  void send_unasked(std::string bytes) override {
    ++actions;
    sent = std::move(bytes);
  }
  void send_register_dump() override { ++actions; }
  void send_garbage(std::size_t n) override {
    ++actions;
    garbage = n;
  }
  void set_keypad(std::uint8_t) override { ++actions; }
  void set_autostart_flag(bool) override { ++actions; }
  void set_silent(bool) override { ++actions; }
  void set_deaf(bool) override { ++actions; }
  void cut_next_answer() override { ++actions; }
  void stretch_next_value(std::size_t) override { ++actions; }
  void refuse_next_line(std::string) override { ++actions; }
  void hang_up() override { ++actions; }
  std::string status() override { return "serving"; }
};

std::string escape(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (b > 32 && b < 127) {  // blanks too: the console trims a line's end
      out += c;
    } else {
      out += "\\x";
      out += HEX[b >> 4];
      out += HEX[b & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  while (!in.empty()) {
    const std::string_view line = in.field();
    RecordingBoard board;
    const std::string reply = run_console_command(board, line);
    // "back" both hears and speaks again; no command does more.
    FUZZ_CHECK(board.actions <= 2, "a line runs one command");
    const bool blank = line.find_first_not_of(" \r\n") == std::string_view::npos;
    if (board.actions == 0 && !blank) FUZZ_CHECK(!reply.empty(), "a line that does nothing says why");
    if (board.actions > 0) FUZZ_CHECK(reply.empty(), "a done command says nothing");
    FUZZ_CHECK(board.garbage <= 65536, "a garbage burst is 1 to 65536 bytes");
    FUZZ_CHECK(unescape(escape(line)) == std::string(line), "unescape reads back escaped text");

    RecordingBoard announcer;
    const std::string said = run_console_command(announcer, "announce " + escape(line));
    if (line.empty()) {
      FUZZ_CHECK(announcer.actions == 0 && !said.empty(), "announce refuses to send nothing");
    } else {
      FUZZ_CHECK(announcer.actions == 1 && announcer.sent == line, "announce sends its text as it stands");
    }
  }
  std::uint32_t seed = size, again = size;
  const std::string noise = garbage_bytes(size % 4096, seed);
  FUZZ_CHECK(noise.size() == size % 4096 && noise.find('#') == std::string::npos, "noise of the size asked, no #");
  FUZZ_CHECK(garbage_bytes(size % 4096, again) == noise && again == seed, "the same seed, the same noise");
  return 0;
}
