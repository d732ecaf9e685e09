/*
 * Reads and writes the flash image as one raw file of fixed size. Both functions continue after a
 * short transfer and repeat a call interrupted by a signal. Saving fills a temporary file first,
 * and only a complete one takes the real name.
 */
#include "flash_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
std::string why(const std::string& path) { return path + ": " + std::strerror(errno); }
}  // namespace

bool load_flash_file(const std::string& path, FlashImage& flash, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      flash.fill(0xFF);
      return true;
    }
    error = why(path);
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  // Checked before reading, so a wrong file leaves flash as it was.
  if (ok && (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(flash.size()))) {
    close(fd);
    error = path + ": not a flash image (a file of 65536 bytes)";
    return false;
  }
  std::size_t got = 0;
  while (ok && got < flash.size()) {
    ssize_t n = read(fd, flash.data() + got, flash.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      got += static_cast<std::size_t>(n);
  }
  if (!ok) error = why(path);
  close(fd);
  return ok;
}

bool save_flash_file(const std::string& path, const FlashImage& flash, std::string& error) {
  std::string tmp = path + ".tmp";
  // O_NOFOLLOW makes open fail if the .tmp name is a symbolic link, instead of writing to its
  // target.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = why(tmp);
    return false;
  }
  std::size_t put = 0;
  bool ok = true;
  while (ok && put < flash.size()) {
    ssize_t n = write(fd, flash.data() + put, flash.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      put += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  if (ok) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    // Built before unlink, which may change errno.
    error = why(path);
    unlink(tmp.c_str());
  }
  return ok;
}
