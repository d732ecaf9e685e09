#include "core/save_text.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A temporary name's stem stays well inside the longest name a folder takes.
constexpr std::size_t TEMP_STEM_MAX = 200;

SaveResult failed(int err) { return {SaveStatus::Failed, std::strerror(err)}; }

// Where the text really goes: the file a symbolic link names, or path itself.
std::string target_of(const std::string& path) {
  struct stat st{};
  char resolved[PATH_MAX];
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), resolved) != nullptr)
    return resolved;
  return path;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The temporary file; removed again unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::string& target)
      : path_(folder_of(target) + "/." + name_of(target).substr(0, TEMP_STEM_MAX) + ".XXXXXX") {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    created_ = fd_ >= 0;
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !placed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; errno tells why when it fails (some file systems report write errors here).
  bool close_file() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void placed() { placed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool placed_ = false;
};

// rename without replacing what is there; false with EEXIST when something is. Falls back to
// a plain rename where the file system cannot do it atomically (the caller has looked first).
bool rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

// The rename is on the disk only once its folder is.
void sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

SaveResult save_text_file(const std::string& path, std::string_view text, bool replace) {
  if (path.empty()) return failed(ENOENT);
  const std::string target = target_of(path);

  struct stat old{};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return failed(errno);
  if (exists) {
    if (!replace) return {SaveStatus::Exists, {}};
    if (S_ISDIR(old.st_mode)) return failed(EISDIR);
    if (!S_ISREG(old.st_mode)) return {SaveStatus::Failed, "Not a regular file"};
  }

  TempFile temp(target);
  if (!temp.ok()) return failed(errno);
  // The new file keeps what the old one had; a new one gets what any new file would.
  fchmod(temp.fd(), exists ? (old.st_mode & 07777) : new_file_mode());
  if (exists && fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
    // Only the super-user may give a file away; everyone else keeps their own.
  }
  if (!write_all(temp.fd(), text) || fsync(temp.fd()) != 0) return failed(errno);
  if (!temp.close_file()) return failed(errno);

  bool renamed = replace ? rename(temp.path().c_str(), target.c_str()) == 0
                         : rename_no_replace(temp.path(), target);
  if (!renamed) {
    if (errno == EEXIST) return {SaveStatus::Exists, {}};
    return failed(errno);
  }
  temp.placed();
  sync_folder(folder_of(target));
  return {SaveStatus::Saved, {}};
}
