// A trace row from any register dump. Input: a step number (2 bytes), then the seven register
// lines and the instruction text, split at NUL bytes.
// Properties: the CSV line ends with its one line end outside quotes, and read back as CSV it
// gives the step's number, each register's text after its "$" (empty without one) and the
// instruction, whatever the board's lines held.
#include <string>
#include <string_view>
#include <vector>

#include "core/inspect/step_trace.h"
#include "core/monitor/answers.h"
#include "fuzz_check.h"

namespace {

// RFC 4180 fields of one record; false when the text is not one record ended by "\n".
bool read_csv(std::string_view line, std::vector<std::string>& fields) {
  if (line.empty() || line.back() != '\n') return false;
  line.remove_suffix(1);
  std::string field;
  bool quoted = false, was_quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && field.empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
      was_quoted = false;
    } else if (c == '"' || c == '\n' || c == '\r' || was_quoted) {
      return false;
    } else {
      field += c;
    }
  }
  if (quoted) return false;
  fields.push_back(field);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  StepRecord record;
  record.number = in.u16();
  std::string_view rest = in.rest();
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i < REGISTER_COUNT + 1; ++i) {
    const std::size_t nul = rest.find('\0');
    parts.push_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  for (std::size_t i = 0; i < REGISTER_COUNT; ++i) record.dump.text[i] = register_text(parts[i]);

  const std::string line = trace_csv_line(trace_row(record, std::string(parts[REGISTER_COUNT])));
  std::vector<std::string> fields;
  FUZZ_CHECK(read_csv(line, fields), "one CSV record and its line end");
  FUZZ_CHECK(fields.size() == TRACE_COLUMNS.size(), "a field per column");
  FUZZ_CHECK(fields[0] == std::to_string(record.number), "the step's number");
  for (std::size_t i = 0; i < REGISTER_COUNT; ++i) {
    const std::optional<std::string>& text = record.dump.text[i];
    FUZZ_CHECK(fields[i + 1] == (text ? text->substr(1) : std::string()), "a register's text after its \"$\"");
  }
  FUZZ_CHECK(fields.back() == parts[REGISTER_COUNT], "the instruction as given");
  return 0;
}
