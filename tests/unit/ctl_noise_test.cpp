// trelliq-ctl against a board whose answers carry line noise where the values stand: a value the
// answer does not hold is an error (status 1, the value and the line it came in), never a value
// made up from the noise; the same board without the noise gives the values.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "pty_pair.h"

namespace {

constexpr int DONE = 0, FAILED = 1;

// The monitor's answers, as the virtual board sends them, for a table of requests.
const std::string PROBE = "xy\r\nError: unknown command, help lists the commands\r\n# ";
const std::string MD_HEADER = "addr:  0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F\r\n";

std::string md_one(const std::string& addr, const std::string& value_line, bool cr_form = false) {
  std::string upper = addr;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "md " + addr + " 1\r\n" + (cr_form ? "" : "\r\n") + "Memory dump " + upper + " - " + upper + "\r\n" +
         MD_HEADER + value_line + "\r\n\r\n# ";
}

std::string rdump(const std::string& acc, const std::string& sr) {
  return "rdump\r\n\r\nCPU register dump\r\nPC  = $4000\r\nIR  = $00\r\n" + acc + "\r\n" + sr +
         "\r\nX   = $0000\r\nSP  = $EFF0\r\nIV  = $0000\r\nflags I O N Z C: 0 0 0 0 0\r\n# ";
}

std::string info(const std::string& clock_line) {
  return "info\r\n\r\nTrelliq board\r\nFPGA version:        $21\r\nCPU version:         $13\r\n"
         "monitor version:     V1.3\r\n" +
         clock_line + "\r\nSPI flash signature: $14\r\n\r\n# ";
}

std::string md_range(const std::string& first_row) {
  return "md 4000 12\r\n\r\nMemory dump 4000 - 4011\r\n" + MD_HEADER + first_row +
         "\r\n4010: 00 00\r\n\r\n# ";
}

std::map<std::string, std::string> io_answers(const std::string& display_line) {
  std::map<std::string, std::string> m;
  for (const char* a : {"f032", "f011", "f012", "f014", "f015", "f036", "f017", "f018"}) {
    std::string upper = a;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m[std::string("md ") + a + " 1\r\n"] = md_one(a, upper + ": 01", true);
  }
  m["md f031 1\r\n"] = md_one("f031", display_line, true);
  return m;
}

// Plays the monitor on a pseudo-terminal: each request that arrives gets its answer from the table.
class ScriptedBoard {
 public:
  explicit ScriptedBoard(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
    answers_["xy\n"] = PROBE;
    keep_ = pty_.open_slave();  // the line stays up between the runs of trelliq-ctl
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedBoard() {
    stop_ = true;
    thread_.join();
  }
  ScriptedBoard(const ScriptedBoard&) = delete;
  ScriptedBoard& operator=(const ScriptedBoard&) = delete;
  bool ok() const { return pty_.ok() && keep_ >= 0; }
  const std::string& path() const { return pty_.slave_path(); }

 private:
  void serve() {
    std::string pending;
    while (!stop_) {
      pollfd p{pty_.master_fd(), POLLIN, 0};
      if (poll(&p, 1, 20) != 1 || !(p.revents & POLLIN)) continue;
      char buf[256];
      const ssize_t n = read(pty_.master_fd(), buf, sizeof buf);
      if (n <= 0) continue;
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
        const std::string request = pending.substr(0, lf + 1);
        pending.erase(0, lf + 1);
        if (auto it = answers_.find(request); it != answers_.end()) pty_.send(it->second);
      }
    }
  }

  PtyPair pty_;
  int keep_ = -1;
  std::map<std::string, std::string> answers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Case {
  const char* name;
  std::map<std::string, std::string> answers;
  std::vector<std::string> args;
  int status;
  std::string out;  // a regular expression over standard output
  std::string err;  // text that must stand in standard error ("": it is empty)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case CASES[] = {
    {"ClockClean",
     {{"md f036 1\n", md_one("f036", "F036: 02")}},
     {"clock"},
     DONE,
     "6.25 MHz \\(divider \\$02\\)\n",
     ""},
    // High-bit noise where the divider stands read as divider 0, 12.5 MHz.
    {"ClockNoise",
     {{"md f036 1\n", md_one("f036", "F036: \xB0\xB2")}},
     {"--json", "clock"},
     FAILED,
     "",
     "trelliq-ctl: the board's answer could not be read: CPU clock divider in \"F036: \\xB0\\xB2\\r\\n\"\n"},
    {"RegsClean",
     {{"rdump\n", rdump("ACC = $5A", "SR  = $13")}},
     {"--json", "regs"},
     DONE,
     "\\{\"acc\":\\{\"text\":\"\\$5A\",\"value\":90\\}.*\"sr\":\\{\"C\":true,\"I\":true,\"N\":false,\"O\":"
     "false,\"Z\":true\\}.*\n",
     ""},
    // The accumulator's "$" lost to noise: its value was null, and the run exited 0.
    {"RegsNoDollar",
     {{"rdump\n", rdump("ACC = \xA4"
                        "5A",
                        "SR  = $13")}},
     {"--json", "regs"},
     FAILED,
     "",
     "could not be read: Accumulator in \"ACC = \\xA45A\\r\\n\""},
    // Noise after the "$" of the status register: every flag read 0.
    {"RegsFlagsNoise",
     {{"rdump\n", rdump("ACC = $5A", "SR  = $\xB1\xB3")}},
     {"regs"},
     FAILED,
     "",
     "could not be read: Status Reg in "},
    {"AutostartNoise",
     {{"md fe7a 1\n", md_one("fe7a", "FE7A: \xB0\xB1")}},
     {"autostart", "on"},
     FAILED,
     "",
     "could not be read: autostart flag in "},
    {"DumpNoise",
     {{"md 4000 12\n", md_range("4000: 00 11 22 \xB3\xB3 44 55 66 77  88 99 AA BB CC DD EE FF")}},
     {"dump", "4000", "4011"},
     FAILED,
     "",
     "could not be read: memory row in \"4000: 00 11 22 \\xB3\\xB3 44"},
    {"DumpClean",
     {{"md 4000 12\n", md_range("4000: 00 11 22 33 44 55 66 77  88 99 AA BB CC DD EE FF")}},
     {"dump", "4000", "4011"},
     DONE,
     "4000  00 11 22 33 44 55 66 77  88 99 AA BB CC DD EE FF  [^\n]*\n4010  00 00 [^\n]*\n",
     ""},
    {"InfoNoise",
     {{"info\n", info("CPU clock divider:   $\xB1\xB2")}},
     {"info"},
     FAILED,
     "",
     "could not be read: CPU clock speed: in "},
    {"IoNoise",
     io_answers("F031: \xB5\xB5"),
     {"io"},
     FAILED,
     "",
     "could not be read: I/O register $F031 in "},
    {"IoClean", io_answers("F031: 5A"), {"io"}, DONE, "\\$F031 Display   = \\$5A\n[\\s\\S]*", ""},
};

class CtlNoise : public ::testing::TestWithParam<Case> {};

TEST_P(CtlNoise, AValueTheAnswerDoesNotHoldIsAnError) {
  const Case& c = GetParam();
  ScriptedBoard board(c.answers);
  ASSERT_TRUE(board.ok());
  std::vector<std::string> argv{TRELLIQ_CTL_BIN, "-p", board.path()};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const ChildResult r = run_child(argv);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << "stdout: " << ::testing::PrintToString(r.out);
  if (c.err.empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << "stderr: " << r.err;
  if (c.status == FAILED) { EXPECT_TRUE(std::regex_search(r.err, std::regex("^trelliq-ctl: "))) << r.err; }
}

INSTANTIATE_TEST_SUITE_P(Table, CtlNoise, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
