// The monitor's own announcements, as the poll finds them in what arrives unasked.
//   Announcement               what an announcement asks the host to do
//   ANNOUNCEMENT_TAIL_MAX      how much of a read the poll keeps for the next one
//   scan_announcements(t, s)   the first announcement in kept tail t + new text s, in
//                              the poll's order, and the tail to keep for the next read
// Pure: no port, no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class Announcement {
  None,
  RegisterDump,   // "register dump": show the dump that follows
  Running,        // "Continuing" or "Starting"
  Reset,          // "ROM monitor"
  MemoryDisplay,  // "Memory display": open the memory walker
};

struct AnnouncementText {
  std::string_view text;
  Announcement kind;
};

// In the order the poll tests them; the first that matches wins, wherever it stands.
inline constexpr AnnouncementText ANNOUNCEMENTS[] = {
    {"register dump", Announcement::RegisterDump},
    {"Continuing", Announcement::Running},
    {"Starting", Announcement::Running},
    {"ROM monitor", Announcement::Reset},
    {"Memory display", Announcement::MemoryDisplay},
};

// One byte short of the longest announcement: a kept tail can then never hold a whole
// announcement by itself, so none is acted on twice.
inline constexpr std::size_t ANNOUNCEMENT_TAIL_MAX = [] {
  std::size_t longest = 0;
  for (const auto& a : ANNOUNCEMENTS) longest = a.text.size() > longest ? a.text.size() : longest;
  return longest - 1;
}();

struct AnnouncementScan {
  Announcement kind = Announcement::None;
  // Offset in the new text just past the announcement (None: the new text's size).
  std::size_t end = 0;
  // What to keep for the next read: empty after a match, else the last bytes of tail + text.
  std::string tail;
};

// Only matches that end inside the new text count; a match lying wholly in the tail
// was already seen (or dropped) by the read that brought it.
AnnouncementScan scan_announcements(std::string_view tail, std::string_view text);
