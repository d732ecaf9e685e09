// The monitor's commands: one handler per command word, each sending its whole answer.
#include <algorithm>

#include "monitor.h"
#include "monitor_text.h"
#include "core/monitor/ram_record.h"
#include "text_format.h"

namespace {

constexpr std::size_t FLASH_IMAGE = 0x10000;
// Programming the whole 64 KiB flash takes about 8 s.
constexpr double FLASH_SECONDS_PER_BYTE = 8.0 / FLASH_IMAGE;

// How the loader writes a number: lower-case hex without leading zeros.
bool loader_hex(std::string_view tok) {
  // "0" and "1f" pass, "01" and "1F" do not. The handlers use this only to complain: a number that
  // parse_hex() accepts is used in either spelling.
  if (tok.empty() || (tok.size() > 1 && tok[0] == '0')) return false;
  return std::all_of(tok.begin(), tok.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The byte of mw: the purge writes "0", the clock dialog two digits.
bool loader_byte(std::string_view tok) {
  // Drops the leading zero of a two-digit byte, so "05" is judged as "5" and "00" as "0". "005"
  // keeps its zeros and fails.
  if (tok.size() == 2 && tok[0] == '0') tok.remove_prefix(1);
  return loader_hex(tok);
}

}  // namespace

// A new command needs a handler declared in Monitor and a row here. execute() finds the handler
// through this table, and help prints the usage texts in the order of the rows.
const Monitor::CommandDef Monitor::COMMANDS[] = {
    {"help", &Monitor::cmd_help, "help                 this list"},
    {"info", &Monitor::cmd_info, "info                 versions of the board's parts"},
    {"md", &Monitor::cmd_md, "md START COUNT       show COUNT bytes of memory from START"},
    {"mw", &Monitor::cmd_mw, "mw VALUE START COUNT write VALUE into COUNT bytes from START"},
    {"load", &Monitor::cmd_load, "load                 take a program as records, up to END"},
    {"step", &Monitor::cmd_step, "step                 execute one instruction (also byte 01)"},
    {"run", &Monitor::cmd_run, "run                  run the user program (also byte 02)"},
    {"reset", &Monitor::cmd_reset, "reset                back to the monitor (also byte 03)"},
    {"cpflash", &Monitor::cmd_cpflash, "cpflash START COUNT  copy COUNT+1 bytes from START to flash"},
    {"cpram", &Monitor::cmd_cpram, "cpram START COUNT    copy COUNT+1 bytes from flash to memory"},
    {"eflash", &Monitor::cmd_eflash, "eflash               erase the flash"},
    {"rdump", &Monitor::cmd_rdump, "rdump                show the CPU registers"},
    {"auto", &Monitor::cmd_auto, "auto                 switch the user program autostart"},
};

// The word must match exactly, case included; there are no abbreviations. For an unknown word the
// result is null, which execute() answers with an error.
const Monitor::CommandDef* Monitor::find_command(std::string_view word) {
  for (const CommandDef& d : COMMANDS)
    if (word == d.word) return &d;
  return nullptr;
}

void Monitor::cmd_help(const Request&, MonitorOutput& out) {
  out.tx += "Commands:\r\n";
  for (const CommandDef& d : COMMANDS) out.tx += std::string("  ") + d.usage + CR_LF;
  out.tx += "Numbers are hexadecimal.\r\n";
  out.tx += MONITOR_PROMPT;
}

void Monitor::cmd_info(const Request& rq, MonitorOutput& out) {
  // fail() sends the prompt itself, so a handler that leaves through it must add nothing more.
  if (!rq.args.empty()) return fail(out, "info takes no arguments");
  out.tx += CR_LF;
  out.tx += "Trelliq board\r\n";
  out.tx += info_lines(m_);
  out.tx += CR_LF;
  out.tx += MONITOR_PROMPT;
}

void Monitor::cmd_md(const Request& rq, MonitorOutput& out) {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  if (rq.args.size() != 2 || !parse_hex(rq.args[0], start) || !parse_hex(rq.args[1], count)) {
    out.complaints.push_back("md without a start and a count in hex");
    return fail(out, "usage: md START COUNT");
  }
  if (!loader_hex(rq.args[0]) || !loader_hex(rq.args[1]))
    out.complaints.push_back("md numbers not in lower-case hex without leading zeros");
  // Has to come before the subtraction below, which would wrap for a larger start.
  if (start > 0xFFFF) {
    out.complaints.push_back("md start above FFFF");
    return fail(out, "start address above FFFF");
  }
  // The CR form of the one-byte read has no empty line after the echo.
  if (!rq.ended_by_cr) out.tx += CR_LF;
  // For md fff8 20 only 0x10000 - 0xFFF8 = 8 bytes are left, and the heading reads FFF8 - FFFF.
  // md_rows() gets the full count and clips it at the same limit.
  std::uint32_t shown = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0x10000 - start));
  // With nothing to show, start + shown - 1 would name an address before start.
  if (shown == 0) {
    out.tx += "Memory dump: no bytes\r\n";
  } else {
    out.tx += format("Memory dump %04X - %04X\r\n", start, start + shown - 1);
  }
  out.tx += md_header();
  out.tx += md_rows(m_, start, count);
  out.tx += CR_LF;
  out.tx += MONITOR_PROMPT;
}

void Monitor::cmd_mw(const Request& rq, MonitorOutput& out) {
  std::uint32_t value = 0;
  std::uint32_t start = 0;
  std::uint32_t count = 1;
  if (rq.args.size() < 2 || rq.args.size() > 3 || !parse_hex(rq.args[0], value) ||
      !parse_hex(rq.args[1], start) || (rq.args.size() == 3 && !parse_hex(rq.args[2], count))) {
    out.complaints.push_back("mw without a value, a start and a count in hex");
    return fail(out, "usage: mw VALUE START COUNT");
  }
  // The count stays at its initial 1, so the short form writes a single byte.
  if (rq.args.size() == 2) out.complaints.push_back("mw without a count");
  if (!loader_byte(rq.args[0]) || !loader_hex(rq.args[1]) || (rq.args.size() == 3 && !loader_hex(rq.args[2])))
    out.complaints.push_back("mw numbers not in the loader's lower-case hex");
  if (value > 0xFF) {
    out.complaints.push_back("mw value above FF");
    return fail(out, "value above FF");
  }
  if (start > 0xFFFF) {
    out.complaints.push_back("mw start above FFFF");
    return fail(out, "start address above FFFF");
  }
  // Added in 64 bits, since a large count would wrap a 32-bit sum. The range stops at the top of
  // memory: mw 0 fff0 20 writes the 16 bytes FFF0 to FFFF and does not go on at 0000 as cpflash
  // does.
  std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{start} + count, 0x10000);
  for (std::uint64_t a = start; a < end; ++a)
    m_.write(static_cast<std::uint32_t>(a), static_cast<std::uint8_t>(value));
  out.tx += CR_LF;
  out.tx += MONITOR_PROMPT;
}

// Sends no text and no prompt of its own; from the next line on, end_line() passes the input to
// load_line(). The time limit runs from the command itself, so a load that never gets a record
// ends too.
void Monitor::cmd_load(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "load takes no arguments");
  mode_ = Mode::Load;
  load_deadline_ = rq.now + LOAD_SILENCE;
  load_lines_ = 0;
  load_bytes_ = 0;
}

void Monitor::cmd_step(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "step takes no arguments");
  step(out);
}

void Monitor::cmd_run(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "run takes no arguments");
  run(out);
}

void Monitor::cmd_reset(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "reset takes no arguments");
  // A typed reset arrives in Command mode, so reset_byte() adds nothing about an ended load or
  // flash run and sends just the banner and the prompt.
  reset_byte(out);
}

void Monitor::cmd_cpflash(const Request& rq, MonitorOutput& out) {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  // The start is the text the user typed in the loader, so any hex spelling is fine.
  if (rq.args.size() != 2 || !parse_hex(rq.args[0], start) || !parse_hex(rq.args[1], count)) {
    out.complaints.push_back("cpflash without a start and a count in hex");
    return fail(out, "usage: cpflash START COUNT");
  }
  if (!loader_hex(rq.args[1]))
    out.complaints.push_back("cpflash count not in lower-case hex without leading zeros");
  if (start > 0xFFFF || count > 0xFFFF) {
    out.complaints.push_back("cpflash start or count above FFFF");
    return fail(out, "start or count above FFFF");
  }
  // COUNT is the offset of the last byte, not a length: cpflash 0 ffff programs 65536 bytes, the
  // whole flash.
  flash_count_ = count + 1;
  out.tx += format("Programming flash %04X - %04X, %u bytes ...\r\n", start, (start + count) & 0xFFFF,
                   flash_count_);
  for (std::uint32_t i = 0; i < flash_count_; ++i) {
    // The cast wraps at 64 KiB: start fff0 with count 1f copies 32 bytes, FFF0 to FFFF and then
    // 0000 to 000F, which is the end address in the message above. Each byte has the same address
    // in flash as in memory.
    std::uint16_t a = static_cast<std::uint16_t>(start + i);
    m_.flash[a] = m_.mem[a];
  }
  out.flash_written = true;
  // The image is already complete here; pacing delays only the answer. Until tick() reaches
  // flash_done_, byte() holds back the input.
  mode_ = Mode::Flashing;
  flash_done_ = rq.now;
  // With pacing, 256 bytes take 256 * 8 / 65536 s = 31.25 ms. Without it the answer goes out
  // within this same call.
  if (paced_)
    flash_done_ += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(FLASH_SECONDS_PER_BYTE * flash_count_));
  if (!paced_) finish_flash(rq.now, out);
}

void Monitor::cmd_cpram(const Request& rq, MonitorOutput& out) {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  // The limit on count also keeps the loop below finite: with FFFFFFFF, i <= count would hold for
  // every 32-bit i.
  if (rq.args.size() != 2 || !parse_hex(rq.args[0], start) || !parse_hex(rq.args[1], count) ||
      start > 0xFFFF || count > 0xFFFF)
    return fail(out, "usage: cpram START COUNT");
  for (std::uint32_t i = 0; i <= count; ++i) {
    std::uint16_t a = static_cast<std::uint16_t>(start + i);
    // Goes through write(), as mw and load records do, rather than storing into mem directly.
    m_.write(a, m_.flash[a]);
  }
  out.tx += format("%u bytes copied from flash\r\n", count + 1);
  out.tx += MONITOR_PROMPT;
}

void Monitor::cmd_eflash(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "eflash takes no arguments");
  // Erased flash reads as FF. Unlike cpflash this takes no simulated time, even with pacing.
  m_.flash.fill(0xFF);
  out.flash_written = true;
  out.tx += "flash erased\r\n";
  out.tx += MONITOR_PROMPT;
}

void Monitor::cmd_rdump(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "rdump takes no arguments");
  out.tx += register_dump(m_);
  out.tx += MONITOR_PROMPT;
}

void Monitor::cmd_auto(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "auto takes no arguments");
  // Flips bit 0 and keeps the other bits of the cell. The text below follows autostart_set(), the
  // same test that power_on() and reset_button() make.
  m_.mem[AUTOSTART_FLAG_ADDR] ^= 1;
  bool on = m_.autostart_set();
  out.tx += CR_LF;
  out.tx += on ? "User program autostart: on\r\n" : "User program autostart: off\r\n";
  out.tx += on ? "(after power-on and the reset button the flash is copied to RAM and run)\r\n"
               : "(after power-on and the reset button the monitor waits at its prompt)\r\n";
  out.tx += CR_LF;
  out.tx += MONITOR_PROMPT;
}
