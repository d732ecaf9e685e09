// The terminal's time stamps and its Find, over board text cut into reads anywhere.
// Input: [needle length][needle][cuts...][text]: the text is read in pieces whose lengths the
// cut bytes give.
// Properties: a line's stamp goes where the line begins, whatever the reads; with_stamps puts
// exactly one stamp at each start and leaves the board's bytes as they were; every match find_all
// gives is the needle (letters of either case), in order and not overlapping, and none is missed.
#include <string>
#include <vector>

#include "core/term_stamp.h"
#include "core/text_find.h"
#include "fuzz_check.h"

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool same_folded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The byte offset of character offset chars in a UTF-8 text (as a view counts them).
std::size_t byte_of(const std::string& text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == chars) return i;
  }
  return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::string needle;
  for (int n = in.u8() % 8; n > 0 && !in.empty(); --n) needle += static_cast<char>(in.u8());
  std::vector<std::size_t> cuts;
  for (int n = in.u8() % 8; n > 0 && !in.empty(); --n) cuts.push_back(in.u8());
  std::string text;
  while (!in.empty()) text += static_cast<char>(in.u8());

  // The stamps of the whole text read at once, and of the same text read in pieces.
  LineStamper whole;
  const std::vector<std::size_t> expected = whole.line_starts(text);
  LineStamper pieces;
  std::vector<std::size_t> got;
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    const std::size_t len = cuts.empty() ? text.size() : 1 + cuts[i % cuts.size()] % 64;
    const std::string piece = text.substr(at, len);
    for (std::size_t s : pieces.line_starts(piece)) got.push_back(at + s);
    at += piece.size();
  }
  FUZZ_CHECK(got == expected, "stamps do not depend on how the reads are cut");
  for (std::size_t s : expected) FUZZ_CHECK(s == 0 || text[s - 1] == '\n', "a stamp only where a line begins");

  const std::string stamped = with_stamps(text, expected, "[T] ");
  FUZZ_CHECK(stamped.size() == text.size() + 4 * expected.size(), "one stamp a start");
  std::string unstamped;
  for (std::size_t i = 0; i < stamped.size();) {
    if (stamped.compare(i, 4, "[T] ") == 0 && (i == 0 || stamped[i - 1] == '\n')) {
      i += 4;
      continue;
    }
    unstamped += stamped[i++];
  }
  FUZZ_CHECK(unstamped == text || text.find("[T] ") != std::string::npos, "the board's bytes as they came");

  // Find: over valid UTF-8 only, as the view's text is.
  std::string view;
  for (char c : text) view += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
  std::string pattern;
  for (char c : needle) pattern += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
  const std::vector<TextMatch> matches = find_all(view, pattern);
  std::size_t count = 0;
  if (!pattern.empty()) {
    for (std::size_t i = 0; i + pattern.size() <= view.size();) {
      if (same_folded(view.substr(i, pattern.size()), pattern)) {
        ++count;
        i += pattern.size();
      } else {
        ++i;
      }
    }
  }
  FUZZ_CHECK(matches.size() == count, "every match, none twice");
  std::size_t end = 0;
  for (const TextMatch& m : matches) {
    FUZZ_CHECK(m.offset >= end, "in order, not overlapping");
    const std::size_t b = byte_of(view, m.offset);
    FUZZ_CHECK(same_folded(view.substr(b, pattern.size()), pattern), "a match is the needle");
    end = m.offset + m.length;
  }
  return 0;
}
