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

TEST_F(LoadTest, BoardErrorGivesTheFailureBoxWithTheBoardsLine) {
  VirtualBoard& b = connect_board();
  const std::string path = boards.write_file("bad.ram", ";bad\n4000: 01 0G\nEND\n");
  load(path);
  const auto boxes = rec.events_starting("message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("message_box Main|Error|Error loading file \"" + path + "\"\nError: load line 2", 0), 0u)
      << boxes[0];
  EXPECT_EQ(rec.status, "Error loading \"" + path + "\"");
  EXPECT_FALSE(rec.progress_open_now);
  EXPECT_TRUE(session().poll_enabled());
}

// Files the monitor rejects early: what follows the rejection must never reach its prompt.
struct RejectedCase {
  const char* name;
  std::string file;
  std::size_t stop_before;  // the file offset that must never be sent
};

void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }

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

RejectedCase eflash_after_a_bad_record() {
  std::string text = ";p\r\n4000: 01 0G\r\n" + records_from(0x4100, 50);
  const std::size_t at = text.size();
  text += "eflash\r\n" + records_from(0x4800, 50) + "END\r\n";
  return {"eflash_after_a_bad_record", text, at};
}

RejectedCase binary_file() {
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 65536; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  // Control bytes everywhere: a step byte the monitor ran would move the program counter.
  for (std::size_t i = 1000; i < bytes.size(); i += 97) bytes[i] = '\x01';
  return {"binary_file", bytes, 20000};
}

RejectedCase one_long_line() { return {"one_line_of_a_megabyte", std::string(1 << 20, '4'), 20000}; }

class LoadRejected : public LoadTest, public testing::WithParamInterface<RejectedCase> {};

TEST_P(LoadRejected, SendsNothingAfterTheBoardLeftLoadMode) {
  const RejectedCase& c = GetParam();
  VirtualBoard& b = connect_board();
  const std::vector<std::uint8_t> flash_before = b.flash(0, 16);
  const CpuRegisters regs_before = b.registers();
  const std::string path = boards.write_file("rejected.ram", c.file);
  const LoadResult r = load_file(path, nullptr);

  EXPECT_EQ(r.outcome, LoadOutcome::BoardLeft);
  EXPECT_NE(r.board_line.find("Error"), std::string::npos) << r.board_line;
  // What the board got is the command and the start of the file, nothing else.
  const std::string got = received_until_barrier(b);
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got.substr(0, 5), "load\n");
  const std::string sent = got.substr(5);
  EXPECT_EQ(sent, c.file.substr(0, sent.size()));
  EXPECT_LT(sent.size(), c.stop_before);
  EXPECT_EQ(static_cast<std::size_t>(r.bytes), sent.size());
  EXPECT_EQ(b.flash(0, 16), flash_before);
  EXPECT_EQ(b.registers().pc, regs_before.pc) << "a step byte reached the monitor";
  EXPECT_FALSE(rec.progress_open_now);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadRejected,
                         testing::Values(eflash_after_a_bad_record(), binary_file(), one_long_line()),
                         [](const testing::TestParamInfo<RejectedCase>& info) { return std::string(info.param.name); });

TEST_F(LoadTest, SuccessBeforeTheEndOfTheFileEndsTheLoad) {
  VirtualBoard& b = connect_board();
  std::string text = ";p\r\n4000: 01 02\r\nEND\r\n";
  const std::size_t end = text.size();
  text += records_from(0x4100, 50) + "eflash\r\n";
  load(boards.write_file("early_end.ram", text));
  EXPECT_EQ(rec.status.rfind("Loaded \"", 0), 0u) << rec.status;
  const std::string got = received_until_barrier(b);
  EXPECT_LT(got.size(), 5 + text.size() - 8);
  EXPECT_EQ(got.substr(0, 5 + end), "load\n" + text.substr(0, end));
  EXPECT_EQ(b.flash(0, 16), std::vector<std::uint8_t>(16, 0xFF));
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
    if (c.state == State::Left) EXPECT_EQ(w.board_line(), c.line);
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
  ASSERT_TRUE(b.wait_received("mw 0 4000 700\n", 2000));
  EXPECT_EQ(b.received(), "mw 0 4000 700\n");
  // The monitor executes the line after it has arrived; wait for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (b.memory(0x46FF, 1).at(0) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(b.memory(0x4000, 0x700), std::vector<std::uint8_t>(0x700, 0));
  EXPECT_EQ(b.memory(0x3FFF, 1).at(0), 0xA5);
  EXPECT_EQ(b.memory(0x4700, 1).at(0), 0xA5);
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_TRUE(rec.events.empty());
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
