#include "core/inspect/registers.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/inspect/changes.h"
#include "core/inspect/walker.h"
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
  DumpLines(Exchange& answer, std::string_view pending, FillPace pace)
      : answer_(answer), pending_(pending), pace_(pace) {}

  AnswerLine next() {
    if (pending_.empty()) return read();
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
    AnswerLine rest = read();
    if (rest.status == LineStatus::Error) return rest;
    if (rest.status == LineStatus::Silent) rest.status = LineStatus::Partial;
    rest.text = start + rest.text;
    return rest;
  }

 private:
  // A paced fill knows the answer ends at the prompt: nothing more is looked for after it.
  AnswerLine read() { return pace_ == FillPace::Paced ? answer_.read_line_to_prompt() : answer_.read_line(); }

  Exchange& answer_;
  std::string_view pending_;
  FillPace pace_;
};

// A register line that never came (the port failed, or the board fell silent) ends the
// fill; the fields filled so far keep their new texts.
bool register_line_missing(const AnswerLine& line) {
  return line.status == LineStatus::Error || line.status == LineStatus::Silent ||
         (line.status == LineStatus::Partial && line.text.empty());
}

static_assert(std::size(FLAG_BOXES) == SR_FLAGS.size());

// A dump cut short is not shown as complete: the fields that did not arrive are cleared, and
// the status line says how far it came.
void report_cut_dump(int received) {
  Frontend& fe = frontend();
  for (int i = received; i < static_cast<int>(REGISTER_COUNT); ++i) {
    const RegisterRow& row = REGISTER_ROWS[i];
    if (row.status_register) {
      for (const auto& flag : FLAG_BOXES) fe.set_field(flag.field, "");
    } else {
      fe.set_field(row.field, "");
    }
  }
  set_status(BoardState::NotConnected);
  if (received < static_cast<int>(REGISTER_COUNT))
    status_printf("Not connected: register dump cut short, %d of %zu registers received", received,
                  REGISTER_COUNT);
}

// Shows the line's value and returns the window's values it set (none when the line held no "$").
FieldValues show_register(const RegisterRow& row, std::string_view line) {
  Frontend& fe = frontend();
  FieldValues shown;
  if (!register_readable(line)) fe.answer_unreadable(row.frame, line);
  if (!row.status_register) {
    std::optional<std::string> text = register_text(line);
    if (!text) return shown;
    trace("%s%s\n", row.trace_label, text->c_str());
    fe.set_field(row.field, *text);
    shown[row.field] = *text;
    return shown;
  }
  std::optional<std::int32_t> value = register_value(line);
  if (!value) return shown;
  const std::int32_t sr = *value & 0xFF;
  trace("%s%2.2x\n", row.trace_label, static_cast<unsigned>(sr));
  const auto texts = sr_flag_texts(sr);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    fe.set_field(FLAG_BOXES[i].field, texts[i]);
    shown[FLAG_BOXES[i].field] = texts[i];
  }
  return shown;
}

void show_offline(const RegisterRow& row) {
  Frontend& fe = frontend();
  if (!row.status_register) {
    fe.set_field(row.field, REGISTER_OFFLINE_TEXT);
    return;
  }
  for (const auto& flag : FLAG_BOXES) fe.set_field(flag.field, flag.offline_text);
}

// Every field of the window once: the registers, then the flag boxes.
template <typename Fn>
void each_register_field(Fn fn) {
  for (const auto& row : REGISTER_ROWS)
    if (!row.status_register) fn(row.field);
  for (const auto& flag : FLAG_BOXES) fn(flag.field);
}

// What the fill set against what the window showed before: the fields that changed are marked,
// the others not. A field cleared or given an offline text holds no value any more.
void mark_changes(const FieldValues& now, int received, bool offline) {
  ShownState& shown = app().shown;
  const std::set<Field> changed = changed_fields(shown.registers, now);
  Frontend& fe = frontend();
  each_register_field([&](Field f) { fe.mark_field(f, changed.count(f) != 0); });
  if (offline) {
    shown.registers.clear();
    return;
  }
  for (const auto& [field, value] : now) shown.registers[field] = value;
  for (int i = received; i < static_cast<int>(REGISTER_COUNT); ++i) {
    const RegisterRow& row = REGISTER_ROWS[i];
    if (row.status_register) {
      for (const auto& flag : FLAG_BOXES) shown.registers.erase(flag.field);
    } else {
      shown.registers.erase(row.field);
    }
  }
}

// The program counter as the window now shows it: a line without a value leaves it as it was.
void remember_pc(const RegisterDump& dump, int received, bool offline) {
  ShownState& shown = app().shown;
  if (offline || received == 0) {
    shown.pc.reset();
  } else if (std::optional<std::uint16_t> pc = dump.pc()) {
    shown.pc = pc;
  }
  show_pc_line(true);
}

}  // namespace

std::optional<std::uint16_t> RegisterDump::pc() const {
  if (!text[0] || text[0]->size() < 2) return std::nullopt;
  const std::string_view digits = std::string_view(*text[0]).substr(1);
  if (digits.find_first_not_of("0123456789abcdefABCDEF") == 0) return std::nullopt;
  return static_cast<std::uint16_t>(hex_to_int(digits) & 0xFFFF);
}

bool do_disp_cpu_reg() {
  trace("do_disp_cpu_reg()\n");
  if (frontend().window_exists(Win::Registers)) return true;
  // A window built afresh shows no values: nothing in it has changed yet.
  app().shown.registers.clear();
  return frontend().create_window(Win::Registers);
}

int fill_registers(Exchange& answer, FillPace pace, RegisterDump& dump, std::string_view pending) {
  trace("fill_cpu_regs()\n");
  Frontend& fe = frontend();
  const bool offline = session().offline();
  const bool window = pace == FillPace::Window;
  if (window) {
    fe.set_busy_cursor(Win::Registers, Cursor::Watch);
    fe.progress_open(Win::Registers, "CPU Register Display", PROGRESS_TEXT, true);
    fe.set_busy_cursor(Win::Progress, Cursor::Watch);
  }
  int percent = 0;
  if (window) {
    fe.progress_set(percent);
    pump_events(100);
  }

  dump = RegisterDump{};
  FieldValues now;
  DumpLines lines(answer, pending, pace);
  int result = 0;
  int received = 0;
  for (std::size_t r = 0; r < REGISTER_COUNT; ++r) {
    const RegisterRow& row = REGISTER_ROWS[r];
    if (offline) {
      show_offline(row);
    } else {
      AnswerLine line = lines.next();
      if (register_line_missing(line)) {
        result = 1;
        break;
      }
      ++received;
      dump.text[r] = register_text(line.text);
      now.merge(show_register(row, line.text));
      if (row.field == Field::Iv) {
        for (int i = 0; i < LINES_AFTER_IV && result == 0; ++i)
          if (lines.next().status == LineStatus::Error) result = 1;
        if (result != 0) break;
      }
    }
    if (window) {
      percent += PROGRESS_STEP;
      fe.progress_set(percent);
      pump_events(1);
    }
  }
  dump.complete = !offline && received == static_cast<int>(REGISTER_COUNT);
  if (window) {
    fe.progress_close();
    fe.set_busy_cursor(Win::Registers, Cursor::LeftPtr);
  }
  if (result != 0) report_cut_dump(received);
  mark_changes(now, offline ? static_cast<int>(REGISTER_COUNT) : received, offline);
  remember_pc(dump, received, offline);
  return result;
}

int fill_cpu_regs(Exchange& answer, std::string_view pending) {
  RegisterDump dump;
  return fill_registers(answer, FillPace::Window, dump, pending);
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
