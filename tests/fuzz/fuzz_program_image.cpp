// The loader's reading of a whole .ram file for verify, and the spans it reads back. Input: the
// join gap (one byte), then the file.
// Properties: a file reads when no line before END is wrong (as the monitor cuts lines: CR, LF or
// CR LF; a byte the monitor acts on spoils a line), else it names the first wrong line
// and why; the image holds exactly the bytes the records before END write, a later record
// winning; the spans are in order, apart by more than the gap, cover every written byte once,
// start and end on written bytes and hold no unwritten run longer than the gap.
#include <map>

#include "core/monitor/program_check.h"
#include "core/monitor/ram_record.h"
#include "core/monitor/verify.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const unsigned gap = in.u8();
  std::string_view text = in.rest();
  const ImageRead read = read_program_image(text);

  // What the records say, line by line, as a map of our own. The monitor ends a line at CR, LF
  // or CR LF, and a byte it acts on spoils any line.
  std::map<unsigned, std::uint8_t> expect;
  unsigned bad = 0;
  for (unsigned line_no = 1; !text.empty(); ++line_no) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n')
      ++next;
    text.remove_prefix(next);
    bool control = false;
    for (char c : line) control = control || is_monitor_control(static_cast<unsigned char>(c));
    const RamRecord r = parse_ram_record(line);
    if (control || r.kind == RamRecord::Kind::Error) {
      bad = line_no;
      break;
    }
    if (r.kind == RamRecord::Kind::End) break;
    for (std::size_t i = 0; i < r.bytes.size(); ++i) expect[r.addr + static_cast<unsigned>(i)] = r.bytes[i];
  }

  if (bad != 0) {
    FUZZ_CHECK(!read.image && read.bad_line == bad && !read.reason.empty(), "the first wrong line, and why");
    return 0;
  }
  FUZZ_CHECK(read.image.has_value(), "a file of records reads");
  const ProgramImage& image = *read.image;
  FUZZ_CHECK(image.count == expect.size(), "count is the bytes written");
  std::size_t written = 0;
  for (std::size_t a = 0; a < MEMORY_SIZE; ++a) {
    if (!image.written[a]) continue;
    ++written;
    const auto it = expect.find(static_cast<unsigned>(a));
    FUZZ_CHECK(it != expect.end() && it->second == image.bytes[a], "a written byte is the last record's");
  }
  FUZZ_CHECK(written == expect.size(), "every record's byte is written");

  const std::vector<VerifySpan> spans = verify_spans(image, gap);
  std::size_t covered = 0;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const VerifySpan& s = spans[k];
    FUZZ_CHECK(s.start <= s.end && image.written[s.start] && image.written[s.end], "a span starts and ends on written bytes");
    if (k > 0) FUZZ_CHECK(s.start > spans[k - 1].end + 1u + gap, "spans are in order and apart by more than the gap");
    unsigned run = 0;
    for (unsigned a = s.start; a <= s.end; ++a) {
      if (image.written[a]) {
        ++covered;
        run = 0;
      } else {
        FUZZ_CHECK(++run <= gap, "no unwritten run inside a span is longer than the gap");
      }
    }
  }
  FUZZ_CHECK(covered == written, "the spans cover every written byte");
  return 0;
}
