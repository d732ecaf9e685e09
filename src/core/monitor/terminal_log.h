// The terminal's live log as the user runs it (the file itself: core/term_log.h).
//   start_terminal_log(path, mode)   the log runs; false when the file cannot be opened, and
//                                    then terminal_log_error() says why
//   stop_terminal_log()              closed for good (Stop Logging, the terminal closed)
//   log_terminal_bytes(bytes)        what the board sent, appended; a file that fails a write
//                                    stops the log, and a box says why once the poll is done
//   pause_terminal_log()             the line was lost: the file is closed
//   resume_terminal_log()            the line is back: the file is opened again, appending
//   terminal_log_field()             ", logging to NAME" while the log runs, for the connection field
#pragma once

#include <string>
#include <string_view>

#include "core/term_log.h"

bool start_terminal_log(const std::string& path, LogMode mode);
void stop_terminal_log();
const std::string& terminal_log_error();
void log_terminal_bytes(std::string_view bytes);
void pause_terminal_log();
void resume_terminal_log();
std::string terminal_log_field();

inline constexpr const char* LOG_TITLE = "Log to File";
