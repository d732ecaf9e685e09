// trelliq-ctl term: an interactive terminal on the monitor's console.
//   cmd_term(ctl, port, log, name, stamps)  keys go to the board as typed, its text comes back as it
//                              arrives; Ctrl-] ends it, so do the end of input, SIGINT, SIGTERM,
//                              SIGHUP and a lost line; log (when given; name is its path) gets
//                              everything received; with stamps each line received has the
//                              host's time in front, on the output and in the log (core/term_stamp.h).
//                              Standard output or the log failing a write
//                              ends it too, with status 1 and the reason
//   RawTerminal(fd)            raw mode on a terminal for as long as it lives; the settings it
//                              found come back when it goes, on every path
//   TERM_END_KEY               Ctrl-]
#pragma once

#include <termios.h>

#include <cstdio>
#include <string>

#include "cli/commands.h"

inline constexpr unsigned char TERM_END_KEY = 0x1D;

class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  [[nodiscard]] bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};

int cmd_term(const Ctl& ctl, const std::string& port_name, std::FILE* log, const std::string& log_name,
             bool stamps = false);
