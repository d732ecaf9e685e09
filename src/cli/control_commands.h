// trelliq-ctl's commands that change board state; they print nothing when they succeed.
//   cmd_reset(ctl)               the reset byte; the board's prompt
//   cmd_run(ctl)                 the run byte
//   cmd_write(ctl, addr, bytes)  mw, one byte each, every one answered by the prompt
//   cmd_flash(ctl, from, to)     cpflash of from..to; the monitor's prompt when it has finished
//   cmd_purge(ctl)               clear $4000-$46FF
//   cmd_expect(ctl, text, s)     wait up to s seconds for text from the board; print the line it
//                                came on, or the last line that came when it did not
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands.h"

int cmd_reset(const Ctl& ctl);
int cmd_run(const Ctl& ctl);
int cmd_write(const Ctl& ctl, std::uint16_t addr, const std::vector<std::uint8_t>& bytes);
// from and to as the flash command carries them: one to four hex digits, to not below from.
int cmd_flash(const Ctl& ctl, const std::string& from, const std::string& to);
int cmd_purge(const Ctl& ctl);
int cmd_expect(const Ctl& ctl, const std::string& text, double seconds);
