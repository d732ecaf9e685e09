#include "core/monitor/reconnect.h"

#include "core/app_state.h"
#include "core/monitor/frontend.h"
#include "core/monitor/poll.h"
#include "core/monitor/terminal_log.h"
#include "core/serial/network_name.h"
#include "core/serial/network_port.h"
#include "core/serial/port.h"
#include "core/serial/port_enum.h"
#include "core/serial/port_names.h"
#include "core/session.h"
#include "core/trace.h"

namespace {

LineWatchState& watch() { return session().watch; }

std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool is_network(const std::string& name) { return name.find("://") != std::string::npos; }

// A name that can be opened without asking anyone: a device node or a link to one. A network
// name is tried by opening it (the watch asks its probe first, see line_watch_tick).
bool name_present(const std::string& name) { return is_network(name) || !resolve_device(name).empty(); }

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

ServerProbe& probe() {
  if (!watch().probe) watch().probe = std::make_shared<ServerProbe>();
  return *watch().probe;
}

ServerProbe::Listens server_listens(const std::string& name) {
  const NetworkNameParse net = parse_network_name(name);
  if (net.status != NetworkNameParse::Status::Ok) return ServerProbe::Listens::Unseen;
  return probe().listens(net.name);
}

// The server that closed the line still serves its port (or, elsewhere, may): another client has
// the board, and any connection of ours, even the probe's, would take it from them. So the watch
// ends here.
void hand_over(const char* seen) {
  watch().active = false;
  watch().server_closed = false;
  watch().taken = true;
  watch().probe.reset();
  session().cancel(SessionTimer::LineWatch);
  trace("line_watch(): the server of \"%s\" %s: %s; not watched\n", app().portname.c_str(), seen,
        LINE_TAKEN_REASON);
  show_connection();
  if (session().terminal.active) term_printf(View::Terminal, "[line taken: %s]\n", LINE_TAKEN_REASON);
}

void schedule_try() {
  session().schedule(SessionTimer::LineWatch, static_cast<int>(LINE_WATCH_INTERVAL.count()), line_watch_tick);
}

}  // namespace

void start_line_watch(bool server_closed) {
  // Only a line that was there can be lost: offline mode, whose port never goes, has no watch.
  if (session().offline()) return;
  watch().active = true;
  watch().taken = false;
  watch().server_closed = server_closed && is_network(app().portname);
  schedule_try();
  trace("line_watch(): waiting for \"%s\" to come back\n", app().portname.c_str());
  show_connection();
}

void stop_line_watch() {
  if (!watch().active && !watch().taken) return;
  watch().active = false;
  watch().taken = false;
  watch().server_closed = false;
  watch().probe.reset();
  session().cancel(SessionTimer::LineWatch);
  trace("line_watch(): stopped\n");
  show_connection();
}

bool line_watch_active() { return watch().active; }

bool line_taken() { return watch().taken; }

void line_watch_tick() {
  if (!watch().active) return;
  const bool network = is_network(app().portname);
  if (network && watch().server_closed) {
    // Asked at the first try, not at the close: a server that is being stopped may close its
    // clients a moment before it stops listening.
    switch (server_listens(app().portname)) {
      case ServerProbe::Listens::Pending:
        schedule_try();
        return;
      case ServerProbe::Listens::Yes:
        hand_over("still listens");
        return;
      case ServerProbe::Listens::Unseen:
        hand_over("cannot be looked at without connecting");
        return;
      case ServerProbe::Listens::No:
        trace("line_watch(): the server of \"%s\" no longer listens\n", app().portname.c_str());
        watch().server_closed = false;
        break;
    }
  }
  // A server that is down or unreachable would hold an open for its whole connect timeout:
  // the watch opens a network port only once the probe, which never blocks, saw it accept.
  if (!network || server_back(app().portname)) try_line_back();
  // Counted from the end of the try: one that waited on a network peer leaves the GUI its time.
  if (watch().active) schedule_try();
}

bool server_back(const std::string& name) {
  const NetworkNameParse net = parse_network_name(name);
  if (net.status != NetworkNameParse::Status::Ok) return false;
  return probe().step(net.name);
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
  Session& s = session();
  if ((!watch().active && !watch().taken) || s.has_port()) return false;
  ++watch().tries;
  std::string name;
  bool opened = false;
  {
    QuietTrace quiet;
    name = watch_candidate(st.portname);
    if (name.empty()) return false;
    // The table of start-up knows neither a re-plugged adapter's new node nor a new board.
    get_avail_ports();
    opened = open_port(name);
  }
  if (!opened) {
    if (watch().taken) {
      // The client that took the board has not got the server either: it has gone, and is
      // watched for as any lost line.
      trace("line_watch(): \"%s\" not open again: %s\n", name.c_str(), last_open_error().c_str());
      start_line_watch();
    }
    return false;
  }
  st.portname = name;
  watch().active = false;
  watch().taken = false;
  watch().server_closed = false;
  watch().probe.reset();
  s.cancel(SessionTimer::LineWatch);
  poll_drop_tail();
  trace("line_watch(): line back: \"%s\", hport=0x%x\n", name.c_str(),
        static_cast<unsigned>(s.handle_value()));
  set_status(BoardState::Connected);
  if (s.terminal.active) term_printf(View::Terminal, "[line back: %s]\n", name.c_str());
  resume_terminal_log();
  return true;
}

std::string connection_text() {
  const AppState& st = app();
  if (session().offline()) return "offline";
  const std::string log = terminal_log_field();
  if (watch().active) return LINE_LOST_TEXT + log;
  if (watch().taken) return LINE_TAKEN_TEXT + st.portname + log;
  if (session().connected()) return st.portname + " " + LINE_SETTINGS_TEXT + log;
  return st.portname + " not open" + log;
}

void show_connection() { frontend().show_connection(connection_text()); }
