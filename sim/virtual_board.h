// The virtual board: a Trelliq ROM monitor served on a pseudo-terminal.
//   VirtualBoard(options)   configure; start() opens the pty, publishes it and serves on a thread
//   slave_path()            the path a loader opens
//   command(line)           a console command, as typed on trelliq-sim's standard input;
//                           returns the reply for the user ("" when there is none)
//   memory/poke/flash       the board's memory and flash
//   registers/set_registers the CPU registers
//   received()/wait_received()   every byte the board has received (tests assert on it)
//   complaints()            requests that did not have the monitor's form (also logged)
//   serving()               started and not hung up
//   line_settings(t)        the terminal settings of the slave, as the last program set them
// Thread-safe: tests call these from their own thread while the board serves.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board_machine.h"

struct BoardOptions {
  std::string link;             // symlink to the slave, made on start and removed on stop ("" = none)
  std::string name = "vboard";  // published as <runtime dir>/NAME.PID
  bool publish = true;
  int baud = 0;            // 0: send as fast as possible; 38400: pace at the line's rate (8N2)
  std::string log_file;    // every byte both ways, timestamped and escaped
  std::string flash_file;  // keeps the flash across runs
  bool autostart = false;  // set the autostart flag at power-on
};

class VirtualBoard {
 public:
  explicit VirtualBoard(BoardOptions options = {});
  ~VirtualBoard();  // stops
  VirtualBoard(const VirtualBoard&) = delete;
  VirtualBoard& operator=(const VirtualBoard&) = delete;

  bool start();  // false with the reason in last_error()
  void stop();
  const std::string& slave_path() const;
  const std::string& published_path() const;  // the NAME.PID link, "" when not published
  std::string last_error() const;
  bool serving() const;
  bool line_settings(termios& t) const;

  std::string command(std::string_view line);

  std::vector<std::uint8_t> memory(std::uint16_t start, std::size_t count) const;
  void poke(std::uint16_t addr, std::uint8_t value);  // also into ROM (tests set up contents)
  std::vector<std::uint8_t> flash(std::uint16_t start, std::size_t count) const;
  CpuRegisters registers() const;
  void set_registers(const CpuRegisters& regs);

  std::string received() const;
  void clear_received();
  // Polls until needle is among the received bytes or timeout_ms passed.
  bool wait_received(std::string_view needle, int timeout_ms) const;
  std::vector<std::string> complaints() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
