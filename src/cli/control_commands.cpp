#include "cli/control_commands.h"

#include <cmath>
#include <cstdio>

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/channel.h"
#include "core/monitor/flash.h"
#include "core/monitor/load.h"
#include "core/monitor/memory_write.h"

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
  std::string received;
  const int ms = static_cast<int>(std::lround(seconds * 1000));
  const bool found = wait_for_string_for(text, ms, &received) == 0;
  std::fwrite(received.data(), 1, received.size(), stdout);
  std::fflush(stdout);
  if (found) return EXIT_DONE;
  if (line_lost()) return fail(EXIT_NO_ANSWER, lost_text());
  if (received.empty()) return fail(EXIT_NO_ANSWER, "nothing came from the board");
  return fail(EXIT_FAILED, "\"" + text + "\" did not come");
}
