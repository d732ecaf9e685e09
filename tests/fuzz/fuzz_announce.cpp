// The poll's announcement scan over a stream cut into reads. Input: read lengths (one byte each,
// up to a NUL), then the stream.
// Properties: a match ends inside its read and names the announcement found there; the kept
// tail is short and is the end of what was seen; the first announcement of the stream is found
// in the read where it ends, whatever the cuts, and none is found twice.
#include <vector>

#include "core/monitor/announce.h"
#include "fuzz_check.h"

namespace {

// Where the first announcement of the stream ends (one past its last byte), or npos.
std::size_t first_end(std::string_view stream) {
  std::size_t best = std::string_view::npos;
  for (const auto& a : ANNOUNCEMENTS) {
    const std::size_t at = stream.find(a.text);
    if (at != std::string_view::npos && (best == std::string_view::npos || at + a.text.size() < best))
      best = at + a.text.size();
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string_view cuts = in.field();
  const std::string_view stream = in.rest();

  std::string tail;
  std::size_t pos = 0;  // where the current read starts in the stream
  std::size_t seen_from = 0;  // the stream after the last match: what the poll still scans
  for (std::size_t k = 0; pos < stream.size(); ++k) {
    const std::size_t len = k < cuts.size() ? 1 + static_cast<std::uint8_t>(cuts[k]) % 64 : stream.size();
    const std::string_view text = stream.substr(pos, len);
    const AnnouncementScan scan = scan_announcements(tail, text);
    const std::string joined = tail + std::string(text);
    const std::size_t want = first_end(stream.substr(seen_from));

    if (scan.kind == Announcement::None) {
      FUZZ_CHECK(scan.end == text.size(), "no match: the whole read is taken");
      FUZZ_CHECK(scan.tail.size() <= ANNOUNCEMENT_TAIL_MAX, "the kept tail is short");
      FUZZ_CHECK(joined.size() >= scan.tail.size() &&
                     joined.compare(joined.size() - scan.tail.size(), scan.tail.size(), scan.tail) == 0,
                 "the tail is the end of what was seen");
      FUZZ_CHECK(want == std::string_view::npos || seen_from + want > pos + text.size(),
                 "an announcement that ends in this read is found");
      tail = scan.tail;
    } else {
      FUZZ_CHECK(scan.end >= 1 && scan.end <= text.size(), "a match ends inside the read");
      FUZZ_CHECK(scan.tail.empty(), "nothing is kept after a match");
      bool named = false;
      for (const auto& a : ANNOUNCEMENTS) {
        const std::size_t stop = tail.size() + scan.end;
        if (a.kind == scan.kind && stop >= a.text.size() &&
            joined.compare(stop - a.text.size(), a.text.size(), a.text) == 0)
          named = true;
      }
      FUZZ_CHECK(named, "the match is an announcement of its kind, ending at end");
      FUZZ_CHECK(want != std::string_view::npos && seen_from + want <= pos + text.size(),
                 "a match is an announcement not seen before");
      tail.clear();
      seen_from = pos + text.size();  // the poll acts on one announcement and drops the rest
    }
    pos += text.size();
  }
  return 0;
}
