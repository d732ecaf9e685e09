// A program of ours run as a user runs it, for the tests of the command-line programs.
//   Child::spawn(argv, io)    starts it; its standard streams are pipes, /dev/null, or one
//                             pseudo-terminal (the test holds the master side)
//   child.write_input(bytes)  to its standard input (pipe or terminal)
//   child.close_input()       end of input (pipe)
//   child.wait(ms)            until it ends: its exit status, or -1 (killed) at the deadline
//   child.running()           not ended yet (what it wrote so far is collected meanwhile)
//   child.out(), err()        what it wrote to standard output and error (a terminal: out() only)
//   child.signal(sig)         send it a signal
//   child.pid()               its process id
//   run_child(argv, input, ms)  spawn with input on a pipe, close it, wait: status, out, err
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

class Child {
 public:
  enum class Input { DevNull, Pipe, Terminal };

  static Child spawn(const std::vector<std::string>& argv, Input input = Input::DevNull);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void write_input(const std::string& bytes);
  void close_input();
  int wait(int timeout_ms = 30000);
  bool running();
  void signal(int sig);
  // Collects what the child writes until needle stands in out() or err(); false at the deadline.
  bool collect_until(const std::string& needle, int timeout_ms);
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  int terminal() const { return term_master_; }  // the master side of its terminal, or -1
  // Its terminal's settings before the program ran: the program may change them at once.
  const termios& terminal_at_start() const { return term_start_; }

 private:
  Child() = default;
  void collect(int timeout_ms);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int term_master_ = -1;
  termios term_start_{};
  int status_ = -1;
  bool ended_ = false;
  std::string out_;
  std::string err_;
};

struct ChildResult {
  int status = -1;
  std::string out;
  std::string err;
};
ChildResult run_child(const std::vector<std::string>& argv, const std::string& input = {},
                      int timeout_ms = 30000);
