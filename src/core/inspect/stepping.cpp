#include "core/inspect/stepping.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/inspect/registers.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/run_control.h"

namespace {

// The poll found "register dump" in what arrived unasked; rest is what followed it in that read.
void show_unasked_dump(std::string_view rest) {
  bool have_window = do_disp_cpu_reg();
  sleep_ms(200);
  if (!have_window) return;
  // The line reader waits for lines only inside an exchange; the poll made no request.
  Exchange dump = Exchange::unasked();
  std::string pending;
  std::size_t nl = rest.find('\n');
  if (nl != std::string_view::npos) {
    pending = std::string(rest.substr(nl + 1));
  } else {
    // The read ended inside the header line: its rest is still on the port.
    dump.read_line();
  }
  fill_cpu_regs(dump, pending);
}

}  // namespace

void install_register_dump() { session().poll.register_dump = show_unasked_dump; }

void do_step() {
  trace("do_step()\n");
  if (!connect_rule()) return;
  if (!do_disp_cpu_reg()) {
    set_status(BoardState::NotConnected);
    return;
  }
  if (session().offline()) {
    set_status(BoardState::SingleStep);
    {
      Exchange offline_answer;
      fill_cpu_regs(offline_answer);
    }
    frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
    return;
  }
  frontend().set_busy_cursor(Win::Main, Cursor::Watch);
  {
    Exchange step(control_request(CTRL_STEP));
    sleep_ms(200);
    // The prompt is tested first: a halted CPU answers with the prompt alone.
    MarkerResult m = step.wait_for_marker({PROMPT, RDUMP_MARKER});
    if (m.index != 1) {
      set_status(m.index == 0 ? BoardState::Reset : BoardState::NotConnected);
    } else {
      set_status(BoardState::SingleStep);
      fill_cpu_regs(step);  // a failed fill sets "Not connected" and says why
    }
  }
  frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
}
