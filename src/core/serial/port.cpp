#include "core/serial/port.h"

#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/app_state.h"
#include "core/trace.h"
#include "core/serial/port_enum.h"
#include "core/serial/network_name.h"
#include "core/serial/network_port.h"
#include "core/serial/port_names.h"
#include "core/serial/termios_port.h"

namespace {

// Only one port is open at a time (app().port.open); its handle is the descriptor, tagged as a device.
PortModule& module() { return app().port; }

Port* current_port() { return port_for(app().hport); }

PortHandle not_found(const std::string& name, std::string reason, int err = ENOENT) {
  trace("open_port(): could not find \"%s\" in port list\n", name.c_str());
  module().open_error = std::move(reason);
  errno = err;
  return INVALID_PORT;
}

// A character device of the tty class, by what sysfs says of its numbers (nothing is opened).
bool is_tty_device(dev_t rdev) {
  const std::string link = "/sys/dev/char/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev)) +
                           "/subsystem";
  const std::string subsystem = resolve_device(link);
  return subsystem.size() >= 4 && subsystem.compare(subsystem.size() - 4, 4, "/tty") == 0;
}

// A name that is neither in the table nor a pseudo-terminal: say what the path is.
PortHandle not_a_port(const std::string& name) {
  struct stat st {};
  if (name.empty() || stat(name.c_str(), &st) != 0) {
    const int err = name.empty() ? ENOENT : errno;
    return not_found(name, "cannot open \"" + name + "\": " + std::strerror(err), err);
  }
  if (S_ISCHR(st.st_mode) && is_tty_device(st.st_rdev))
    return not_found(name, "\"" + name + "\" is not a serial port of this machine");
  return not_found(name, "\"" + name + "\" is not a terminal device", ENOTTY);
}

// Failures of a read, write or wait that mean the line itself is gone; for a network port also
// the connection's end and a network that no longer reaches the server.
bool line_gone(int err) {
  return err == EIO || err == ENXIO || err == ENODEV || err == ETIMEDOUT || err == ECONNRESET ||
         err == EPIPE || err == ECONNABORTED || err == ENETUNREACH || err == EHOSTUNREACH || err == ENETDOWN;
}

std::string lost_reason(int err) {
  if (err == ETIMEDOUT) return "the board stopped reading";
  if (err == ENODEV) return "the device was removed";
  if (err == ECONNRESET || err == EPIPE) return "the server closed the connection";
  return std::strerror(err);
}

void lose_line(int err) {
  PortModule& pm = module();
  if (!pm.open) return;
  const std::string reason = lost_reason(err);
  trace("port: line lost: %s\n", reason.c_str());
  pm.open->close();
  pm.open.reset();
  pm.handle = INVALID_PORT;
  app().hport = INVALID_PORT;
  pm.lost_reason = reason;
  ++pm.losses;
  on_line_lost(reason);
  errno = err;
}

// The result of an operation on the open port; a lost line is closed on the spot.
template <typename T>
T checked(T result) {
  if (result < 0 && line_gone(errno)) lose_line(errno);
  return result;
}

// At 38400 baud with 8N2 a byte takes 11 bit times on the wire.
constexpr double WIRE_BYTES_PER_SECOND = 38400.0 / 11.0;
constexpr int WRITE_GRACE_MS = 2000;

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

namespace {

// One port at a time: a second open is refused before anything is touched.
bool refuse_second_open(const std::string& shown) {
  PortModule& pm = module();
  if (!pm.open) return false;
  trace("ERROR\n");
  pm.open_error = "cannot open " + shown + ": another port is already open";
  errno = EBUSY;
  return true;
}

PortHandle adopt(std::unique_ptr<Port> port) {
  PortModule& pm = module();
  pm.open = std::move(port);
  pm.handle = PortHandle{PortHandle::Kind::Device, pm.open->descriptor()};
  pm.open_error.clear();
  trace("OK, hport=0x%x\n", static_cast<unsigned>(pm.handle.trace_value()));
  return pm.handle;
}

PortHandle open_network(const std::string& name, const NetworkName& where) {
  trace("open_port(): opening \"%s\" ... ", name.c_str());
  if (refuse_second_open(name)) return INVALID_PORT;
  NetworkOpenResult r = open_network_port(where);
  if (!r.result.port) {
    trace("ERROR\n");
    trace_text(r.trace);
    module().open_error = r.result.reason;
    errno = r.result.error;
    return INVALID_PORT;
  }
  const PortHandle h = adopt(std::move(r.result.port));
  module().open_notice = r.notice;
  trace_text(r.trace);
  return h;
}

}  // namespace

PortHandle open_port(const std::string& name) {
  module().open_notice.clear();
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
  if (refuse_second_open(path)) return INVALID_PORT;
  PortOpenResult r = open_termios_port(path);
  if (!r.port) {
    using Stage = PortOpenResult::Stage;
    trace(r.stage == Stage::Configuration ? "cannot set configuration\n"
          : r.stage == Stage::Timing      ? "cannot set comm timeouts\n"
                                          : "ERROR\n");
    module().open_error = r.reason;
    errno = r.error;
    return INVALID_PORT;
  }
  return adopt(std::move(r.port));
}

int close_port(PortHandle handle) {
  trace("close_port(): hport=0x%x ... ", static_cast<unsigned>(handle.trace_value()));
  if (handle.kind == PortHandle::Kind::Invalid) {
    trace("invalid handle\n");
    errno = EBADF;
    return -1;
  }
  Port* port = port_for(handle);
  if (!port) {
    // Offline names no device; a stale handle names none any more.
    trace("ERROR\n");
    errno = handle.kind == PortHandle::Kind::Offline ? EIO : EBADF;
    return -1;
  }
  int r = port->close();
  module().open.reset();
  module().handle = INVALID_PORT;
  if (r != 0) {
    trace("ERROR\n");
    errno = EIO;
    return -1;
  }
  trace("OK\n");
  return 0;
}

Port* port_for(PortHandle handle) {
  const PortModule& pm = app().port;
  if (!handle.is_device() || !pm.open || handle != pm.handle) return nullptr;
  return pm.open.get();
}

int write_deadline_ms(std::size_t n) {
  return static_cast<int>(static_cast<double>(n) * 1000.0 / WIRE_BYTES_PER_SECOND) + 1 + WRITE_GRACE_MS;
}

long port_write(const void* buf, std::size_t n) {
  ++module().writes;
  Port* port = current_port();
  if (!port || (!buf && n > 0)) return -1;
  const long r = checked(port->write_all(buf, n));
  if (r > 0) module().bytes_written += static_cast<unsigned long long>(r);
  return r;
}

long port_read(void* buf, std::size_t n) {
  Port* port = current_port();
  if (!port || (!buf && n > 0)) {
    if (buf && n > 0) static_cast<char*>(buf)[0] = 0;
    return -1;
  }
  long r = checked(port->read_waiting(buf, n));
  if (r < 0 && n > 0) static_cast<char*>(buf)[0] = 0;
  return r;
}

int port_wait_readable(int timeout_ms) {
  Port* port = current_port();
  if (!port) return -1;
  const int r = checked(port->wait_readable(timeout_ms));
  // A quiet line may be a removed one: an adapter's node can go before its descriptor fails.
  if (r == 0 && !port_check_line()) return -1;
  return r;
}

bool port_check_line() {
  Port* port = current_port();
  if (!port) return false;
  if (port->still_there()) return true;
  lose_line(ENODEV);
  return false;
}

int read_line(char* buf, int size) {
  if (!buf || size <= 0) {
    errno = EINVAL;
    return -1;
  }
  int stored = 0;
  while (stored < size - 1) {
    char c = 0;
    long r = port_read(&c, 1);
    if (r < 0) {
      buf[stored] = 0;
      return -1;
    }
    if (r == 0) break;
    buf[stored++] = c;
    if (c == '\n') {
      buf[stored] = 0;
      return stored - 1;
    }
  }
  buf[stored] = 0;
  return stored;
}

unsigned long port_writes() { return app().port.writes; }
unsigned long long port_bytes_written() { return app().port.bytes_written; }

std::string last_open_error() { return app().port.open_error; }
std::string last_open_notice() { return app().port.open_notice; }

bool network_port_back(const std::string& name) {
  const NetworkNameParse net = parse_network_name(name);
  if (net.status != NetworkNameParse::Status::Ok) return false;
  PortModule& pm = module();
  if (!pm.probe) pm.probe = std::make_shared<ServerProbe>();
  return pm.probe->step(net.name);
}
