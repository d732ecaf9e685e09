// Loading a .ram file and purging RAM, against the recording front end and the virtual board.
#include "core/monitor/load.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <ostream>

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
  void SetUp() override { reset_core(); }
  void TearDown() override { boards.close(); }

  void start_offline() {
    ::go_offline();
    app().board_state = BoardState::Offline;
  }

  VirtualBoard& connect_board() { return boards.connect(); }

  std::string load(const std::string& path) {
    rec.file_answer = path;
    load_ram();
    return path;
  }

  BoardSession boards{"load_test"};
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
    PieceReader reader(c.file);
    std::vector<std::string> got;
    while (auto p = reader.next()) got.push_back(*p);
    EXPECT_EQ(got, c.pieces);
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
      // The sixth piece is the header's last: short, it still goes out without a pause; the
      // seventh is past the header and paced, however short.
      {"short pieces through the sixth", "\n;\n\r\n;ab\n\n;;\n;\nEND\n", 4, 25, {0, 25, 50, 100, 100}, 2},
  };
  start_offline();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadProgress progress(static_cast<long long>(c.file.size()));
    EXPECT_EQ(progress.estimate(), c.estimate);
    EXPECT_EQ(progress.step(), c.step);

    rec.clear();
    load(boards.write_file("prog.ram", c.file));
    EXPECT_EQ(rec.progress_values, c.bar);
    // pump_events(1) at the start, four passes a long piece, two in the success window
    EXPECT_EQ(rec.pending_passes, 1 + 4 * c.long_pieces + 2);
    EXPECT_EQ(rec.status, "Loaded \"" + (boards.dir() / "prog.ram").string() + "\" successfully");
  }
}

// What the board holds at each event pass of a load: the load waits in the pass, so everything
// it wrote before the pass arrives, and nothing more. Pieces of 4 bytes or fewer among the first
// six go out back to back; every other piece is followed by four passes before the next is sent.
TEST_F(LoadTest, ShortHeaderPiecesGoOutBackToBackAndEveryOtherPieceIsPaced) {
  struct Piece {
    std::string bytes;
    int passes;  // event passes after it
  };
  const std::vector<Piece> pieces = {
      {";\n", 0},
      {";ab\n", 0},   // four bytes: short
      {";abc\n", 4},  // five: paced
      {"\r\n", 0},
      {"\n", 0},
      {";;\n", 0},    // the header's sixth and last piece
      {";\n", 4},     // short, but past the header
      {"4000: 01 02\r\n", 4},
      {"END\n", 4},
  };
  std::string file;
  std::string sent = "load\n";
  std::vector<std::string> expected = {""};  // the pass before the command
  for (const Piece& p : pieces) {
    file += p.bytes;
    sent += p.bytes;
    expected.insert(expected.end(), static_cast<std::size_t>(p.passes), sent);
  }
  expected.insert(expected.end(), 2, sent);  // the success window's two

  VirtualBoard& b = connect_board();
  b.clear_received();
  std::vector<std::string> seen;
  bool behind = false;  // once the board waited in vain, later passes take what is there
  rec.on_pending_events = [&] {
    const std::size_t want = seen.size() < expected.size() ? expected[seen.size()].size() : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!behind && b.received().size() < want) {
      if (std::chrono::steady_clock::now() > deadline) behind = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seen.push_back(b.received());
  };
  const std::string path = load(boards.write_file("paced.ram", file));
  rec.on_pending_events = nullptr;
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(rec.status, "Loaded \"" + path + "\" successfully");
  EXPECT_EQ(b.memory(0x4000, 2), (std::vector<std::uint8_t>{0x01, 0x02}));
}

TEST_F(LoadTest, FileSizesOfTheTableAreExact) {
  EXPECT_EQ(header_181().size(), 181u);
  EXPECT_EQ(sized_program(6000).size(), 6000u);
  EXPECT_EQ(sized_program(11181).size(), 11181u);
  EXPECT_EQ(record(0x4000, 0).size(), 55u);
}

TEST_F(LoadTest, OfflineLoadShowsItsWindowsAndSendsNothing) {
  connect_board();
  start_offline();
  const unsigned long writes = session().writes();
  const std::string path = load(boards.write_file("p.ram", header_181()));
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
  EXPECT_TRUE(session().poll_enabled());
  boards.expect_nothing_sent(writes);
}

TEST_F(LoadTest, PollStaysOffFromTheOpenFileToTheEnd) {
  start_offline();
  std::vector<int> seen;
  rec.on_pending_events = [&] { seen.push_back(session().poll_enabled()); };
  load(boards.write_file("p.ram", header_181()));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen, std::vector<int>(seen.size(), 0));
  EXPECT_TRUE(session().poll_enabled());
}

TEST_F(LoadTest, CancelledOrUnreadableFileDoesNothing) {
  connect_board();
  const unsigned long writes = session().writes();
  rec.file_answer.reset();
  load_ram();
  EXPECT_EQ(rec.events, std::vector<std::string>{"file_dialog Main|1"});

  // A directory is no program: refused like a file that is not there, before "load" is sent.
  const fs::path directory = boards.dir() / "programs.ram";
  fs::create_directory(directory);
  for (const std::string& path : {(boards.dir() / "no such.ram").string(), directory.string()}) {
    SCOPED_TRACE(path);
    rec.clear();
    load(path);
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"file_dialog Main|1",
                                        "message_box Main|Load File|Cannot open file \"" + path + "\"!"}));
    EXPECT_TRUE(session().poll_enabled());
  }
  boards.expect_nothing_sent(writes);
}

// A file that opens but cannot be read to its end: the load is refused before anything is sent.
TEST_F(LoadTest, UnreadableFileSendsNothing) {
  connect_board();
  const unsigned long writes = session().writes();
  const std::string path = "/proc/self/mem";  // opens, and its first read fails
  load(path);
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Error|Error loading file \"" + path + "\""});
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
  EXPECT_TRUE(rec.events_starting("progress").empty());
  EXPECT_TRUE(session().poll_enabled());
  boards.expect_nothing_sent(writes);
}

// Cancel is pressed in an event pass between two pieces; online and offline alike nothing more is
// sent, the window closes and the status line says so.
TEST_F(LoadTest, CancelSendsNothingMoreAndSaysSoOnTheStatusLine) {
  const std::string text = sized_program(110000);
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "online");
    VirtualBoard& b = connect_board();
    if (offline) start_offline();
    const std::string path = boards.write_file("long.ram", text);
    rec.clear();
    unsigned long writes_at_cancel = 0;
    rec.on_pending_events = [&] {
      if (rec.cancel_offered && !rec.cancel_pressed && rec.pending_passes == 1 + 4 * 10) {
        rec.cancel_pressed = true;
        writes_at_cancel = session().writes();
      }
    };
    const unsigned long before = session().writes();
    rec.file_answer = path;
    load_ram();
    rec.on_pending_events = nullptr;

    ASSERT_NE(writes_at_cancel, 0u) << "Cancel was never offered";
    EXPECT_EQ(session().writes(), writes_at_cancel) << "sent after the cancel";
    EXPECT_EQ(rec.status, "Load of \"" + path + "\" cancelled");
    EXPECT_TRUE(rec.events_starting("message_box").empty());
    EXPECT_EQ(rec.events_starting("progress_open").size(), 1u) << "no success window";
    EXPECT_EQ(rec.events.back(), "status Load of \"" + path + "\" cancelled");
    EXPECT_FALSE(rec.progress_open_now);
    // 2002 pieces estimated: the bar moves every 20th, so it still stands at its start.
    EXPECT_EQ(rec.progress_values, std::vector<int>{0}) << "the bar stays where the load stopped";
    EXPECT_TRUE(session().poll_enabled());
    if (!offline) {
      // "load", then ten whole pieces: the header's six lines and four records.
      EXPECT_EQ(writes_at_cancel - before, 11u);
      std::size_t end = 0;
      for (int i = 0; i < 10; ++i) end = text.find('\n', end) + 1;
      // A blank line written now is the barrier: anything sent before it has arrived with it.
      ASSERT_EQ(test_write("\n", 1), 1);
      const std::string expected = "load\n" + text.substr(0, end) + "\n";
      EXPECT_TRUE(b.wait_received(expected, 5000));
      EXPECT_EQ(b.received(), expected) << "whole pieces, and nothing after the cancel";
    } else {
      EXPECT_EQ(writes_at_cancel, before);
    }
    boards.close();
  }
}

// A path longer than the status line: the status is cut at 199 characters, the box carries it whole.
TEST_F(LoadTest, LongPathIsWholeInTheBoxAndCutOnTheStatusLine) {
  fs::path dir = boards.dir();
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
  EXPECT_TRUE(session().poll_enabled());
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
  load(boards.write_file("noend.ram", text));
  EXPECT_EQ(b.received(), "load\n" + text + "\r\n");
  EXPECT_EQ(b.memory(0x4000, 3), (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
  EXPECT_EQ(b.memory(0x4010, 1), (std::vector<std::uint8_t>{0x9A}));
  EXPECT_TRUE(rec.events_starting("message_box").empty());
}

TEST_F(LoadTest, NulBytesAreSent) {
  VirtualBoard& b = connect_board();
  const std::string text = ";a\0b\n4000: 01\nEND\n"s;
  load(boards.write_file("nul.ram", text));
  EXPECT_EQ(b.received(), "load\n" + text);
}

// A record the board refuses although it reads as one: the load stops there, and the box gives
// the board's line.
TEST_F(LoadTest, BoardErrorGivesTheFailureBoxWithTheBoardsLine) {
  VirtualBoard& b = connect_board();
  b.command("refuse 4000:");
  const std::string path = boards.write_file("refused.ram", ";ok\n4000: 01\nEND\n");
  load(path);
  const auto boxes = rec.events_starting("message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(
                "message_box Main|Error|Error loading file \"" + path + "\"\nError: load line 2 refused", 0),
            0u)
      << boxes[0];
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
  EXPECT_FALSE(rec.progress_open_now);
  EXPECT_TRUE(session().poll_enabled());
}

std::string records_from(unsigned addr, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += record(addr + 16 * static_cast<unsigned>(i), static_cast<unsigned char>(i));
  return text;
}

// Everything the board received before a line written now: the board takes bytes in order, so
// whatever the load sent has arrived by then.
std::string received_until_barrier(VirtualBoard& b) {
  const std::string barrier = "barrier\n";
  EXPECT_EQ(test_write(barrier.data(), barrier.size()), static_cast<long>(barrier.size()));
  EXPECT_TRUE(b.wait_received(barrier, 5000));
  const std::string got = b.received();
  return got.substr(0, got.size() - barrier.size());
}

// Files with a line that is no record: refused before a byte is sent, so nothing of them reaches
// the monitor's prompt as a command, whatever the line's speed.
struct RefusedCase {
  const char* name;
  std::string file;
  unsigned line;       // the line the box names
  std::string shown;   // its text in the box
  std::string reason;  // the start of the line below it
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

RefusedCase eflash_after_a_bad_record() {
  return {"eflash_after_a_bad_record",
          ";p\r\n4000: 01 0G\r\n" + records_from(0x4100, 50) + "eflash\r\n" + records_from(0x4800, 50) +
              "END\r\n",
          2, "4000: 01 0G", "bad byte 2"};
}

RefusedCase commands_between_records() {
  return {"commands_between_records", ";p\n4000: 01 02\nmw 55 4100 10\neflash\n4010: 03\nEND\n", 3,
          "mw 55 4100 10", "not a record"};
}

// A CR ends a line for the monitor as an LF does: the command behind it is a line of its own.
RefusedCase command_after_a_bare_cr() {
  return {"command_after_a_bare_cr", "; a comment\reflash\r\nEND\r\n", 2, "eflash", "not a record"};
}

RefusedCase reset_byte_in_a_comment() {
  return {"reset_byte_in_a_comment", "; ok\n; stop\x03 here\n4000: 01\nEND\n", 2, "; stop\\x03 here",
          "holds the byte 0x03"};
}

RefusedCase binary_file() {
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 65536; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  std::string first_line = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (first_line.size() > SHOWN_LINE_MAX + 1) first_line.resize(SHOWN_LINE_MAX + 1);
  return {"binary_file", bytes, 1, shown_line(first_line), ""};
}

RefusedCase one_long_line() {
  return {"one_line_of_a_megabyte", std::string(1 << 20, '4'), 1, std::string(SHOWN_LINE_MAX, '4') + "...",
          "not a record"};
}

class LoadRefused : public LoadTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(LoadRefused, NothingIsSentAndTheBoxNamesTheLine) {
  const RefusedCase& c = GetParam();
  // The board answers at the pace of a real line, where an error line comes too late to stop what
  // follows the bad line.
  BoardOptions o = BoardSession::unpublished();
  o.baud = 38400;
  o.log_file = (boards.dir() / "board.log").string();
  VirtualBoard& b = boards.connect(o);
  for (unsigned a = 0x4100; a < 0x4110; ++a) b.poke(static_cast<std::uint16_t>(a), 0xA5);
  const std::vector<std::uint8_t> ram_before = b.memory(0x4000, 0x900);
  const std::vector<std::uint8_t> flash_before = b.flash(0, 16);
  const CpuRegisters regs_before = b.registers();
  const std::string path = boards.write_file("refused.ram", c.file);
  const unsigned long writes = session().writes();

  rec.file_answer = path;
  load_ram();

  const std::string first =
      "Line " + std::to_string(c.line) + " of \"" + path + "\" is not a program record: " + c.shown;
  const auto boxes = rec.events_starting("message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("message_box Main|Error|" + first + "\n" + c.reason, 0), 0u) << boxes[0];
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
  EXPECT_TRUE(rec.events_starting("progress_open").empty()) << "no load was started";
  EXPECT_TRUE(session().poll_enabled());
  boards.expect_nothing_sent(writes);
  EXPECT_EQ(b.memory(0x4000, 0x900), ram_before);
  EXPECT_EQ(b.flash(0, 16), flash_before);
  EXPECT_EQ(b.registers().pc, regs_before.pc) << "a step byte reached the monitor";
  boards.close();
  // The board's own record of the line: the barrier line of the check above, nothing else.
  EXPECT_EQ(logged_received(o.log_file), "\n");
}

INSTANTIATE_TEST_SUITE_P(Files, LoadRefused,
                         testing::Values(eflash_after_a_bad_record(), commands_between_records(),
                                         command_after_a_bare_cr(), reset_byte_in_a_comment(), binary_file(),
                                         one_long_line()),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

// load_file() itself, as trelliq-ctl calls it: the outcome names the line, and nothing opens.
TEST_F(LoadTest, RefusedFileOpensNoWindowAndSendsNothing) {
  connect_board();
  const unsigned long writes = session().writes();
  const LoadResult r = load_file(boards.write_file("bad.ram", ";x\n\n4000: 01 02\r\n40O0: 03\r\nEND\r\n"));
  EXPECT_EQ(r.outcome, LoadOutcome::NotProgram);
  EXPECT_EQ(r.bad_line, 4u);
  EXPECT_EQ(r.bad_text, "40O0: 03");
  EXPECT_NE(r.bad_reason.find("four hex digits"), std::string::npos) << r.bad_reason;
  EXPECT_EQ(r.pieces, 0);
  EXPECT_TRUE(rec.events.empty());
  boards.expect_nothing_sent(writes);
}

// Offline the file is checked the same way: the box is the user's answer there too.
TEST_F(LoadTest, OfflineRefusesTheSameFile) {
  start_offline();
  const std::string path = load(boards.write_file("bad.ram", "4000: 01\nmw 55 4100 10\nEND\n"));
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Error|Line 2 of \"" + path +
                                     "\" is not a program record: mw 55 4100 10\n"
                                     "not a record (four hex digits of address and \":\" expected)"});
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
}

// The monitor leaves load mode at END; at the line's pace its "Success!" comes after the next
// piece has gone, so what follows END is never sent at all.
TEST_F(LoadTest, NothingAfterEndIsSent) {
  struct Case {
    const char* name;
    std::string program;  // sent as it stands
    std::string after;    // never sent
    std::string sent;     // what the board receives of the program, when not the program itself
  };
  const std::string after = "mw 55 4100 10\r\neflash\r\n" + records_from(0x4200, 3);
  const Case cases[] = {
      {"CR LF", ";p\r\n4000: 01 02\r\nEND\r\n", after, ""},
      {"LF", ";p\n4000: 01 02\nEND\n", "mw 55 4100 10\neflash\n", ""},
      {"END in the middle of a piece", "4000: 01 02\rEND\r", "mw 55 4100 10\reflash\r",
       "4000: 01 02\rEND\r\n"},
      {"blank lines after END", "4000: 01 02\r\nEND\r\n", "\r\n\r\n; trailing\r\n", ""},
  };
  BoardOptions o = BoardSession::unpublished();
  o.baud = 38400;
  VirtualBoard& b = boards.connect(o);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.poke(0x4100, 0xA5);
    b.clear_received();
    rec.clear();
    const std::string path = load(boards.write_file("early_end.ram", c.program + c.after));
    EXPECT_EQ(rec.status, "Loaded \"" + path + "\" successfully");
    EXPECT_EQ(received_until_barrier(b), "load\n" + (c.sent.empty() ? c.program : c.sent));
    EXPECT_EQ(b.memory(0x4000, 2), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(b.memory(0x4100, 1).at(0), 0xA5) << "mw ran";
    EXPECT_EQ(b.flash(0, 16), std::vector<std::uint8_t>(16, 0xFF)) << "eflash ran";
  }
}

// The board refuses a line it takes for a record: the load still stops at its error line, so of
// what follows only the pieces sent before the error arrived go out (records, which its prompt
// takes for unknown commands).
TEST_F(LoadTest, LoadStopsWhenTheBoardRefusesARecordItCouldRead) {
  struct Case {
    const char* name;
    const char* console;  // what makes the board refuse
    std::string file;
    std::size_t refused_end;  // the offset just after the refused line
  };
  const std::string head = ";p\r\n" + records_from(0x4000, 16);
  const std::string long_comment = ";" + std::string(300, 'c') + "\r\n";  // past the board's line buffer
  const Case cases[] = {
      {"refused record", "refuse 4100:", head + records_from(0x4100, 200) + "END\r\n", head.size() + 55},
      {"line past the board's buffer", "", head + long_comment + records_from(0x4100, 200) + "END\r\n",
       head.size() + long_comment.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualBoard& b = connect_board();
    if (*c.console) b.command(c.console);
    const LoadResult r = load_file(boards.write_file("refused.ram", c.file), nullptr);
    EXPECT_EQ(r.outcome, LoadOutcome::BoardLeft);
    EXPECT_EQ(r.board_line.rfind("Error: ", 0), 0u) << r.board_line;
    const std::string got = received_until_barrier(b);
    ASSERT_GE(got.size(), 5u);
    const std::string sent = got.substr(5);
    EXPECT_EQ(sent, c.file.substr(0, sent.size()));
    EXPECT_GE(sent.size(), c.refused_end);
    // The error line comes within a pause or two; the bound leaves room for a busy machine.
    EXPECT_LE(sent.size(), c.refused_end + 50 * 55) << "the load ran on after the refusal";
    EXPECT_EQ(static_cast<std::size_t>(r.bytes), sent.size());
    EXPECT_FALSE(rec.progress_open_now);
    boards.close();
  }
}

// The counts a front end reads while the load runs: records sent whole, and bytes of the file.
TEST_F(LoadTest, CountsRecordsAndBytesOfTheFile) {
  connect_board();
  const std::string text = "; counts\r\n\r\n" + records_from(0x4000, 5) + "END\r\n" + "; after the end\r\n";
  const std::size_t program_size = text.find("; after");
  std::vector<std::pair<long long, long long>> seen;  // records, bytes after each piece
  const LoadResult r =
      load_file(boards.write_file("counts.ram", text), nullptr, [&](const LoadResult& so_far) {
        EXPECT_EQ(so_far.records_total, 5);
        EXPECT_EQ(so_far.bytes_total, static_cast<long long>(program_size));
        seen.emplace_back(so_far.records, so_far.bytes);
      });
  EXPECT_EQ(r.outcome, LoadOutcome::Loaded);
  const std::vector<std::pair<long long, long long>> expected = {{0, 10},  {0, 12},  {1, 67},  {2, 122},
                                                                 {3, 177}, {4, 232}, {5, 287}, {5, 292}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(r.records, 5);
  EXPECT_EQ(r.bytes, static_cast<long long>(program_size));
}

TEST(LoadWatchTest, TellsHowTheLoadEnded) {
  using State = LoadWatch::State;
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    State state;
    std::string line;
  };
  const Case cases[] = {
      {"nothing", {}, State::Loading, ""},
      {"echo noise without a marker", {"\r\n", "4000"}, State::Loading, ""},
      {"success", {"Success!\r\n# "}, State::Loaded, ""},
      {"success split", {"Succ", "ess!"}, State::Loaded, ""},
      {"error line and prompt", {"Error: load line 3: bad hex\r\n# "}, State::Left, "Error: load line 3: bad hex"},
      {"error line before its prompt", {"Error: load line 3: bad hex\r\n"}, State::Left,
       "Error: load line 3: bad hex"},
      {"half an error line", {"Error: load li"}, State::Loading, ""},
      {"lower-case error", {"record error\n"}, State::Left, "record error"},
      {"prompt alone", {"\r\n# "}, State::Left, ""},
      {"prompt split", {"\r\n#", " "}, State::Left, ""},
      {"success after an error counts not", {"Error: x\r\n# ", "Success!"}, State::Left, "Error: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadWatch w;
    for (const std::string& chunk : c.chunks) w.feed(chunk);
    EXPECT_EQ(w.state(), c.state);
    if (c.state == State::Left) {
      EXPECT_EQ(w.board_line(), c.line);
    }
  }
}

TEST_F(LoadTest, SilentBoardGivesTheFailureBox) {
  VirtualBoard& b = connect_board();
  b.command("silent");
  const std::string path = boards.write_file("p.ram", ";x\n4000: 01\nEND\n");
  load(path);
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Error|Error loading file \"" + path + "\""});
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
}

TEST_F(LoadTest, PurgeZeroesTheBlock) {
  VirtualBoard& b = connect_board();
  for (unsigned a = 0x3FFF; a <= 0x4700; ++a) b.poke(static_cast<std::uint16_t>(a), 0xA5);
  purge_ram();
  // The answer was read up to the prompt: the board had carried the line out by then.
  EXPECT_EQ(b.received(), "mw 0 4000 700\n");
  EXPECT_EQ(b.memory(0x4000, 0x700), std::vector<std::uint8_t>(0x700, 0));
  EXPECT_EQ(b.memory(0x3FFF, 1).at(0), 0xA5);
  EXPECT_EQ(b.memory(0x4700, 1).at(0), 0xA5);
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_EQ(rec.events, (std::vector<std::string>{
                            "set_busy_cursor Main|" + std::to_string(static_cast<int>(Cursor::Watch)),
                            "set_busy_cursor Main|" + std::to_string(static_cast<int>(Cursor::LeftPtr))}))
      << "nothing to tell";
}

TEST_F(LoadTest, PurgeRefusedByTheBoardSaysSo) {
  VirtualBoard& b = connect_board();
  b.poke(0x4000, 0xA5);
  b.command("refuse mw");
  purge_ram();
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Error|Error purging RAM\nError: request refused"});
  EXPECT_EQ(rec.status, "Error purging RAM");
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_EQ(received_until_barrier(b), "mw 0 4000 700\n") << "the purge line as it always was";
  EXPECT_EQ(b.memory(0x4000, 1).at(0), 0xA5);
}

TEST_F(LoadTest, PurgeWithoutAnAnswerSaysSo) {
  VirtualBoard& b = connect_board();
  b.command("silent");
  purge_ram();
  EXPECT_TRUE(rec.events_starting("message_box").empty());
  EXPECT_EQ(rec.status, "No answer from the board: RAM not purged");
  EXPECT_TRUE(session().poll_enabled());
}

// With the terminal open the user sees the board's answer there, as when the poll read it.
TEST_F(LoadTest, PurgeAnswerShowsInTheOpenTerminal) {
  connect_board();
  session().terminal.active = true;
  purge_ram();
  // It reaches the view with the terminal's next frame, time-stamped and logged like any text of the board.
  EXPECT_TRUE(run_line_until([&] { return rec.views[View::Terminal] == "mw 0 4000 700\r\n\r\n# "; }))
      << rec.views[View::Terminal];
  session().terminal.active = false;
  EXPECT_TRUE(rec.events_starting("message_box").empty());
}

TEST_F(LoadTest, OfflinePurgeSendsNothing) {
  connect_board();
  start_offline();
  const unsigned long writes = session().writes();
  purge_ram();
  boards.expect_nothing_sent(writes);
}

// Nothing but the command goes out, and the board's silence is the failure it is.
TEST_F(LoadTest, EmptyFileSendsOnlyTheCommand) {
  VirtualBoard& b = connect_board();
  const std::string path = boards.write_file("empty.ram", "");
  load(path);
  EXPECT_EQ(b.received(), "load\n");
  EXPECT_EQ(rec.progress_values, (std::vector<int>{0, 100}));
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
}

}  // namespace

namespace {

TEST_F(LoadTest, WithoutABoardNothingHappens) {
  app().board_state = BoardState::NotConnected;
    rec.file_answer = boards.write_file("p.ram", header_181());
  load_ram();
  purge_ram();
  EXPECT_TRUE(rec.events_starting("file_dialog").empty());
  EXPECT_TRUE(rec.events_starting("progress").empty());
  EXPECT_TRUE(session().poll_enabled());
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
