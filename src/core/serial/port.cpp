#include "core/serial/port.h"

#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/serial/network_name.h"
#include "core/serial/network_port.h"
#include "core/serial/offline_port.h"
#include "core/serial/port_enum.h"
#include "core/serial/port_names.h"
#include "core/serial/termios_port.h"

namespace {

bool not_found(const std::string& name, std::string reason, int err = ENOENT) {
  trace("open_port(): could not find \"%s\" in port list\n", name.c_str());
  session().open_error = std::move(reason);
  errno = err;
  return false;
}

// A character device of the tty class, by what sysfs says of its numbers (nothing is opened).
bool is_tty_device(dev_t rdev) {
  const std::string link = "/sys/dev/char/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev)) +
                           "/subsystem";
  const std::string subsystem = resolve_device(link);
  return subsystem.size() >= 4 && subsystem.compare(subsystem.size() - 4, 4, "/tty") == 0;
}

// A name that is neither in the table nor a pseudo-terminal: say what the path is.
bool not_a_port(const std::string& name) {
  struct stat st {};
  if (name.empty() || stat(name.c_str(), &st) != 0) {
    const int err = name.empty() ? ENOENT : errno;
    return not_found(name, "cannot open \"" + name + "\": " + std::strerror(err), err);
  }
  if (S_ISCHR(st.st_mode) && is_tty_device(st.st_rdev))
    return not_found(name, "\"" + name + "\" is not a serial port of this machine");
  return not_found(name, "\"" + name + "\" is not a terminal device", ENOTTY);
}

// One port at a time: a second open is refused before anything is touched.
bool refuse_second_open(const std::string& shown) {
  if (!session().has_port()) return false;
  trace("ERROR\n");
  session().open_error = "cannot open " + shown + ": another port is already open";
  errno = EBUSY;
  return true;
}

bool adopt(std::unique_ptr<Port> port) {
  Session& s = session();
  const int handle = port->trace_value();
  s.adopt(std::move(port));
  s.open_error.clear();
  trace("OK, hport=0x%x\n", static_cast<unsigned>(handle));
  return true;
}

bool open_network(const std::string& name, const NetworkName& where) {
  trace("open_port(): opening \"%s\" ... ", name.c_str());
  if (refuse_second_open(name)) return false;
  NetworkOpenResult r = open_network_port(where);
  if (!r.result.port) {
    trace("ERROR\n");
    trace_text(r.trace);
    session().open_error = r.result.reason;
    errno = r.result.error;
    return false;
  }
  adopt(std::move(r.result.port));
  session().open_notice = r.notice;
  trace_text(r.trace);
  return true;
}

}  // namespace

int find_port_row(const std::string& name) {
  const auto& rows = app().port_table;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return static_cast<int>(i);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (strcasecmp(rows[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  const std::string device = resolve_device(name);
  if (device.empty()) return -1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].device == device) return static_cast<int>(i);
  return -1;
}

bool open_port(const std::string& name) {
  session().open_notice.clear();
  const NetworkNameParse net = parse_network_name(name);
  if (net.status == NetworkNameParse::Status::Bad) return not_found(name, net.error);
  if (net.status == NetworkNameParse::Status::Ok) return open_network(name, net.name);

  // The name as typed is opened, shown and watched whenever it exists (a --link path, a by-id
  // link): the row only says what kind of port it is.
  const std::string device = resolve_device(name);
  std::string path = device.empty() ? std::string() : name;
  const int row = find_port_row(name);
  if (row >= 0) {
    const PortEntry& e = app().port_table[row];
    if (path.empty()) path = e.name;  // found ignoring case: the row's spelling exists
    // The table may be older than the board behind a published link: check it again,
    // so a reused pseudo-terminal of another program is never opened.
    if (e.is_virtual) {
      const std::string target = published_link_target(e.name);
      if (target.empty() || target != resolve_device(path))
        return not_found(name, "the virtual board \"" + name + "\" has ended");
    }
  } else if (!is_pty_path(device)) {
    return not_a_port(name);
  }
  trace("open_port(): opening \"%s\" ... ", path.c_str());
  if (refuse_second_open(path)) return false;
  PortOpenResult r = open_termios_port(path);
  if (!r.port) {
    using Stage = PortOpenResult::Stage;
    trace(r.stage == Stage::Configuration ? "cannot set configuration\n"
          : r.stage == Stage::Timing      ? "cannot set comm timeouts\n"
                                          : "ERROR\n");
    session().open_error = r.reason;
    errno = r.error;
    return false;
  }
  return adopt(std::move(r.port));
}

void open_offline_port() {
  Session& s = session();
  if (s.offline()) return;
  if (s.has_port()) s.close_port();
  s.adopt(std::make_unique<OfflinePort>());
}

std::string last_open_error() { return session().open_error; }
std::string last_open_notice() { return session().open_notice; }
