// trelliq_load run as a user runs it, with no display: its screens, exit statuses and the one-line
// error without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "screens.h"

extern char** environ;

namespace {

// Standard input: closed, at its end, or a terminal on which nobody types.
enum class Stdin { Closed, DevNull, Terminal };

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally in time
  std::string out;
  std::string err;
};

// Appends whatever fd has until end of file; false when the deadline passed first.
bool drain(int out_fd, int err_fd, RunResult& r, std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) return false;
    for (pollfd& p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        p.fd = -1;
        --open_fds;
        continue;
      }
      (p.fd == out_fd ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  return true;
}

RunResult run_loader(const std::vector<std::string>& args, Stdin input) {
  RunResult r;
  int out[2], err[2];
  int term_master = -1, term_slave = -1;
  if (pipe(out) != 0 || pipe(err) != 0) return r;
  if (input == Stdin::Terminal && openpty(&term_master, &term_slave, nullptr, nullptr, nullptr) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  switch (input) {
    case Stdin::Closed:
      posix_spawn_file_actions_addclose(&fa, STDIN_FILENO);
      break;
    case Stdin::DevNull:
      posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      break;
    case Stdin::Terminal:
      posix_spawn_file_actions_adddup2(&fa, term_slave, STDIN_FILENO);
      break;
  }
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
  for (int fd : {out[0], out[1], err[0], err[1], term_master, term_slave}) {
    if (fd >= 0) posix_spawn_file_actions_addclose(&fa, fd);
  }

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    if (v.rfind("LC_ALL=", 0) == 0) continue;
    env_text.push_back(v);
  }
  env_text.push_back("LC_ALL=C");  // no locale warning of the toolkit on standard error
  std::vector<char*> envp;
  for (std::string& v : env_text) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{TRELLIQ_LOAD_BIN};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, TRELLIQ_LOAD_BIN, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  close(err[1]);
  if (term_slave >= 0) close(term_slave);
  if (rc == 0) {
    const bool ended = drain(out[0], err[0], r, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ended && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  close(out[0]);
  close(err[0]);
  // The terminal stays open until the program has ended: no end of input lets a key wait return.
  if (term_master >= 0) close(term_master);
  return r;
}

// -v and -h print on standard output with status 0; a bad option prints the usage screen on
// standard error with status 2. None waits for a key, not even with a terminal on standard input.
TEST(CommandLine, ScreensAndExitStatuses) {
  struct Case {
    std::vector<std::string> args;
    Stdin input;
    int status;
    const char* out;
    const char* err;
  };
  const std::string bad_network =
      std::string("trelliq_load: \"socket://labhost\" is not a network port name: the port number is missing "
                  "(HOST:PORT)\n") +
      USAGE_SCREEN;
  const Case cases[] = {
      {{"-v"}, Stdin::Terminal, 0, VERSION_SCREEN, ""},
      {{"-v"}, Stdin::Closed, 0, VERSION_SCREEN, ""},
      {{"--versionXYZ"}, Stdin::DevNull, 0, VERSION_SCREEN, ""},
      {{"-h"}, Stdin::Terminal, 0, USAGE_SCREEN, ""},
      {{"/dev/ttyUSB0", "--help"}, Stdin::Closed, 0, USAGE_SCREEN, ""},
      {{"-d", "-v", "-x"}, Stdin::DevNull, 0, VERSION_SCREEN, ""},
      {{"--display=:99", "-v"}, Stdin::Terminal, 0, VERSION_SCREEN, ""},
      {{"-x"}, Stdin::Terminal, 2, "", USAGE_SCREEN},
      {{"-x"}, Stdin::Closed, 2, "", USAGE_SCREEN},
      {{"--"}, Stdin::DevNull, 2, "", USAGE_SCREEN},
      {{"-H"}, Stdin::Terminal, 2, "", USAGE_SCREEN},
      {{"--helpme"}, Stdin::DevNull, 2, "", USAGE_SCREEN},
      {{"-d", "--", "-v"}, Stdin::DevNull, 2, "", USAGE_SCREEN},
      {{"-o", "--bogus", "-v"}, Stdin::Terminal, 2, "", USAGE_SCREEN},
      // a network port name that does not parse: why, then the usage screen
      {{"-p", "socket://labhost", "-v"}, Stdin::DevNull, 2, "", bad_network.c_str()},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const RunResult r = run_loader(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Past the options the loader needs a display: without one it says so in one line, after the
// options' trace when -d asks for it, and ends with status 1 instead of hanging or crashing.
TEST(CommandLine, NoDisplayIsOneLineAndStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{}, ""},
      {{"-o", "-t", "/dev/ttyUSB7"}, ""},
      {{"-d", "-p", "/dev/ttyACM2", "-o"},
       "cmdline options:\n  debug=1\n  terminal=0\n  portname=/dev/ttyACM2\n  offline=1\n\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const RunResult r = run_loader(c.args, Stdin::Closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "trelliq_load: cannot open display (none set)\n");
  }
}

}  // namespace
