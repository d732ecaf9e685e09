/*
 * Finds the process that keeps a serial port busy, in two passes. Lock files come first, tried
 * under the name given and under the device name it resolves to. If they name no other live
 * process, a walk over the descriptors listed in /proc compares device numbers. Either pass yields
 * a pid, which is then turned into text for a message. Failures on the way raise no error and
 * count as nothing found.
 */
#include "core/serial/port_holder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/serial/port_names.h"

namespace {

// A lock file holds the holder's process id: ten characters of text (the usual form) or, from
// old programs, four bytes. Anything longer is no lock file of a serial program.
constexpr std::size_t LOCK_FILE_MAX = 64;
// /proc/PID/comm: the process's name, at most 15 characters and a line feed.
constexpr std::size_t COMM_MAX = 64;

std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Signal 0 tests for existence without sending anything, and EPERM means the process exists under
// another user. kill takes 0 and negative numbers as process groups, hence the first test.
bool alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Asks for one byte more than max, so a file that is too long shows itself and gives "".
// O_NONBLOCK keeps a FIFO of that name from blocking the open.
std::string read_small(const std::string& path, std::size_t max) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text(max + 1, '\0');
  ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  if (n < 0 || static_cast<std::size_t>(n) > max) return {};
  text.resize(static_cast<std::size_t>(n));
  return text;
}

pid_t lock_file_pid(const std::string& path) {
  const std::string text = read_small(path, LOCK_FILE_MAX);
  if (text.size() == sizeof(std::int32_t)) {
    std::int32_t pid = 0;
    std::memcpy(&pid, text.data(), sizeof pid);
    if (pid > 0) return pid;
  }
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  const long pid = std::strtol(p, &end, 10);
  if (end == p || pid <= 0 || pid > 0x3FFFFFFF) return 0;
  while (*end == ' ' || *end == '\n') ++end;
  // Only spaces and line feeds may follow the number: "      4242\n" gives 4242, "4242 picocom"
  // gives 0.
  return *end == '\0' ? static_cast<pid_t>(pid) : 0;
}

std::string describe(pid_t pid) {
  std::string name = read_small("/proc/" + std::to_string(pid) + "/comm", COMM_MAX);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  // A process can set its own name, so control characters are replaced before it reaches a
  // message.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  const std::string process = "process " + std::to_string(pid);
  return name.empty() ? process : name + " (" + process + ")";
}

bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// A process other than this one with a descriptor on the device.
pid_t process_with_device_open(dev_t device) {
  DIR* procs = opendir("/proc");
  if (!procs) return 0;
  const pid_t self = getpid();
  pid_t found = 0;
  while (found == 0) {
    const dirent* p = readdir(procs);
    if (!p) break;
    if (!all_digits(p->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(p->d_name));
    if (pid == self) continue;
    const std::string fd_dir = std::string("/proc/") + p->d_name + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (!fds) continue;  // another user's process: only its owner and root may look
    while (const dirent* f = readdir(fds)) {
      if (!all_digits(f->d_name)) continue;
      struct stat st {};
      // stat follows the descriptor's link, so the device matches whatever path it was opened by.
      if (stat((fd_dir + "/" + f->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
        found = pid;
        break;
      }
    }
    closedir(fds);
  }
  closedir(procs);
  return found;
}

}  // namespace

std::string port_holder(const std::string& path, const std::vector<std::string>& lock_dirs) {
  std::vector<std::string> names{last_part(path)};
  const std::string device = resolve_device(path);
  // A link to /dev/ttyUSB0 adds "ttyUSB0", so LCK..ttyUSB0 is found too.
  if (!device.empty() && last_part(device) != names[0]) names.push_back(last_part(device));
  for (const std::string& dir : lock_dirs)
    for (const std::string& name : names) {
      const pid_t pid = lock_file_pid(dir + "/LCK.." + name);
      // A stale lock, or pid 0 from an unusable file, fails alive() and the search goes on.
      if (pid != getpid() && alive(pid)) return describe(pid);
    }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
  if (const pid_t pid = process_with_device_open(st.st_rdev)) return describe(pid);
  return {};
}
