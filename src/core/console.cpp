#include "core/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

void console_init() {
  // A closed standard descriptor would be handed to the next open(): the serial port would then
  // receive the trace, or a key wait would read from the board.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

void wait_key() {
  std::fflush(stdout);
  termios saved{};
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);  // Ctrl-C is a key like any other
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char key;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &key, 1);
  } while (n < 0 && errno == EINTR);
  if (tty) {
    // Flush drops the rest of a key that sends several bytes (arrows, function keys).
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Leave the shell's prompt on a line of its own.
    if (isatty(STDOUT_FILENO)) {
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
  }
}

void show_screen(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  wait_key();
}
