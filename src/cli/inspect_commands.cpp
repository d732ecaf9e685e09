/*
 * Reads board state through the core's operations and prints it as text, or as JSON when ctl.json
 * is set. The commands that talk to the board start with board_ready(), clear what the frontend
 * still holds, run a core operation and then look at shared state for its result. Register, I/O
 * and version values arrive as text in the fields of ctl.fe, memory in app().mem_shadow and the
 * program counter in app().shown.pc. So the clearing has to come before the operation, and the
 * checks for a missing answer and for unreadable text before anything is printed from it. Stepping
 * adds StepOutput, which turns each answered step into printed registers, a CSV line or a JSON
 * row.
 */
#include "cli/inspect_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "core/app_state.h"
#include "core/handlers.h"
#include "core/inspect/cpu_clock.h"
#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "core/inspect/io_ports.h"
#include "core/inspect/registers.h"
#include "core/inspect/step_trace.h"
#include "core/inspect/stepping.h"
#include "core/inspect/version_info.h"
#include "core/inspect/walker.h"
#include "core/monitor/autostart.h"
#include "core/monitor/channel.h"
#include "core/monitor/clock.h"
#include "core/save_text.h"
#include "core/serial/port.h"
#include "core/session.h"

using nlohmann::json;

namespace {

// Cuts the padding and equals sign off the end of a label, in whatever order they stand: "PC ="
// becomes "PC". The result points into the caller's characters, so it must not outlive them.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '=')) s.remove_suffix(1);
  return s;
}

// The value after a field's "$"; none when the field never got a value.
std::optional<long> dollar_value(const std::string& text) {
  // The size test comes first so that text[0] is never read from an empty field; a lone "$" also
  // counts as no value.
  if (text.size() < 2 || text[0] != '$') return std::nullopt;
  return static_cast<long>(hex_to_int(std::string_view(text).substr(1)));
}

// Null keeps an unknown value apart from a real zero: "$00" gives 0, a field without "$" gives
// null.
json value_or_null(const std::string& text) {
  auto v = dollar_value(text);
  return v ? json(*v) : json(nullptr);
}

// The register window's fields as text lines or one JSON object.
std::string registers_text(const TermFrontend& fe) {
  std::string out;
  for (const RegisterRow& row : REGISTER_ROWS) {
    char name[8];
    // Labels are padded to four columns so the values line up; the buffer takes seven characters,
    // and snprintf cuts a longer label.
    std::snprintf(name, sizeof name, "%-4s", std::string(trimmed(row.trace_label)).c_str());
    out += name;
    if (!row.status_register) {
      out += fe.field(row.field) + "\n";
      continue;
    }
    // The status register is printed flag by flag. Names come from SR_FLAGS and values from
    // FLAG_BOXES under the same index, so both tables must list the flags in the same order.
    for (std::size_t i = 0; i < SR_FLAGS.size(); ++i)
      out += std::string(i ? " " : "") + SR_FLAGS[i].name + "=" + fe.field(FLAG_BOXES[i].field);
    out += "\n";
  }
  return out;
}

// Keys are the trimmed labels in lower case. An ordinary register becomes its text and its number;
// the status register becomes an object with one entry per flag.
json registers_json(const TermFrontend& fe) {
  json doc = json::object();
  for (const RegisterRow& row : REGISTER_ROWS) {
    std::string key(trimmed(row.trace_label));
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!row.status_register) {
      doc[key] = {{"text", fe.field(row.field)}, {"value", value_or_null(fe.field(row.field))}};
      continue;
    }
    json flags = json::object();
    for (std::size_t i = 0; i < SR_FLAGS.size(); ++i) {
      const std::string t = fe.field(FLAG_BOXES[i].field);
      // Three states: "1" is true, "0" is false, and other text, such as an empty field, is null
      // rather than false.
      flags[SR_FLAGS[i].name] = t == "1" ? json(true) : t == "0" ? json(false) : json(nullptr);
    }
    doc[key] = flags;
  }
  return doc;
}

bool not_connected() { return app().board_state == BoardState::NotConnected; }

// The connect rule, then a core operation that fills a window's fields; the operation sets
// "Not connected" when the board did not answer.
int fill_fields(const Ctl& ctl, void (*operation)(), const char* no_answer) {
  if (int r = board_ready()) return r;
  // Without this, a value left by an earlier operation could be printed as if this one had read
  // it.
  ctl.fe.clear_fields();
  ctl.fe.clear_unreadable();
  operation();
  // A missing answer is reported ahead of unreadable text; EXIT_DONE comes back only when neither
  // stands in the way.
  return not_connected() ? lost_or(fail(EXIT_NO_ANSWER, no_answer)) : unreadable_or(ctl, EXIT_DONE);
}

json clock_json(std::uint8_t divider) {
  std::string text;
  const std::uint32_t hz = clock_divider_to_text(divider, text);
  return {{"divider", divider}, {"hz", hz}, {"text", text}};
}

void print_clock(const Ctl& ctl, std::uint8_t divider) {
  if (ctl.json) return print_json(clock_json(divider));
  std::string text;
  clock_divider_to_text(divider, text);
  outf("%s (divider $%2.2X)\n", text.c_str(), divider);
}

// Only bit 0 decides on or off, while the JSON also carries the whole low byte: $FF is on with
// byte 255, $FE is off with byte 254.
void print_autostart(const Ctl& ctl, int value) {
  const bool on = (value & 1) != 0;
  if (ctl.json) return print_json({{"autostart", on}, {"byte", value & 0xFF}});
  outf("%s\n", on ? "on" : "off");
}

}  // namespace

int cmd_ports(const Ctl& ctl) {
  // This fills app().port_table, which the loop walks, so it has to run first. No board is needed,
  // hence no board_ready() here.
  get_avail_ports();
  json rows = json::array();
  for (const PortEntry& e : app().port_table) {
    const char* kind = e.is_virtual ? "virtual" : "serial";
    if (ctl.json) {
      rows.push_back({{"name", e.name},
                      {"kind", kind},
                      {"device", e.device},
                      {"description", e.description},
                      {"by_id", e.by_id}});
      continue;
    }
    const std::string by_id = e.by_id.empty() ? "" : "  by-id: " + e.by_id;
    // The device column stays blank when it would only repeat the name.
    outf("%-28s %-8s %-14s %s%s\n", e.name.c_str(), kind, e.device == e.name ? "" : e.device.c_str(),
                e.description.c_str(), by_id.c_str());
  }
  // Text rows went out one at a time, but JSON must be a single array; with no ports it is an
  // empty one.
  if (ctl.json) print_json(rows);
  return EXIT_DONE;
}

int cmd_regs(const Ctl& ctl) {
  if (int r = fill_fields(ctl, disp_cpu_reg, "no register dump from the board")) return r;
  if (ctl.json)
    print_json(registers_json(ctl.fe));
  else
    out(registers_text(ctl.fe));
  return EXIT_DONE;
}

namespace {

// ordered_json keeps keys in the order they are added, where plain json would sort them by name.
nlohmann::ordered_json trace_row_json(const TraceRow& row) {
  nlohmann::ordered_json doc = {{"step", row.step}};
  // Column 0 of TRACE_COLUMNS belongs to the step number, so register i sits under column i + 1.
  for (std::size_t i = 0; i < REGISTER_COUNT; ++i) doc[TRACE_COLUMNS[i + 1]] = row.registers[i];
  doc["instruction"] = row.instruction;
  return doc;
}

std::string hex4_text(unsigned v) {
  char text[8];
  // The mask keeps the text at four digits, which fits the buffer with its terminator.
  std::snprintf(text, sizeof text, "%4.4X", v & 0xFFFF);
  return text;
}

// Where the instructions of a trace are read: the range the steps cover when they run straight
// on (three bytes an instruction at most), within one md of a reasonable size.
constexpr unsigned TRACE_SPAN_MAX = 256;
// One step asks for 5 bytes and is raised to 16, ten steps give 32, and a hundred ask for 302 and
// are cut to 256.
unsigned trace_span(unsigned steps) { return std::clamp(steps * 3 + 2, 16u, TRACE_SPAN_MAX); }

// What a run prints and writes, step by step.
class StepOutput {
 public:
  // Keeps references to ctl and req, so both must outlive this object. With an address to reach,
  // req.count is the most steps allowed, and the range follows from that.
  StepOutput(const Ctl& ctl, const StepRequest& req) : ctl_(ctl), req_(req), code_(trace_span(req.count)) {}

  // Whether trace rows are needed at all. A plain text run without a trace file skips the extra
  // register dump and the reads of the program.
  bool rows() const { return ctl_.json || req_.trace != nullptr; }

  // The trace begins with its header, and at the program counter the board reports now.
  int begin() {
    if (!rows()) return EXIT_DONE;
    ctl_.fe.clear_unreadable();
    // app().shown.pc is taken from this dump below, so its answer and its readability are checked
    // before the value is used.
    refresh_cpu_regs();
    if (not_connected()) return lost_or(fail(EXIT_NO_ANSWER, "no register dump from the board"));
    if (int r = unreadable_or(ctl_, EXIT_DONE)) return r;
    if (!app().shown.pc) return fail(EXIT_FAILED, "the register dump holds no program counter");
    // The program is read before the first step, for the range the steps cover.
    if (!code_.instruction(*app().shown.pc))
      return lost_or(fail(EXIT_NO_ANSWER, "the board did not answer the read of the program"));
    // The read of the program can leave unreadable text of its own, so the check is repeated after
    // it.
    if (int r = unreadable_or(ctl_, EXIT_DONE)) return r;
    // write() also succeeds when there is no trace file, so a run with JSON alone passes here.
    return write(trace_csv_header()) ? EXIT_DONE : code_written_;
  }

  // One answered step; false ends the run (its status in code()).
  bool step(const StepRecord& record) {
    // Checked before printing, so a dump with unreadable text reaches neither the output nor the
    // trace. code_written_ stays EXIT_DONE as long as the run may go on.
    if ((code_written_ = unreadable_or(ctl_, EXIT_DONE)) != EXIT_DONE) return false;
    if (!ctl_.json) {
      if (record.number > 1) out("\n");
      out(registers_text(ctl_.fe));
      std::fflush(stdout);  // each step as it comes
    }
    if (!rows()) return true;
    std::string instruction;
    // Without a known program counter the row is still made, with an empty instruction.
    if (record.pc_before) {
      std::optional<std::string> line = code_.instruction(*record.pc_before);
      if (!line) {
        code_written_ = lost_or(fail(EXIT_NO_ANSWER, "the board did not answer the read of the program"));
        return false;
      }
      // code_ may have had to ask the board for this instruction, so its answer is checked as the
      // dump was.
      if ((code_written_ = unreadable_or(ctl_, EXIT_DONE)) != EXIT_DONE) return false;
      instruction = *line;
    }
    const TraceRow row = trace_row(record, instruction);
    if (ctl_.json) rows_.push_back(trace_row_json(row));
    return write(trace_csv_line(row));
  }

  // cmd_step calls this however the steps ended, so a run that broke off still prints the JSON
  // rows it made, or an empty array.
  void end() {
    if (ctl_.json) print_ordered_json(rows_);
  }
  int code() const { return code_written_; }

 private:
  // Each row reaches the file as it comes: a run stopped half way leaves the rows it made.
  bool write(const std::string& line) {
    if (!req_.trace) return true;
    // fputs may only fill the buffer; the flush brings out an error such as a full disk at the row
    // that caused it.
    if (std::fputs(line.c_str(), req_.trace) >= 0 && std::fflush(req_.trace) == 0) return true;
    code_written_ = fail(EXIT_FAILED, "cannot write " + req_.trace_path + ": " + std::strerror(errno));
    return false;
  }

  const Ctl& ctl_;
  const StepRequest& req_;
  TraceCode code_;
  nlohmann::ordered_json rows_ = nlohmann::ordered_json::array();
  // Set before step() or write() returns false, so that code() can tell cmd_step why the run
  // stopped.
  int code_written_ = EXIT_DONE;
};

}  // namespace

int cmd_step(const Ctl& ctl, const StepRequest& req) {
  if (int r = board_ready()) return r;
  StepOutput output(ctl, req);
  // begin() has to precede the first step: the trace needs the program counter and the program as
  // they are before anything runs.
  if (int r = output.begin()) return r;
  // begin() may have read registers; clearing now keeps values from before the step out of what
  // the step prints.
  ctl.fe.clear_fields();

  // One step without an address to reach is the Step button's; more are a run, read at the
  // pace of the board's answers.
  StepRunResult result;
  const StepPlan plan{req.count, req.until};
  // A single step with an address to reach still goes through step_run, which is the branch given
  // the address.
  if (req.count == 1 && !req.until) {
    StepRecord record;
    record.number = 1;
    // Taken before single_step, since the row must name the instruction the step is about to run.
    // It can be empty when begin() read no registers, and then no row is made from it.
    record.pc_before = app().shown.pc;
    ctl.fe.clear_unreadable();
    switch (single_step(record.dump)) {
      case StepOutcome::Answered:
        // The step counts as made even when its output failed; Stopped then leads to the status in
        // output.code().
        result = {output.step(record) ? StepStop::Done : StepStop::Stopped, 1};
        break;
      case StepOutcome::Halted:
        result.stop = StepStop::Halted;
        break;
      case StepOutcome::CutShort:
        result.stop = StepStop::CutShort;
        break;
      case StepOutcome::NoAnswer:
      case StepOutcome::NotStarted:
        result.stop = StepStop::NoAnswer;
        break;
    }
  } else {
    ctl.fe.clear_unreadable();
    // output.step() looks at the unreadable list first and it is cleared afterwards, so each step
    // is judged by its own dump and not by an earlier one.
    result = step_run(plan, [&](const StepRecord& record) {
      const bool go_on = output.step(record);
      ctl.fe.clear_unreadable();
      return go_on;
    });
  }
  // Printed before the stop reason is examined, because the cases below return.
  output.end();

  switch (result.stop) {
    case StepStop::Done:
    case StepStop::Reached:
      return EXIT_DONE;
    case StepStop::Stopped:
      // The output has already settled the status, so nothing more is reported here.
      return output.code();
    case StepStop::Maximum:
      // Reads *req.until, so step_run may report Maximum only for a run that was given an address.
      return fail(EXIT_FAILED, "$" + hex4_text(*req.until) + " not reached in " + std::to_string(result.steps) +
                                   (result.steps == 1 ? " step" : " steps"));
    case StepStop::Halted:
      return fail(EXIT_FAILED, "the CPU is halted: the board answered the step with its prompt");
    case StepStop::Cancelled: {
      fail(EXIT_FAILED, "stopped after " + std::to_string(result.steps) + (result.steps == 1 ? " step" : " steps"));
      const int sig = ctl.fe.cancel_signal();
      // A run stopped by a signal ends with 128 plus its number, 130 for SIGINT; without a signal
      // number it is an ordinary failure.
      return sig > 0 ? 128 + sig : EXIT_FAILED;
    }
    case StepStop::LineLost:
      return fail(EXIT_NO_ANSWER, lost_text());
    case StepStop::NoAnswer:
    case StepStop::CutShort:
    case StepStop::NotStarted:
    case StepStop::Offline:
      break;
  }
  return lost_or(fail(EXIT_NO_ANSWER, "no register dump after the step"));
}

int cmd_io(const Ctl& ctl) {
  // A missing answer ends the command before the first row, so a partial table is never printed.
  if (int r = fill_fields(ctl, disp_io, "the board did not answer every I/O register read")) return r;
  json regs = json::array();
  for (const IoRegister& reg : IO_REGISTERS) {
    const std::string text = ctl.fe.field(reg.field);
    if (ctl.json) {
      regs.push_back({{"address", reg.address},
                      {"name", std::string(trimmed(reg.trace_label))},
                      {"text", text},
                      {"value", value_or_null(text)}});
    } else {
      // The text form prints the label with the padding that the JSON name has cut off.
      outf("$%4.4X %s%s\n", reg.address, reg.trace_label, text.c_str());
    }
  }
  if (ctl.json) print_json(regs);
  return EXIT_DONE;
}

int cmd_info(const Ctl& ctl) {
  if (int r = board_ready()) return r;
  ctl.fe.clear_fields();
  ctl.fe.clear_unreadable();
  version_info();
  bool answered = false;
  // The last row is left out of the test: of the six rows only the first five count, so a value in
  // the last one alone still means no answer.
  for (std::size_t i = 0; i + 1 < VERSION_ROWS.size(); ++i)
    answered |= ctl.fe.has_field(VERSION_ROWS[i].field);
  if (!answered) return lost_or(fail(EXIT_NO_ANSWER, "no version information from the board"));
  if (int r = unreadable_or(ctl, EXIT_DONE)) return r;
  // Keys pair with VERSION_ROWS by position. The assertion catches a changed number of rows but
  // not a changed order.
  static constexpr const char* KEYS[] = {"fpga", "cpu", "monitor", "clock", "flash", "loader"};
  static_assert(std::size(KEYS) == VERSION_ROWS.size());
  json doc = json::object();
  for (std::size_t i = 0; i < VERSION_ROWS.size(); ++i) {
    const VersionRow& row = VERSION_ROWS[i];
    // A line without its marker leaves the field as the window first shows it.
    const std::string text = ctl.fe.has_field(row.field) ? ctl.fe.field(row.field) : VERSION_PENDING_TEXT;
    if (ctl.json)
      doc[KEYS[i]] = text;
    else
      outf("%-21s %s\n", row.label, text.c_str());
  }
  if (ctl.json) print_json(doc);
  return EXIT_DONE;
}

int cmd_clock(const Ctl& ctl, const std::optional<ClockSetting>& setting) {
  if (int r = board_ready()) return r;
  if (setting) {
    clock_button(CLOCK_APPLY, divider_to_slider(setting->divider));
    // The GUI leaves the answer of mw to its poll; here it confirms the board took the line.
    Exchange answer;
    // The prompt that answers the write is waited for before the divider is asked for, so the two
    // exchanges do not overlap.
    if (answer.wait_for_prompt() != 0) return lost_or(fail(EXIT_NO_ANSWER, "no answer to the clock write"));
  }
  ctl.fe.clear_unreadable();
  const std::optional<std::uint8_t> divider = read_clock_divider();
  if (!divider) return lost_or(fail(EXIT_NO_ANSWER, "the board did not answer the clock read"));
  if (int r = unreadable_or(ctl, EXIT_DONE)) return r;
  // The value read back decides, not the one sent: asked for $03 and reading $01, the command
  // fails and names both.
  if (setting && *divider != setting->divider) {
    char text[80];
    std::snprintf(text, sizeof text, "the board kept divider $%2.2X instead of $%2.2X", *divider,
                  setting->divider);
    return fail(EXIT_FAILED, text);
  }
  print_clock(ctl, *divider);
  return EXIT_DONE;
}

int cmd_autostart(const Ctl& ctl, std::optional<bool> want) {
  if (int r = board_ready()) return r;
  ctl.fe.clear_unreadable();
  std::optional<int> value = read_autostart_flag();
  // A flag that could not be read is not switched on a guess.
  if (value && !ctl.fe.unreadable().empty()) return unreadable_or(ctl, EXIT_DONE);
  // set_autostart() is not told which state is wanted, so it is called only when the flag differs;
  // a flag that already matches causes no write.
  if (value && want && ((*value & 1) != 0) != *want) {
    set_autostart();
    // Replaces the first reading, so the checks below judge what the board holds after the change;
    // a failed second read leaves no value.
    value = read_autostart_flag();
  }
  if (!value) return lost_or(fail(EXIT_NO_ANSWER, "the board did not answer the autostart read"));
  if (int r = unreadable_or(ctl, EXIT_DONE)) return r;
  if (want && ((*value & 1) != 0) != *want)
    return fail(EXIT_FAILED, std::string("the autostart flag stayed ") + (*want ? "off" : "on"));
  print_autostart(ctl, *value);
  return EXIT_DONE;
}

int cmd_dump(const Ctl& ctl, std::uint16_t start, std::uint16_t end, DumpForm form, const std::string& file) {
  if (int r = board_ready()) return r;
  // Both ends are included, and unsigned is needed for the full range: $0000 to $FFFF is 65536
  // bytes, one more than 16 bits hold. The end must not lie below the start, or the subtraction
  // wraps.
  const unsigned count = static_cast<unsigned>(end) - start + 1;
  ctl.fe.track_progress("dump", count);
  ctl.fe.clear_unreadable();
  const WalkerFetch f = fetch_memory(start, end);
  ctl.fe.stop_progress();
  // Has to precede any use of the shadow, since bytes that did not arrive were not refreshed by
  // this fetch.
  if (f.ended_early)
    return lost_or(fail(EXIT_NO_ANSWER, "the board sent " + std::to_string(f.received) + " of " +
                                            std::to_string(f.requested) + " bytes"));
  if (int r = unreadable_or(ctl, EXIT_DONE)) return r;
  const MemoryShadow& shadow = app().mem_shadow;
  if (form == DumpForm::Binary) {
    // A view straight into the shadow, without a copy; start + count must stay within it.
    const std::string_view bytes(reinterpret_cast<const char*>(shadow.data() + start), count);
    const SaveResult saved = save_text_file(file, bytes, true);
    if (saved.status != SaveStatus::Saved)
      return fail(EXIT_FAILED, "cannot write " + file + ": " + saved.reason);
  }
  // JSON takes precedence over the hex and disassembly forms. With the binary form it is printed
  // in addition to the file, and without JSON the binary form prints nothing.
  if (ctl.json) {
    json bytes = json::array();
    for (unsigned i = 0; i < count; ++i) bytes.push_back(shadow[start + i]);
    print_json({{"address", start}, {"bytes", bytes}});
  } else if (form == DumpForm::Hex) {
    out(render_hex_dump(shadow, start, end));
  } else if (form == DumpForm::Disassembly) {
    out(render_disassembly(shadow, start, end));
  }
  return EXIT_DONE;
}
