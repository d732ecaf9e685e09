// The check a .ram file passes before a load sends any of it, and the text a refusal shows.
// Properties: a refused file names a line (from 1) that starts where the lines before it, all
// fine and none of them END, end, gives why and no records, and shows its line as printable
// text of a bounded length; a file that passes sends at most its bytes, all of them lines the
// record reader takes and no byte the monitor acts on, with END, when found, as the last line
// sent; its records end in order within what is sent and read back as their lines; checking
// what it sends gives the same again.
#include "core/monitor/program_check.h"
#include "core/monitor/ram_record.h"
#include "fuzz_check.h"

namespace {

struct Line {
  std::size_t start;
  std::size_t end;   // where its line end starts
  std::size_t next;  // after its line end
};

// The monitor's line ends: CR, LF, or CR LF as one.
std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    std::size_t next = j;
    if (next < text.size()) {
      ++next;
      if (text[j] == '\r' && next < text.size() && text[next] == '\n') ++next;
    }
    lines.push_back({i, j, next});
    i = next;
  }
  return lines;
}

bool printable(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ProgramCheck check = check_program(text);
  const std::vector<Line> lines = lines_of(text);

  const std::string shown_all = shown_line(text);
  FUZZ_CHECK(printable(shown_all) && shown_all.size() <= SHOWN_LINE_MAX + 3,
             "a shown line is short, printable text");

  if (!check.ok()) {
    FUZZ_CHECK(check.bad_line >= 1 && check.bad_line <= lines.size(), "a refusal names a line of the file");
    FUZZ_CHECK(!check.reason.empty() && check.records.empty(), "a refusal says why and gives no records");
    const Line& bad = lines[check.bad_line - 1];
    const std::string_view bad_line = text.substr(bad.start, bad.end - bad.start);
    FUZZ_CHECK(bad_line.substr(0, check.bad_text.size()) == check.bad_text &&
                   check.bad_text.size() == std::min(bad_line.size(), SHOWN_LINE_MAX + 1),
               "the refused text is the start of its line");
    const ProgramCheck before = check_program(text.substr(0, bad.start));
    FUZZ_CHECK(before.ok() && !before.ended, "every line before the refused one is fine, and none is END");
    const std::string shown = shown_line(check.bad_text);
    FUZZ_CHECK(printable(shown) && shown.size() <= SHOWN_LINE_MAX + 3,
               "the refused line shows as short text");
    return 0;
  }

  FUZZ_CHECK(check.send_size <= text.size(), "a load sends at most the file");
  FUZZ_CHECK(check.ended || check.send_size == text.size(), "without END the whole file is sent");
  const std::string_view sent = text.substr(0, check.send_size);
  for (char c : sent)
    FUZZ_CHECK(!is_monitor_control(static_cast<unsigned char>(c)), "no byte the monitor acts on is sent");
  const std::vector<Line> sent_lines = lines_of(sent);
  std::size_t data_lines = 0;
  for (std::size_t k = 0; k < sent_lines.size(); ++k) {
    const RamRecord r =
        parse_ram_record(sent.substr(sent_lines[k].start, sent_lines[k].end - sent_lines[k].start));
    FUZZ_CHECK(r.kind != RamRecord::Kind::Error, "every line sent is one the record reader takes");
    if (r.kind == RamRecord::Kind::End)
      FUZZ_CHECK(check.ended && k + 1 == sent_lines.size(), "END is the last line sent");
    if (r.kind == RamRecord::Kind::Data) {
      FUZZ_CHECK(data_lines < check.records.size(), "every data line is a record");
      const ProgramRecord& rec = check.records[data_lines++];
      FUZZ_CHECK(rec.end == sent_lines[k].next && rec.addr == r.addr && rec.bytes == r.bytes,
                 "a record is its line, ending where its line ends");
    }
  }
  FUZZ_CHECK(data_lines == check.records.size(), "no record without its line");

  const ProgramCheck again = check_program(sent);
  FUZZ_CHECK(again.ok() && again.ended == check.ended && again.send_size == check.send_size &&
                 again.records.size() == check.records.size(),
             "what is sent checks the same again");
  return 0;
}
