#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/output.h"
#include "core/app_state.h"
#include "core/session.h"
#include "core/monitor/run_control.h"

int board_ready() {
  if (connect_rule()) return EXIT_DONE;
  if (line_lost()) return fail(EXIT_NO_ANSWER, lost_text());
  // The monitor is not at its prompt: switched off, or a program of the board's own runs.
  return fail(EXIT_NO_ANSWER, "no answer from the monitor; while a program runs, only reset reaches it");
}

bool line_lost() {
  if (!session().connected()) return true;
  return session().wait_readable(0) < 0;
}

std::string lost_text() {
  const std::string& reason = session().lost_reason();
  return "the line to the board was lost" + (reason.empty() ? std::string() : ": " + reason);
}

int lost_or(int code) {
  if (line_lost()) return fail(EXIT_NO_ANSWER, lost_text());
  return code;
}

int fail(int code, const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "trelliq-ctl: %s\n", text.c_str());
  return code;
}

int unreadable_or(const Ctl& ctl, int code) {
  if (ctl.fe.unreadable().empty()) return code;
  return fail(EXIT_FAILED, "the board's answer could not be read: " + ctl.fe.unreadable());
}

void print_json(const nlohmann::json& doc) {
  // Board text can hold any byte; JSON must be UTF-8, so what is not becomes U+FFFD.
  out(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// The same, keeping the order in which the keys were set (rows in the order of their columns).
void print_ordered_json(const nlohmann::ordered_json& doc) {
  out(doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}
