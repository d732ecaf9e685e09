// trelliq-sim: the virtual board as a program. Prints the slave path first, serves until
// SIGINT or SIGTERM, takes console commands on standard input (its end does not stop it).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console.h"
#include "core/app_state.h"
#include "virtual_board.h"

namespace {

// Ends in an open heading: main() prints console_help() and then QUIT_HELP right after it, both
// for --help and after an option error.
const char* const USAGE_TEXT =
    "usage: trelliq-sim [--link PATH] [--name NAME] [--baud 38400] [--log FILE] [--flash FILE] "
    "[--autostart] [-v]\n"
    "\n"
    "A Trelliq board with its ROM monitor on a pseudo-terminal. The first line of output is the\n"
    "path of the terminal; point the loader at it, or at --link: trelliq_load -p /tmp/trelliq0\n"
    "\n"
    "  --link PATH    make PATH a link to the terminal (removed again at the end)\n"
    "  --name NAME    publish the terminal as NAME.PID in the runtime directory (default vboard)\n"
    "  --baud 38400   send at the line's real pace (38400 baud, 8N2: 3490.9 bytes/s)\n"
    "  --log FILE     log every byte both ways, with time and direction\n"
    "  --flash FILE   keep the flash in FILE across runs (65536 bytes)\n"
    "  --autostart    set the autostart flag at power-on: the flash image runs at once\n"
    "  -h, --help     this text\n"
    "  -v, --version  the version\n"
    "\n"
    "Commands on standard input, one a line:\n";
// Only the program can end itself; the in-process board's "help" leaves this out.
const char* const QUIT_HELP = "  quit                end trelliq-sim\n";

struct Options {
  BoardOptions board;
  bool help = false;
  bool version = false;
};

// "--opt VALUE" or "--opt=VALUE".
std::optional<std::string> value_of(int argc, char** argv, int& i, const std::string& name) {
  std::string arg = argv[i];
  if (arg == name) {
    // A name at the very end of the command line has no value; parse_options() turns the empty
    // result into "needs a value".
    if (i + 1 >= argc) return std::nullopt;
    // Advances the caller's index, so the loop in parse_options() does not take the value for an
    // option of its own.
    return std::string(argv[++i]);
  }
  if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
  return std::nullopt;
}

// Reads from left to right, so a repeated option keeps its last value. It stops at the first error
// with the reason in error, and o may be half filled then. --help and --version only set flags, so
// a bad option after them still ends in the error.
bool parse_options(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Matches both spellings but no longer name: "--link=x" passes, "--linkx" ends as an unknown
    // option.
    auto is = [&](const char* name) { return arg == name || arg.rfind(std::string(name) + "=", 0) == 0; };
    std::optional<std::string> v;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version" || arg == "-v") {
      o.version = true;
    } else if (arg == "--autostart") {
      o.board.autostart = true;
    } else if (is("--link") || is("--name") || is("--baud") || is("--log") || is("--flash")) {
      std::string name = arg.substr(0, arg.find('='));
      v = value_of(argc, argv, i, name);
      // An empty value is refused like a missing one, because an empty link or file name stands
      // for an option that was not given.
      if (!v || v->empty()) {
        error = name + " needs a value";
        return false;
      }
      if (name == "--link") o.board.link = *v;
      if (name == "--name") o.board.name = *v;
      if (name == "--log") o.board.log_file = *v;
      if (name == "--flash") o.board.flash_file = *v;
      if (name == "--baud") {
        char* end = nullptr;
        long baud = std::strtol(v->c_str(), &end, 10);
        // The end check refuses trailing text such as "38400x". A number too large for long comes
        // back as the limit of long and fails the range check, so the cast to int below loses
        // nothing.
        if (*end != '\0' || baud < 300 || baud > 4000000) {
          error = "--baud: a rate in baud, such as 38400";
          return false;
        }
        o.board.baud = static_cast<int>(baud);
      }
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG), which says so
  Options opt;
  std::string error;
  if (!parse_options(argc, argv, opt, error)) {
    std::fprintf(stderr, "trelliq-sim: %s\n%s%s%s", error.c_str(), USAGE_TEXT, console_help().c_str(), QUIT_HELP);
    return 2;
  }
  if (opt.help) {
    std::printf("%s%s%s", USAGE_TEXT, console_help().c_str(), QUIT_HELP);
    return 0;
  }
  if (opt.version) {
    std::printf("trelliq-sim %s\n", PROGRAM_VERSION);
    return 0;
  }

  // The board's thread inherits this mask, so the signals arrive only through the signalfd.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  // A write to a pipe whose reader is gone then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  int sfd = signalfd(-1, &mask, SFD_CLOEXEC);
  if (sfd < 0) {
    std::fprintf(stderr, "trelliq-sim: signalfd: %s\n", std::strerror(errno));
    return 1;
  }

  VirtualBoard board(opt.board);
  if (!board.start()) {
    std::fprintf(stderr, "trelliq-sim: %s\n", board.last_error().c_str());
    return 1;
  }
  std::printf("%s\n", board.slave_path().c_str());
  // Into a pipe or a file stdout is block buffered; without the flush a program waiting for the
  // path would not see it.
  std::fflush(stdout);
  if (isatty(STDIN_FILENO))
    std::fprintf(stderr, "trelliq-sim: serving%s%s; \"help\" lists the commands\n",
                 opt.board.link.empty() ? "" : " on ", opt.board.link.c_str());

  bool input_open = true;
  std::string pending;
  while (board.serving()) {
    pollfd fds[2] = {{sfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // The 200 ms limit makes the loop look at board.serving() again even when nothing arrives.
    // Once the input has ended only the signalfd is polled.
    int r = poll(fds, input_open ? 2 : 1, 200);
    // After EINTR revents still hold the zeros set above, so the round falls through and polls
    // again.
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;
    // Hang-up and error count as readable so that read() reports them and the input is closed;
    // otherwise poll would return at once, over and over.
    if (input_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      char buf[1024];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        // No more commands; the board serves on until it is signalled.
        input_open = false;
        continue;
      }
      // A read can end in the middle of a line, so the tail waits in pending for the next one, and
      // one read can carry several commands. A last line without a line end is not carried out.
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, lf);
        pending.erase(0, lf + 1);
        if (line == "quit" || line == "exit") {
          board.stop();
          return 0;
        }
        std::string reply = board.command(line);
        if (!reply.empty()) std::fprintf(stderr, "%s%s", reply.c_str(), reply.back() == '\n' ? "" : "\n");
      }
    }
  }
  // Tells the two ends apart: after a signal the board is normally still serving and nothing is
  // printed.
  if (!board.serving()) std::fprintf(stderr, "trelliq-sim: the line is hung up\n");
  board.stop();
  return 0;
}
