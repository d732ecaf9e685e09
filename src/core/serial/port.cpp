#include "core/serial/port.h"

#include <strings.h>

#include <cerrno>

#include "core/app_state.h"
#include "core/trace.h"
#include "core/serial/port_enum.h"
#include "core/serial/network_name.h"
#include "core/serial/network_port.h"
#include "core/serial/port_names.h"
#include "core/serial/termios_port.h"

namespace {

// Only one port is open at a time; its handle is the descriptor, tagged as a device.
std::unique_ptr<Port> open_port_object;
PortHandle open_handle = INVALID_PORT;
std::string open_error;
std::string open_notice;
unsigned long write_count = 0;

Port* current_port() { return port_for(app().hport); }

PortHandle not_found(const std::string& name, std::string reason) {
  trace("open_port(): could not find \"%s\" in port list\n", name.c_str());
  open_error = std::move(reason);
  errno = ENOENT;
  return INVALID_PORT;
}

PortHandle open_network(const std::string& name, const NetworkName& where) {
  trace("open_port(): opening \"%s\" ... ", name.c_str());
  if (open_port_object) {
    trace("ERROR\n");
    open_error = "cannot open " + name + ": another port is already open";
    errno = EBUSY;
    return INVALID_PORT;
  }
  NetworkOpenResult r = open_network_port(where);
  if (!r.result.port) {
    trace("ERROR\n");
    trace_text(r.trace);
    open_error = r.result.reason;
    errno = r.result.error;
    return INVALID_PORT;
  }
  open_port_object = std::move(r.result.port);
  open_handle = PortHandle{PortHandle::Kind::Device, open_port_object->descriptor()};
  open_error.clear();
  open_notice = r.notice;
  trace("OK, hport=0x%x\n", static_cast<unsigned>(open_handle.trace_value()));
  trace_text(r.trace);
  return open_handle;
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

PortHandle open_port(const std::string& name) {
  open_notice.clear();
  const NetworkNameParse net = parse_network_name(name);
  if (net.status == NetworkNameParse::Status::Bad) return not_found(name, net.error);
  if (net.status == NetworkNameParse::Status::Ok) return open_network(name, net.name);

  std::string shown = name;
  std::string path;
  const int row = find_port_row(name);
  if (row >= 0) {
    const PortEntry& e = app().port_table[row];
    shown = e.name;
    // The table may be older than the board behind a published link: check it again,
    // so a reused pseudo-terminal of another program is never opened.
    // A row's own name is opened, so a by-id link follows its adapter to wherever it is now.
    path = e.is_virtual ? published_link_target(e.name) : e.name;
    if (path.empty()) return not_found(name, "the virtual board \"" + name + "\" has ended");
  } else {
    path = resolve_device(name);
    if (!is_pty_path(path)) return not_found(name, "\"" + name + "\" is not a serial port of this machine");
  }

  trace("open_port(): opening \"%s\" ... ", shown.c_str());
  if (open_port_object) {
    trace("ERROR\n");
    open_error = "cannot open " + shown + ": another port is already open";
    errno = EBUSY;
    return INVALID_PORT;
  }
  PortOpenResult r = open_termios_port(path);
  if (!r.port) {
    using Stage = PortOpenResult::Stage;
    trace(r.stage == Stage::Configuration ? "cannot set configuration\n"
          : r.stage == Stage::Timing      ? "cannot set comm timeouts\n"
                                          : "ERROR\n");
    open_error = r.reason;
    errno = r.error;
    return INVALID_PORT;
  }
  open_port_object = std::move(r.port);
  open_handle = PortHandle{PortHandle::Kind::Device, open_port_object->descriptor()};
  open_error.clear();
  trace("OK, hport=0x%x\n", static_cast<unsigned>(open_handle.trace_value()));
  return open_handle;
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
  open_port_object.reset();
  open_handle = INVALID_PORT;
  if (r != 0) {
    trace("ERROR\n");
    errno = EIO;
    return -1;
  }
  trace("OK\n");
  return 0;
}

Port* port_for(PortHandle handle) {
  if (!handle.is_device() || !open_port_object || handle != open_handle) return nullptr;
  return open_port_object.get();
}

long port_write(const void* buf, std::size_t n) {
  ++write_count;
  Port* port = current_port();
  if (!port || (!buf && n > 0)) return -1;
  return port->write_all(buf, n);
}

long port_read(void* buf, std::size_t n) {
  Port* port = current_port();
  if (!port || (!buf && n > 0)) {
    if (buf && n > 0) static_cast<char*>(buf)[0] = 0;
    return -1;
  }
  long r = port->read_waiting(buf, n);
  if (r < 0 && n > 0) static_cast<char*>(buf)[0] = 0;
  return r;
}

int port_wait_readable(int timeout_ms) {
  Port* port = current_port();
  if (!port) return -1;
  return port->wait_readable(timeout_ms);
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

unsigned long port_writes() { return write_count; }

std::string last_open_error() { return open_error; }
std::string last_open_notice() { return open_notice; }
