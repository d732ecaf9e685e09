// trelliq-ctl's subcommands, each on the open port (ports: before any is opened).
//   Ctl                        what every command shares: output form and the front end
//   ExitCode                   what a Makefile can test
//   board_ready(ctl)           the connect rule; EXIT_NO_ANSWER when the board did not answer
//   lost_or(code)              EXIT_NO_ANSWER with a line on standard error when the line is gone
//   fail(code, text)           "trelliq-ctl: text" on standard error; code
//   unreadable_or(ctl, code)   EXIT_FAILED when a value read was line noise, never a made-up value
//   print_json(doc)            one JSON document on standard output (board text made valid UTF-8)
//   print_ordered_json(doc)    the same, its keys in the order they were set
// The commands themselves are declared with their modules: inspect_commands.h, control_commands.h,
// load_command.h, terminal.h.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cli/term_frontend.h"

enum ExitCode : int {
  EXIT_DONE = 0,
  EXIT_FAILED = 1,     // the board answered with an error, a verify mismatch, a load not confirmed
  EXIT_USAGE = 2,      // a typed value or the command line; nothing was sent
  EXIT_PORT = 3,       // the port could not be opened
  EXIT_NO_ANSWER = 4,  // no answer from the board, or the line was lost
};

struct Ctl {
  bool json = false;
  bool quiet = false;
  TermFrontend& fe;
};

int board_ready();
bool line_lost();
// "the line to the board was lost", with the port layer's reason when it noticed the loss.
std::string lost_text();
// code, unless the line is gone: then EXIT_NO_ANSWER and lost_text() on standard error.
int lost_or(int code);
// "trelliq-ctl: text" on standard error; returns code.
int fail(int code, const std::string& text);
// code, unless a value the core read since the last clear_unreadable() was not in the board's
// answer: then EXIT_FAILED with the value and the line it was read from.
int unreadable_or(const Ctl& ctl, int code);
void print_json(const nlohmann::json& doc);
void print_ordered_json(const nlohmann::ordered_json& doc);
