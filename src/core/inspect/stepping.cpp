#include "core/inspect/stepping.h"

#include <cstdio>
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

// The connect rule and the register window, as every step needs them.
bool ready_to_step() {
  if (!connect_rule()) return false;
  if (!do_disp_cpu_reg()) {
    set_status(BoardState::NotConnected);
    return false;
  }
  return true;
}

void show_offline_step() {
  set_status(BoardState::SingleStep);
  Exchange offline_answer;
  fill_cpu_regs(offline_answer);
}

// One step of a run: its answer read at once, as it arrives, up to the prompt. While the answer
// is on its way, the windows draw what the step before showed.
StepOutcome paced_step(RegisterDump& dump) {
  Exchange step(control_request(CTRL_STEP));
  frontend().handle_pending_events();
  // The prompt is tested first: a halted CPU answers with the prompt alone.
  MarkerResult m = step.wait_for_marker({PROMPT, RDUMP_MARKER});
  if (m.index == 0) {
    set_status(BoardState::Reset);
    return StepOutcome::Halted;
  }
  if (m.index != 1) {
    set_status(BoardState::NotConnected);
    return StepOutcome::NoAnswer;
  }
  set_status(BoardState::SingleStep);
  return fill_registers(step, FillPace::Paced, dump) == 0 ? StepOutcome::Answered : StepOutcome::CutShort;
}

const char* steps_word(unsigned n) { return n == 1 ? "step" : "steps"; }

void show_step_number(const StepPlan& plan, unsigned number) {
  if (plan.until)
    status_printf("Step %u of at most %u, running to $%4.4X", number, plan.count,
                  static_cast<unsigned>(*plan.until));
  else
    status_printf("Step %u of %u", number, plan.count);
}

int percent_of(unsigned done, unsigned count) {
  return count == 0 ? 100 : static_cast<int>(static_cast<unsigned long long>(done) * 100 / count);
}

}  // namespace

void install_register_dump() { session().poll.register_dump = show_unasked_dump; }

StepOutcome single_step(RegisterDump& dump) {
  trace("do_step()\n");
  dump = RegisterDump{};
  if (!ready_to_step()) return StepOutcome::NotStarted;
  if (session().offline()) {
    show_offline_step();
    frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
    return StepOutcome::NotStarted;
  }
  StepOutcome outcome = StepOutcome::NoAnswer;
  frontend().set_busy_cursor(Win::Main, Cursor::Watch);
  {
    Exchange step(control_request(CTRL_STEP));
    sleep_ms(200);
    // The prompt is tested first: a halted CPU answers with the prompt alone.
    MarkerResult m = step.wait_for_marker({PROMPT, RDUMP_MARKER});
    if (m.index != 1) {
      set_status(m.index == 0 ? BoardState::Reset : BoardState::NotConnected);
      outcome = m.index == 0 ? StepOutcome::Halted : StepOutcome::NoAnswer;
    } else {
      set_status(BoardState::SingleStep);
      // A failed fill sets "Not connected" and says why.
      outcome = fill_registers(step, FillPace::Window, dump) == 0 ? StepOutcome::Answered : StepOutcome::CutShort;
    }
  }
  frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
  return outcome;
}

void do_step() {
  RegisterDump dump;
  single_step(dump);
}

StepRunResult step_run(const StepPlan& plan, const std::function<bool(const StepRecord&)>& each) {
  if (plan.until)
    trace("step_run(): count=%u, until=0x%4.4x\n", plan.count, static_cast<unsigned>(*plan.until));
  else
    trace("step_run(): count=%u\n", plan.count);
  StepRunResult result;
  if (!ready_to_step()) return result;
  if (session().offline()) {
    show_offline_step();
    result.stop = StepStop::Offline;
    return result;
  }
  Frontend& fe = frontend();
  fe.set_busy_cursor(Win::Main, Cursor::Watch);
  fe.progress_open(Win::Main, plan.until ? "Run to Address" : "Step N",
                   plan.until ? "Stepping to the address ..." : "Stepping ...", true);
  fe.progress_offer_cancel();
  fe.progress_set(0);
  result.stop = plan.until ? StepStop::Maximum : StepStop::Done;
  {
    // The poll stays off the port between the steps too: every answer is the run's to read.
    Exchange run;
    for (unsigned n = 1; n <= plan.count; ++n) {
      trace("step_run(): step %u\n", n);
      StepRecord record;
      record.number = n;
      record.pc_before = app().shown.pc;
      const StepOutcome outcome = paced_step(record.dump);
      if (outcome == StepOutcome::Halted) {
        result.stop = StepStop::Halted;
        break;
      }
      if (outcome == StepOutcome::CutShort) {
        result.stop = StepStop::CutShort;
        break;
      }
      if (outcome != StepOutcome::Answered) {
        result.stop = session().connected() ? StepStop::NoAnswer : StepStop::LineLost;
        break;
      }
      result.steps = n;
      show_step_number(plan, n);
      fe.progress_set(percent_of(n, plan.count));
      if (each && !each(record)) {
        result.stop = StepStop::Stopped;
        break;
      }
      if (plan.until && record.dump.pc() == plan.until) {
        result.stop = StepStop::Reached;
        break;
      }
      // A Cancel pressed while this step was answered is seen here.
      if (fe.progress_cancelled()) {
        result.stop = StepStop::Cancelled;
        break;
      }
    }
  }
  // What the last step showed is drawn.
  fe.handle_pending_events();
  fe.progress_close();
  fe.set_busy_cursor(Win::Main, Cursor::LeftPtr);
  const std::string text = step_run_text(plan, result);
  if (!text.empty()) status_printf("%s", text.c_str());
  return result;
}

std::string step_run_text(const StepPlan& plan, const StepRunResult& r) {
  char text[200];
  const unsigned until = plan.until ? *plan.until : 0;
  switch (r.stop) {
    case StepStop::Done:
      std::snprintf(text, sizeof text, "Single Step: %u %s", r.steps, steps_word(r.steps));
      break;
    case StepStop::Reached:
      std::snprintf(text, sizeof text, "Single Step: at $%4.4X after %u %s", until, r.steps, steps_word(r.steps));
      break;
    case StepStop::Maximum:
      std::snprintf(text, sizeof text, "Single Step: $%4.4X not reached in %u %s", until, r.steps,
                    steps_word(r.steps));
      break;
    case StepStop::Cancelled:
    case StepStop::Stopped:
      if (plan.until)
        std::snprintf(text, sizeof text, "Single Step: stopped after %u %s, $%4.4X not reached", r.steps,
                      steps_word(r.steps), until);
      else
        std::snprintf(text, sizeof text, "Single Step: stopped after %u of %u steps", r.steps, plan.count);
      break;
    case StepStop::Halted:
      std::snprintf(text, sizeof text, "Reset: the CPU is halted, %u %s done", r.steps, steps_word(r.steps));
      break;
    case StepStop::NoAnswer:
      std::snprintf(text, sizeof text, "Not connected: no answer to step %u", r.steps + 1);
      break;
    case StepStop::LineLost:
      std::snprintf(text, sizeof text, "Not connected: the line was lost after %u %s", r.steps, steps_word(r.steps));
      break;
    case StepStop::CutShort:  // the fill has said how far the dump came
    case StepStop::NotStarted:
    case StepStop::Offline:
      return {};
  }
  return text;
}
