#include "core/monitor/announce.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ScanCase {
  const char* name;
  std::string tail;
  std::string text;
  Announcement kind;
  std::size_t end;  // offset in text past the announcement
};

// Test names and failure messages show the case's name.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTable : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, FindsTheFirstAnnouncementInPollOrder) {
  const ScanCase& c = GetParam();
  AnnouncementScan s = scan_announcements(c.tail, c.text);
  EXPECT_EQ(s.kind, c.kind);
  EXPECT_EQ(s.end, c.end);
  if (c.kind != Announcement::None) {
    EXPECT_TRUE(s.tail.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Announcements, ScanTable,
    testing::Values(
        ScanCase{"plain_text", "", "hello\r\n# ", Announcement::None, 9},
        ScanCase{"dump_in_one_read", "", "\r\nregister dump\r\nPC", Announcement::RegisterDump, 15},
        ScanCase{"starting", "", "Starting ...\r\n", Announcement::Running, 8},
        ScanCase{"continuing", "", "Continuing ...\r\n", Announcement::Running, 10},
        ScanCase{"rom_monitor", "", "\r\nTrelliq ROM monitor V1.3\r\n# ", Announcement::Reset, 21},
        ScanCase{"memory_display", "", "Memory display\r\n", Announcement::MemoryDisplay, 14},
        // The dump wins even when the reset banner comes first in the chunk.
        ScanCase{"dump_beats_banner", "", "ROM monitor\r\n# \r\nregister dump\r\n",
                 Announcement::RegisterDump, 30},
        ScanCase{"running_beats_banner", "", "ROM monitor\r\nStarting ...", Announcement::Running, 21},
        ScanCase{"split_dump", "\r\nregis", "ter dump\r\nPC", Announcement::RegisterDump, 8},
        ScanCase{"split_after_first_byte", "M", "emory display", Announcement::MemoryDisplay, 13},
        ScanCase{"split_before_last_byte", "ROM monito", "r", Announcement::Reset, 1},
        // A whole announcement in the tail was the previous read's business.
        ScanCase{"whole_in_tail", "Starting", " ...", Announcement::None, 4},
        ScanCase{"case_matters", "", "rom monitor, starting", Announcement::None, 21},
        ScanCase{"empty_read", "ROM mon", "", Announcement::None, 0}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(AnnouncementTail, KeepsOneByteLessThanTheLongestAnnouncement) {
  EXPECT_EQ(ANNOUNCEMENT_TAIL_MAX, std::string("Memory display").size() - 1);
  AnnouncementScan s = scan_announcements("", std::string(100, 'x') + "Memory displa");
  EXPECT_EQ(s.kind, Announcement::None);
  EXPECT_EQ(s.tail, "Memory displa");
  // A short read keeps what it has, together with the old tail.
  s = scan_announcements("abc", "de");
  EXPECT_EQ(s.tail, "abcde");
}

// The poll's loop over reads: every split of a chunk into reads finds the announcement
// exactly once, at the read that completes it.
TEST(AnnouncementTail, EverySplitOfAChunkIsFoundOnce) {
  const std::string chunk = "\r\nabc register dump\r\nPC = $4000\r\n";
  for (std::size_t a = 1; a < chunk.size(); ++a) {
    for (std::size_t b = a; b < chunk.size(); ++b) {
      std::vector<std::string> reads = {chunk.substr(0, a), chunk.substr(a, b - a), chunk.substr(b)};
      std::string tail;
      int found = 0;
      std::size_t offset = 0, found_end = 0;
      for (const auto& r : reads) {
        AnnouncementScan s = scan_announcements(tail, r);
        if (s.kind == Announcement::RegisterDump) {
          ++found;
          found_end = offset + s.end;
        }
        tail = s.tail;
        offset += r.size();
      }
      EXPECT_EQ(found, 1) << "split at " << a << "," << b;
      EXPECT_EQ(found_end, chunk.find("dump") + 4) << "split at " << a << "," << b;
    }
  }
}

}  // namespace
