#include "core/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

void console_init() {
  // The trace is read while the program runs, and must survive a signal that ends it: line by
  // line, whether standard output is a terminal, a file or a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // A closed standard descriptor would be handed to the next open(): the serial port would then
  // receive the trace, or a screen.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

void show_screen(std::string_view text, std::FILE* to) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}
