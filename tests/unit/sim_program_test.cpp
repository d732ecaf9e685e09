// trelliq-sim as a program: slave path first, serving with standard input at its end, links
// published and removed, commands on standard input, signals end it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sim_fixture.h"

namespace {

// A child trelliq-sim with pipes on its standard input and output.
class SimProcess {
 public:
  // Returns true once the fork succeeded, which does not prove that the program ran: a failed exec
  // shows up later as exit status 127. With stdin_at_eof the child finds its input already ended.
  bool start(const std::vector<std::string>& args, bool stdin_at_eof) {
    int in[2];
    int out[2];
    // The copies made by dup2 do not carry O_CLOEXEC, so the program keeps only its standard
    // descriptors. Were the write end of its own input left open in it, it would never see the end
    // of that input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(TRELLIQ_SIM_BIN));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TRELLIQ_SIM_BIN, argv.data());
      // _exit skips the exit handlers and stdio buffers that the child copied from the test
      // process.
      _exit(127);
    }
    // The parent must drop the child's ends: with out[1] still open here, reading would not report
    // the end of output after the child exits.
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    if (stdin_at_eof) {
      close(in_);
      in_ = -1;
    }
    return pid_ > 0;
  }
  ~SimProcess() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    // A child already collected by wait_exit() is left alone, since its process id may belong to
    // another process by then. Otherwise it is killed and waited for, so no zombie remains.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The first line of standard output, without its line feed.
  std::string first_line(int timeout_ms) {
    // Reads one byte at a time, so output after the line feed stays in the pipe for a later read.
    // At a timeout or the end of output the result is empty, even if part of a line had come.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }
  // Standard output up to its end.
  std::string all_output(int timeout_ms) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      // Short waits let the loop look at the deadline again at least every 100 ms or so while the
      // child is silent.
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[1024];
      ssize_t n = read(out_, buf, sizeof buf);
      // Reached when the child's output is closed, normally by its exit. At the deadline the text
      // read so far is returned instead.
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Sends the text as it is; the caller adds the line feed that ends a command.
  void type(const std::string& text) { [[maybe_unused]] ssize_t n = write(in_, text.data(), text.size()); }
  // Exit status, or -1 when it did not end within timeout_ms.
  int wait_exit(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // Death by signal is reported as 128 plus its number, so an unhandled SIGTERM (15) would
        // give 143 and cannot be taken for a normal exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

using SimProgramTest = SimTest;

TEST_F(SimProgramTest, PrintsItsSlaveFirstAndServesWithInputAtEnd) {
  std::string link = tmp_.path() + "/trelliq0";
  SimProcess sim;
  ASSERT_TRUE(sim.start({"--link", link, "--name", "progtest"}, true));
  std::string slave = sim.first_line(5000);
  ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
  // The published name joins the board name and the process id, as in progtest.1234, so it can
  // only be built once the child runs.
  std::string published = runtime_ + "/trelliq/progtest." + std::to_string(sim.pid());

  // Standard input is at its end already; the board answers all the same.
  BoardClient c;
  ASSERT_TRUE(c.open(link));
  c.send("xy\n");
  EXPECT_EQ(c.read_until("# ", 5000), "xy\r\nError: unknown command, help lists the commands\r\n# ");
  char target[256] = {};
  // readlink does not terminate its result; the zeroed buffer with its last byte held back does.
  ASSERT_GT(readlink(published.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), slave);
  c.close();

  kill(sim.pid(), SIGTERM);
  // Status 0 shows that the program caught the signal and ended on its own, which is when both
  // links must be gone.
  EXPECT_EQ(sim.wait_exit(5000), 0);
  EXPECT_NE(access(link.c_str(), F_OK), 0) << "link removed at the end";
  EXPECT_NE(access(published.c_str(), F_OK), 0);
}

TEST_F(SimProgramTest, TakesConsoleCommandsOnStandardInput) {
  SimProcess sim;
  ASSERT_TRUE(sim.start({"--name", "progcmd"}, false));
  std::string slave = sim.first_line(5000);
  BoardClient c;
  ASSERT_TRUE(c.open(slave));
  // The program receives the \r and \n after "display" as backslash sequences and turns them into
  // CR LF itself; only the final line feed is real and ends the command.
  sim.type("announce Memory display\\r\\n\n");
  EXPECT_EQ(c.read_until("\r\n", 5000), "Memory display\r\n");
  sim.type("quit\n");
  EXPECT_EQ(sim.wait_exit(5000), 0);
}

TEST_F(SimProgramTest, HelpListsEveryOptionAndConsoleCommand) {
  SimProcess sim;
  ASSERT_TRUE(sim.start({"--help"}, true));
  // The output is read to its end before the exit is awaited, so the child cannot block on a full
  // pipe.
  std::string help = sim.all_output(5000);
  for (const char* word :
       {"--link", "--name", "--baud", "--log", "--flash", "--autostart", "reset", "announce", "regdump",
        "memdisplay", "keypad", "autostart on|off", "silent", "back", "deaf", "half", "garbage", "flood", "nul", "hangup", "status", "quit"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  EXPECT_EQ(sim.wait_exit(5000), 0);
}

TEST_F(SimProgramTest, VersionIsItsOnlyOutput) {
  for (const char* option : {"-v", "--version"}) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({option}, true));
    EXPECT_EQ(sim.all_output(5000), "trelliq-sim 1.3\n") << option;
    EXPECT_EQ(sim.wait_exit(5000), 0) << option;
  }
}

TEST_F(SimProgramTest, RefusesBadOptionsAndShowsHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Help ends with 0; a bad value, a missing value, an unknown option and a stray argument each
  // end with 2.
  const Case cases[] = {
      {{"--help"}, 0}, {{"--baud", "fast"}, 2}, {{"--link"}, 2}, {{"--frobnicate"}, 2}, {{"/dev/ttyUSB0"}, 2},
  };
  for (const Case& c : cases) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(c.args, true));
    EXPECT_EQ(sim.wait_exit(5000), c.status) << c.args[0];
  }
}

}  // namespace
