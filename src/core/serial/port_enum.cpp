#include "core/serial/port_enum.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <memory>

#include "core/trace.h"
#include "core/serial/port.h"
#include "core/serial/port_names.h"

namespace {

std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return names;
  while (dirent* e = readdir(d.get())) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  return names;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The serial core reports type 0 (no UART) for the legacy 8250 slots the kernel always makes.
bool reports_no_uart(const std::string& tty_dir) {
  std::ifstream in(tty_dir + "/type");
  std::string type;
  return in >> type && type == "0";
}

// NAME.PID: the board's pid, or -1 when the file name does not have that form.
long published_pid(const std::string& file) {
  std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == file.size()) return -1;
  long pid = 0;
  for (char c : file.substr(dot + 1)) {
    if (c < '0' || c > '9') return -1;
    if (pid > (INT_MAX - 9) / 10) return -1;
    pid = pid * 10 + (c - '0');
  }
  return pid > 0 ? pid : -1;
}

bool process_alive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Links are trusted only in a directory that no other user can write to: the fallback
// under /tmp could have been made by anyone.
bool private_dir(const std::string& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 022) == 0;
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent_dir(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The first line of a sysfs attribute, "" when there is none.
std::string attribute(const std::string& dir, const char* name) {
  std::ifstream in(dir + "/" + name);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// A tty's USB device sits a few levels above it (port, interface, device): the first one up
// that has a vendor id.
std::string usb_device_dir(const std::string& tty_dir) {
  std::string dir = resolve_device(tty_dir + "/device");
  for (int level = 0; level < 4 && !dir.empty(); ++level, dir = parent_dir(dir))
    if (exists(dir + "/idVendor")) return dir;
  return {};
}

std::string usb_description(const std::string& usb_dir) {
  std::string what = attribute(usb_dir, "manufacturer");
  const std::string product = attribute(usb_dir, "product");
  if (!product.empty()) what += (what.empty() ? "" : " ") + product;
  const std::string serial = attribute(usb_dir, "serial");
  if (!serial.empty()) what += (what.empty() ? "serial " : ", serial ") + serial;
  return what;
}

// The by-id link of a device, the first in name order when it has several.
std::string by_id_name(const std::string& by_id_dir, const std::string& device) {
  std::vector<std::string> names = dir_entries(by_id_dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string path = by_id_dir + "/" + n;
    if (resolve_device(path) == device) return path;
  }
  return {};
}

std::string join_description(std::string what, const std::string& by_id) {
  if (!by_id.empty()) what += (what.empty() ? "" : ", ") + by_id;
  return what;
}

}  // namespace

std::vector<PortEntry> list_system_ports(const std::string& class_dir, const std::string& dev_dir,
                                         const std::string& by_id_dir) {
  std::vector<PortEntry> rows;
  for (const std::string& tty : dir_entries(class_dir)) {
    const std::string dir = class_dir + "/" + tty;
    if (!exists(dir + "/device") || reports_no_uart(dir)) continue;
    PortEntry e;
    e.name = dev_dir + "/" + tty;
    if (!exists(e.name)) continue;
    e.number = port_number(e.name);
    e.device = resolve_device(e.name);
    e.by_id = by_id_name(by_id_dir, e.device);
    const std::string usb = usb_device_dir(dir);
    e.description = join_description(usb.empty() ? std::string() : usb_description(usb), e.by_id);
    rows.push_back(std::move(e));
  }
  return rows;
}

std::string published_link_target(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  long pid = published_pid(base_name(path));
  if (pid < 0 || !process_alive(pid)) return {};
  std::string target = resolve_device(path);
  return is_pty_path(target) ? target : std::string();
}

std::vector<PortEntry> list_published_ports(const std::string& dir) {
  std::vector<PortEntry> rows;
  if (!private_dir(dir)) return rows;
  for (const std::string& file : dir_entries(dir)) {
    const std::string path = dir + "/" + file;
    struct stat st {};
    // Only links of the NAME.PID form are boards' publications; anything else is left alone.
    if (published_pid(file) < 0 || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    std::string target = published_link_target(path);
    if (target.empty()) {
      // The board has ended: its pseudo-terminal may already belong to another program.
      unlink(path.c_str());
      continue;
    }
    PortEntry e;
    e.name = path;
    e.number = port_number(file);
    e.is_virtual = true;
    e.device = target;
    e.description = "virtual board " + published_board_name(path) + " (process " +
                    std::to_string(published_pid(file)) + ")";
    rows.push_back(std::move(e));
  }
  return rows;
}

std::string published_board_name(const std::string& path) {
  const std::string file = base_name(path);
  return published_pid(file) < 0 ? std::string() : file.substr(0, file.rfind('.'));
}

std::string name_to_keep(const PortEntry& row) { return row.by_id.empty() ? row.name : row.by_id; }

void sort_ports(std::vector<PortEntry>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PortEntry& a, const PortEntry& b) { return port_name_less(a.name, b.name); });
}

int get_avail_ports() {
  trace("get_avail_ports():\n");
  std::vector<PortEntry> rows = list_system_ports();
  std::vector<PortEntry> published = list_published_ports(runtime_port_dir());
  rows.insert(rows.end(), std::make_move_iterator(published.begin()),
              std::make_move_iterator(published.end()));
  sort_ports(rows);
  for (const PortEntry& e : rows) {
    trace("  %s", e.name.c_str());
    if (e.is_virtual) trace(" virtual");
    trace("\n");
  }
  trace("\n");
  app().port_table = std::move(rows);
  app().port_count = static_cast<int>(app().port_table.size());
  return app().port_count;
}
