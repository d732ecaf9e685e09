// What trelliq-ctl expect keeps of the board's text while it waits for TEXT: only what can still
// hold a match and the line it prints, however much the board sends.
//   ExpectScan(text)     ready for the board's text; text is not empty
//   feed(bytes)          the next bytes, as they came
//   found()              TEXT has come
//   line_complete()      found, and its line has ended: a line feed came, or LINE_KEPT bytes after TEXT
//   line()               found: the line on which TEXT came, from its start to its line end (as far
//                        as both have come); else the last line that came, the current one when it
//                        has begun
//   kept()               bytes held now: never more than 3 * LINE_KEPT + the size of TEXT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class ExpectScan {
 public:
  // The most of a line kept before TEXT, and after it: far longer than any line the monitor
  // sends, and nothing against a flood.
  static constexpr std::size_t LINE_KEPT = 4096;

  explicit ExpectScan(std::string text);

  void feed(std::string_view bytes);
  [[nodiscard]] bool found() const { return found_; }
  [[nodiscard]] bool line_complete() const { return done_; }
  [[nodiscard]] std::string line() const;
  [[nodiscard]] std::size_t kept() const { return text_.size() + last_line_.size(); }

 private:
  void seek(std::string_view piece);
  void take_after(std::string_view bytes);
  void end_line_after_match();

  std::string pattern_;
  std::string text_;           // from the start of the line on which a match can still begin
  std::string last_line_;      // the last whole line (its last LINE_KEPT bytes), for a wait that fails
  std::size_t match_end_ = 0;  // found: where TEXT ends in text_
  bool found_ = false;
  bool done_ = false;
};
