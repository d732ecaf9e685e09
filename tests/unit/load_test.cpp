// Loading a .ram file and purging RAM, against the recording front end and the virtual board.
#include "core/monitor/load.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "board_session.h"
#include "recording_frontend.h"
#include "core/serial/port.h"
#include "virtual_board.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Six comment lines of 181 bytes in all, as the bar assumes for a program's header.
std::string header_181() {
  std::string h;
  for (int i = 0; i < 6; ++i) h += ";" + std::string(i < 5 ? 28 : 29, 'h') + "\n";
  return h;
}

// A data record of sixteen bytes: 55 bytes with CR LF.
std::string record(unsigned addr, unsigned char first) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "%04X:", addr);
  for (unsigned i = 0; i < 16; ++i)
    n += std::snprintf(line + n, sizeof line - n, " %02X", (first + i) & 0xFF);
  return std::string(line, n) + "\r\n";
}

std::string sized_program(std::size_t size) {
  std::string text = header_181();
  unsigned addr = 0x4000;
  while (text.size() + 55 <= size) {
    text += record(addr, static_cast<unsigned char>(addr));
    addr += 16;
  }
  if (text.size() < size) text += std::string(size - text.size() - 1, ';') + "\n";
  return text;
}

std::vector<int> ramp(int from, int step, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i * step);
  return v;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_app_state(); }
  void TearDown() override { session.close(); }

  void go_offline() {
    app().offline = 1;
    app().hport = OFFLINE_PORT;
    app().board_state = BoardState::Offline;
  }

  VirtualBoard& connect_board() { return session.connect(); }

  std::string load(const std::string& path) {
    rec.file_answer = path;
    load_ram();
    return path;
  }

  BoardSession session{"load_test"};
  RecordingFrontend rec;
};

struct PieceCase {
  const char* name;
  std::string file;
  std::vector<std::string> pieces;
};

TEST(PieceReaderTest, SplitsFilesIntoPieces) {
  const std::string long_line = std::string(450, 'x') + "\n";
  const std::string full_piece = std::string(199, 'y');
  const std::vector<PieceCase> cases = {
      {"empty file", "", {}},
      {"empty lines", "\n\r\n\n", {"\n", "\r\n", "\n"}},
      {"line ends kept", "a\r\nb\n", {"a\r\n", "b\n"}},
      {"451 characters",
       long_line,
       {long_line.substr(0, 199), long_line.substr(199, 199), long_line.substr(398)}},
      {"NUL bytes kept", "x\0y\n\0\n"s, {"x\0y\n"s, "\0\n"s}},
      {"last line after LF", "a\nEND", {"a\n", "END\n"}},
      {"last line after CR LF", "a\r\nEND", {"a\r\n", "END\r\n"}},
      {"one line, no end", "END", {"END\n"}},
      {"last line ends in CR", "a\r\nEND\r", {"a\r\n", "END\r\n"}},
      {"full piece at the end", full_piece, {full_piece + "\n"}},
      {"full piece, then more", full_piece + "z\n", {full_piece, "z\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(c.file.data(), 1, c.file.size(), f);
    std::rewind(f);
    PieceReader reader(f);
    std::vector<std::string> got;
    while (auto p = reader.next()) got.push_back(*p);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(got, c.pieces);
    std::fclose(f);
  }
}

struct ProgressCase {
  const char* name;
  std::string file;
  long long estimate;
  long long step;
  std::vector<int> bar;  // every progress_set of the load, the success window's included
  int long_pieces;       // pieces paced with pump_events(100)
};

// Offline, so no board is needed and the pacing is the same.
TEST_F(LoadTest, ProgressFollowsTheEstimate) {
  const std::vector<ProgressCase> cases = {
      {"empty file", "", 3, 33, {0, 100, 100}, 0},
      {"181 bytes", header_181(), 6, 16, join({{0}, ramp(16, 16, 6), {100, 100}}), 6},
      // 112 pieces: the bar reaches 100 at the 100th and is written again for each further one.
      {"6,000 bytes", sized_program(6000), 111, 1,
       join({{0}, ramp(1, 1, 100), std::vector<int>(12, 100), {100, 100}}), 112},
      // 206 pieces: every second one moves the bar.
      {"11,181 bytes", sized_program(11181), 206, 2,
       join({{0}, ramp(1, 1, 100), std::vector<int>(3, 100), {100, 100}}), 206},
      // Short header pieces are counted but neither move the bar nor pause.
      {"short header lines", "\n\r\n;ab\n" + header_181(), 6, 16, join({{0}, ramp(16, 16, 6), {100, 100}}),
       6},
  };
  go_offline();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadProgress progress(static_cast<long long>(c.file.size()));
    EXPECT_EQ(progress.estimate(), c.estimate);
    EXPECT_EQ(progress.step(), c.step);

    rec.clear();
    load(session.write_file("prog.ram", c.file));
    EXPECT_EQ(rec.progress_values, c.bar);
    // pump_events(1) at the start, four passes a long piece, two in the success window
    EXPECT_EQ(rec.pending_passes, 1 + 4 * c.long_pieces + 2);
    EXPECT_EQ(rec.status, "Loaded \"" + (session.dir() / "prog.ram").string() + "\" successfully");
  }
}

TEST_F(LoadTest, FileSizesOfTheTableAreExact) {
  EXPECT_EQ(header_181().size(), 181u);
  EXPECT_EQ(sized_program(6000).size(), 6000u);
  EXPECT_EQ(sized_program(11181).size(), 11181u);
  EXPECT_EQ(record(0x4000, 0).size(), 55u);
}

TEST_F(LoadTest, OfflineLoadShowsItsWindowsAndSendsNothing) {
  connect_board();
  const auto port = app().hport;
  go_offline();
  app().hport = port;  // a port is open, yet nothing may reach it
  const unsigned long writes = port_writes();
  const std::string path = load(session.write_file("p.ram", header_181()));
  const std::string text = "Loading Trelliq with \"" + path + "\", please wait ...";
  const std::vector<std::string> expected = {
      "file_dialog Main|1", "progress_open Main|Trelliq Loader Utility - offline|" + text + "|bar",
      "progress_close",     "progress_open Main|Trelliq Loader Utility|Success!|bar",
      "progress_close",     "status Loaded \"" + path + "\" successfully",
  };
  std::vector<std::string> windows;
  for (const auto& e : rec.events)
    if (e.rfind("progress_set", 0) != 0) windows.push_back(e);
  EXPECT_EQ(windows, expected);
  EXPECT_EQ(app().poll_enabled, 1);
  session.expect_nothing_sent(writes);
}

TEST_F(LoadTest, PollStaysOffFromTheOpenFileToTheEnd) {
  go_offline();
  std::vector<int> seen;
  rec.on_pending_events = [&] { seen.push_back(app().poll_enabled); };
  load(session.write_file("p.ram", header_181()));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen, std::vector<int>(seen.size(), 0));
  EXPECT_EQ(app().poll_enabled, 1);
}

TEST_F(LoadTest, CancelledOrUnreadableFileDoesNothing) {
  connect_board();
  const unsigned long writes = port_writes();
  rec.file_answer.reset();
  load_ram();
  EXPECT_EQ(rec.events, std::vector<std::string>{"file_dialog Main|1"});

  // A directory is no program: refused like a file that is not there, before "load" is sent.
  const fs::path directory = session.dir() / "programs.ram";
  fs::create_directory(directory);
  for (const std::string& path : {(session.dir() / "no such.ram").string(), directory.string()}) {
    SCOPED_TRACE(path);
    rec.clear();
    load(path);
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"file_dialog Main|1",
                                        "message_box Main|Load File|Cannot open file \"" + path + "\"!"}));
    EXPECT_EQ(app().poll_enabled, 1);
  }
  session.expect_nothing_sent(writes);
}

// A path longer than the status line: the status is cut at 199 characters, the box carries it whole.
TEST_F(LoadTest, LongPathIsWholeInTheBoxAndCutOnTheStatusLine) {
  fs::path dir = session.dir();
  while (dir.string().size() < 230) dir /= std::string(40, 'd');
  fs::create_directories(dir);
  VirtualBoard& b = connect_board();
  b.command("silent");
  const std::string path = (dir / "p.ram").string();
  std::ofstream(path, std::ios::binary) << ";x\n4000: 01\nEND\n";
  load(path);
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Error|Error loading file \"" + path + "\""});
  EXPECT_EQ(rec.status, ("Error loading \"" + path + "\"").substr(0, 199));
  EXPECT_EQ(app().poll_enabled, 1);
}

TEST_F(LoadTest, ExampleProgramLandsInBoardRam) {
  const auto examples = example_programs(TRELLIQ_SOURCE_DIR);
  ASSERT_FALSE(examples.empty());
  VirtualBoard& b = connect_board();
  for (const auto& example : examples) {
    SCOPED_TRACE(example.string());
    const std::string text = file_text(example);
    const auto bytes = ram_data_bytes(text);
    ASSERT_FALSE(bytes.empty());
    b.clear_received();
    rec.clear();
    load(example.string());
    EXPECT_EQ(rec.status, "Loaded \"" + example.string() + "\" successfully");
    EXPECT_TRUE(rec.events_starting("message_box").empty());
    // Byte for byte as in the file, after the command.
    EXPECT_EQ(b.received(), "load\n" + text);
    for (const auto& [addr, value] : bytes)
      ASSERT_EQ(b.memory(static_cast<std::uint16_t>(addr), 1).at(0), value) << std::hex << addr;
  }
}

TEST_F(LoadTest, LastLineWithoutLineEndIsSentWithOne) {
  VirtualBoard& b = connect_board();
  const std::string text = ";t\r\n4000: 12 34 56\r\n4010: 9A\r\nEND";
  load(session.write_file("noend.ram", text));
  EXPECT_EQ(b.received(), "load\n" + text + "\r\n");
  EXPECT_EQ(b.memory(0x4000, 3), (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
  EXPECT_EQ(b.memory(0x4010, 1), (std::vector<std::uint8_t>{0x9A}));
  EXPECT_TRUE(rec.events_starting("message_box").empty());
}

TEST_F(LoadTest, NulBytesAreSent) {
  VirtualBoard& b = connect_board();
  const std::string text = ";a\0b\n4000: 01\nEND\n"s;
  load(session.write_file("nul.ram", text));
  EXPECT_EQ(b.received(), "load\n" + text);
}

TEST_F(LoadTest, BoardErrorGivesTheFailureBox) {
  VirtualBoard& b = connect_board();
  const std::string path = session.write_file("bad.ram", ";bad\n4000: 01 0G\nEND\n");
  load(path);
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Error|Error loading file \"" + path + "\""});
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
  EXPECT_EQ(app().poll_enabled, 1);
  EXPECT_TRUE(b.wait_received("END\n", 2000));
}

TEST_F(LoadTest, SilentBoardGivesTheFailureBox) {
  VirtualBoard& b = connect_board();
  b.command("silent");
  const std::string path = session.write_file("p.ram", ";x\n4000: 01\nEND\n");
  load(path);
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Error|Error loading file \"" + path + "\""});
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
}

TEST_F(LoadTest, PurgeZeroesTheBlock) {
  VirtualBoard& b = connect_board();
  for (unsigned a = 0x3FFF; a <= 0x4700; ++a) b.poke(static_cast<std::uint16_t>(a), 0xA5);
  purge_ram();
  ASSERT_TRUE(b.wait_received("mw 0 4000 700\n", 2000));
  EXPECT_EQ(b.received(), "mw 0 4000 700\n");
  // The monitor executes the line after it has arrived; wait for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (b.memory(0x46FF, 1).at(0) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(b.memory(0x4000, 0x700), std::vector<std::uint8_t>(0x700, 0));
  EXPECT_EQ(b.memory(0x3FFF, 1).at(0), 0xA5);
  EXPECT_EQ(b.memory(0x4700, 1).at(0), 0xA5);
  EXPECT_EQ(app().poll_enabled, 1);
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(LoadTest, OfflinePurgeSendsNothing) {
  connect_board();
  const auto port = app().hport;
  go_offline();
  app().hport = port;
  const unsigned long writes = port_writes();
  purge_ram();
  session.expect_nothing_sent(writes);
}

// Nothing but the command goes out, and the board's silence is the failure it is.
TEST_F(LoadTest, EmptyFileSendsOnlyTheCommand) {
  VirtualBoard& b = connect_board();
  const std::string path = session.write_file("empty.ram", "");
  load(path);
  EXPECT_EQ(b.received(), "load\n");
  EXPECT_EQ(rec.progress_values, (std::vector<int>{0, 100}));
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
}

}  // namespace

namespace {

TEST_F(LoadTest, WithoutABoardNothingHappens) {
  app().board_state = BoardState::NotConnected;
  app().hport = INVALID_PORT;
  rec.file_answer = session.write_file("p.ram", header_181());
  load_ram();
  purge_ram();
  EXPECT_TRUE(rec.events_starting("file_dialog").empty());
  EXPECT_TRUE(rec.events_starting("progress").empty());
  EXPECT_EQ(app().poll_enabled, 1);
}

TEST_F(LoadTest, TracesItsEntry) {
  VirtualBoard& b = connect_board();
  app().debug = 1;
  rec.file_answer.reset();
  testing::internal::CaptureStdout();
  load_ram();
  purge_ram();
  std::fflush(stdout);
  const std::string traced = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(traced, "load_ram()\npurge_ram()\n");
  EXPECT_TRUE(b.wait_received("mw 0 4000 700\n", 2000));
}

}  // namespace
