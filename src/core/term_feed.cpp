#include "core/term_feed.h"

#include <chrono>
#include <utility>

FeedText TerminalFeed::due(long now_ms) {
  if (pending_.empty()) return {};
  if (shown_ms_ && now_ms - *shown_ms_ < FRAME_MS) return {};
  shown_ms_ = now_ms;
  return take();
}

FeedText TerminalFeed::take() {
  FeedText out;
  std::swap(out, pending_);
  return out;
}

long TerminalFeed::ms_until_due(long now_ms) const {
  if (pending_.empty()) return -1;
  if (!shown_ms_) return 0;
  const long left = *shown_ms_ + FRAME_MS - now_ms;
  return left > 0 ? left : 0;
}

long feed_clock_ms() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
