// What the poll reads for the open terminal, handed to the view once a frame.
//   add(text)      keep text the poll has read, after what is kept already
//   add(shown)     the same for a text with time stamps in it (core/term_stamp.h)
//   due(now_ms)    the kept text when the view may take it now, else nothing: at once when the
//                  view took nothing in the last frame, otherwise once that frame is over
//   take()         everything kept, whatever the time (a host text follows it, or the view goes)
//   ms_until_due(now_ms)   how long until due() gives what is kept (0: now; -1: nothing kept)
// A board program that prints without pause would otherwise cost the view an insert, a
// relayout and a redraw at every 20 ms poll; once a frame the view takes it all in one append
// and one scroll, and a key's echo after a quiet moment still shows at once. Each append costs
// the view two redraws of its whole page (one for the text, one for the scroll once the text is
// laid out), so the frame is five a second: at the wire's full rate that is under 2 % of a core.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/term_stamp.h"

// What the view takes: the text as it is shown, and where its stamps begin.
using FeedText = StampedText;

class TerminalFeed {
 public:
  static constexpr long FRAME_MS = 200;

  void add(std::string_view text) { pending_.text += text; }
  void add(const StampedText& shown) {
    for (std::size_t at : shown.stamps) pending_.stamps.push_back(pending_.text.size() + at);
    pending_.text += shown.text;
  }
  FeedText due(long now_ms);
  FeedText take();
  bool empty() const { return pending_.empty(); }
  long ms_until_due(long now_ms) const;

 private:
  FeedText pending_;
  std::optional<long> shown_ms_;  // when the view last took text
};

// Milliseconds of a steady clock, for due().
long feed_clock_ms();
