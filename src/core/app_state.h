// The application's own state and the shared types around it: the options, the board state
// shown on the status line, the autostart flag, the port table, the walker's range and shadow.
// What talks to the board (the port, the exchange, the poll, the line watch) is the session's
// (core/session.h).
//   app()              the record (single GUI thread; tests reset it per case)
//   reset_app_state()  back to the defaults that hold before option parsing; the trace stream stays
//   BoardState         the board states shown on the status line
//   PortEntry          one row of the port table
//   WalkerView         what the memory walker shows of its range
//   ShownState         what the inspectors showed last, so that what changed since can be marked
// GTK-free: window handles live with the windows (src/gui).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/memory_shadow.h"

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

// The board's main display ($F031: segments a..g in bits 0..6, the dot in bit 7) and user LEDs
// ($F032) as an answer of the board last gave them; empty before the first such answer
// (core/monitor/board_outputs.h).
struct BoardOutputs {
  std::optional<std::uint8_t> display;
  std::optional<std::uint8_t> leds;
  bool operator==(const BoardOutputs&) const = default;
};

// A field of an inspector window (core/monitor/frontend.h names them).
enum class Field;

// What the inspectors showed last, by the board's word only (no initial or offline texts); the
// comparisons are core/inspect/changes.h.
struct ShownState {
  std::map<Field, std::string> registers;   // the register window's values ("$4002", "1")
  std::map<Field, std::string> io;          // the I/O window's values ("$5A")
  std::optional<std::uint16_t> pc;          // the program counter of the last register dump
  std::uint16_t fetch_start = 0;            // the bytes the walker's last fetch received
  std::vector<std::uint8_t> fetch_bytes;
  std::vector<std::uint16_t> fetch_changes;   // where they differ from the fetch before, rising
  std::vector<std::uint16_t> listing_starts;  // the disassembly last shown: each line's address
};

// What Debug/Step N and Debug/Run to Address offer first: what was asked for last.
struct StepAsked {
  unsigned count = 10;
  std::optional<std::uint16_t> until;
  unsigned most = 1000;
};

// The request "md %x %x" of the last fetch and the bytes it stored, for the status line and tests.
struct WalkerFetch {
  unsigned requested = 0;  // bytes asked for
  unsigned received = 0;   // bytes stored into the shadow from the board's rows
  bool ended_early = false;
};

class Settings;

struct AppState {
  // options
  int debug = 0;
  int terminal = 0;
  int offline = 0;
  std::string portname = DEFAULT_PORT;

  // the port table (the open port itself is the session's: core/session.h)
  std::vector<PortEntry> port_table;
  int port_count = 0;

  BoardState board_state = BoardState::NotConnected;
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
  BoardOutputs board_outputs;

  std::string title_text;

  // trelliq_load's settings file, read once at start-up (core/settings.h); none: nothing is kept
  std::shared_ptr<Settings> settings;

  WalkerFetch last_fetch;  // core/inspect/walker.cpp
  ShownState shown;        // core/inspect: registers, io_ports, walker
  StepAsked step_asked;    // the Debug menu's dialogs

  // Where the trace goes (core/trace.cpp), kept by reset_app_state(); null: standard output,
  // looked up at each write.
  std::FILE* trace_stream = nullptr;
};

AppState& app();
void reset_app_state();
