// The -d trace reaches standard output line by line, whatever standard output is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"

extern char** environ;

namespace {

// The last trace line of the offline start-up; the program then waits in its main loop.
constexpr const char* START_UP_TRACED = "read_autostart() 4: return 0\n";
// An upper bound for a slow machine only; both waiting loops end as soon as the awaited line is
// there.
constexpr int DEADLINE_MS = 20000;

// Starts the program with -d and -o, its standard output on the given descriptor, and returns its
// pid or -1. Callers must check for a positive pid before end_by_signal(), because kill() with -1
// signals every process it may reach.
pid_t start_loader(int stdout_fd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, stdout_fd, STDOUT_FILENO);
  // The argument list takes pointers to writable characters, hence arrays and not string literals.
  char bin[] = TRELLIQ_LOAD_BIN;
  char d[] = "-d";
  char o[] = "-o";
  char* argv[] = {bin, d, o, nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, bin, &fa, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Ends it the way a user's kill does: no exit handlers, no flush.
void end_by_signal(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Holds only if the signal itself ended the program; one that caught SIGTERM and exited by
  // itself would fail here.
  EXPECT_TRUE(WIFSIGNALED(status));
}

class TraceOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // A variable that is set but empty counts as no display. Skipping in SetUp() keeps the test
    // body from running.
    if (!display || !*display) GTEST_SKIP() << "the program's start-up needs a display";
  }
};

TEST_F(TraceOutput, ReachesAPipeWhileTheProgramRuns) {
  int p[2];
  // Close-on-exec keeps both pipe ends out of the program, while the copy made as its standard
  // output does not inherit the flag and stays open.
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  const pid_t pid = start_loader(p[1]);
  // Leaves the program as the only writer, so if it dies early, read() returns 0 and the loop
  // stops at once without waiting for the deadline.
  close(p[1]);
  ASSERT_GT(pid, 0);
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DEADLINE_MS);
  // Searches all the text so far, since a line may arrive split over two reads.
  while (got.find(START_UP_TRACED) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{p[0], POLLIN, 0};
    // Waits 100 ms at most, so that the deadline is looked at again even when nothing arrives.
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = read(p[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  // Still running: what arrived was written as it happened, not at the exit.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
  end_by_signal(pid);
  close(p[0]);
  EXPECT_NE(got.find("cmdline options:\n"), std::string::npos) << got;
  EXPECT_NE(got.find(START_UP_TRACED), std::string::npos) << got;
}

TEST_F(TraceOutput, IsInAFileWhenTheProgramIsEndedByASignal) {
  test_support::TempDir dir{"trelliq-trace"};
  const std::string path = dir.path() + "/trace.txt";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const pid_t pid = start_loader(fd);
  close(fd);
  ASSERT_GT(pid, 0);
  // Reads the whole file anew at each call, since the program is still adding to it.
  auto text = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DEADLINE_MS);
  while (text().find(START_UP_TRACED) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    usleep(20000);
  end_by_signal(pid);
  // Read again after the program is dead: text still held in its own buffer would have been lost
  // with it, so what is found here had already been written out.
  const std::string got = text();
  EXPECT_NE(got.find("cmdline options:\n"), std::string::npos) << got;
  EXPECT_NE(got.find(START_UP_TRACED), std::string::npos) << got;
}

}  // namespace
