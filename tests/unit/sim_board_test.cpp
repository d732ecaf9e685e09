// The virtual board as a whole: echo, step and run, load, flash, reset button, links, console.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "board_pty.h"
#include "console.h"
#include "core/monitor/ram_record.h"
#include "core/serial/port_enum.h"
#include "sim_fixture.h"

namespace {

// Bytes are read as they are. A missing file gives an empty text, so callers that need content
// check for it.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compares the text stored in the link and does not follow it. readlink adds no NUL at the end, so
// the string is built from the returned length; a failure returns -1 and counts as no link.
bool is_link_to(const std::string& path, const std::string& target) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target;
}

using SimBoardTest = SimTest;

TEST_F(SimBoardTest, EchoesLikeATerminalMonitor) {
  // An ASSERT inside start() leaves only start(). The wrapper ends the test as well, before it
  // uses a board that is not running.
  ASSERT_NO_FATAL_FAILURE(start());
  struct Case {
    const char* sent;
    const char* echoed;  // up to and including the prompt
  };
  // Backspace and DEL both rub out one character, echoed as back, blank, back. In the third case b
  // and c go and "ad" is left, an unknown command. Its literal is split because d is a hex digit
  // and would be read as part of \x7f.
  const Case cases[] = {
      {"\n", "\r\n# "},
      {"\r\n", "\r\n# "},
      {"ab\bc\x7f"
       "d\n",
       "ab\b \bc\b \bd\r\nError: unknown command, help lists the commands\r\n# "},
      {"\b\n", "\r\n# "},  // nothing to rub out: nothing echoed
      {"\r", "\r\n# "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.sent)));
    EXPECT_EQ(ask(c.sent), c.echoed);
  }
  EXPECT_EQ(client_.read_for(150), "") << "a CR LF is one line end, not two";
}

TEST_F(SimBoardTest, StepsUntilHaltThenAnswersWithThePromptAlone) {
  ASSERT_NO_FATAL_FAILURE(start());
  // LDA #$05; STA [$F032]; HALT
  const std::uint8_t program[] = {0x90, 0x05, 0x99, 0xF0, 0x32, 0x01, 0x00};
  for (std::size_t i = 0; i < sizeof program; ++i)
    board_->poke(static_cast<std::uint16_t>(0x4000 + i), program[i]);
  struct Expect {
    const char* pc;
    const char* ir;
  };
  // PC is the address after the instruction just run and IR its opcode: two bytes lead from $4000
  // to $4002, three to $4005, and HALT to $4006.
  const Expect steps[] = {{"$4002", "$90"}, {"$4005", "$99"}, {"$4006", "$01"}};
  for (const Expect& e : steps) {
    std::vector<std::string> lines = lines_of(ask("\x01"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "\r\n");
    EXPECT_NE(lines[1].find("register dump"), std::string::npos);
    EXPECT_NE(lines[2].find(e.pc), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(e.ir), std::string::npos) << lines[3];
  }
  // Once halted, the step byte gives no register dump and PC stays where it was.
  EXPECT_EQ(ask("\x01"), "# ");
  EXPECT_EQ(board_->registers().pc, 0x4006);
  // A reset starts the CPU again.
  ask("\x03");
  EXPECT_EQ(lines_of(ask("\x01")).size(), 11u);
}

TEST_F(SimBoardTest, RunStartsOrContinuesAndThenOnlyTheResetByteCounts) {
  ASSERT_NO_FATAL_FAILURE(start());
  client_.send("\x02");
  EXPECT_EQ(client_.read_until("\r\n", 3000), "Starting ...\r\n");
  // Both a step byte and a whole md command are sent; neither an answer nor an echo may come back
  // while the program runs.
  client_.send("\x01md 4000 1\n");
  EXPECT_EQ(client_.read_for(300), "") << "a running program keeps the monitor busy";
  // The reset ends the run, and the step after it leaves a program under way; the next run byte
  // therefore answers "Continuing" and not "Starting".
  ask("\x03");
  ask("\x01");
  client_.send("\x02");
  EXPECT_EQ(client_.read_until("\r\n", 3000), "Continuing ...\r\n");
  ask("\x03");
}

TEST_F(SimBoardTest, LoadOfAnExampleFillsRam) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::string path = std::string(TRELLIQ_SOURCE_DIR) + "/examples/led_counter.ram";
  std::string text = read_file(path);
  ASSERT_FALSE(text.empty()) << path;
  // What the file says, by its own records.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> expected;
  // The expected bytes come from the loader's own record parser, not from the board, so the two
  // readings of the file check each other.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes only the LF, so a CR from a file with CR LF endings is taken off before
    // parsing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    RamRecord r = parse_ram_record(line);
    ASSERT_NE(r.kind, RamRecord::Kind::Error) << line;
    for (std::size_t i = 0; i < r.bytes.size(); ++i)
      expected.emplace_back(static_cast<std::uint16_t>(r.addr + i), r.bytes[i]);
  }
  // Without this check a file of comments alone would pass, as the loop over the expected bytes
  // would have nothing to compare.
  ASSERT_FALSE(expected.empty());
  client_.send("load\n");
  // The echo of the command is read before any record goes out. What comes later is then the
  // answer to the records alone, and an echoed record would show in it.
  EXPECT_EQ(client_.read_until("\r\n", 3000), "load\r\n");
  std::istringstream lines(text);
  // The text goes out as it stands in the file, with comments and END; getline took the LF, so it
  // is added again.
  for (std::string line; std::getline(lines, line);) client_.send(line + "\n");
  std::string answer = client_.read_until("# ", 5000);
  EXPECT_EQ(answer, "Success!\r\n# ") << "records are not echoed";
  for (auto [addr, value] : expected) EXPECT_EQ(board_->memory(addr, 1)[0], value) << std::hex << addr;
  EXPECT_TRUE(board_->complaints().empty());
}

TEST_F(SimBoardTest, BadRecordEndsTheLoadWithoutSuccess) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Clears 16 bytes ($10) first, so that 12 34 at $4000 can only have come from the load.
  ask("mw 0 4000 10\n");
  client_.send("load\n4000: 12 34\n4002: 5\n4003: 77\nEND\n");
  // Reads for a fixed time and not up to the first prompt, so a late "Success!" would still be
  // seen.
  std::string answer = client_.read_for(400);
  EXPECT_EQ(answer.find("Success!"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Error: load line 2"), std::string::npos) << answer;
  // Records before the bad one stay in memory; the load is not undone.
  EXPECT_EQ(board_->memory(0x4000, 2), (std::vector<std::uint8_t>{0x12, 0x34}));
  EXPECT_FALSE(board_->complaints().empty());
}

TEST_F(SimBoardTest, LoadModeEndsAfterTwoSilentSecondsOrAtTheResetByte) {
  ASSERT_NO_FATAL_FAILURE(start());
  // No END follows, so only the time-out can bring the prompt back. The wait of 6 seconds leaves
  // room beyond the two the board takes.
  client_.send("load\n4000: 01\n");
  std::string answer = client_.read_until("# ", 6000);
  EXPECT_NE(answer.find("timed out"), std::string::npos) << answer;
  EXPECT_EQ(ask("md 4000 1\n").substr(0, 11), "md 4000 1\r\n") << "the next command is not swallowed";

  // The reset byte works in load mode too: the load ends with an error, the banner follows, and
  // the record already taken stays in memory.
  client_.send("load\n4000: 02\n\x03");
  answer = client_.read_until("# ", 3000);
  EXPECT_NE(answer.find("Error"), std::string::npos) << answer;
  EXPECT_NE(answer.find("ROM monitor"), std::string::npos) << answer;
  EXPECT_EQ(board_->memory(0x4000, 1)[0], 0x02);
}

TEST_F(SimBoardTest, CpflashCopiesCountPlusOneBytesIntoFlash) {
  BoardOptions o = options();
  o.flash_file = tmp_.path() + "/flash.bin";
  ASSERT_NO_FATAL_FAILURE(start(o));
  // One byte more than will be copied is filled. $4100 gets $5A, so it differs from the $FF of
  // untouched flash and a copy that ran too far would show.
  for (unsigned i = 0; i < 0x101; ++i)
    board_->poke(static_cast<std::uint16_t>(0x4000 + i), static_cast<std::uint8_t>(i ^ 0x5A));
  std::vector<std::string> lines = lines_of(ask("cpflash 4000 ff\n"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "cpflash 4000 ff\r\n");
  EXPECT_EQ(lines[3], "# ");
  // COUNT is one less than the number of bytes: ff copies $100 of them, $4000 to $40FF.
  EXPECT_EQ(board_->flash(0x4000, 0x100), board_->memory(0x4000, 0x100));
  EXPECT_EQ(board_->flash(0x4100, 1)[0], 0xFF) << "byte $4100 is past COUNT + 1";
  // The image survives the board.
  board_->stop();
  // A second board with the same image file has to find the bytes, which shows that they were kept
  // in the file and not just in the first board.
  BoardOptions o2 = options();
  o2.flash_file = o.flash_file;
  VirtualBoard b2(o2);
  ASSERT_TRUE(b2.start()) << b2.last_error();
  EXPECT_EQ(b2.flash(0x4000, 0x100), board_->memory(0x4000, 0x100));
}

TEST_F(SimBoardTest, PacedCpflashTakesItsProgrammingTimeAndHoldsInput) {
  BoardOptions o = options();
  o.baud = 38400;
  ASSERT_NO_FATAL_FAILURE(start(o));
  client_.send("cpflash 4000 1fff\nxy\n");  // 8 KiB: about one second
  // The clock starts when the announcement has arrived, so the time taken to send the command and
  // its echo is not counted as programming time.
  std::string first = client_.read_until("bytes ...\r\n", 3000);
  ASSERT_TRUE(client_.found()) << first;
  auto t0 = std::chrono::steady_clock::now();
  std::string rest = client_.read_until("# ", 5000);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_NE(rest.find("done"), std::string::npos) << rest;
  // The limit of 800 ms lies below the expected second to leave room for the delay between the
  // announcement and the start of the clock.
  EXPECT_GE(took, std::chrono::milliseconds(800)) << "programming 8 KiB takes about a second";
  // The probe sent meanwhile is answered after it.
  EXPECT_EQ(client_.read_until("# ", 3000), "xy\r\nError: unknown command, help lists the commands\r\n# ");
}

TEST_F(SimBoardTest, ResetButtonWithAutostartRunsTheFlashImage) {
  ASSERT_NO_FATAL_FAILURE(start());
  // $C1 goes to flash (a COUNT of 0 copies one byte), then RAM is cleared. A $C1 in RAM at the end
  // can only have come from the flash image.
  board_->poke(0x4000, 0xC1);
  ask("cpflash 4000 0\n");
  board_->poke(0x4000, 0x00);

  EXPECT_EQ(board_->command("reset"), "");
  std::string answer = client_.read_until("# ", 3000);
  EXPECT_NE(answer.find("ROM monitor"), std::string::npos) << "without autostart: banner and prompt";

  // The command toggles the flag; the run above, without autostart, showed that it was off, so
  // this turns it on.
  ask("auto\n");
  board_->command("reset");
  answer = client_.read_until("Starting ...\r\n", 3000);
  ASSERT_TRUE(client_.found()) << answer;
  EXPECT_EQ(client_.read_for(300), "") << "no prompt while the program runs";
  EXPECT_EQ(board_->memory(0x4000, 1)[0], 0xC1) << "flash copied into RAM";
  // The loader's reset byte always ends at the prompt, autostart or not.
  ask("\x03");
  // A bare prompt shows that the monitor listens again and the user program no longer runs.
  EXPECT_EQ(ask("\n"), "\r\n# ");
}

TEST_F(SimBoardTest, AutostartAtPowerOn) {
  BoardOptions o = options();
  o.flash_file = tmp_.path() + "/flash.bin";
  {
    // The first board lives in this block only, so it is gone before the second one opens the same
    // flash file.
    VirtualBoard first(o);
    ASSERT_TRUE(first.start()) << first.last_error();
    first.poke(0x5000, 0x42);
    BoardClient c;
    ASSERT_TRUE(c.open(first.slave_path()));
    c.send("cpflash 5000 0\n");
    // The prompt comes after the copy, so waiting for it makes sure that the byte is in flash
    // before the board goes away.
    c.read_until("# ", 3000);
    ASSERT_TRUE(c.found());
  }
  o.autostart = true;
  ASSERT_NO_FATAL_FAILURE(start(o));
  // Nobody wrote $5000 on this board: the $42 came from the flash file into RAM at the start.
  EXPECT_EQ(board_->memory(0x5000, 1)[0], 0x42);
  EXPECT_EQ(board_->memory(0xFE7A, 1)[0] & 1, 1);
  EXPECT_EQ(client_.read_until("\r\n", 3000), "Starting ...\r\n") << "the run announced, no prompt";
  client_.send("\n");
  EXPECT_EQ(client_.read_for(300), "") << "the user program runs";
  ask("\x03");
}

TEST_F(SimBoardTest, PublishedLinksAppearAndDisappear) {
  BoardOptions o = options();
  o.link = tmp_.path() + "/trelliq0";
  ASSERT_NO_FATAL_FAILURE(start(o));
  std::string published = board_->published_path();
  // The process number is part of the name, so boards of the same name in different processes do
  // not meet.
  EXPECT_EQ(published, runtime_ + "/trelliq/" + o.name + "." + std::to_string(getpid()));
  EXPECT_TRUE(is_link_to(published, board_->slave_path()));
  EXPECT_TRUE(is_link_to(o.link, board_->slave_path()));
  struct stat st {};
  ASSERT_EQ(stat((runtime_ + "/trelliq").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second board of the same name in this process does not take the first one's link.
  BoardOptions o2 = options();
  VirtualBoard second(o2);
  ASSERT_TRUE(second.start()) << second.last_error();
  // Here name and process number are both the same, so the second board has to find another name
  // for its link.
  EXPECT_NE(second.published_path(), published);
  EXPECT_TRUE(is_link_to(published, board_->slave_path()));
  second.stop();
  // Stopping a board removes its own link only; the first board's must still be there.
  EXPECT_TRUE(is_link_to(published, board_->slave_path()));

  // The link names a board that answers.
  BoardClient by_link;
  ASSERT_TRUE(by_link.open(o.link));
  by_link.send("\n");
  EXPECT_EQ(by_link.read_until("# ", 3000), "\r\n# ");
  by_link.close();

  board_->stop();
  struct stat lst {};
  // lstat looks at the link itself. stat would fail as well for a link left behind with its target
  // gone, and would hide it.
  EXPECT_NE(lstat(published.c_str(), &lst), 0);
  EXPECT_NE(lstat(o.link.c_str(), &lst), 0);
}

TEST_F(SimBoardTest, LinkBeingMadeIsNeverListedAsABoard) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string dir = runtime_ + "/trelliq";
  // A link caught half-way through its publication: under its staging name, live target.
  std::string staging = staging_link_path(dir + "/" + options().name + "-2." + std::to_string(getpid()));
  ASSERT_EQ(staging.rfind(dir + "/", 0), 0u);
  // The target is a live device, so the entry cannot be left out for being dead; its staging name
  // must be the reason.
  ASSERT_EQ(symlink(board_->slave_path().c_str(), staging.c_str()), 0);

  std::vector<PortEntry> rows = list_published_ports(dir);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, board_->published_path());
  EXPECT_TRUE(is_link_to(staging, board_->slave_path())) << "the loader leaves it alone, too";
}

TEST_F(SimBoardTest, RefusesUnsafeNamesAndLinksOverFiles) {
  BoardOptions o = options();
  // The name becomes part of a path, so "../" would put the link outside the folder meant for it.
  o.name = "../escape";
  VirtualBoard bad_name(o);
  EXPECT_FALSE(bad_name.start());
  EXPECT_NE(bad_name.last_error().find("name"), std::string::npos);

  o = options();
  o.link = tmp_.path() + "/plain";
  // An ordinary file stands where the link should go. start() has to fail and leave the content as
  // it was.
  std::ofstream(o.link) << "keep me";
  VirtualBoard over_file(o);
  EXPECT_FALSE(over_file.start());
  EXPECT_EQ(read_file(o.link), "keep me");
}

TEST_F(SimBoardTest, ConsoleCommandsReachTheLine) {
  ASSERT_NO_FATAL_FAILURE(start());
  board_->command("keypad 3c");
  EXPECT_EQ(board_->memory(0xF011, 1)[0], 0x3C);

  board_->command("memdisplay");
  EXPECT_EQ(client_.read_until("\r\n", 3000), "Memory display\r\n");

  board_->command("regdump");
  std::string dump = client_.read_until("# ", 3000);
  EXPECT_NE(dump.find("register dump"), std::string::npos);

  // In the raw string \r\n are four plain characters; the board's console turns them into a real
  // line end.
  board_->command(R"(announce Starting\r\n)");
  EXPECT_EQ(client_.read_until("\r\n", 3000), "Starting\r\n");

  board_->command("garbage 40");
  std::string noise = client_.read_for(300);
  EXPECT_EQ(noise.size(), 40u);
  // Without # the noise cannot be mistaken for a prompt by a reader waiting for one.
  EXPECT_EQ(noise.find('#'), std::string::npos);

  // command() returns an empty text on success, so any text here is a refusal: 1FF does not fit in
  // a byte.
  EXPECT_NE(board_->command("keypad 1FF"), "");
  EXPECT_NE(board_->command("no-such-thing"), "");
  EXPECT_NE(board_->command("help").find("hangup"), std::string::npos);
}

TEST_F(SimBoardTest, SilentTakesNothingAndBackAnswersAgain) {
  ASSERT_NO_FATAL_FAILURE(start());
  board_->command("silent");
  client_.send("md 4000 1\n");
  // A silent board still reads its line. Waiting for the request to arrive shows that the quiet
  // below is a withheld answer and not a late request.
  ASSERT_TRUE(board_->wait_received("md 4000 1\n", 3000));
  EXPECT_EQ(client_.read_for(300), "");
  board_->command("back");
  // The answer begins with the new request's echo, so the md sent during the silence is not
  // answered afterwards.
  EXPECT_EQ(ask("xy\n").substr(0, 4), "xy\r\n");
}

TEST_F(SimBoardTest, FloodAndNulSendOneLineWithoutEnd) {
  ASSERT_NO_FATAL_FAILURE(start());
  board_->command("flood 100000");
  const std::string flood = client_.read_for(500);
  EXPECT_EQ(flood.size(), 100000u);
  EXPECT_EQ(flood.find_first_of("#\r\n"), std::string::npos);
  board_->command("nul 300");
  EXPECT_EQ(client_.read_for(300), std::string(300, '\0'));
  EXPECT_NE(board_->command("flood 0"), "");
  EXPECT_NE(board_->command("nul"), "");
}

// One long line where a value stands: the next answer with a "$" value carries the text after
// it, on the same line; the answers before and after are as always.
TEST_F(SimBoardTest, StretchLengthensTheNextValueOnly) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string dump = ask("rdump\n");
  const std::string md = ask("md 4000 1\n");
  // The allowed lengths run from 1 to 1048576; one step outside either end is refused.
  EXPECT_NE(board_->command("stretch 0"), "");
  EXPECT_NE(board_->command("stretch 1048577"), "");
  EXPECT_EQ(board_->command("stretch 100000"), "");
  // This answer does not use up the stretch, which goes on waiting for the next one with a $
  // value.
  EXPECT_EQ(ask("md 4000 1\n"), md) << "an answer without a $ value is not stretched";
  const std::string stretched = ask("rdump\n");
  const std::size_t pc = dump.find("PC  = $");
  ASSERT_NE(pc, std::string::npos) << dump;
  const std::size_t pc_end = dump.find("\r\n", pc);
  EXPECT_EQ(stretched.size(), dump.size() + 100000);
  EXPECT_EQ(stretched.substr(0, pc_end), dump.substr(0, pc_end));
  // The extra text stands between the PC value and its line end. The dump is compared in three
  // parts, before, within and after it, so no other byte may change.
  EXPECT_EQ(stretched.substr(pc_end, 100000), flood_text(100000));
  EXPECT_EQ(stretched.substr(pc_end + 100000), dump.substr(pc_end));
  EXPECT_EQ(ask("rdump\n"), dump) << "only the next one";
}

TEST_F(SimBoardTest, HalfSendsHalfTheNextAnswerThenFallsSilent) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string whole = ask("md 4000 20\n");
  board_->command("half");
  client_.send("md 4000 20\n");
  // The half is counted over the whole answer, echo included, and rounded down, so it may end in
  // the middle of a row.
  EXPECT_EQ(client_.read_for(300), whole.substr(0, whole.size() / 2));
  client_.send("xy\n");
  EXPECT_EQ(client_.read_for(300), "") << "silent after the half answer";
  board_->command("back");
  EXPECT_EQ(ask("md 4000 20\n"), whole);
}

TEST_F(SimBoardTest, DeafTakesNothingUntilBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  board_->command("deaf");
  client_.send("xy\n");
  EXPECT_EQ(client_.read_for(300), "");
  // This is the difference from "silent": the bytes are not even read and wait in the line until
  // "back".
  EXPECT_EQ(board_->received(), "");
  EXPECT_NE(board_->command("status").find("not reading the line"), std::string::npos);
  board_->command("back");
  // What piled up is read and answered once the board reads again.
  EXPECT_NE(client_.read_until("# ", 3000).find("xy\r\n"), std::string::npos);
  EXPECT_EQ(board_->received(), "xy\n");
}

TEST_F(SimBoardTest, HangupClosesTheLine) {
  ASSERT_NO_FATAL_FAILURE(start());
  ask("\n");
  board_->command("hangup");
  EXPECT_FALSE(board_->serving());
  char c;
  // The loader's side sees the line go: a read that fails or ends, never one that blocks.
  pollfd p{client_.descriptor(), POLLIN, 0};
  // poll bounds the wait to 3 seconds, so a line that was not closed fails the test and does not
  // block it in read.
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  EXPECT_TRUE(p.revents & (POLLHUP | POLLERR | POLLIN));
  // A closed pseudo-terminal may give an error or an end of file, depending on the system; both
  // are at most 0.
  EXPECT_LE(read(client_.descriptor(), &c, 1), 0);
  EXPECT_TRUE(board_->published_path().empty() || access(board_->published_path().c_str(), F_OK) != 0);
}

TEST_F(SimBoardTest, AnUnreadAnswerWaitsInTheBoardsQueue) {
  ASSERT_NO_FATAL_FAILURE(start());
  // About 230 KB of rows, far more than the pseudo-terminal holds, and nobody reads.
  client_.send("md 0 10000\n");
  client_.send("xy\n");
  // Were the board stuck writing its rows, it would never get to read this second request.
  ASSERT_TRUE(board_->wait_received("xy\n", 3000)) << "the board still takes input";
  std::string all = client_.read_until("Error: unknown command", 20000);
  ASSERT_TRUE(client_.found());
  EXPECT_NE(all.find("FFF0: "), std::string::npos);
  // 65536 bytes at 16 a row make 4096 rows. The other six line feeds are the md echo, three lines
  // before the rows, the empty line after them and the echo of xy; reading stops before the error
  // line ends.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4096 + 6);
}

TEST_F(SimBoardTest, LogHoldsBothDirectionsEscaped) {
  BoardOptions o = options();
  o.log_file = tmp_.path() + "/board.log";
  ASSERT_NO_FATAL_FAILURE(start(o));
  ask("md FE7A 1\n");
  ask("say \"hi\\there\"\n");
  // The board is stopped before its log is read, so that the last entries are in the file.
  board_->stop();
  std::string log = read_file(o.log_file);
  // In the log a quote, a backslash and a line feed are each written with a backslash, so every
  // entry stays on one line.
  EXPECT_NE(log.find(R"( rx "say \"hi\\there\"\n")"), std::string::npos) << log;
  // A complaint quotes the text as it was received.
  EXPECT_NE(log.find(R"( !! unknown command "say "hi\there"")" "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(R"( rx "md FE7A 1\n")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"( tx "md FE7A 1\r\n")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"( tx "# ")"), std::string::npos) << log;
  EXPECT_NE(log.find(" !! md numbers"), std::string::npos) << log;
}

}  // namespace
