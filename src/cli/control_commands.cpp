#include "cli/control_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "cli/expect_scan.h"
#include "cli/output.h"
#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/channel.h"
#include "core/monitor/flash.h"
#include "core/monitor/load.h"
#include "core/monitor/memory_write.h"
#include "core/serial/port.h"
#include "core/trace.h"

namespace {

// expect reads what is waiting in pieces of this size; only ExpectScan keeps any of it.
constexpr std::size_t EXPECT_READ = 4096;
// The rest of the line after TEXT comes without a pause (at 38400 baud a byte takes 0.3 ms, and
// USB adapters hand bytes on every 16 ms), within about the readers' second of silence.
constexpr int EXPECT_LINE_QUIET_MS = 100;
constexpr int EXPECT_LINE_WAIT_MS = 1000;

}  // namespace

int cmd_reset(const Ctl&) {
  do_reset();
  if (app().board_state != BoardState::Reset) return lost_or(EXIT_NO_ANSWER);
  return EXIT_DONE;
}

int cmd_run(const Ctl&) {
  if (int r = board_ready()) return r;
  do_run();
  return lost_or(EXIT_DONE);
}

int cmd_write(const Ctl&, std::uint16_t addr, const std::vector<std::uint8_t>& bytes) {
  if (int r = board_ready()) return r;
  const std::size_t done = write_memory(addr, bytes);
  if (done < bytes.size()) {
    char text[96];
    std::snprintf(text, sizeof text, "no answer to the write of $%4.4X (%zu of %zu bytes written)",
                  static_cast<unsigned>(addr + done), done, bytes.size());
    return lost_or(fail(EXIT_NO_ANSWER, text));
  }
  return EXIT_DONE;
}

int cmd_flash(const Ctl& ctl, const std::string& from, const std::string& to) {
  if (int r = board_ready()) return r;
  const std::uint16_t count = flash_count(hex_to_int(from), hex_to_int(to));
  ctl.fe.track_progress("flash", count + 1.0);
  const bool finished = save_to_flash(from, to);
  ctl.fe.stop_progress();
  // save_to_flash has said "Timeout Error!" when the prompt did not come.
  return finished ? EXIT_DONE : lost_or(EXIT_NO_ANSWER);
}

int cmd_purge(const Ctl&) {
  if (int r = board_ready()) return r;
  const PurgeResult r = purge_block();
  if (r.outcome == PurgeOutcome::Refused)
    return fail(EXIT_FAILED, "the board refused the purge: " + r.board_line);
  if (r.outcome != PurgeOutcome::Done) return lost_or(fail(EXIT_NO_ANSWER, "no answer to the purge"));
  return EXIT_DONE;
}

int cmd_expect(const Ctl&, const std::string& text, double seconds) {
  const long ms = std::lround(seconds * 1000);
  trace("expect(): waiting %ld ms for \"%s\"\n", ms, text.c_str());
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto deadline = now() + std::chrono::milliseconds(ms);
  // After TEXT, the rest of its line: until its line end, a pause, or about a second in all.
  std::chrono::steady_clock::time_point line_until{};
  std::chrono::steady_clock::time_point line_deadline{};
  ExpectScan scan(text);
  bool any = false;
  bool lost = false;
  Exchange listen;  // what the board says is read here, not by the poll
  char buf[EXPECT_READ];
  for (;;) {
    const long n = listen.read_waiting(buf, sizeof buf);
    if (n < 0) {
      lost = true;
      break;
    }
    if (n > 0) {
      const bool had = scan.found();
      any = true;
      scan.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      if (scan.line_complete()) break;
      if (scan.found()) {
        if (!had) line_deadline = now() + std::chrono::milliseconds(EXPECT_LINE_WAIT_MS);
        line_until = std::min(line_deadline, now() + std::chrono::milliseconds(EXPECT_LINE_QUIET_MS));
      }
      continue;
    }
    const auto until = scan.found() ? line_until : deadline;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now()).count();
    if (left <= 0) break;
    if (listen.wait_readable(static_cast<int>(left)) < 0) {
      lost = true;
      break;
    }
  }
  std::string line = scan.line();
  // What is printed is a line: one the board has not ended yet (its prompt) gets a line feed.
  if (scan.found() && !line.empty() && line.back() != '\n') line += '\n';
  out(line);
  if (scan.found()) return EXIT_DONE;
  if (lost || line_lost()) return fail(EXIT_NO_ANSWER, lost_text());
  if (!any) return fail(EXIT_NO_ANSWER, "nothing came from the board");
  return fail(EXIT_FAILED, "\"" + text + "\" did not come");
}
