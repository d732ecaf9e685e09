#include "core/inspect/registers.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/run_control.h"

namespace {

constexpr std::string_view PROGRESS_TEXT = "Reading the CPU registers ...";
constexpr int PROGRESS_STEP = 14;
constexpr int LINES_AFTER_IV = 2;

// Lines of a register dump: first from text already read (the poll's own read), then
// from the port. A line cut at the end of that text is finished from the port.
class DumpLines {
 public:
  DumpLines(Exchange& answer, std::string_view pending) : answer_(answer), pending_(pending) {}

  AnswerLine next() {
    if (pending_.empty()) return answer_.read_line();
    std::size_t nl = pending_.find('\n');
    if (nl != std::string_view::npos) {
      AnswerLine line{LineStatus::Line, std::string(pending_.substr(0, nl + 1))};
      pending_.remove_prefix(nl + 1);
      return line;
    }
    std::string start(pending_);
    pending_ = {};
    // The monitor sends no line end after its prompt.
    if (start == PROMPT) return {LineStatus::Prompt, start};
    AnswerLine rest = answer_.read_line();
    if (rest.status == LineStatus::Error) return rest;
    if (rest.status == LineStatus::Silent) rest.status = LineStatus::Partial;
    rest.text = start + rest.text;
    return rest;
  }

 private:
  Exchange& answer_;
  std::string_view pending_;
};

// A register line that never came (the port failed, or the board fell silent) ends the
// fill; the fields filled so far keep their new texts.
bool register_line_missing(const AnswerLine& line) {
  return line.status == LineStatus::Error || line.status == LineStatus::Silent ||
         (line.status == LineStatus::Partial && line.text.empty());
}

static_assert(std::size(FLAG_BOXES) == SR_FLAGS.size());

constexpr int REGISTER_COUNT = static_cast<int>(std::size(REGISTER_ROWS));

// A dump cut short is not shown as complete: the fields that did not arrive are cleared, and
// the status line says how far it came.
void report_cut_dump(int received) {
  Frontend& fe = frontend();
  for (int i = received; i < REGISTER_COUNT; ++i) {
    const RegisterRow& row = REGISTER_ROWS[i];
    if (row.status_register) {
      for (const auto& flag : FLAG_BOXES) fe.set_field(flag.field, "");
    } else {
      fe.set_field(row.field, "");
    }
  }
  set_status(BoardState::NotConnected);
  if (received < REGISTER_COUNT)
    status_printf("Not connected: register dump cut short, %d of %d registers received", received, REGISTER_COUNT);
}

void show_register(const RegisterRow& row, std::string_view line) {
  Frontend& fe = frontend();
  if (!register_readable(line)) fe.answer_unreadable(row.frame, line);
  if (!row.status_register) {
    std::optional<std::string> text = register_text(line);
    if (!text) return;
    trace("%s%s\n", row.trace_label, text->c_str());
    fe.set_field(row.field, *text);
    return;
  }
  std::optional<std::int32_t> value = register_value(line);
  if (!value) return;
  const std::int32_t sr = *value & 0xFF;
  trace("%s%2.2x\n", row.trace_label, static_cast<unsigned>(sr));
  const auto texts = sr_flag_texts(sr);
  for (std::size_t i = 0; i < texts.size(); ++i) fe.set_field(FLAG_BOXES[i].field, texts[i]);
}

void show_offline(const RegisterRow& row) {
  Frontend& fe = frontend();
  if (!row.status_register) {
    fe.set_field(row.field, REGISTER_OFFLINE_TEXT);
    return;
  }
  for (const auto& flag : FLAG_BOXES) fe.set_field(flag.field, flag.offline_text);
}

}  // namespace

bool do_disp_cpu_reg() {
  trace("do_disp_cpu_reg()\n");
  if (frontend().window_exists(Win::Registers)) return true;
  return frontend().create_window(Win::Registers);
}

int fill_cpu_regs(Exchange& answer, std::string_view pending) {
  trace("fill_cpu_regs()\n");
  Frontend& fe = frontend();
  const bool offline = session().offline();
  fe.set_busy_cursor(Win::Registers, Cursor::Watch);
  fe.progress_open(Win::Registers, "CPU Register Display", PROGRESS_TEXT, true);
  fe.set_busy_cursor(Win::Progress, Cursor::Watch);
  int percent = 0;
  fe.progress_set(percent);
  pump_events(100);

  DumpLines lines(answer, pending);
  int result = 0;
  int received = 0;
  for (const auto& row : REGISTER_ROWS) {
    if (offline) {
      show_offline(row);
    } else {
      AnswerLine line = lines.next();
      if (register_line_missing(line)) {
        result = 1;
        break;
      }
      ++received;
      show_register(row, line.text);
      if (row.field == Field::Iv) {
        for (int i = 0; i < LINES_AFTER_IV && result == 0; ++i)
          if (lines.next().status == LineStatus::Error) result = 1;
        if (result != 0) break;
      }
    }
    percent += PROGRESS_STEP;
    fe.progress_set(percent);
    pump_events(1);
  }
  fe.progress_close();
  fe.set_busy_cursor(Win::Registers, Cursor::LeftPtr);
  if (result != 0) report_cut_dump(received);
  return result;
}

void refresh_cpu_regs() {
  Exchange exchange;
  if (session().offline()) {
    fill_cpu_regs(exchange);
    return;
  }
  exchange.send_cmd(CMD_RDUMP);
  sleep_ms(300);
  MarkerResult m = exchange.wait_for_marker({RDUMP_MARKER});
  if (m.index != 0) set_status(BoardState::NotConnected);
  else fill_cpu_regs(exchange);
}

void disp_cpu_reg() {
  trace("disp_cpu_reg()\n");
  if (!connect_rule()) return;
  if (!do_disp_cpu_reg()) {
    set_status(BoardState::NotConnected);
    return;
  }
  refresh_cpu_regs();
}
