// The 20 ms poll: what it does with text the monitor sends unasked.
#include <gtest/gtest.h>

#include <ostream>

#include "core/monitor/run_control.h"
#include "core_reset.h"
#include "run_control_fixture.h"

namespace {

// One announcement that arrives while the terminal is closed, with the state before it and the
// effects expected after it.
struct UnaskedCase {
  const char* name;
  const char* command;  // virtual board console command
  BoardState before;
  const char* status_after;  // "" when the state stays
  bool appended;             // shown in the terminal view (dropped by a front end without one)
  bool memory_window;
};

// Test names and failure messages show the case's name.
void PrintTo(const UnaskedCase& c, std::ostream* os) { *os << c.name; }

class PollTerminalClosed : public BoardTest, public testing::WithParamInterface<UnaskedCase> {};

// The board speaks without being asked, and the poll alone must turn that into a status, a window
// or terminal text.
TEST_P(PollTerminalClosed, ActsOnTheAnnouncement) {
  const UnaskedCase& c = GetParam();
  start_board();
  open_board();
  do_reset();
  CpuRegisters regs;
  regs.pc = 0x4321;
  regs.sr = 0x0A;
  regs.x = 0x1357;
  board->set_registers(regs);
  set_status(c.before);
  // Opening and resetting have recorded events of their own. Clearing them here lets the counts
  // below cover the announcement alone.
  rec->clear();
  rec->views.clear();

  board->command(c.command);
  const std::string expected_status = *c.status_after ? c.status_after : status_text(c.before);
  // Waits for the effect that this case can show. The memory case comes first because it changes
  // neither the status nor the terminal view, so the later conditions would never become true for
  // it.
  ASSERT_TRUE(poll_until([&] {
    if (c.memory_window) return rec->window_exists(Win::Memory);
    if (*c.status_after) return rec->status == c.status_after;
    return !rec->views[View::Terminal].empty();
  })) << c.command;
  // Let whatever else arrives be polled, too: nothing may act a second time.
  poll_until([] { return false; }, 300);

  EXPECT_EQ(rec->status, expected_status);
  EXPECT_EQ(!rec->views[View::Terminal].empty(), c.appended) << rec->views[View::Terminal];
  EXPECT_EQ(rec->window_exists(Win::Memory), c.memory_window);
  // A register dump must fill the fields with the board's own values and open its progress window
  // once. No other announcement may open the register window.
  if (std::string(c.command) == "regdump") {
    expect_fields_show(board->registers());
    EXPECT_EQ(count_events("progress_open Registers|CPU Register Display|Reading the CPU registers ...|bar"),
              1u);
  } else {
    EXPECT_FALSE(rec->window_exists(Win::Registers));
  }
  if (*c.status_after) {
    EXPECT_EQ(count_events(std::string("status ") + c.status_after), 1u);
  }
  // Handling a dump or a memory display must leave the poll switched on, or later announcements
  // would go unnoticed.
  EXPECT_TRUE(session().poll_enabled());
}

// The doubled backslashes reach the board's console as escapes, which it turns into CR and LF. The
// reset button is the case that both changes the status and shows its text. The percent signs in
// other_text must pass through without being read as a format.
INSTANTIATE_TEST_SUITE_P(
    Unasked, PollTerminalClosed,
    testing::Values(
        UnaskedCase{"starting", "announce Starting ...\\r\\n", BoardState::Reset, "Running", false, false},
        UnaskedCase{"continuing", "announce Continuing ...\\r\\n", BoardState::SingleStep, "Running", false,
                    false},
        UnaskedCase{"reset_button", "reset", BoardState::Running, "Reset", true, false},
        UnaskedCase{"register_dump", "regdump", BoardState::Running, "Single Step", false, false},
        UnaskedCase{"memory_display", "memdisplay", BoardState::Reset, "", false, true},
        UnaskedCase{"other_text", "announce 100% %s %n done\\r\\n", BoardState::Reset, "", true, false}),
    [](const testing::TestParamInfo<UnaskedCase>& info) { return std::string(info.param.name); });

// One text that arrives while the terminal is open, as the console command that causes it and the
// exact characters to be shown.
struct ShownCase {
  const char* name;
  const char* command;
  const char* text;  // what the board sends
};

// Test names and failure messages show the case's name.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class PollTerminalOpen : public BoardTest, public testing::WithParamInterface<ShownCase> {};

// With the terminal active the same kinds of announcement have no side effects: "Starting ..."
// would otherwise set "Running", yet the status stays "Reset" and no window opens.
TEST_P(PollTerminalOpen, OnlyShowsTheText) {
  const ShownCase& c = GetParam();
  start_board();
  open_board();
  do_reset();
  session().terminal.active = true;
  rec->clear();
  rec->views.clear();

  board->command(c.command);
  const std::string text = c.text;
  // Waits for the length and not for equality, so wrong or surplus text ends the wait and is then
  // reported by the comparison below.
  ASSERT_TRUE(poll_until([&] { return rec->views[View::Terminal].size() >= text.size(); }));
  poll_until([] { return false; }, 200);
  EXPECT_EQ(rec->views[View::Terminal], text);
  EXPECT_EQ(rec->status, "Reset");
  EXPECT_TRUE(rec->events_starting("status").empty());
  EXPECT_TRUE(rec->windows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shown, PollTerminalOpen,
    testing::Values(ShownCase{"starting", "announce Starting ...\\r\\n", "Starting ...\r\n"},
                    ShownCase{"banner", "announce \\r\\nTrelliq ROM monitor V1.3\\r\\n#\\x20",
                              "\r\nTrelliq ROM monitor V1.3\r\n# "},
                    ShownCase{"dump_header", "announce \\r\\nregister dump\\r\\n", "\r\nregister dump\r\n"},
                    ShownCase{"memory_display", "memdisplay", "Memory display\r\n"},
                    ShownCase{"percent", "announce %d%% of %s\\r\\n", "%d%% of %s\r\n"}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

using Poll = BoardTest;

// Cuts the banner at each place inside "ROM monitor". The phrase starts at index 10 and has 11
// characters, so cut runs from 11 to 20 and the first read ends with "R" up to "ROM monito". The
// poll must keep the end of one read to recognise the phrase in the next.
TEST_F(Poll, AnnouncementSplitAcrossTwoReadsIsFoundOnce) {
  PtyPair pty;
  open_pty(pty);
  const std::string banner = "\r\nTrelliq ROM monitor V1.3\r\n# ";
  const std::size_t at = banner.find("ROM monitor");
  for (std::size_t cut = at + 1; cut < at + 11; ++cut) {
    // Back to Running for each cut, since the round before ended in Reset and would hide a missed
    // banner.
    set_status(BoardState::Running);
    rec->clear();
    rec->views.clear();
    feed(pty, banner.substr(0, cut));
    EXPECT_EQ(rec->status, "Running") << "cut " << cut;
    feed(pty, banner.substr(cut));
    EXPECT_EQ(rec->status, "Reset") << "cut " << cut;
    // The rest of the banner again does not complete it a second time.
    feed(pty, banner.substr(cut));
    EXPECT_EQ(count_events("status Reset"), 1u) << "cut " << cut;
    EXPECT_EQ(rec->views[View::Terminal], banner + banner.substr(cut));
  }
}

TEST_F(Poll, RegisterDumpHeaderSplitAcrossReads) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  feed(pty, "\r\nregis");
  EXPECT_EQ(rec->status, "Running");
  feed(pty, "ter dump\r\n" + dump_lines("1234", "56", "78", "13", "9ABC", "EFF0", "0000"));
  EXPECT_EQ(rec->status, "Single Step");
  EXPECT_EQ(field(Field::Pc), "$1234");
  EXPECT_EQ(field(Field::Acc), "$78");
  EXPECT_EQ(field(Field::X), "$9ABC");
  // The status register was sent as 13, binary 00010011, and its bit 1 is shown as Z.
  EXPECT_EQ(field(Field::FlagZ), "1");
  EXPECT_EQ(count_events("create_window Registers"), 1u);
  EXPECT_EQ(rec->events_starting("progress_open").size(), 1u);
  // The piece "regis" came before the header could be recognised, so the check is for the whole
  // word, which would appear only if the second read were shown as well.
  EXPECT_TRUE(rec->views[View::Terminal].find("register") == std::string::npos);
}

// When one read holds both a banner and a dump, the dump decides: the status goes to Single Step
// and never passes through Reset.
TEST_F(Poll, ChunkWithDumpAndBannerIsARegisterDump) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  feed(pty, "\r\nTrelliq ROM monitor V1.3\r\n# \r\nregister dump\r\n" +
                dump_lines("4010", "A9", "00", "E0", "0000", "EFF0", "4100"));
  EXPECT_EQ(rec->status, "Single Step");
  EXPECT_EQ(count_events("status Reset"), 0u);
  // Every value came from the poll's own read.
  EXPECT_EQ(field(Field::Pc), "$4010");
  EXPECT_EQ(field(Field::Ir), "$A9");
  EXPECT_EQ(field(Field::Iv), "$4100");
  // E0 sets just the top three bits, and none of these five flags is taken from them.
  EXPECT_EQ(field(Field::FlagI) + field(Field::FlagO) + field(Field::FlagN) + field(Field::FlagZ) +
                field(Field::FlagC),
            "00000");
  // The poll sent nothing to the board to get these values.
  EXPECT_EQ(pty.received(), "");
}

TEST_F(Poll, ReadEndingInsideTheHeaderLineFinishesItFromThePort) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  const std::string first = "\r\nregister dump";
  ASSERT_TRUE(pty.send(first));
  // The first part has to be waiting before the poll runs, so that its read ends exactly inside
  // the header line and the rest must be fetched from the port.
  ASSERT_TRUE(wait_waiting(static_cast<int>(first.size())));
  pty.send_later({{300, " of the CPU\r\n" + dump_lines("4200", "01", "02", "1F", "0003", "EF00", "0004")}});
  // The fill runs the event loop; a poll run from there must not take its lines.
  rec->on_pending_events = [] { poll_port(); };
  poll_port();
  EXPECT_EQ(rec->status, "Single Step");
  EXPECT_EQ(field(Field::Pc), "$4200");
  EXPECT_EQ(field(Field::Sp), "$EF00");
  EXPECT_EQ(field(Field::FlagC), "1");
}

TEST_F(Poll, ReadEndingInsideARegisterLineFinishesItFromThePort) {
  PtyPair pty;
  open_pty(pty);
  const std::string dump = dump_lines("4567", "01", "02", "10", "0003", "EF00", "0004");
  // The cut falls inside the value 4567. Read alone, the fragment would give $45, so the poll has
  // to join it with the "67" that comes later.
  const std::string first = "\r\nregister dump\r\n" + dump.substr(0, 9);  // "PC  = $45"
  ASSERT_TRUE(pty.send(first));
  ASSERT_TRUE(wait_waiting(static_cast<int>(first.size())));
  pty.send_later({{300, dump.substr(9)}});
  poll_port();
  EXPECT_EQ(field(Field::Pc), "$4567");
  EXPECT_EQ(field(Field::Ir), "$01");
  EXPECT_EQ(field(Field::FlagI), "1");
}

// "ROM moni" and "tor" would complete the banner phrase if they were joined. The connect exchange
// between them makes them unrelated, so the remembered end must be gone.
TEST_F(Poll, TailIsForgottenAfterAForegroundExchange) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  feed(pty, "Trelliq ROM moni");
  pty.send_later({{50, "xy\r\nunknown command\r\n# "}});
  do_connect();
  ASSERT_EQ(rec->status, "Connected");
  // Connecting changed the status. Setting Running again makes a false match visible as Reset.
  set_status(BoardState::Running);
  feed(pty, "tor");
  EXPECT_EQ(rec->status, "Running");
}

// An exchange of another module, made without the poll's knowledge: it starts with a write.
TEST_F(Poll, TailIsForgottenAfterAnyExchange) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  feed(pty, "Trelliq ROM moni");
  {
    // Keeps the poll away from the port while this test reads the answer itself.
    Session::PollHold hold(session());
    const char request[] = "md f036 1\n";
    test_write(request, sizeof request - 1);
    pty.send_later({{20, "md f036 1\r\n\r\nMemory dump F036 - F036\r\naddr: bytes\r\nF036: 00\r\n"}});
    // The answer has five lines, counting the echo and the empty line. Reading them all leaves
    // nothing in front of the "tor" fed below.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Exchange().read_line().ok());
  }
  feed(pty, "tor");
  EXPECT_EQ(rec->status, "Running");
}

TEST_F(Poll, TailIsForgottenWhenAskedTo) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  feed(pty, "Trelliq ROM moni");
  poll_drop_tail();
  feed(pty, "tor");
  EXPECT_EQ(rec->status, "Running");
  // Dropping the tail affects recognition only. Both pieces are still shown, in order and once.
  EXPECT_EQ(rec->views[View::Terminal], "Trelliq ROM monitor");
}

TEST_F(Poll, LeavesThePortAloneWhileAnExchangeOwnsIt) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  rec->clear();
  // While this object lives the port belongs to an exchange, and a poll must return without
  // reading.
  Exchange exchange;
  feed(pty, "Starting ...\r\n");
  // What the poll did: nothing at all.
  EXPECT_TRUE(rec->events.empty());
  EXPECT_TRUE(rec->views[View::Terminal].empty());
  EXPECT_TRUE(wait_waiting(14));  // still waiting for the exchange's reader
  // A second Exchange can read while the outer one is still in scope, and it gets the line
  // complete because the poll took none of it.
  EXPECT_EQ(Exchange().read_line().text, "Starting ...\r\n");
}

}  // namespace
