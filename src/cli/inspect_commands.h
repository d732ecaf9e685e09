// trelliq-ctl's commands that read board state and print it (text, or JSON with --json).
//   cmd_ports(ctl)                 the port table and the published virtual boards
//   cmd_regs(ctl)                  the register dump
//   cmd_step(ctl, request)         single steps, or steps until the PC reaches an address; the
//                                  registers after each, a trace row per step (CSV, or the JSON rows)
//   cmd_io(ctl)                    the I/O registers
//   cmd_info(ctl)                  the version information
//   cmd_clock(ctl, setting)        read the CPU clock, or set it and read it back
//   cmd_autostart(ctl, want)       read the autostart flag, or set it and read it back
//   cmd_dump(ctl, start, end, form, file)   hex dump, disassembly, or the raw bytes into file
//                                           (replaced only once every byte has come)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/values.h"

int cmd_ports(const Ctl& ctl);
int cmd_regs(const Ctl& ctl);
struct StepRequest {
  unsigned count = 1;                  // steps; with until, the most there may be
  std::optional<std::uint16_t> until;  // steps until the program counter equals it
  std::FILE* trace = nullptr;          // the CSV trace, opened before the port (none: no trace)
  std::string trace_path;
};
int cmd_step(const Ctl& ctl, const StepRequest& request);
int cmd_io(const Ctl& ctl);
int cmd_info(const Ctl& ctl);
int cmd_clock(const Ctl& ctl, const std::optional<ClockSetting>& setting);
int cmd_autostart(const Ctl& ctl, std::optional<bool> want);

enum class DumpForm { Hex, Disassembly, Binary };
int cmd_dump(const Ctl& ctl, std::uint16_t start, std::uint16_t end, DumpForm form, const std::string& file);
