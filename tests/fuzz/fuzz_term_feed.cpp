// The terminal feed between the poll and the view. Input: steps of [what][time step][length]
// [bytes]: add board text, add a line's stamp, ask what is due at a time, or take all.
// Properties: the view gets every byte the poll read, once and in order; it gets text at most
// once a frame, except what take hands over; nothing is held back from a view that took nothing
// in the last frame; every stamp the view is told of stands where it says, whole.
#include "core/term_feed.h"
#include "core/term_stamp.h"
#include "fuzz_check.h"

namespace {

const std::string STAMP = "[01:02:03.456] ";

// The stamps of a text the view takes stand where they say, in order, whole.
void check_stamps(const FeedText& t) {
  std::size_t end = 0;
  for (std::size_t at : t.stamps) {
    FUZZ_CHECK(at >= end && t.text.compare(at, STAMP_LENGTH, STAMP) == 0, "a stamp where the feed says");
    end = at + STAMP_LENGTH;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  TerminalFeed feed;
  std::string added, shown;
  long now = in.u16();
  std::optional<long> last_due;
  while (!in.empty()) {
    const std::uint8_t what = in.u8();
    now += in.u8();
    switch (what % 4) {
      case 0: {
        const std::uint8_t len = in.u8();
        std::string text;
        for (int i = 0; i < len && !in.empty(); ++i) text += static_cast<char>(in.u8());
        feed.add(text);
        added += text;
        break;
      }
      case 1: {
        const bool had = !feed.empty();
        const FeedText taken = feed.due(now);
        check_stamps(taken);
        const std::string& due = taken.text;
        if (!due.empty()) {
          FUZZ_CHECK(!last_due || now - *last_due >= TerminalFeed::FRAME_MS, "at most once a frame");
          last_due = now;
        } else if (had) {
          FUZZ_CHECK(last_due && now - *last_due < TerminalFeed::FRAME_MS, "held back only within a frame");
        }
        shown += due;
        break;
      }
      case 3:
        feed.add(StampedText{STAMP, {0}});
        added += STAMP;
        break;
      default: {
        const FeedText taken = feed.take();
        check_stamps(taken);
        shown += taken.text;
        FUZZ_CHECK(feed.empty(), "take leaves nothing");
        break;
      }
    }
    FUZZ_CHECK(added.compare(0, shown.size(), shown) == 0, "the view gets the poll's bytes in order");
  }
  shown += feed.take().text;
  FUZZ_CHECK(shown == added, "every byte once");
  return 0;
}
