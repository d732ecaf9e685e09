// trelliq-ctl's commands that read board state and print it (text, or JSON with --json).
//   cmd_ports(ctl)                 the port table and the published virtual boards
//   cmd_regs(ctl)                  the register dump
//   cmd_step(ctl, n)               n single steps, the registers after each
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
int cmd_step(const Ctl& ctl, unsigned n);
int cmd_io(const Ctl& ctl);
int cmd_info(const Ctl& ctl);
int cmd_clock(const Ctl& ctl, const std::optional<ClockSetting>& setting);
int cmd_autostart(const Ctl& ctl, std::optional<bool> want);

enum class DumpForm { Hex, Disassembly, Binary };
int cmd_dump(const Ctl& ctl, std::uint16_t start, std::uint16_t end, DumpForm form, const std::string& file);
