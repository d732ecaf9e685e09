#include "core/inspect/version_info.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/handlers.h"
#include "inspect_fixture.h"
#include "core/serial/port.h"

namespace {

using VersionInfoTest = InspectTest;

TEST_F(VersionInfoTest, RowsComeFromTheBoardsInfoAnswer) {
  connect_board();
  board().poke(0xF036, 0x80);

  std::string out = capture_trace([] { version_info(); });

  EXPECT_EQ(rec.events_starting("create_window"), std::vector<std::string>{"create_window Version"});
  // The virtual board reports FPGA $21, CPU $13, monitor V1.3 and flash signature $14.
  EXPECT_EQ(rec.fields[Field::Version0], "2.1");
  EXPECT_EQ(rec.fields[Field::Version1], "1.3");
  EXPECT_EQ(rec.fields[Field::Version2], "1.3");
  EXPECT_EQ(rec.fields[Field::Version3], "1.52 kHz");
  EXPECT_EQ(rec.fields[Field::Version4], "1.4");
  EXPECT_EQ(rec.fields[Field::Version5], "1.3");
  EXPECT_EQ(board().received(), "info\n");
  EXPECT_TRUE(session().poll_enabled());
  // Watch cursor while the exchange runs, the arrow after it.
  EXPECT_EQ(rec.events_starting("set_busy_cursor"),
            (std::vector<std::string>{"set_busy_cursor Version|150", "set_busy_cursor Version|68"}));

  EXPECT_EQ(out.rfind("version_info()\ndo_version_info()\n", 0), 0u) << out;
  EXPECT_NE(out.find("do_version_info() line 1: FPGA version:        $21\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("do_version_info() line 5: SPI flash signature: $14\r\n"), std::string::npos) << out;
}

TEST_F(VersionInfoTest, ExchangesInARowEachReadTheirOwnAnswer) {
  // No poll runs between the two: the first must leave nothing of its answer for the second.
  connect_board();
  board().poke(0xF036, 0x80);
  ASSERT_TRUE(do_version_info());
  EXPECT_EQ(rec.fields[Field::Version3], "1.52 kHz");

  rec.fields.clear();
  board().poke(0xF036, 0x02);
  ASSERT_TRUE(do_version_info());
  const std::vector<std::string> want = {"2.1", "1.3", "1.3", "6.25 MHz", "1.4", "1.3"};
  for (std::size_t i = 0; i < VERSION_ROWS.size(); ++i)
    EXPECT_EQ(rec.fields[VERSION_ROWS[i].field], want[i]) << VERSION_ROWS[i].label;
  EXPECT_EQ(board().received(), "info\ninfo\n");
  char c = 0;
  EXPECT_EQ(session().read(&c, 1), 0);
}

TEST_F(VersionInfoTest, ClockDividerZeroShowsTheFastestClock) {
  connect_board();
  board().poke(0xF036, 0x00);
  ASSERT_TRUE(do_version_info());
  EXPECT_EQ(rec.fields[Field::Version3], "12.5 MHz");
}

TEST_F(VersionInfoTest, SilentBoardLeavesThePendingText) {
  connect_board();
  board().command("silent");
  ASSERT_TRUE(do_version_info());
  // Rows 0 to 4 were never set: the window keeps "*****" in them.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rec.fields.count(VERSION_ROWS[i].field), 0u) << i;
  EXPECT_EQ(rec.fields[Field::Version5], "1.3");
  EXPECT_TRUE(session().poll_enabled());
  // No line of the answer came: the board is not there any more.
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(rec.status, "Not connected");
}

TEST_F(VersionInfoTest, OfflineRowsSayOfflineAndNothingIsSent) {
  go_offline();
  const unsigned long writes = session().writes();
  version_info();
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rec.fields[VERSION_ROWS[i].field], "offline") << i;
  EXPECT_EQ(rec.fields[Field::Version5], "1.3");
  EXPECT_EQ(session().writes(), writes);
}

TEST_F(VersionInfoTest, NoBoardOpensNoWindow) {
    version_info();
  EXPECT_TRUE(rec.events_starting("create_window").empty());
  EXPECT_TRUE(rec.fields.empty());
}

}  // namespace
