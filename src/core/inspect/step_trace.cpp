/*
 * Turns executed steps into CSV text: a step's record and instruction text become a row, and the
 * row becomes one line. Instruction text is disassembled from the shared memory shadow. Asking for
 * it may start a memory read, while the row functions only format.
 */
#include "core/inspect/step_trace.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/inspect/disasm.h"
#include "core/inspect/opcode_table.h"
#include "core/monitor/memory_read.h"

namespace {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string trace_csv_header() {
  std::string line;
  for (const char* column : TRACE_COLUMNS) line += std::string(line.empty() ? "" : ",") + column;
  return line + "\n";
}

TraceRow trace_row(const StepRecord& record, std::string instruction) {
  TraceRow row;
  row.step = record.number;
  for (std::size_t i = 0; i < REGISTER_COUNT; ++i) {
    const std::optional<std::string>& text = record.dump.text[i];
    // The dump gives "$4002": the hex is what follows its "$".
    if (text && text->size() > 1) row.registers[i] = text->substr(1);
  }
  row.instruction = std::move(instruction);
  return row;
}

std::string trace_csv_line(const TraceRow& row) {
  std::string line = std::to_string(row.step);
  // A missing register still writes its comma, so later columns stay aligned.
  for (const std::string& r : row.registers) line += "," + csv_field(r);
  return line + "," + csv_field(row.instruction) + "\n";
}

std::optional<std::string> TraceCode::instruction(std::uint16_t pc) {
  const auto& shadow = app().mem_shadow;
  const std::uint32_t last = MEMORY_SIZE;
  auto length = [&] { return static_cast<std::uint32_t>(instruction_length(shadow[pc])); };
  // The first byte must be held before its length is looked up; otherwise the shadow may hold
  // stale data.
  if (!holds(pc, pc + 1) || !holds(pc, std::min(pc + length(), last))) {
    const std::uint32_t end = std::min<std::uint32_t>(pc + span_ - 1, last - 1);
    const WalkerFetch f = read_memory(pc, static_cast<std::uint16_t>(end));
    from_ = pc;
    // A short read shrinks the held range: 2 bytes received at $4000 hold $4000 and $4001, so a
    // three-byte instruction there gives none.
    to_ = pc + f.received;
    if (!holds(pc, pc + 1) || !holds(pc, std::min(pc + length(), last))) return std::nullopt;
  }
  std::string line;
  disassemble_at(shadow, pc, line);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}
