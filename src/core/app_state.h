// The one global application record and the shared types around it.
//   app()              the record (single GUI thread; tests reset it per case)
//   reset_app_state()  back to the defaults that hold before option parsing: every piece of
//                      the core's module state lives in the record, so this puts the whole
//                      core back (an open port is closed); the installed front end stays
//   BoardState         the board states shown on the status line
//   PortEntry          one row of the port table
//   WalkerView         what the memory walker shows of its range
// GTK-free: window handles live with the windows (src/gui).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <chrono>

#include "core/serial/port_handle.h"
#include "core/memory_shadow.h"
#include "core/monitor/term_feed.h"

inline constexpr const char* PROGRAM_NAME = "Trelliq Loader Utility";
inline constexpr const char* PROGRAM_VERSION = "1.3";
inline constexpr const char* PROGRAM_DATE = "Jan 19 2007";
inline constexpr const char* DEFAULT_PORT = "/dev/ttyUSB0";

enum class BoardState : int {
  NotConnected = 0,
  Connected = 1,
  Reset = 2,
  SingleStep = 3,
  Running = 4,
  Offline = 5,
};

// The memory walker's two views; the numbers are the View radio items' actions.
enum class WalkerView : int {
  HexDump = 0,
  Disassembly = 1,
};

struct PortEntry {
  std::string name;           // device path as the user knows it, or a published link's path
  int number = 0;             // first run of digits in the name's last component (0 if none)
  bool is_virtual = false;    // pseudo-terminal (virtual board) rather than a UART
  std::string device{};       // the path the name resolves to (realpath)
  std::string description{};  // what the system knows of it: USB maker, product, serial; a board's name
  std::string by_id{};        // its /dev/serial/by-id name, "" when it has none
};

// The watch for a lost port to come back (core/monitor/reconnect.cpp).
struct LineWatch {
  bool active = false;
  std::chrono::steady_clock::time_point next_try{};
  unsigned long tries = 0;  // opens tried since start-up
};

class Port;
class Frontend;
class Settings;
class ServerProbe;

// The port layer's own state (core/serial/port.cpp).
struct PortModule {
  std::unique_ptr<Port> open;       // the one open port, behind `handle`
  PortHandle handle = INVALID_PORT;
  std::string open_error;           // why the last open_port failed
  std::string open_notice;          // what the user should know of the last open that worked
  unsigned long writes = 0;         // port_write calls: each starts a new exchange
  unsigned long long bytes_written = 0;  // bytes those calls handed on (a progress line counts them)
  std::string lost_reason;          // why the line was last lost ("" when it never was)
  unsigned long losses = 0;         // how often a line was lost
  std::shared_ptr<ServerProbe> probe;  // the watch's connection attempt to a network port's server
};

// The exchange the line reader is in (core/monitor/channel.cpp).
struct ChannelModule {
  unsigned long writes = 0;  // port_writes() when it began: every write starts a new one
  bool forced = false;       // begin_exchange() asked for a new one without a write
  bool met_silence = false;  // once silent, its later reads return at once
};

// The 20 ms poll's own state (core/monitor/run_control.cpp).
struct PollModule {
  std::string tail;               // the end of the previous read, for announcements split across reads
  unsigned long tail_writes = 0;  // port_writes() at that read: an exchange since ends the tail
  bool in_poll = false;           // the register fill runs the event loop; no poll inside it
  TerminalFeed feed;              // what it read for the open terminal and the view has not taken
};

// The request "md %x %x" of the last fetch and the bytes it stored, for the status line and tests.
struct WalkerFetch {
  unsigned requested = 0;  // bytes asked for
  unsigned received = 0;   // bytes stored into the shadow from the board's rows
  bool ended_early = false;
};

struct AppState {
  AppState();
  ~AppState();
  AppState(AppState&&) noexcept;
  AppState& operator=(AppState&&) noexcept;

  // options
  int debug = 0;
  int terminal = 0;
  int offline = 0;
  std::string portname = DEFAULT_PORT;

  // port
  PortHandle hport = INVALID_PORT;
  std::vector<PortEntry> port_table;
  int port_count = 0;

  BoardState board_state = BoardState::NotConnected;
  int poll_enabled = 1;
  int terminal_active = 0;
  int autostart = 0;

  // memory walker
  std::int32_t start_addr = 0x4000;
  std::int32_t end_addr = 0x40FF;
  WalkerView dmode = WalkerView::HexDump;
  MemoryShadow mem_shadow{};
  std::uint16_t fetched_start = 0;
  std::uint16_t fetched_end = 0;

  // small state of the inspectors that outlives their windows
  std::uint8_t keypad_prev = 0xFF;
  std::uint8_t offline_clock_divider = 0;

  std::string title_text;

  // trelliq_load's settings file, read once at start-up (core/settings.h); none: nothing is kept
  std::unique_ptr<Settings> settings;

  // module state of the core, reset with the record
  PortModule port;
  ChannelModule channel;
  PollModule poll;
  WalkerFetch last_fetch;  // core/inspect/walker.cpp
  LineWatch line_watch;

  // The program's wiring, kept by reset_app_state(): what it installed, not what it did.
  Frontend* frontend = nullptr;        // core/monitor/frontend.cpp; null: one that shows nothing
  std::FILE* trace_stream = nullptr;   // core/trace.cpp; null: standard output, looked up at each write
};

AppState& app();
void reset_app_state();
