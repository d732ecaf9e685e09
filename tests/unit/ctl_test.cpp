// trelliq-ctl run as a script runs it, against an in-process virtual board: what it prints, its exit
// status, and what the board received.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board_session.h"
#include "core_reset.h"
#include "child_process.h"
#include "core/app_state.h"
#include "core/serial/port.h"
#include "core/term_stamp.h"
#include "port_waits.h"
#include "temp_dir.h"
#include "virtual_board.h"

namespace fs = std::filesystem;

namespace {

constexpr int DONE = 0, FAILED = 1, USAGE = 2, PORT_ERROR = 3, NO_ANSWER = 4;

// A data record of n bytes from addr, the bytes counting up from first.
std::string record(unsigned addr, unsigned first, unsigned n = 16) {
  char line[64];
  int len = std::snprintf(line, sizeof line, "%04X:", addr);
  for (unsigned i = 0; i < n; ++i)
    len += std::snprintf(line + len, sizeof line - len, " %02X", (first + i) & 0xFF);
  return std::string(line, static_cast<std::size_t>(len)) + "\r\n";
}

// A program of records records of 16 bytes from $4000, ended by END.
std::string program(unsigned records) {
  std::string text = "; generated\r\n";
  for (unsigned i = 0; i < records; ++i) text += record(0x4000 + 16 * i, i);
  return text + "END\r\n";
}

class CtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ready());
    BoardOptions o;
    o.name = "ctl";  // the runtime directory is the test's own
    board = &session_.start(o);
    ASSERT_TRUE(board->serving()) << board->last_error();
  }

  std::vector<std::string> argv(const std::vector<std::string>& args) const {
    std::vector<std::string> v{TRELLIQ_CTL_BIN, "-p", board->slave_path()};
    v.insert(v.end(), args.begin(), args.end());
    return v;
  }

  ChildResult ctl(const std::vector<std::string>& args) const { return run_child(argv(args)); }

  std::string file(const std::string& name, const std::string& text) const {
    return session_.write_file(name, text);
  }

  BoardSession session_{"trelliq-ctl"};
  VirtualBoard* board = nullptr;
};

// The registers' lines as a regular expression ("$" escaped).
std::string regs_text(const char* pc, const char* ir = "00", const char* sr_flags = "I=0 O=0 N=0 Z=0 C=0") {
  return std::string("PC  \\$") + pc + "\nIR  \\$" + ir + "\nACC \\$00\nSR  " + sr_flags +
         "\nX   \\$0000\nSP  \\$EFF0\nIV  \\$0000\n";
}

// One subcommand: the board as the case sets it up, the command line, and what comes of it.
struct Case {
  const char* name;
  std::function<void(VirtualBoard&, const std::string& dir)> setup;
  std::vector<std::string> args;  // "{dir}" stands for the test's directory
  int status;
  std::string out;       // a regular expression over the whole of standard output
  std::string err;       // a regular expression that must be found in standard error ("" : it is empty)
  std::string received;  // a regular expression over everything the board received
  std::function<void(VirtualBoard&, const std::string& dir)> check = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void none(VirtualBoard&, const std::string&) {}

// The example that counts on the LEDs, in the board's RAM as a load leaves it.
void led_counter(VirtualBoard& b, const std::string&) {
  const std::string text = file_text(std::string(TRELLIQ_SOURCE_DIR) + "/examples/led_counter.ram");
  for (const auto& [addr, value] : ram_data_bytes(text))
    b.poke(static_cast<std::uint16_t>(addr), static_cast<std::uint8_t>(value));
}

// What the example's first four steps are, in the trace's columns.
const char* const LED_COUNTER_TRACE =
    "step,pc,ir,acc,sr,x,sp,iv,instruction\n"
    "1,4002,90,00,00,0000,EFF0,0000,4000 (90) LDA    $00\n"
    "2,4005,99,00,00,0000,EFF0,0000,4002 (99) STA    [F032]\n"
    "3,4008,A0,00,00,0000,EFF0,0000,4005 (A0) BLDX   $0000\n"
    "4,4009,83,00,00,0000,EFF0,0000,4008 (83) DECX   \n";

void write_in(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir + "/" + name, std::ios::binary) << text;
}

const Case CASES[] = {
    {"Reset", none, {"reset"}, DONE, "", "", "\x03"},
    {"Regs",
     [](VirtualBoard& b, const std::string&) {
       CpuRegisters r;
       r.pc = 0x4123;
       r.sr = 0x15;  // I, N, C
       b.set_registers(r);
     },
     {"regs"},
     DONE,
     regs_text("4123", "00", "I=1 O=0 N=1 Z=0 C=1"),
     "",
     "xy\nrdump\n"},
    {"RegsJson",
     none,
     {"--json", "regs"},
     DONE,
     R"(\{"acc":\{"text":"\$00","value":0\},.*"pc":\{"text":"\$4000","value":16384\},.*"sr":\{"C":false,"I":false,"N":false,"O":false,"Z":false\}.*\}
)",
     "",
     "xy\nrdump\n"},
    {"StepTwice",
     none,
     {"step", "2"},
     DONE,
     regs_text("4001") + "\n" + regs_text("4002"),
     "",
     "xy\n\x01\x01"},
    // The program counter before the run is read first, the program's bytes once for the range
    // the steps can cover, then the steps go out one by one.
    {"StepUntilWritesTheTrace",
     led_counter,
     {"step", "--until", "$4009", "--trace", "{dir}/steps.csv"},
     DONE,
     regs_text("4002", "90") + "\n" + regs_text("4005", "99") + "\n" + regs_text("4008", "A0") + "\n" +
         regs_text("4009", "83"),
     "",
     "xy\nrdump\nmd 4000 100\n\x01\x01\x01\x01",
     [](VirtualBoard& b, const std::string& dir) {
       EXPECT_EQ(file_text(dir + "/steps.csv"), LED_COUNTER_TRACE);
       EXPECT_EQ(b.registers().pc, 0x4009);
     }},
    {"StepJsonGivesTheTracesRows",
     led_counter,
     {"--json", "step", "2"},
     DONE,
     R"(\[\{"step":1,"pc":"4002","ir":"90","acc":"00","sr":"00","x":"0000","sp":"EFF0","iv":"0000","instruction":"4000 \(90\) LDA    \$00"\},)"
     R"(\{"step":2,"pc":"4005","ir":"99","acc":"00","sr":"00","x":"0000","sp":"EFF0","iv":"0000","instruction":"4002 \(99\) STA    \[F032\]"\}\]
)",
     "",
     "xy\nrdump\nmd 4000 10\n\x01\x01"},
    // The trace quotes a field that holds a comma: ",X]" is part of an operand.
    {"StepTraceQuotesAnInstructionWithAComma",
     [](VirtualBoard& b, const std::string&) {
       const std::uint8_t lda_x[] = {0x92, 0x41, 0x00};
       for (unsigned i = 0; i < 3; ++i) b.poke(static_cast<std::uint16_t>(0x4000 + i), lda_x[i]);
     },
     {"-q", "step", "--trace", "{dir}/t.csv"},
     DONE,
     regs_text("4003", "92"),
     "",
     "xy\nrdump\nmd 4000 10\n\x01",
     [](VirtualBoard&, const std::string& dir) {
       EXPECT_EQ(file_text(dir + "/t.csv"),
                 "step,pc,ir,acc,sr,x,sp,iv,instruction\n1,4003,92,00,00,0000,EFF0,0000,\"4000 (92) LDA    [4100,X]\"\n");
     }},
    {"StepUntilStopsAtTheMaximum",
     none,
     {"step", "--until", "5000", "--max", "3"},
     FAILED,
     regs_text("4001") + "\n" + regs_text("4002") + "\n" + regs_text("4003"),
     "^trelliq-ctl: \\$5000 not reached in 3 steps\n$",
     "xy\n\x01\x01\x01"},
    // The trace keeps the rows of the steps the board answered.
    {"StepUntilAHaltedCpu",
     [](VirtualBoard& b, const std::string&) { b.poke(0x4001, 0x01); },  // NOP, then HALT
     {"-q", "step", "--until", "4009", "--trace", "{dir}/t.csv"},
     FAILED,
     regs_text("4001") + "\n" + regs_text("4002", "01"),
     "the CPU is halted",
     "xy\nrdump\nmd 4000 100\n\x01\x01\x01",
     [](VirtualBoard&, const std::string& dir) {
       EXPECT_EQ(file_text(dir + "/t.csv"),
                 "step,pc,ir,acc,sr,x,sp,iv,instruction\n"
                 "1,4001,00,00,00,0000,EFF0,0000,4000 (00) NOP    \n"
                 "2,4002,01,00,00,0000,EFF0,0000,4001 (01) HALT   \n");
     }},
    {"StepIntoAHaltedCpu",
     [](VirtualBoard& b, const std::string&) { b.poke(0x4000, 0x01); },  // HALT
     {"step", "3"},
     FAILED,
     regs_text("4001", "01"),
     "the CPU is halted",
     "xy\n\x01\x01"},
    {"Io",
     [](VirtualBoard& b, const std::string&) { b.poke(0xF031, 0x5A); },
     {"io"},
     DONE,
     "\\$F031 Display   = \\$5A\n\\$F032 user LEDs = \\$00\n\\$F011 KeyPad    = \\$[0-9A-F]{2}/\\$FF\n"
     "(\\$F01[2458] .*\n){3}\\$F036 CPU clock = \\$01 \\(12.5 MHz\\)\n(\\$F01[78] .*\n){2}",
     "",
     "xy\n(md f0[0-9a-f]{2} 1\r\n){9}"},
    {"Info",
     none,
     {"info"},
     DONE,
     "FPGA version: +[0-9]\\.[0-9]\nCPU version: +[0-9]\\.[0-9]\nROM monitor version: +[0-9.]{3}\n"
     "CPU clock speed: +12.5 MHz\nSPI flash signature: +[0-9]\\.[0-9]\nLoader version: +1\\.3\n",
     "",
     "xy\ninfo\n"},
    {"ClockRead",
     [](VirtualBoard& b, const std::string&) { b.poke(0xF036, 0x02); },
     {"clock"},
     DONE,
     "6.25 MHz \\(divider \\$02\\)\n",
     "",
     "xy\nmd f036 1\n"},
    {"ClockByFrequency",
     none,
     {"clock", "48.8kHz"},
     DONE,
     "48.8 kHz \\(divider \\$40\\)\n",
     "",
     "xy\nmw 40 f036 1\nmd f036 1\n",
     [](VirtualBoard& b, const std::string&) { EXPECT_EQ(b.memory(0xF036, 1)[0], 0x40); }},
    {"ClockByDivider",
     none,
     {"--json", "clock", "$80"},
     DONE,
     R"(\{"divider":128,"hz":1525,"text":"1.52 kHz"\}
)",
     "",
     "xy\nmw 80 f036 1\nmd f036 1\n"},
    {"AutostartRead",
     [](VirtualBoard& b, const std::string&) { b.poke(0xFE7A, 0x01); },
     {"autostart"},
     DONE,
     "on\n",
     "",
     "xy\nmd fe7a 1\n"},
    {"AutostartOff",
     [](VirtualBoard& b, const std::string&) { b.poke(0xFE7A, 0x01); },
     {"autostart", "off"},
     DONE,
     "off\n",
     "",
     "xy\nmd fe7a 1\nauto\nmd fe7a 1\nmd fe7a 1\n",
     [](VirtualBoard& b, const std::string&) { EXPECT_EQ(b.memory(0xFE7A, 1)[0] & 1, 0); }},
    {"AutostartAlreadyOn",
     [](VirtualBoard& b, const std::string&) { b.poke(0xFE7A, 0x01); },
     {"--json", "autostart", "on"},
     DONE,
     "\\{\"autostart\":true,\"byte\":1\\}\n",
     "",
     "xy\nmd fe7a 1\n"},
    {"Dump",
     [](VirtualBoard& b, const std::string&) {
       for (unsigned i = 0; i < 16; ++i)
         b.poke(static_cast<std::uint16_t>(0x4005 + i), static_cast<std::uint8_t>(0x41 + i));
     },
     {"dump", "$4005", "0x4014"},
     DONE,
     "4005  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGH IJKLMNOP\n",
     "",
     "xy\nmd 4005 10\n"},
    {"DumpDisassembly",
     [](VirtualBoard& b, const std::string&) {
       const std::uint8_t lda[] = {0x91, 0x40, 0x00, 0x03};
       for (unsigned i = 0; i < 4; ++i) b.poke(static_cast<std::uint16_t>(0x4000 + i), lda[i]);
     },
     {"dump", "4000", "4003", "--disasm"},
     DONE,
     "4000 \\(91\\) LDA +\\[4000\\]\n4003 \\(03\\) \\.BYTE 03\n",
     "",
     "xy\nmd 4000 4\n"},
    {"DumpJson",
     [](VirtualBoard& b, const std::string&) { b.poke(0x4001, 0xFF); },
     {"--json", "dump", "4000", "4002"},
     DONE,
     "\\{\"address\":16384,\"bytes\":\\[0,255,0\\]\\}\n",
     "",
     "xy\nmd 4000 3\n"},
    {"DumpBinary",
     [](VirtualBoard& b, const std::string&) { b.poke(0x4001, 0x0A); },
     {"dump", "4000", "4003", "--binary", "{dir}/raw.bin"},
     DONE,
     "",
     "",
     "xy\nmd 4000 4\n",
     [](VirtualBoard&, const std::string& dir) {
       EXPECT_EQ(file_text(dir + "/raw.bin"), std::string("\0\n\0\0", 4));
     }},
    {"Write",
     none,
     {"write", "4100", "01", "$fe", "0x7"},
     DONE,
     "",
     "",
     "xy\nmw 01 4100 1\nmw fe 4101 1\nmw 07 4102 1\n",
     [](VirtualBoard& b, const std::string&) {
       EXPECT_EQ(b.memory(0x4100, 3), (std::vector<std::uint8_t>{1, 0xFE, 7}));
     }},
    {"Purge",
     [](VirtualBoard& b, const std::string&) { b.poke(0x46FF, 0x77); },
     {"purge"},
     DONE,
     "",
     "",
     "xy\nmw 0 4000 700\n",
     [](VirtualBoard& b, const std::string&) { EXPECT_EQ(b.memory(0x46FF, 1)[0], 0); }},
    {"Flash",
     [](VirtualBoard& b, const std::string&) {
       for (unsigned i = 0; i < 16; ++i)
         b.poke(static_cast<std::uint16_t>(0x4000 + i), static_cast<std::uint8_t>(i * 3));
     },
     {"flash", "4000", "400f"},
     DONE,
     "",
     "",
     "xy\ncpflash 4000 f\n",
     [](VirtualBoard& b, const std::string&) { EXPECT_EQ(b.flash(0x4000, 16), b.memory(0x4000, 16)); }},
    {"Run", none, {"run"}, DONE, "", "", "xy\n\x02"},
    {"LoadVerifyRun",
     [](VirtualBoard&, const std::string& dir) { write_in(dir, "p.ram", program(4)); },
     {"load", "{dir}/p.ram", "--verify", "--run"},
     DONE,
     "loaded .*/p.ram: 4 records, 238 bytes in [0-9]+\\.[0-9] s \\([0-9.]+ (B|KiB)/s\\); "
     "verified 64 bytes in 1 md request; running\n",
     "",
     "xy\nload\n; generated\r\n(4[0-9A-F]{3}:( [0-9A-F]{2}){16}\r\n){4}END\r\nmd 4000 40\n\x02",
     [](VirtualBoard& b, const std::string&) {
       EXPECT_EQ(b.memory(0x4030, 2), (std::vector<std::uint8_t>{3, 4}));
     }},
    {"LoadJson",
     [](VirtualBoard&, const std::string& dir) { write_in(dir, "p.ram", program(2)); },
     {"--json", "load", "{dir}/p.ram", "--verify"},
     DONE,
     R"(\{"bytes":128,"file":".*/p.ram","loaded":true,"records":2,"run":false,"seconds":[0-9.]+,"verify":\{"bytes":32,"differing":0,"first_difference":null,"requests":1\}\}
)",
     "",
     "xy\nload\n[\\s\\S]*END\r\nmd 4000 20\n"},
    // ROM ignores writes: the board took the records and kept none of the first.
    {"LoadVerifyFindsWhatTheBoardDidNotKeep",
     [](VirtualBoard&, const std::string& dir) {
       write_in(dir, "rom.ram", record(0x3FFE, 0x10, 4) + "END\r\n");
     },
     {"load", "{dir}/rom.ram", "--verify"},
     FAILED,
     "",
     "verify: \\$3FFE holds \\$00, the file wrote \\$10 \\(2 of 4 bytes differ\\)",
     "xy\nload\n[\\s\\S]*END\r\nmd 3ffe 4\n"},
    // A file with a line that is no record is refused before anything is sent, the probe included.
    {"LoadBadRecordIsRefused",
     [](VirtualBoard&, const std::string& dir) {
       write_in(dir, "bad.ram", "4000: 1\r\nmw 55 4100 10\r\nEND\r\n");
     },
     {"load", "{dir}/bad.ram"},
     USAGE,
     "",
     "^trelliq-ctl: Line 1 of \".*/bad.ram\" is not a program record: 4000: 1; "
     "bad byte 1 \\(a blank and two hex digits expected\\); nothing was sent\n$",
     ""},
    {"LoadBadFileCannotBeVerified",
     [](VirtualBoard&, const std::string& dir) {
       write_in(dir, "bad.ram", "; ok\r\n4000: 01\r\nmd 0 10\r\nEND\r\n");
     },
     {"load", "{dir}/bad.ram", "--verify"},
     USAGE,
     "",
     "Line 3 of \".*/bad.ram\" is not a program record: md 0 10; not a record ",
     ""},
    // The board leaves load mode at END: what follows never reaches its prompt.
    {"LoadSendsNothingAfterEnd",
     [](VirtualBoard& b, const std::string& dir) {
       b.poke(0x4100, 0xA5);
       write_in(dir, "p.ram", program(2) + "mw 55 4100 10\r\neflash\r\n");
     },
     {"load", "{dir}/p.ram"},
     DONE,
     "loaded .*/p.ram: 2 records, 128 bytes in .*\n",
     "",
     "xy\nload\n; generated\r\n(4[0-9A-F]{3}:( [0-9A-F]{2}){16}\r\n){2}END\r\n",
     [](VirtualBoard& b, const std::string&) {
       EXPECT_EQ(b.memory(0x4100, 1).at(0), 0xA5);
       EXPECT_EQ(b.flash(0, 16), std::vector<std::uint8_t>(16, 0xFF));
     }},
    {"PurgeRefused",
     [](VirtualBoard& b, const std::string&) {
       b.poke(0x4000, 0x77);
       b.command("refuse mw");
     },
     {"purge"},
     FAILED,
     "",
     "the board refused the purge: Error: request refused",
     "xy\nmw 0 4000 700\n",
     [](VirtualBoard& b, const std::string&) { EXPECT_EQ(b.memory(0x4000, 1)[0], 0x77); }},
    {"UsageBadAddress", none, {"dump", "4000", "zz"}, USAGE, "", "END: \"zz\" is not an address", ""},
    {"UsageEndBelowStart", none, {"dump", "4010", "4000"}, USAGE, "", "END 4000 lies below START 4010", ""},
    {"UsageBytesPastTheEnd", none, {"write", "ffff", "01", "02"}, USAGE, "", "run past \\$FFFF", ""},
    {"UsageBadByte", none, {"write", "4000", "100"}, USAGE, "", "BYTE: \"100\" is not a byte", ""},
    {"UsageClockOutOfRange",
     none,
     {"clock", "20MHz"},
     USAGE,
     "",
     "SETTING: \"20MHz\" is outside the board's range",
     ""},
    {"UsageStepZero", none, {"step", "0"}, USAGE, "", "N: Value 0 not in range", ""},
    {"UsageStepCountAndUntil", none, {"step", "3", "--until", "4009"}, USAGE, "", "excludes", ""},
    {"UsageStepMaxWithoutUntil", none, {"step", "--max", "5"}, USAGE, "", "--max requires --until", ""},
    {"UsageStepBadAddress", none, {"step", "--until", "4g00"}, USAGE, "", "--until: \"4g00\" is not an address", ""},
    {"UsageStepTraceNotWritable",
     none,
     {"step", "--trace", "{dir}/no/such/dir/t.csv"},
     USAGE,
     "",
     "^trelliq-ctl: --trace: cannot write .*t.csv: No such file or directory\n$",
     ""},
    {"UsageAutostart", none, {"autostart", "maybe"}, USAGE, "", "STATE: ", ""},
    {"UsageFlashBackwards", none, {"flash", "4100", "4000"}, USAGE, "", "TO 4000 lies below FROM 4100", ""},
    {"UsageMissingFile", none, {"load", "{dir}/none.ram"}, USAGE, "", "FILE: File does not exist", ""},
    {"UsageUnknownCommand", none, {"fly"}, USAGE, "", "no command \"fly\"", ""},
    {"UsageBinaryNotWritable",
     none,
     {"dump", "0", "1", "--binary", "{dir}/no/such/dir/x"},
     USAGE,
     "",
     "--binary: cannot write .*no folder we may write in",
     ""},
    {"Help", none, {"help", "dump"}, DONE,
     "memory from START to END.*\nUsage: trelliq-ctl dump \\[OPTIONS\\] START END\n[\\s\\S]*--disasm[\\s\\S]*", "", ""},
    {"HelpOption", none, {"load", "--help"}, DONE, "load a .ram program[\\s\\S]*--verify[\\s\\S]*", "", ""},
    {"Version", none, {"--version"}, DONE, "trelliq-ctl 1\\.3\n", "", ""},
    {"VersionShort", none, {"-v"}, DONE, "trelliq-ctl 1\\.3\n", "", ""},
    {"HelpListsTheCommands", none, {"help"}, DONE,
     "trelliq-ctl: the Trelliq board[\\s\\S]*\nSubcommands:\n[\\s\\S]*\n  dump +memory[\\s\\S]*\n  term +a terminal[\\s\\S]*", "",
     ""},
    // Every line of a usage error names the program, CLI11's own messages too.
    {"UsageNoCommand", none, {}, USAGE, "", "^trelliq-ctl: A subcommand is required; trelliq-ctl help lists the commands\n$", ""},
    {"UsageRangeNamesTheProgram", none, {"step", "0"}, USAGE, "", "^trelliq-ctl: N: Value 0 not in range[^\n]*\n$", ""},
    {"UsageTimeoutNotANumber", none, {"expect", "x", "--timeout", "nan"}, USAGE, "",
     "^trelliq-ctl: --timeout: \"nan\" is not a number of seconds[^\n]*\n$", ""},
    {"UsageTimeoutInfinite", none, {"expect", "x", "--timeout", "inf"}, USAGE, "", "^trelliq-ctl: --timeout: ", ""},
    {"UsageBinaryWithoutAName", none, {"dump", "0", "1", "--binary", ""}, USAGE, "",
     "^trelliq-ctl: dump: --binary: the file name is empty\n$", ""},
    {"UsageEmptyExpect", none, {"expect", ""}, USAGE, "", "^trelliq-ctl: expect: TEXT is empty\n$", ""},
    {"HelpUnknown", none, {"help", "fly"}, USAGE, "", "no command \"fly\"", ""},
};

class CtlCommand : public CtlTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CtlCommand, OutputStatusAndWhatTheBoardReceived) {
  const Case& c = GetParam();
  const std::string dir = session_.dir().string();
  c.setup(*board, dir);
  std::vector<std::string> args;
  for (std::string a : c.args) {
    if (auto at = a.find("{dir}"); at != std::string::npos) a.replace(at, 5, dir);
    args.push_back(a);
  }
  const ChildResult r = ctl(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << "stdout: " << ::testing::PrintToString(r.out);
  if (c.err.empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << "stderr: " << r.err;
  // What trelliq-ctl wrote last (the run byte) can still be on its way to the board's thread.
  const std::regex received(c.received);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!std::regex_match(board->received(), received) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(std::regex_match(board->received(), received))
      << "received: " << ::testing::PrintToString(board->received());
  if (c.check) c.check(*board, dir);
}

INSTANTIATE_TEST_SUITE_P(Table, CtlCommand, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CtlTest, PortsListsThePublishedBoard) {
  const ChildResult r = run_child({TRELLIQ_CTL_BIN, "ports"});
  EXPECT_EQ(r.status, DONE) << r.err;
  EXPECT_TRUE(
      std::regex_search(r.out, std::regex(board->published_path() + " +virtual +" + board->slave_path())))
      << r.out;
  const ChildResult j = run_child({TRELLIQ_CTL_BIN, "--json", "ports"});
  EXPECT_NE(j.out.find("\"device\":\"" + board->slave_path() + "\",\"kind\":\"virtual\",\"name\":\"" +
                       board->published_path() + "\"}"),
            std::string::npos)
      << j.out;
}

// Scripts must not depend on what the GUI did: the port trelliq_load remembers is never read.
TEST_F(CtlTest, ThePortTheLoaderRemembersIsNotUsed) {
  const std::string config = session_.dir().string() + "/config";
  std::filesystem::create_directories(config + "/trelliq");
  std::ofstream(config + "/trelliq/settings.conf") << "last_port=" << board->slave_path() << "\n";
  const char* old_config = getenv("XDG_CONFIG_HOME");
  const std::string saved = old_config ? old_config : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  unsetenv("TRELLIQ_PORT");
  const ChildResult r = run_child({TRELLIQ_CTL_BIN, "reset"});
  if (old_config) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_NE(r.status, DONE);
  EXPECT_NE(r.err.find("/dev/ttyUSB0"), std::string::npos) << r.err;
  EXPECT_EQ(board->received(), "");
}

TEST_F(CtlTest, PortFromTheEnvironmentAndPortErrors) {
  setenv("TRELLIQ_PORT", board->slave_path().c_str(), 1);
  ChildResult r = run_child({TRELLIQ_CTL_BIN, "reset"});
  unsetenv("TRELLIQ_PORT");
  EXPECT_EQ(r.status, DONE) << r.err;
  EXPECT_EQ(board->received(), "\x03");

  r = run_child({TRELLIQ_CTL_BIN, "-p", session_.dir().string() + "/nothing", "reset"});
  EXPECT_EQ(r.status, PORT_ERROR);
  EXPECT_NE(r.err.find("cannot open \"" + session_.dir().string() + "/nothing\": No such file or directory"),
            std::string::npos)
      << r.err;

  // The GUI holds its port as open_port holds it here.
  reset_core();
  ASSERT_TRUE(open_port(board->slave_path())) << last_open_error();
  board->clear_received();
  r = ctl({"regs"});
  session().close_port();
  reset_core();
  EXPECT_EQ(r.status, PORT_ERROR);
  // This test holds it, and this process is what the busy message names.
  EXPECT_NE(r.err.find(board->slave_path() + " is busy: unit_tests (process " + std::to_string(getpid()) +
                       ") is using it"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("trelliq_load"), std::string::npos) << "no program is blamed on a guess: " << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(board->received(), "");
}

TEST_F(CtlTest, SilentBoardIsNoAnswerWithinTheBounds) {
  const std::string kept = file("kept.bin", "the last dump");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"regs"},
                                             {"reset"},
                                             {"dump", "4000", "40ff", "--binary", kept},
                                             {"load", TRELLIQ_SOURCE_DIR "/examples/led_counter.ram"}}) {
    SCOPED_TRACE(args[0]);
    board->command("silent");
    const auto t0 = std::chrono::steady_clock::now();
    const ChildResult r = ctl(args);
    EXPECT_EQ(r.status, NO_ANSWER) << r.err;
    EXPECT_LT(elapsed_ms(t0), 10000);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    board->command("back");
  }
  EXPECT_EQ(file_text(kept), "the last dump") << "a dump that did not come replaces no file";
}

// The board's memory changes behind the load: the read-back finds the byte the board holds now.
TEST_F(CtlTest, VerifyFindsMemoryChangedDuringTheLoad) {
  const std::string path = file("p.ram", program(48));
  Child c = Child::spawn(argv({"load", path, "--verify"}));
  ASSERT_TRUE(c.ok());
  // Once the board has the second record it has stored the first; END is 47 records away.
  ASSERT_TRUE(board->wait_received(record(0x4010, 1), 20000));
  board->poke(0x4003, 0xEE);
  EXPECT_EQ(c.wait(), FAILED) << c.err();
  EXPECT_NE(c.err().find("verify: $4003 holds $EE, the file wrote $03 (1 of 768 bytes differ)"),
            std::string::npos)
      << c.err();
}

TEST_F(CtlTest, HangUpDuringLoadIsALostLine) {
  const std::string path = file("p.ram", program(200));
  Child c = Child::spawn(argv({"load", path}));
  ASSERT_TRUE(board->wait_received(record(0x4020, 2), 20000));
  board->command("hangup");
  EXPECT_EQ(c.wait(), NO_ANSWER) << c.err();
  EXPECT_NE(c.err().find("the line to the board was lost"), std::string::npos) << c.err();
}

// Ctrl-C during a load is the load's Cancel: whole pieces only, then nothing more; the status is
// the one shells expect of an interrupted program (128 + the signal's number).
TEST_F(CtlTest, InterruptCancelsALoad) {
  const std::string path = file("p.ram", program(400));
  for (const auto& [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(sig);
    board->clear_received();
    Child c = Child::spawn(argv({"load", path}));
    ASSERT_TRUE(board->wait_received(record(0x4020, 2), 20000));
    c.signal(sig);
    EXPECT_EQ(c.wait(), status) << c.err();
    const std::regex interrupted("the load of .*p.ram was interrupted after [0-9]+ of 400 records; the board");
    EXPECT_TRUE(std::regex_search(c.err(), interrupted)) << c.err();
    EXPECT_EQ(c.err().find("piece"), std::string::npos) << c.err();
    const std::string got = board->received();
    EXPECT_EQ(got.find("END"), std::string::npos);
    const std::regex whole_records("xy\nload\n; generated\r\n(4[0-9A-F]{3}:( [0-9A-F]{2}){16}\r\n)+");
    EXPECT_TRUE(std::regex_match(got, whole_records))
        << "whole records only: " << got.substr(got.size() > 80 ? got.size() - 80 : 0);
    // The board gives up its load after two seconds without a record; the next load finds its prompt.
    const auto idle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (board->command("status").rfind("at the prompt", 0) != 0 && std::chrono::steady_clock::now() < idle)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Outside a load the signal ends the program as always.
  Child waiting = Child::spawn(argv({"-d", "expect", "never", "--timeout", "20"}));
  ASSERT_TRUE(waiting.collect_until("expect(): waiting 20000 ms for \"never\"", 10000)) << waiting.err();
  waiting.signal(SIGINT);
  EXPECT_EQ(waiting.wait(10000), -1) << "killed by the signal";
}

// Ctrl-C during a run of steps stops it once the step being answered has come: no step goes out
// after it, and the trace holds a row for every step the board answered.
TEST_F(CtlTest, InterruptStopsARunOfSteps) {
  const std::string trace = (session_.dir() / "run.csv").string();
  for (const auto& [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(sig);
    board->clear_received();
    Child c = Child::spawn(argv({"-q", "step", "--until", "3fff", "--max", "1000000", "--trace", trace}));
    ASSERT_TRUE(board->wait_received("\x01\x01\x01", 20000));
    c.signal(sig);
    EXPECT_EQ(c.wait(), status) << c.err();
    const std::string got = board->received();
    const std::size_t steps = static_cast<std::size_t>(std::count(got.begin(), got.end(), '\x01'));
    EXPECT_NE(c.err().find("stopped after " + std::to_string(steps) + " steps"), std::string::npos) << c.err();
    const std::string rows = file_text(trace);
    EXPECT_EQ(static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')), steps + 1) << "a header and a row a step";
    // The board is at its prompt: the last answer was read whole and nothing more was asked.
    EXPECT_EQ(board->command("status").rfind("at the prompt", 0), 0u) << board->command("status");
  }
}

// A file with a bad record and commands after it, to a board that answers at the line's pace: the
// file is refused before the first byte, so no command can run however late the board's error came.
TEST_F(CtlTest, RefusedFileSendsNothingToAPacedBoard) {
  BoardOptions o;
  o.name = "ctl38400";
  o.baud = 38400;
  o.log_file = (session_.dir() / "paced.log").string();
  VirtualBoard& paced = session_.start(o);
  ASSERT_TRUE(paced.serving()) << paced.last_error();
  for (unsigned a = 0x4100; a < 0x4110; ++a) paced.poke(static_cast<std::uint16_t>(a), 0xA5);
  const std::string path = file("bad.ram", "; p\r\n4000: 01 0G\r\nmw 55 4100 10\r\neflash\r\nEND\r\n");
  const ChildResult r = run_child({TRELLIQ_CTL_BIN, "-p", paced.slave_path(), "load", path});
  EXPECT_EQ(r.status, USAGE) << r.err;
  EXPECT_EQ(r.err, "trelliq-ctl: Line 2 of \"" + path +
                       "\" is not a program record: 4000: 01 0G; "
                       "bad byte 2 (a blank and two hex digits expected); nothing was sent\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(paced.memory(0x4100, 16), std::vector<std::uint8_t>(16, 0xA5)) << "mw ran";
  EXPECT_EQ(paced.flash(0, 16), std::vector<std::uint8_t>(16, 0xFF)) << "eflash ran";
  EXPECT_EQ(paced.received(), "");
  paced.stop();
  EXPECT_EQ(logged_received(o.log_file), "") << "the board's log shows bytes received";
}

// On a terminal the load's progress counts the file's records and bytes, with a rate; the summary
// gives the records, the bytes, the time and the rate.
TEST_F(CtlTest, LoadProgressAndSummaryCountRecordsAndBytes) {
  const std::string path = file("p.ram", program(60));  // 3318 bytes
  Child c = Child::spawn(argv({"load", path}), Child::Input::Terminal);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.wait(), DONE) << c.out();
  const std::string& shown = c.out();
  EXPECT_TRUE(std::regex_search(shown, std::regex("load   0%  0 of 60 records  0 B of 3\\.2 KiB"))) << shown;
  const std::regex at_end("load 100%  60 of 60 records  3\\.2 KiB of 3\\.2 KiB  [0-9.]+ (B|KiB)/s");
  EXPECT_TRUE(std::regex_search(shown, at_end)) << shown;
  const std::regex summary(
      "loaded .*/p.ram: 60 records, 3\\.2 KiB in [0-9]+\\.[0-9] s \\([0-9.]+ (B|KiB)/s\\)\r?\n");
  EXPECT_TRUE(std::regex_search(shown, summary)) << shown;
  EXPECT_EQ(shown.find("piece"), std::string::npos) << shown;
}

// Announces TEXT on the board's console until trelliq-ctl has ended; it sees whatever came
// after it opened the port.
int announce_while_running(VirtualBoard& board, Child& c, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (c.running() && std::chrono::steady_clock::now() < deadline) {
    board.command("announce " + text);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return c.wait();
}

TEST_F(CtlTest, ExpectFindsAnAnnouncedText) {
  Child c = Child::spawn(argv({"expect", "Hello, board", "--timeout", "20"}));
  EXPECT_EQ(announce_while_running(*board, c, "Hello, board\\r\\n"), DONE) << c.err();
  EXPECT_NE(c.out().find("Hello, board"), std::string::npos) << c.out();
  EXPECT_EQ(board->received(), "") << "expect sends nothing";
}

// The same through the program: trelliq-sim's console announces the text.
TEST_F(CtlTest, ExpectFindsATextAnnouncedOnTrelliqSimsConsole) {
  Child sim = Child::spawn({TRELLIQ_SIM_BIN, "--name", "ctlsim"}, Child::Input::Pipe);
  ASSERT_TRUE(sim.collect_until("\n", 20000)) << sim.err();
  const std::string slave = sim.out().substr(0, sim.out().find('\n'));
  Child c = Child::spawn({TRELLIQ_CTL_BIN, "-p", slave, "expect", "PASS 3/3", "--timeout", "20"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (c.running() && std::chrono::steady_clock::now() < deadline) {
    sim.write_input("announce tests: PASS 3/3\\r\\n\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(c.wait(), DONE) << c.err();
  EXPECT_NE(c.out().find("tests: PASS 3/3"), std::string::npos) << c.out();
  sim.write_input("quit\n");
  EXPECT_EQ(sim.wait(), 0) << sim.err();
}

// The line TEXT came on, whole and with its line end, and nothing else; a prompt, which the
// board never ends, is printed as a line of its own.
TEST_F(CtlTest, ExpectPrintsTheWholeLineTheTextCameOn) {
  struct Case {
    const char* text;
    const char* announce;  // trelliq-sim's escapes
    const char* out;
  };
  const Case cases[] = {
      {"PASS", "boot\\r\\ntests: PASS 3/3 (12 of 12 in 1.2 s)\\r\\nnext line\\r\\n",
       "tests: PASS 3/3 (12 of 12 in 1.2 s)\r\n"},
      {"Hello", "Hello from the board\\r\\n", "Hello from the board\r\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    Child c = Child::spawn(argv({"expect", t.text, "--timeout", "20"}));
    EXPECT_EQ(announce_while_running(*board, c, t.announce), DONE) << c.err();
    EXPECT_EQ(c.out(), t.out);
  }
  // The reset button's banner ends in the prompt, to which no line end ever follows.
  Child prompt = Child::spawn(argv({"-d", "expect", "# ", "--timeout", "20"}));
  ASSERT_TRUE(prompt.collect_until("expect(): waiting", 10000)) << prompt.err();
  board->command("reset");
  EXPECT_EQ(prompt.wait(), DONE) << prompt.err();
  EXPECT_EQ(prompt.out(), "# \n");
}

// A result that does not reach standard output fails the run: its reason, status 1.
TEST_F(CtlTest, StandardOutputThatFailsIsAFailure) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"dump", "0", "ffff"}, {"--json", "regs"}, {"clock"}, {"--help"}, {"help"}, {"-v"}}) {
    SCOPED_TRACE(args[0]);
    std::string line = "exec";
    for (const std::string& a : argv(args)) line += " '" + a + "'";
    const ChildResult r = run_child({"/bin/sh", "-c", line + " > /dev/full"});
    EXPECT_EQ(r.status, FAILED) << r.err;
    EXPECT_NE(r.err.find("trelliq-ctl: cannot write the output: No space left on device"), std::string::npos)
        << r.err;
  }
}

// Under a file size limit the binary dump fails as on a full disk: the reason, status 1, the old
// file whole, no temporary file left. SIGXFSZ is left at its default here, as a shell leaves it.
TEST_F(CtlTest, DumpIntoAFileUnderAFileSizeLimitFailsWithItsReason) {
  const std::string kept = file("kept.bin", "the last dump");
  std::string line = "ulimit -f 8; exec";  // 8 blocks: a few KiB, less than the 64 KiB asked
  for (const std::string& a : argv({"dump", "0", "ffff", "--binary", kept})) line += " '" + a + "'";
  const ChildResult r = run_child({"/bin/sh", "-c", line});
  EXPECT_EQ(r.status, FAILED) << "not ended by SIGXFSZ: " << r.err;
  EXPECT_NE(r.err.find("cannot write " + kept + ": File too large"), std::string::npos) << r.err;
  EXPECT_EQ(file_text(kept), "the last dump");
  for (const auto& e : fs::directory_iterator(session_.dir()))
    EXPECT_EQ(e.path().filename().string().find(".kept.bin."), std::string::npos) << e.path();
}

TEST_F(CtlTest, ExpectTimesOut) {
  Child other = Child::spawn(argv({"expect", "PASS", "--timeout", "0.5"}));
  EXPECT_EQ(announce_while_running(*board, other, "FAIL\\r\\n"), FAILED) << other.err();
  EXPECT_NE(other.out().find("FAIL"), std::string::npos);
  EXPECT_NE(other.err().find("\"PASS\" did not come"), std::string::npos) << other.err();

  const ChildResult quiet = ctl({"expect", "PASS", "--timeout", "0.3"});
  EXPECT_EQ(quiet.status, NO_ANSWER);
  EXPECT_EQ(quiet.out, "");
  EXPECT_NE(quiet.err.find("nothing came from the board"), std::string::npos) << quiet.err;
}

termios terminal_settings(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

// trelliq-ctl term on a pseudo-terminal: keys reach the board, its answer comes back, and each way
// out leaves the terminal as it was.
TEST_F(CtlTest, TermThroughAPseudoTerminal) {
  enum class End { CtrlBracket, Signal, LineLost };
  for (End end : {End::CtrlBracket, End::Signal, End::LineLost}) {
    SCOPED_TRACE(static_cast<int>(end));
    board->clear_received();
    const std::string log = session_.dir().string() + "/term.log";
    fs::remove(log);
    Child c = Child::spawn(argv({"term", "--log", log}), Child::Input::Terminal);
    ASSERT_TRUE(c.ok());
    const termios before = c.terminal_at_start();
    ASSERT_TRUE(before.c_lflag & ICANON);
    // Raw mode is on once it is ready for keys.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((terminal_settings(c.terminal()).c_lflag & ICANON) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(terminal_settings(c.terminal()).c_lflag & ICANON);

    c.write_input("info\n");
    EXPECT_TRUE(board->wait_received("info\n", 10000)) << board->received();
    EXPECT_TRUE(c.collect_until("CPU", 10000)) << c.out();
    EXPECT_TRUE(c.collect_until("# ", 10000)) << c.out();

    switch (end) {
      case End::CtrlBracket:
        c.write_input("\n\x1dy\n");
        EXPECT_EQ(c.wait(), DONE) << c.out();
        EXPECT_TRUE(board->wait_received("info\n\n", 5000));
        EXPECT_EQ(board->received(), "info\n\n") << "keys after Ctrl-] are not sent";
        break;
      case End::Signal:
        c.signal(SIGTERM);
        EXPECT_EQ(c.wait(), DONE) << c.out();
        break;
      case End::LineLost:
        board->command("hangup");
        EXPECT_EQ(c.wait(), NO_ANSWER) << c.out();
        EXPECT_NE(c.out().find("the line to the board was lost"), std::string::npos) << c.out();
        break;
    }
    EXPECT_TRUE(same_settings(terminal_settings(c.terminal()), before))
        << "the terminal's settings came back";
    EXPECT_NE(file_text(log).find("CPU"), std::string::npos) << "the log holds what was received";
  }
}

// --timestamps: every line received begins with the host's time, on the output and in the log,
// and the board's text is otherwise as it came.
TEST_F(CtlTest, TermTimestampsEachLineReceived) {
  const std::string log = session_.dir().string() + "/stamped.log";
  Child c = Child::spawn(argv({"term", "--timestamps", "--log", log}), Child::Input::Terminal);
  ASSERT_TRUE(c.ok());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((terminal_settings(c.terminal()).c_lflag & ICANON) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  c.write_input("info\n");
  ASSERT_TRUE(c.collect_until("CPU", 10000)) << c.out();
  ASSERT_TRUE(c.collect_until("# ", 10000)) << c.out();
  c.write_input("\x1d");
  EXPECT_EQ(c.wait(), DONE) << c.out();

  const std::regex stamp(R"(\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}\] )");
  const std::string logged = file_text(log);
  ASSERT_NE(logged.find("CPU"), std::string::npos) << logged;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < logged.size();) {
    ++lines;
    EXPECT_TRUE(std::regex_search(logged.substr(at, STAMP_LENGTH), stamp, std::regex_constants::match_continuous))
        << "line " << lines << " of the log: " << logged.substr(at, 40);
    const std::size_t end = logged.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_GE(lines, 3u);
  const std::string unstamped = std::regex_replace(logged, stamp, "");
  EXPECT_EQ(unstamped.find('['), std::string::npos) << "no stamp in the middle of a line: " << logged;
  EXPECT_NE(c.out().find(logged), std::string::npos) << "the output shows what the log holds:\n" << c.out();
}

TEST_F(CtlTest, TermEndsAtTheEndOfInput) {
  Child c = Child::spawn(argv({"term"}), Child::Input::Pipe);
  c.write_input("rdump\n");
  ASSERT_TRUE(board->wait_received("rdump\n", 10000));
  c.close_input();
  EXPECT_EQ(c.wait(), DONE) << c.err();
  EXPECT_EQ(board->received(), "rdump\n");
}

}  // namespace
