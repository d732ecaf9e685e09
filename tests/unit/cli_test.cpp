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

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "screens.h"
#include "temp_dir.h"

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

// env: NAME=value entries that stand in for the variables of the same name.
RunResult run_loader(const std::vector<std::string>& args, Stdin input, const std::vector<std::string>& env = {}) {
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
    bool replaced = false;
    for (const std::string& e : env) replaced = replaced || v.rfind(e.substr(0, e.find('=') + 1), 0) == 0;
    if (!replaced) env_text.push_back(v);
  }
  env_text.insert(env_text.end(), env.begin(), env.end());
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
    std::string err;
  };
  const auto unknown = [](const std::string& option) {
    return "trelliq_load: unknown option \"" + option + "\"\n" + USAGE_SCREEN;
  };
  const auto no_port = [](const std::string& option) {
    return "trelliq_load: option \"" + option + "\" needs a port name\n" + USAGE_SCREEN;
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
      // a usage error: what was wrong on a line of its own, then the usage screen
      {{"-x"}, Stdin::Terminal, 2, "", unknown("-x")},
      {{"-x"}, Stdin::Closed, 2, "", unknown("-x")},
      {{"--"}, Stdin::DevNull, 2, "", unknown("--")},
      {{"-H"}, Stdin::Terminal, 2, "", unknown("-H")},
      {{"--helpme"}, Stdin::DevNull, 2, "", unknown("--helpme")},
      {{"-d", "--", "-v"}, Stdin::DevNull, 2, "", unknown("--")},
      {{"-o", "--bogus", "-v"}, Stdin::Terminal, 2, "", unknown("--bogus")},
      {{"-p"}, Stdin::DevNull, 2, "", no_port("-p")},
      {{"-o", "--port="}, Stdin::DevNull, 2, "", no_port("--port=")},
      {{"-p", "-o"}, Stdin::DevNull, 2, "", no_port("-p")},
      // a network port name that does not parse: why, then the usage screen
      {{"-p", "socket://labhost", "-v"}, Stdin::DevNull, 2, "", bad_network},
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

// The port the options trace shows: -p's, else a bare argument that names a port, else the one
// the settings file remembers, else the default. A settings file in trouble is one more trace
// line, and the program goes on.
TEST(CommandLine, ThePortUsedIsTracedAndTheRememberedOneStandsInForTheDefault) {
  test_support::TempDir config("trelliq-cli-config");
  ASSERT_FALSE(config.path().empty());
  ASSERT_EQ(mkdir((config.path() + "/trelliq").c_str(), 0700), 0);
  const std::string settings = config.path() + "/trelliq/settings.conf";
  const std::string kept = "/dev/serial/by-id/usb-Trelliq_Board-if00-port0";
  const auto trace_of = [](const std::string& port) {
    return "cmdline options:\n  debug=1\n  terminal=0\n  portname=" + port + "\n  offline=1\n\n";
  };
  struct Case {
    std::vector<std::string> args;
    const char* file;  // the settings file's text; null: no file
    std::string out;
  };
  const Case cases[] = {
      {{"-d", "-o"}, nullptr, trace_of("/dev/ttyUSB0")},
      {{"-d", "-o"}, "# kept\nlast_port=/dev/serial/by-id/usb-Trelliq_Board-if00-port0\n", trace_of(kept)},
      {{"-d", "-o", "-p", "/dev/ttyACM2"}, "last_port=/dev/ttyS3\n", trace_of("/dev/ttyACM2")},
      {{"-d", "-o", "/dev/null"}, "last_port=/dev/ttyS3\n", trace_of("/dev/null")},
      {{"-d", "-o", "prog.ram"}, "last_port=/dev/ttyS3\n", trace_of("/dev/ttyS3")},
      {{"-d", "-o", "socket://labhost:2000"}, nullptr, trace_of("socket://labhost:2000")},
      {{"-d", "-o"}, "last_port=/dev/ttyS3\nnot a setting\n",
       trace_of("/dev/ttyS3") + "settings: " + settings + " line 2 is not key=value: left as it is\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line + (c.file ? c.file : "(no settings file)"));
    std::filesystem::remove(settings);
    if (c.file) std::ofstream(settings) << c.file;
    const RunResult r = run_loader(c.args, Stdin::Closed, {"XDG_CONFIG_HOME=" + config.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
  std::filesystem::remove_all(settings);
  ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
  const RunResult r = run_loader({"-d", "-o"}, Stdin::Closed, {"XDG_CONFIG_HOME=" + config.path()});
  EXPECT_EQ(r.out, trace_of("/dev/ttyUSB0") + "settings: " + settings + " is not a file\n");
}

}  // namespace
