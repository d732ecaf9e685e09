// The board's log: every byte both ways, with a timestamp and direction, escaped as text.
//   BoardLog::open(path)          start a log (truncates); false with errno set
//   rx(bytes, now) / tx(bytes, now)  bytes received from / sent to the loader
//   note(text, now)               an event; complaint(text, now) a request out of form
//   flush_due(now)                write out a line that has waited long enough
//   escape(bytes)                 the escaping of rx and tx bytes ("\r", "\n", "\t", "\\", "\"", "\xHH")
//   log_text(text)                notes and complaints as received: only control bytes escaped
// Line format: "  12.345678 rx \"md 4000 10\\n\"" (seconds since the log began). Bytes of one
// direction gather into a line until a line feed, the other direction, a note, or 50 ms.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

class BoardLog {
 public:
  using Clock = std::chrono::steady_clock;
  BoardLog() = default;
  ~BoardLog();
  BoardLog(const BoardLog&) = delete;
  BoardLog& operator=(const BoardLog&) = delete;

  bool open(const std::string& path, Clock::time_point now);
  bool is_open() const { return file_ != nullptr; }
  void rx(std::string_view bytes, Clock::time_point now) { bytes_in('r', bytes, now); }
  void tx(std::string_view bytes, Clock::time_point now) { bytes_in('t', bytes, now); }
  void note(std::string_view text, Clock::time_point now) { line("--", text, now); }
  void complaint(std::string_view text, Clock::time_point now) { line("!!", text, now); }
  void flush_due(Clock::time_point now);
  bool pending() const { return dir_ != 0; }
  void close();

 private:
  void bytes_in(char dir, std::string_view bytes, Clock::time_point now);
  void line(const char* tag, std::string_view text, Clock::time_point now);
  void end_pending();
  std::string stamp(Clock::time_point t) const;

  std::FILE* file_ = nullptr;
  Clock::time_point origin_{};
  char dir_ = 0;  // direction of the pending line, 0 for none
  Clock::time_point pending_since_{};
  std::string pending_;
};

std::string escape(std::string_view bytes);
std::string log_text(std::string_view text);
