// trelliq_load started for its window where no display can be opened.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

struct LoaderRun {
  // Stays -1 when the pipe or the start fails, or when the program dies of a signal. An exit
  // status is 0 to 255, so -1 cannot be mistaken for one.
  int status = -1;
  std::string err;
};

LoaderRun run_without_display(std::vector<std::string> args) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    // The "=" is part of the match, so only these two variables are left out and others that
    // merely begin alike are passed on.
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    env.push_back(v);
  }
  args.insert(args.begin(), TRELLIQ_LOAD_BIN);
  // These hold pointers into the strings of args and env, so neither vector may change from here
  // until the program has been started. Both lists must end in a null pointer.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int err[2];
  LoaderRun r;
  if (pipe(err) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", 1, 0);
  posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&fa, err[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, TRELLIQ_LOAD_BIN, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copy of the write end must be closed before reading; while it is open, read()
  // never reports the end and the loop below would hang.
  close(err[1]);
  if (rc == 0) {
    char buf[512];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    // Waiting comes after the pipe is drained: a program that filled the pipe would block on its
    // write and never exit if it were waited for first.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  close(err[0]);
  return r;
}

TEST(StartUp, WithoutADisplayOneLineOnStandardErrorAndStatusOne) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-o", "-t"}}) {
    LoaderRun r = run_without_display(args);
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.err.empty());
    // The first line feed is also the last character, which means exactly one line, and a finished
    // one.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
  }
}

}  // namespace
