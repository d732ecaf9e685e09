/*
 * Starts a program on pipes, /dev/null or a pseudo-terminal and gathers what it writes until it
 * ends. spawn() leaves the parent's ends of the streams in the Child; collect() does the reading,
 * and collect_until() and wait() call it in short turns against a deadline. Once running() or
 * wait() has reaped the process, ended_ keeps later signals from a pid the system may have given
 * to another process. A descriptor of -1 means closed or not in use.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, since a negative timeout would make poll() wait without limit.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// If the terminal, a pipe or the fork fails, ok() is false on the result. A program that cannot be
// executed is different: spawn succeeds and the exit status is 127.
Child Child::spawn(const std::vector<std::string>& argv, Input input) {
  Child c;
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  int slave = -1;
  if (input == Input::Terminal) {
    if (openpty(&c.term_master_, &slave, nullptr, nullptr, nullptr) != 0) return c;
    tcgetattr(slave, &c.term_start_);
  } else if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || (input == Input::Pipe && pipe(in_pipe) != 0)) {
    return c;
  }
  std::fflush(nullptr);
  c.pid_ = fork();
  if (c.pid_ == 0) {
    if (input == Input::Terminal) {
      // A session of its own with the terminal as its controlling terminal, as in a shell.
      setsid();
      // Needs a session leader without a controlling terminal, so setsid() has to come first.
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    } else {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(input == Input::Pipe ? in_pipe[0] : null_fd, STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
    }
    // This also drops the inherited parent ends of the pipes. A child that kept the write end of
    // its own input would never see end of file there.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit leaves out the exit handlers and stdio buffers that fork copied from the test process.
    _exit(127);
  }
  if (input == Input::Terminal) {
    ::close(slave);
    // The same descriptor under two names, not a duplicate: collect() and the destructor compare
    // the two so that it is closed once.
    c.out_fd_ = c.term_master_;
  } else {
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    c.out_fd_ = out_pipe[0];
    c.err_fd_ = err_pipe[0];
    if (input == Input::Pipe) {
      ::close(in_pipe[0]);
      c.in_ = in_pipe[1];
    }
  }
  return c;
}

Child::Child(Child&& o) noexcept
    : pid_(o.pid_),
      in_(o.in_),
      out_fd_(o.out_fd_),
      err_fd_(o.err_fd_),
      term_master_(o.term_master_),
      term_start_(o.term_start_),
      status_(o.status_),
      ended_(o.ended_),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)) {
  // The source gives up the process and the descriptors, so its destructor neither kills nor
  // closes what now belongs to the new object.
  o.pid_ = -1;
  o.in_ = o.out_fd_ = o.err_fd_ = o.term_master_ = -1;
}

Child::~Child() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close_fd(in_);
  if (out_fd_ != term_master_) close_fd(out_fd_);
  close_fd(err_fd_);
  close_fd(term_master_);
}

void Child::write_input(const std::string& bytes) {
  const int fd = term_master_ >= 0 ? term_master_ : in_;
  if (fd >= 0) (void)!::write(fd, bytes.data(), bytes.size());
}

void Child::close_input() { close_fd(in_); }

void Child::signal(int sig) {
  if (pid_ > 0 && !ended_) kill(pid_, sig);
}

void Child::collect(int timeout_ms) {
  // poll() skips negative descriptors, so a closed or unused stream needs no special case.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
    // A terminal whose last user has gone reads EIO: nothing more will come from it.
    if (n <= 0) {
      if (i == 0 && out_fd_ == term_master_) {
        // Only the reading stops: term_master_ still owns the descriptor, and terminal() stays
        // valid.
        out_fd_ = -1;
      } else {
        close_fd(i == 0 ? out_fd_ : err_fd_);
      }
      continue;
    }
    (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
  }
}

bool Child::running() {
  if (ended_ || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  ended_ = true;
  // exit(3) gives 3; a child ended by a signal gives -1, the same as one that wait() killed.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

// Searches all output collected since the start, so text that arrived before the call satisfies it
// at once. It also gives up early when both streams are closed.
bool Child::collect_until(const std::string& needle, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out_.find(needle) == std::string::npos && err_.find(needle) == std::string::npos) {
    if (ms_left(deadline) == 0) return false;
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    collect(std::min(ms_left(deadline), 50));
  }
  return true;
}

int Child::wait(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running()) {
    if (ms_left(deadline) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ended_ = true;
      status_ = -1;
      break;
    }
    // Output is drained while the child runs, because a child facing a full pipe would block and
    // never end. With both streams closed there is nothing to poll, hence the short sleep.
    if (out_fd_ >= 0 || err_fd_ >= 0)
      collect(std::min(ms_left(deadline), 20));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // What it wrote just before it ended.
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    const std::size_t before = out_.size() + err_.size();
    collect(50);
    // A descendant may still hold the pipe open, so end of file may not come; a round that adds
    // nothing ends the loop.
    if (out_.size() + err_.size() == before) break;
  }
  return status_;
}

ChildResult run_child(const std::vector<std::string>& argv, const std::string& input, int timeout_ms) {
  Child c = Child::spawn(argv, Child::Input::Pipe);
  c.write_input(input);
  // Without this, a program that reads its input to the end would run into the timeout.
  c.close_input();
  ChildResult r;
  r.status = c.wait(timeout_ms);
  r.out = c.out();
  r.err = c.err();
  return r;
}
