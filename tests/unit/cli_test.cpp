// trelliq_load run as a user runs it, with no display, and the console's key wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "screens.h"

extern char** environ;

namespace {

enum class Stdin { Closed, DevNull, OneKey };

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
  int out[2], err[2], in[2];
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  switch (input) {
    case Stdin::Closed:
      posix_spawn_file_actions_addclose(&fa, STDIN_FILENO);
      break;
    case Stdin::DevNull:
      posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      break;
    case Stdin::OneKey:
      posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
      break;
  }
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
  for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) posix_spawn_file_actions_addclose(&fa, fd);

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
  close(in[0]);
  if (input == Stdin::OneKey) {
    const char key = 'q';
    (void)!write(in[1], &key, 1);
  }
  close(in[1]);
  if (rc == 0) {
    const bool ended = drain(out[0], err[0], r, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ended && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  close(out[0]);
  close(err[0]);
  return r;
}

TEST(CommandLine, ScreensWithoutDisplayOrKeyboard) {
  struct Case {
    std::vector<std::string> args;
    Stdin input;
    const char* screen;
  };
  const Case cases[] = {
      {{"-v"}, Stdin::Closed, kVersionScreen},
      {{"--versionXYZ"}, Stdin::Closed, kVersionScreen},
      {{"--versionXYZ"}, Stdin::DevNull, kVersionScreen},
      {{"-x"}, Stdin::Closed, kUsageScreen},
      {{"--"}, Stdin::Closed, kUsageScreen},
      {{"--"}, Stdin::DevNull, kUsageScreen},
      {{"-d", "-v", "-x"}, Stdin::DevNull, kVersionScreen},
      {{"-d", "--", "-v"}, Stdin::DevNull, kUsageScreen},
      {{"/dev/ttyUSB0", "--help"}, Stdin::OneKey, kUsageScreen},
      {{"--display=:99", "-v"}, Stdin::OneKey, kVersionScreen},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const RunResult r = run_loader(c.args, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.screen);
    EXPECT_EQ(r.err, "");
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

// A child process waits for a key on a pseudo-terminal; the test types it.
TEST(Console, KeyWaitOnATerminalReadsOneKeyWithoutEcho) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(master);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    std::fputs("ready>", stdout);
    wait_key();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    const bool restored =
        after.c_lflag == before.c_lflag && (after.c_lflag & ECHO) && (after.c_lflag & ICANON);
    _exit(restored ? 0 : 3);
  }
  close(slave);
  // Type the key only once the child is waiting, i.e. after its prompt arrived.
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto read_until = [&](const std::string& want) {
    while (seen.find(want) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[256];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
      }
    }
  };
  read_until("ready>");
  ASSERT_NE(seen.find("ready>"), std::string::npos);
  // The prompt is out before the echo is switched off; give the child until it reads.
  termios t{};
  while (std::chrono::steady_clock::now() < deadline) {
    tcgetattr(master, &t);
    if (!(t.c_lflag & ECHO)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(t.c_lflag & ECHO);
  ASSERT_EQ(write(master, "k", 1), 1);
  int status = 0;
  read_until("\n");
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "terminal settings not restored";
  EXPECT_EQ(seen.find('k'), std::string::npos) << "the key was echoed: " << seen;
  EXPECT_EQ(seen, "ready>\r\n");
}

// With input at its end or closed the wait returns at once; a script never hangs on it.
TEST(Console, KeyWaitReturnsAtEndOfInput) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "/dev/null");
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (closed) {
        close(STDIN_FILENO);
      } else {
        const int fd = open("/dev/null", O_RDONLY);
        dup2(fd, STDIN_FILENO);
      }
      alarm(30);  // a hang fails the test instead of stalling it
      wait_key();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
