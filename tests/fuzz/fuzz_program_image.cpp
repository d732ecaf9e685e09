// The loader's reading of a whole .ram file for verify, and the spans it reads back. Input: the
// join gap (one byte), then the file.
// Properties: lines end at CR, LF or CR LF, as the monitor ends them; a file reads when no line
// before END is wrong (as the board's own reader sees it; a byte the monitor acts on spoils a
// line), else it names the first wrong line and why; the image holds exactly the bytes the
// records before END write, a later record winning; the spans are in order, apart by more than
// the gap, cover every written byte once, start and end on written bytes and hold no unwritten
// run longer than the gap.
#include <map>

#include "core/monitor/program_check.h"
#include "core/monitor/verify.h"
#include "fuzz_check.h"
#include "load_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const unsigned gap = in.u8();
  std::string_view text = in.rest();
  const ImageRead read = read_program_image(text);

  // What the records say, line by line, as a map of our own. The monitor ends a line at CR, LF
  // or CR LF, and a byte it acts on spoils any line.
  std::map<unsigned, std::uint8_t> expect;
  unsigned bad = 0;
  unsigned line_no = 1;
  std::string line;
  const auto take_line = [&]() {  // false once the program has ended or a line is wrong
    bool control = false;
    for (char c : line) control = control || is_monitor_control(static_cast<unsigned char>(c));
    const LoadRecord r = read_load_record(line);
    line.clear();
    if (control || r.kind == LoadRecord::Kind::Bad) {
      bad = line_no;
      return false;
    }
    if (r.kind == LoadRecord::Kind::End) return false;
    for (std::size_t i = 0; i < r.bytes.size(); ++i) expect[r.address + static_cast<unsigned>(i)] = r.bytes[i];
    ++line_no;
    return true;
  };
  bool going = true;
  bool after_cr = false;
  for (std::size_t i = 0; going && i < text.size(); ++i) {
    const char c = text[i];
    if (after_cr && c == '\n') {  // the LF of a CR LF
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    if (c == '\r' || c == '\n') {
      going = take_line();
    } else {
      line.push_back(c);
    }
  }
  // A last line without its end is a line too.
  if (going && !line.empty()) take_line();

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
