#include "core/monitor/reconnect.h"

#include "core/app_state.h"
#include "core/monitor/frontend.h"
#include "core/monitor/run_control.h"
#include "core/serial/port.h"
#include "core/serial/port_enum.h"
#include "core/serial/port_names.h"
#include "core/trace.h"

namespace {

LineWatch& watch() { return app().line_watch; }

std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A name that can be opened without asking anyone: a device node or a link to one. A network
// name is tried by opening it (the watch asks its probe first, see line_watch_tick).
bool name_present(const std::string& name) {
  return name.find("://") != std::string::npos || !resolve_device(name).empty();
}

// Each try would trace its enumeration and open twice a second; the trace keeps the loss and
// the return.
class QuietTrace {
 public:
  QuietTrace() : saved_(app().debug) { app().debug = 0; }
  ~QuietTrace() { app().debug = saved_; }
  QuietTrace(const QuietTrace&) = delete;
  QuietTrace& operator=(const QuietTrace&) = delete;

 private:
  int saved_;
};

}  // namespace

void start_line_watch() {
  AppState& st = app();
  if (st.offline) return;
  watch().active = true;
  watch().next_try = std::chrono::steady_clock::now() + LINE_WATCH_INTERVAL;
  trace("line_watch(): waiting for \"%s\" to come back\n", st.portname.c_str());
  show_connection();
}

void stop_line_watch() {
  if (!watch().active) return;
  watch().active = false;
  trace("line_watch(): stopped\n");
  show_connection();
}

bool line_watch_active() { return watch().active; }

void line_watch_tick() {
  if (!watch().active) return;
  if (std::chrono::steady_clock::now() < watch().next_try) return;
  // A server that is down or unreachable would hold an open for its whole connect timeout:
  // the watch opens a network port only once the probe, which never blocks, saw it accept.
  const bool network = app().portname.find("://") != std::string::npos;
  if (!network || network_port_back(app().portname)) try_line_back();
  // Counted from the end of the try: one that waited on a network peer leaves the GUI its time.
  watch().next_try = std::chrono::steady_clock::now() + LINE_WATCH_INTERVAL;
}

std::string watch_candidate(const std::string& name) {
  const std::string board = published_board_name(name);
  const std::string dir = runtime_port_dir();
  if (board.empty() || dir_of(name) != dir) return name_present(name) ? name : std::string();
  // A board published again under its NAME has a new PID, so a link of a new name.
  for (const PortEntry& e : list_published_ports(dir))
    if (published_board_name(e.name) == board) return e.name;
  return {};
}

bool try_line_back() {
  AppState& st = app();
  if (!watch().active || st.offline || st.hport.is_device()) return false;
  ++watch().tries;
  PortHandle h = INVALID_PORT;
  std::string name;
  {
    QuietTrace quiet;
    name = watch_candidate(st.portname);
    if (name.empty()) return false;
    // The table of start-up knows neither a re-plugged adapter's new node nor a new board.
    get_avail_ports();
    h = open_port(name);
  }
  if (!h.is_device()) return false;
  st.hport = h;
  st.portname = name;
  watch().active = false;
  poll_drop_tail();
  trace("line_watch(): line back: \"%s\", hport=0x%x\n", name.c_str(),
        static_cast<unsigned>(h.trace_value()));
  set_status(BoardState::Connected);
  if (st.terminal_active) term_printf(View::Terminal, "[line back: %s]\n", name.c_str());
  return true;
}

std::string connection_text() {
  const AppState& st = app();
  if (st.offline) return "offline";
  if (st.line_watch.active) return LINE_LOST_TEXT;
  if (st.hport.is_device()) return st.portname + " " + LINE_SETTINGS_TEXT;
  return st.portname + " not open";
}

void show_connection() { frontend().show_connection(connection_text()); }
