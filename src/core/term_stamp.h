// The host's time in front of each line the board sends to the terminal.
//   wall_clock_ms()             milliseconds of the system clock since the epoch
//   stamp_text(wall_ms)         "[HH:MM:SS.mmm] " in local time
//   LineStamper                 where lines begin in the text that arrives, read by read
//     line_starts(text)         offsets in text at which a line begins: where a stamp goes
//     stamp(bytes, on)          bytes as the terminal shows them: with the time now in front of
//                               each line that begins in them when on (lines are followed either
//                               way, so that stamps turned on begin with the next line)
//     line_ended()              the view's line ended in text of the host's own: what the board
//                               sends next begins a line
//     reset()                   a new terminal: the next byte begins a line
// A line begins after LF (a CR LF ends it once); a line that is still arriving is not stamped
// again, whatever the pause between its reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t STAMP_LENGTH = 15;  // "[HH:MM:SS.mmm] "

long long wall_clock_ms();
std::string stamp_text(long long wall_ms);

// A text as the terminal shows it, and where the time stamps in it begin (each STAMP_LENGTH
// bytes), which a view may show apart from the board's text.
struct StampedText {
  std::string text;
  std::vector<std::size_t> stamps;
  [[nodiscard]] bool empty() const { return text.empty(); }
};

class LineStamper {
 public:
  std::vector<std::size_t> line_starts(std::string_view text);
  StampedText stamp(std::string_view bytes, bool on);
  void line_ended() { at_start_ = true; }
  void reset() { at_start_ = true; }
  [[nodiscard]] bool at_line_start() const { return at_start_; }

 private:
  bool at_start_ = true;
};

// text with stamp in front of each line that begins in it (the starts line_starts gave).
std::string with_stamps(std::string_view text, const std::vector<std::size_t>& starts, std::string_view stamp);
