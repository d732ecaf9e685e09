#include "board_pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

void set_raw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  tcsetattr(fd, TCSANOW, &t);
}

std::string link_target(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  if (n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

bool open_board_pty(BoardPty& pty, std::string& error) {
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0) {
    error = why("posix_openpt");
    return false;
  }
  char name[256];
  if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0 ||
      ptsname_r(pty.master, name, sizeof name) != 0) {
    error = why("pseudo-terminal");
    close_board_pty(pty);
    return false;
  }
  pty.slave_path = name;
  pty.slave_hold = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (pty.slave_hold < 0) {
    error = why("open " + pty.slave_path);
    close_board_pty(pty);
    return false;
  }
  // The monitor echoes in software; the line discipline must neither echo nor translate.
  set_raw(pty.slave_hold);
  int fl = fcntl(pty.master, F_GETFL);
  fcntl(pty.master, F_SETFL, fl | O_NONBLOCK);
  return true;
}

void close_board_pty(BoardPty& pty) {
  if (pty.slave_hold >= 0) close(pty.slave_hold);
  if (pty.master >= 0) close(pty.master);
  pty.slave_hold = pty.master = -1;
}

bool ensure_runtime_dir(const std::string& dir, std::string& error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = why("mkdir " + dir);
    return false;
  }
  // Other users' boards are listed from here: a directory someone else controls is refused.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    error = why(dir);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 022) != 0) {
    error = dir + ": not a private directory of this user";
    return false;
  }
  return true;
}

bool publish_link(const std::string& path, const std::string& target, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = path + ": exists and is not a link";
    return false;
  }
  // A new link beside it, renamed over the old one: never a moment without a link, and no race
  // with a file that appears in between.
  std::string tmp = staging_link_path(path);
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0) {
    error = why("link " + path);
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    error = why("link " + path);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string staging_link_path(const std::string& path) {
  // The loader lists every link whose last dot-part is digits; this one ends in "~".
  return path + ".new" + std::to_string(getpid()) + "~";
}

void unpublish_link(const std::string& path, const std::string& target) {
  if (!path.empty() && link_target(path) == target) unlink(path.c_str());
}

bool valid_board_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}
