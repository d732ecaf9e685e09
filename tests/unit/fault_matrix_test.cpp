// The fault matrix: every board operation against every way a real line goes wrong. Each cell
// ends within about 2.5 s per exchange, leaves a state and a text the user can read, and the
// board received only what the operation sends. One test per cell, so ctest runs them in parallel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/inspect/cpu_clock.h"
#include "core_reset.h"
#include "core/inspect/io_ports.h"
#include "core/inspect/version_info.h"
#include "core/inspect/walker.h"
#include "core/monitor/autostart.h"
#include "core/monitor/load.h"
#include "core/monitor/run_control.h"
#include "run_control_fixture.h"

namespace {

using test_support::TempDir;

enum class Kind {
  Clean,  // no fault: the row the others are held against
  Noise,  // bytes waiting before the operation: it must come out as on a clean line
  Fail,   // the board is gone, mute or deaf: the user must be told, nothing more sent
};

struct Fault {
  const char* name;
  const char* command;  // the virtual board's console command ("" for none)
  Kind kind;
  std::size_t waiting;  // Noise: bytes the command puts on the line
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const Fault FAULTS[] = {
    {"none", "", Kind::Clean, 0},
    {"silent", "silent", Kind::Fail, 0},
    {"garbage", "garbage 3000", Kind::Noise, 3000},
    {"nul_bytes", "nul 4000", Kind::Noise, 4000},
    {"line_of_100_kb", "flood 100000", Kind::Noise, 100000},
    {"half_answer", "half", Kind::Fail, 0},
    {"hang_up", "hangup", Kind::Fail, 0},
    {"stops_reading", "deaf", Kind::Fail, 0},
};

class FaultMatrix;

struct Operation {
  const char* name;
  int exchanges;  // the bound is about 2.5 s for each
  std::function<void(FaultMatrix&)> run;
  std::function<std::string(FaultMatrix&)> sends;       // what it writes on a clean line
  std::function<void(FaultMatrix&)> expect_done;         // Clean and Noise: the board's values
  std::function<void(FaultMatrix&, const Fault&)> expect_told;  // Fail: what the user reads
};

const std::string IO_REQUESTS =
    "md f031 1\r\nmd f032 1\r\nmd f011 1\r\nmd f012 1\r\nmd f014 1\r\nmd f015 1\r\nmd f036 1\r\nmd f017 1\r\n"
    "md f018 1\r\n";

std::string program_text() {
  std::string text = "; fault matrix\r\n";
  char line[64];
  for (unsigned r = 0; r < 20; ++r) {
    int n = std::snprintf(line, sizeof line, "%04X:", 0x4400 + r * 16);
    for (unsigned i = 0; i < 16; ++i) n += std::snprintf(line + n, sizeof line - n, " %02X", (r + i) & 0xFF);
    text += std::string(line, static_cast<std::size_t>(n)) + "\r\n";
  }
  return text + "END\r\n";
}

class FaultMatrix : public BoardTest,
                    public testing::WithParamInterface<std::tuple<Fault, const Operation*>> {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    start_reset_board();
    for (unsigned a = 0x4000; a <= 0x40FF; ++a) board->poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 5 + 1));
    board->poke(0xF031, 0x12);
    board->poke(0xF036, 0x05);
    board->poke(AUTOSTART_ADDR, 0x01);
    CpuRegisters regs;
    regs.pc = 0x4000;
    regs.acc = 0x3C;
    board->set_registers(regs);
    app().autostart = read_autostart();
    ASSERT_EQ(app().autostart, 1);
    program = dir.path() + "/matrix.ram";
    std::ofstream(program, std::ios::binary) << program_text();
    rec->file_answer = program;
    rec->clear();
    board->clear_received();
  }

  // What the user was told, for the table in the log.
  std::string told() const {
    std::string boxes;
    for (const auto& b : rec->events_starting("message_box")) {
      std::string t = b.substr(b.find('|') + 1);
      boxes += (boxes.empty() ? "" : "; ") + t.substr(0, t.find('\n'));
    }
    return "status \"" + rec->status + "\"" + (boxes.empty() ? "" : ", box \"" + boxes + "\"");
  }

 public:
  // The operations' checks reach the fixture's helpers.
  using BoardTest::board;
  using BoardTest::expect_fields_show;
  using BoardTest::field;
  using BoardTest::poll_until;
  using BoardTest::rec;

  TempDir dir{"trelliq-matrix"};
  std::string program;
  std::optional<std::uint8_t> divider;
};

const Operation CONNECT_OP{
    "connect", 1, [](FaultMatrix&) { do_connect(); }, [](FaultMatrix&) { return std::string("xy\n"); },
    [](FaultMatrix& t) { EXPECT_EQ(t.rec->status, "Connected"); },
    [](FaultMatrix& t, const Fault&) {
      EXPECT_EQ(t.rec->status, "Not connected");
      EXPECT_EQ(t.rec->events_starting("message_box"),
                std::vector<std::string>{"message_box Main|ERROR do_connect()|Cannot connect to Trelliq!"});
    }};

const Operation RESET_OP{
    "reset", 1, [](FaultMatrix&) { do_reset(); }, [](FaultMatrix&) { return std::string("\x03"); },
    [](FaultMatrix& t) { EXPECT_EQ(t.rec->status, "Reset"); },
    [](FaultMatrix& t, const Fault&) {
      EXPECT_EQ(t.rec->status, "Not connected");
      EXPECT_EQ(t.rec->events_starting("message_box"),
                std::vector<std::string>{
                    "message_box Main|Error|Could not reset the Trelliq.\n Please press reset button on Trelliq!"});
    }};

const Operation STEP_OP{
    "step", 1, [](FaultMatrix&) { do_step(); }, [](FaultMatrix&) { return std::string("\x01"); },
    [](FaultMatrix& t) {
      EXPECT_EQ(t.rec->status, "Single Step");
      t.expect_fields_show(t.board->registers());
    },
    [](FaultMatrix& t, const Fault&) {
      EXPECT_EQ(app().board_state, BoardState::NotConnected);
      EXPECT_EQ(t.rec->status.rfind("Not connected", 0), 0u) << t.rec->status;
    }};

const Operation WALKER_OP{
    "walker", 1, [](FaultMatrix&) { disp_mem(); }, [](FaultMatrix&) { return std::string("md 4000 100\n"); },
    [](FaultMatrix& t) {
      EXPECT_FALSE(walker_last_fetch().ended_early);
      for (unsigned a = 0x4000; a <= 0x40FF; ++a)
        ASSERT_EQ(app().mem_shadow[a], static_cast<std::uint8_t>(a * 5 + 1)) << a;
      EXPECT_EQ(t.rec->status, "Reset");
    },
    [](FaultMatrix& t, const Fault&) {
      EXPECT_TRUE(walker_last_fetch().ended_early);
      EXPECT_EQ(t.rec->status.rfind("Memory Display: received ", 0), 0u) << t.rec->status;
    }};

const Operation IO_OP{
    "io", 9, [](FaultMatrix&) { disp_io(); }, [](FaultMatrix&) { return IO_REQUESTS; },
    [](FaultMatrix& t) {
      EXPECT_EQ(t.field(Field::IoDisplay), "$12");
      EXPECT_EQ(t.field(Field::IoClock), "$05 (2.50 MHz)");
      EXPECT_EQ(t.rec->status, "Reset");
    },
    [](FaultMatrix& t, const Fault&) {
      EXPECT_EQ(t.rec->status, "Not connected");
      EXPECT_NE(t.field(Field::IoSpiData), "$00") << "a value the board never sent";
    }};

const Operation VERSION_OP{
    "version", 1, [](FaultMatrix&) { version_info(); }, [](FaultMatrix&) { return std::string("info\n"); },
    [](FaultMatrix& t) {
      EXPECT_EQ(t.field(Field::Version2), "1.3");
      EXPECT_EQ(t.field(Field::Version3), "2.50 MHz");
      EXPECT_EQ(t.rec->status, "Reset");
    },
    [](FaultMatrix& t, const Fault&) { EXPECT_EQ(t.rec->status, "Not connected"); }};

const Operation CLOCK_OP{
    "clock", 1, [](FaultMatrix& t) { t.divider = read_clock_divider(); },
    [](FaultMatrix&) { return std::string("md f036 1\n"); },
    [](FaultMatrix& t) { EXPECT_EQ(t.divider, std::optional<std::uint8_t>(0x05)); },
    [](FaultMatrix& t, const Fault&) {
      EXPECT_EQ(t.divider, std::nullopt);
      EXPECT_EQ(t.rec->status, "No answer from the board: CPU clock not read");
    }};

const Operation AUTOSTART_OP{
    "autostart", 2, [](FaultMatrix&) { set_autostart(); },
    [](FaultMatrix&) { return std::string("auto\nmd fe7a 1\n"); },
    [](FaultMatrix& t) {
      EXPECT_EQ(app().autostart & 1, 0);  // toggled off
      EXPECT_EQ(t.rec->autostart_check, std::optional<bool>(false));
    },
    // A line that hung up during "auto" is closed: the flag is not asked for, and the status
    // says what happened to the line rather than to an answer.
    [](FaultMatrix& t, const Fault& f) {
      EXPECT_EQ(app().autostart & 1, 1) << "the flag last read";
      EXPECT_EQ(t.rec->autostart_check, std::optional<bool>(true));
      EXPECT_EQ(t.rec->status, std::string(f.command) == "hangup" ? "Not connected"
                                                                  : "No answer from the board: autostart flag not read");
    }};

const Operation LOAD_OP{
    "load", 2, [](FaultMatrix&) { load_ram(); }, [](FaultMatrix&) { return "load\n" + program_text(); },
    [](FaultMatrix& t) {
      EXPECT_EQ(t.rec->status, "Loaded \"" + t.program + "\" successfully");
      EXPECT_EQ(t.board->memory(0x4400, 2), (std::vector<std::uint8_t>{0x00, 0x01}));
    },
    [](FaultMatrix& t, const Fault&) {
      EXPECT_EQ(t.rec->status, "Error loading \"" + t.program + "\"");
      const auto boxes = t.rec->events_starting("message_box");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind("message_box Main|Error|Error loading file \"" + t.program + "\"", 0), 0u);
    }};

const Operation PURGE_OP{
    "purge", 1, [](FaultMatrix&) { purge_ram(); }, [](FaultMatrix&) { return std::string("mw 0 4000 700\n"); },
    [](FaultMatrix& t) {
      // Its prompt came after the board had carried the line out.
      EXPECT_EQ(t.board->memory(0x4000, 1)[0], 0);
      EXPECT_EQ(t.rec->status, "Reset");
    },
    // The answer is read up to the prompt: without one the status says so (no box: the board
    // refused nothing).
    [](FaultMatrix& t, const Fault&) {
      EXPECT_TRUE(t.rec->events_starting("message_box").empty());
      EXPECT_EQ(t.rec->status, "No answer from the board: RAM not purged");
    }};

const Operation POLL_OP{
    "poll", 1, [](FaultMatrix& t) { t.poll_until([] { return false; }, 500); },
    [](FaultMatrix&) { return std::string(); },
    [](FaultMatrix& t) {
      EXPECT_TRUE(t.rec->events_starting("status").empty()) << "noise announced nothing";
      EXPECT_TRUE(t.rec->windows.empty());
    },
    [](FaultMatrix& t, const Fault& f) {
      EXPECT_EQ(t.rec->status, std::string(f.command) == "hangup" ? "Not connected" : "Reset");
    }};

const Operation* const OPERATIONS[] = {&CONNECT_OP, &RESET_OP,     &STEP_OP, &WALKER_OP, &IO_OP,   &VERSION_OP,
                                        &CLOCK_OP,   &AUTOSTART_OP, &LOAD_OP, &PURGE_OP,  &POLL_OP};

TEST_P(FaultMatrix, EndsInTimeClearAndSendsOnlyItsOwnBytes) {
  const Fault& fault = std::get<0>(GetParam());
  const Operation& op = *std::get<1>(GetParam());
  if (*fault.command) { EXPECT_EQ(board->command(fault.command), ""); }
  // Noise is on the line before the operation starts, as after a board's power-up.
  if (fault.kind == Kind::Noise) { ASSERT_TRUE(wait_waiting(static_cast<int>(std::min<std::size_t>(fault.waiting, 4000)))); }

  const auto start = std::chrono::steady_clock::now();
  op.run(*this);
  const long took = elapsed_ms(start);

  EXPECT_LE(took, op.exchanges * 2500) << "the operation ran past its bound";
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_FALSE(rec->progress_open_now);
  if (fault.kind == Kind::Fail) {
    op.expect_told(*this, fault);
  } else {
    op.expect_done(*this);
  }
  if (std::string(fault.command) == "hangup") {
    EXPECT_FALSE(session().has_port());
    EXPECT_EQ(app().board_state, BoardState::NotConnected);
  }

  // The board got what the operation sends: all of it on a working line, at most that on a failing one.
  const std::string sends = op.sends(*this);
  const std::string got = board->received();
  if (fault.kind == Kind::Fail) {
    EXPECT_EQ(got, sends.substr(0, got.size()));
  } else {
    EXPECT_EQ(got, sends);
  }
  EXPECT_TRUE(board->complaints().empty()) << board->complaints().front();

  std::printf("fault matrix | %-15s | %-9s | %5ld ms | %s\n", fault.name, op.name, took, told().c_str());
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, testing::Combine(testing::ValuesIn(FAULTS), testing::ValuesIn(OPERATIONS)),
                         [](const testing::TestParamInfo<FaultMatrix::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param)->name;
                         });

}  // namespace
