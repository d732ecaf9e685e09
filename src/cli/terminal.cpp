/*
 * Runs an interactive session between the user's terminal and the board: one poll loop carries
 * received bytes to the log and standard output, and typed bytes to the line. Two guard objects
 * surround the loop, one turning ending signals into readable events and one holding the terminal
 * in raw mode. Leaving the loop records a reason, which becomes the exit status after the
 * terminal's settings are back.
 */
#include "cli/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/app_state.h"
#include "core/session.h"
#include "core/term_stamp.h"

namespace {

// The signals that end the terminal; while it runs they arrive only through a signalfd, so the
// loop ends, the terminal's settings come back, and the port is closed as after Ctrl-].
class EndSignals {
 public:
  // Blocking comes before signalfd because a signal left unblocked would still take its default
  // action instead of waiting to be read.
  EndSignals() {
    sigemptyset(&mask_);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&mask_, s);
    sigprocmask(SIG_BLOCK, &mask_, &old_);
    fd_ = signalfd(-1, &mask_, SFD_CLOEXEC | SFD_NONBLOCK);
    // A closed standard output ends the terminal; it must not end the program first.
    old_pipe_ = signal(SIGPIPE, SIG_IGN);
  }
  // The old mask returns last: a signal still pending is delivered at that moment.
  ~EndSignals() {
    if (fd_ >= 0) close(fd_);
    signal(SIGPIPE, old_pipe_);
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;
  [[nodiscard]] int fd() const { return fd_; }

 private:
  sigset_t mask_{};
  sigset_t old_{};
  int fd_ = -1;
  void (*old_pipe_)(int) = SIG_DFL;
};

// A write may take only part of the text, so the rest is retried from where it stopped. On false,
// errno holds the reason, with EIO standing in for a write that took nothing.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Key, EndOfInput and Signal finish with EXIT_DONE; the other three become failures.
enum class TermEnd { Key, EndOfInput, Signal, LineLost, OutputFailed, LogFailed };

}  // namespace

// Input that is not a terminal, such as a pipe, is left untouched and the object stays inactive.
// In raw mode Ctrl-C raises no signal but arrives as a byte and goes to the board.
RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal() {
  if (active_) tcsetattr(fd_, TCSANOW, &saved_);
}

int cmd_term(const Ctl& ctl, const std::string& port_name, std::FILE* log, const std::string& log_name, bool stamps) {
  Session& line = session();
  if (!line.connected()) return fail(EXIT_NO_ANSWER, lost_text());
  EndSignals signals;
  const bool tell = !ctl.quiet && isatty(STDERR_FILENO);
  if (tell) std::fprintf(stderr, "trelliq-ctl: terminal on %s; Ctrl-] ends it\n", port_name.c_str());

  TermEnd end = TermEnd::Key;
  int write_error = 0;
  LineStamper stamper;
  StampedText shown;
  {
    // This scope closes before the final messages, since raw mode also stops a line feed from
    // returning the carriage. The signals object outlives it, so the blocked signals cannot
    // interrupt the restoring.
    RawTerminal raw(STDIN_FILENO);
    for (;;) {
      pollfd fds[3] = {{line.descriptor(), POLLIN, 0}, {signals.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      const int r = poll(fds, 3, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) break;
      if (fds[1].revents & POLLIN) {
        // Taken here, or it would be delivered, and end the program, once the mask is restored.
        signalfd_siginfo info{};
        (void)!read(signals.fd(), &info, sizeof info);
        end = TermEnd::Signal;
        break;
      }
      // Any event counts, not just POLLIN: a hang-up or error must also reach the read.
      if (fds[0].revents) {
        char buf[4096];
        const long n = line.read(buf, sizeof buf);
        if (n < 0) {
          end = TermEnd::LineLost;
          break;
        }
        if (n > 0) {
          shown = stamper.stamp(std::string_view(buf, static_cast<std::size_t>(n)), stamps);
          const std::string_view got = shown.text;
          // A log that cannot take what came is no log: the terminal ends and says why.
          if (log && (std::fwrite(got.data(), 1, got.size(), log) != got.size() || std::fflush(log) != 0)) {
            write_error = errno;
            end = TermEnd::LogFailed;
            break;
          }
          if (!write_all(STDOUT_FILENO, got.data(), got.size())) {
            write_error = errno;
            end = TermEnd::OutputFailed;
            break;
          }
        }
      }
      if (fds[2].revents) {
        char keys[256];
        const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          end = TermEnd::EndOfInput;
          break;
        }
        const void* stop = std::memchr(keys, TERM_END_KEY, static_cast<std::size_t>(n));
        // Keys before the end key are still sent and those after it dropped: for 'a', 'b', 0x1D,
        // 'c', send is 2.
        const std::size_t send = stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - keys)
                                      : static_cast<std::size_t>(n);
        if (send > 0 && line.send_keys(std::string_view(keys, send)) < 0) {
          end = TermEnd::LineLost;
          break;
        }
        if (stop) {
          end = TermEnd::Key;
          break;
        }
      }
    }
  }
  if (tell && end != TermEnd::OutputFailed) std::fprintf(stderr, "\ntrelliq-ctl: terminal ended\n");
  if (end == TermEnd::LineLost) return fail(EXIT_NO_ANSWER, lost_text());
  const std::string why = std::strerror(write_error != 0 ? write_error : EIO);
  if (end == TermEnd::OutputFailed) return fail(EXIT_FAILED, "cannot write the output: " + why);
  if (end == TermEnd::LogFailed) return fail(EXIT_FAILED, "--log: cannot write " + log_name + ": " + why);
  return EXIT_DONE;
}
