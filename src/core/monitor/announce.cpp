/*
 * Looks through the kept tail and the new text as one string, so an announcement split between two
 * reads is still found.
 */
#include "core/monitor/announce.h"

AnnouncementScan scan_announcements(std::string_view tail, std::string_view text) {
  std::string joined;
  joined.reserve(tail.size() + text.size());
  joined.append(tail).append(text);
  const std::size_t text_start = tail.size();

  AnnouncementScan out;
  for (const auto& a : ANNOUNCEMENTS) {
    // Search only where a match can end in the new text.
    std::size_t from = text_start >= a.text.size() ? text_start - a.text.size() + 1 : 0;
    std::size_t at = joined.find(a.text, from);
    if (at == std::string::npos) continue;
    out.kind = a.kind;
    // With tail "regis" and text "ter dump", at is 0 and end is 0 + 13 - 5 = 8.
    out.end = at + a.text.size() - text_start;
    return out;
  }
  out.end = text.size();
  std::size_t keep = joined.size() < ANNOUNCEMENT_TAIL_MAX ? joined.size() : ANNOUNCEMENT_TAIL_MAX;
  out.tail = joined.substr(joined.size() - keep);
  return out;
}
