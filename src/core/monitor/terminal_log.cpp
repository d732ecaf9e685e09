/*
 * Runs the session's one terminal log and keeps the connection field in step with it. Stamped text
 * from feed_terminal() is written to the log; a failed write or resume goes through
 * report_failure(). Starting and stopping change the log first and call show_connection() after,
 * because that text is built from terminal_log_field().
 */
#include "core/monitor/terminal_log.h"

#include "core/session.h"
#include "core/trace.h"
#include "core/monitor/frontend.h"
#include "core/monitor/reconnect.h"

namespace {

TerminalLog& the_log() { return session().terminal.log; }

// The box is modal: it must not open inside the poll's read, which would read again under it.
void report_failure(const std::string& path, const std::string& reason) {
  trace("terminal log: \"%s\" stopped: %s\n", path.c_str(), reason.c_str());
  show_connection();
  const std::string text = "Cannot write to \"" + path + "\": " + reason + "\nThe log has stopped; the terminal goes on.";
  // The lambda holds its own copy of the text, since it runs after this function has returned.
  session().schedule(SessionTimer::LogFailed, 0, [text] { frontend().message_box(Win::Main, LOG_TITLE, text); });
}

}  // namespace

bool start_terminal_log(const std::string& path, LogMode mode) {
  const bool ok = the_log().open(path, mode);
  trace("terminal log: \"%s\" %s%s\n", path.c_str(), ok ? (mode == LogMode::Append ? "appended to" : "replaced") : "not opened: ",
        ok ? "" : the_log().error().c_str());
  show_connection();
  return ok;
}

void stop_terminal_log() {
  if (!the_log().active()) return;
  trace("terminal log: \"%s\" closed, %llu bytes\n", the_log().path().c_str(), the_log().bytes());
  the_log().stop();
  show_connection();
}

const std::string& terminal_log_error() { return the_log().error(); }

void log_terminal_bytes(std::string_view bytes) {
  TerminalLog& log = the_log();
  if (!log.write(bytes)) report_failure(log.failed_path(), log.error());
}

void pause_terminal_log() { the_log().pause(); }

void resume_terminal_log() {
  TerminalLog& log = the_log();
  // Copied before resume(), so that a failure names the file whatever resume() does to the log's
  // own path.
  const std::string path = log.path();
  if (!log.resume()) report_failure(path, log.error());
}

// The leading comma lets connection_text() append this as it is: "PORT not open, logging to NAME".
std::string terminal_log_field() {
  const TerminalLog& log = the_log();
  return log.active() ? ", logging to " + log.name() : std::string();
}
