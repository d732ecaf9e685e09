#include "monitor.h"

#include <algorithm>
#include <cstdio>

#include "cpu_step.h"
#include "monitor_text.h"
#include "ram_record.h"

namespace {

constexpr std::uint8_t kStepByte = 0x01;
constexpr std::uint8_t kRunByte = 0x02;
constexpr std::uint8_t kResetByte = 0x03;
constexpr std::size_t kMaxLine = 200;
constexpr auto kLoadSilence = std::chrono::seconds(2);
// The loader writes a request in one go, so its LF follows the CR at once.
constexpr auto kLfGrace = std::chrono::milliseconds(100);
// Programming the whole 64 KiB flash takes about 8 s.
constexpr double kFlashSecondsPerByte = 8.0 / 65536.0;

std::string format(const char* fmt, auto... args) {
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, n < 0 ? 0 : static_cast<std::size_t>(n));
}

Monitor::Args split(std::string_view line) {
  Monitor::Args args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) args.push_back(line.substr(i, j - i));
    i = j;
  }
  return args;
}

// How the loader writes a number: lower-case hex without leading zeros.
bool loader_hex(std::string_view tok) {
  if (tok.empty() || (tok.size() > 1 && tok[0] == '0')) return false;
  return std::all_of(tok.begin(), tok.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The byte of mw: the purge writes "0", the clock dialog two digits.
bool loader_byte(std::string_view tok) {
  if (tok.size() == 2 && tok[0] == '0') tok.remove_prefix(1);
  return loader_hex(tok);
}

std::string printable(std::string_view s) {
  std::string t;
  for (char c : s) t += (c >= 0x20 && c < 0x7f) ? c : '?';
  return t;
}

}  // namespace

const Monitor::CommandDef Monitor::kCommands[] = {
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

void Monitor::power_on(bool autostart, MonitorOutput& out) {
  m_.power_on();
  mode_ = Mode::Command;
  stepped_ = false;
  clear_line();
  if (autostart) m_.mem[kAutostartFlag] |= 1;
  if (m_.autostart_set()) {
    m_.flash_to_ram();
    mode_ = Mode::Running;
    out.notes.push_back("power-on with autostart: flash copied to RAM, user program started");
  }
}

void Monitor::clear_line() {
  line_.clear();
  line_overflow_ = false;
  after_cr_ = false;
  lf_due_.reset();
}

void Monitor::receive(std::string_view bytes, Clock::time_point now, MonitorOutput& out) {
  for (char c : bytes) byte(static_cast<std::uint8_t>(c), now, out);
}

void Monitor::byte(std::uint8_t b, Clock::time_point now, MonitorOutput& out) {
  if (mode_ == Mode::Flashing && b != kResetByte) {
    held_ += static_cast<char>(b);
    return;
  }
  if (mode_ == Mode::Running) {
    if (b == kResetByte) {
      reset_byte(out);
    } else {
      out.notes.push_back(format("byte 0x%02x ignored: the user program is running", b));
    }
    return;
  }
  if (after_cr_) {
    after_cr_ = false;
    bool lf = b == '\n';
    if (lf_due_ && !lf) out.complaints.push_back("one-byte md ended by CR without the LF of CR LF");
    lf_due_.reset();
    if (lf) return;  // the second half of a CR LF line end
  }
  if (mode_ == Mode::Load) load_deadline_ = now + kLoadSilence;

  switch (b) {
    case kResetByte:
      reset_byte(out);
      return;
    case kStepByte:
    case kRunByte:
      if (mode_ == Mode::Load) {
        out.complaints.push_back(format("control byte 0x%02x in the middle of a load", b));
      } else if (b == kStepByte) {
        step(out);
      } else {
        run(out);
      }
      return;
    case '\r':
    case '\n':
      end_line(b == '\r', now, out);
      return;
    case 0x08:
    case 0x7f:
      if (!line_.empty()) {
        line_.pop_back();
        if (mode_ == Mode::Command) out.tx += "\b \b";
      }
      return;
    default:
      break;
  }
  if (b < 0x20 || b >= 0x7f) {
    out.complaints.push_back(format("unexpected byte 0x%02x", b));
    return;
  }
  if (line_.size() >= kMaxLine) {
    line_overflow_ = true;
    return;
  }
  line_ += static_cast<char>(b);
  if (mode_ == Mode::Command) out.tx += static_cast<char>(b);
}

void Monitor::end_line(bool by_cr, Clock::time_point now, MonitorOutput& out) {
  if (by_cr) after_cr_ = true;
  std::string line = std::move(line_);
  bool overflow = line_overflow_;
  line_.clear();
  line_overflow_ = false;
  if (mode_ == Mode::Load) {
    if (overflow) {
      out.complaints.push_back(format("load line %u longer than %zu characters", load_lines_ + 1, kMaxLine));
      mode_ = Mode::Command;
      fail(out, format("load line %u is too long", load_lines_ + 1));
      return;
    }
    load_line(line, out);
    return;
  }
  out.tx += kCrLf;
  if (overflow) {
    out.complaints.push_back(format("command line longer than %zu characters", kMaxLine));
    fail(out, "line too long");
    return;
  }
  execute(line, by_cr, now, out);
}

void Monitor::fail(MonitorOutput& out, std::string_view why) {
  out.tx += "Error: ";
  out.tx += why;
  out.tx += kCrLf;
  out.tx += kPrompt;
}

void Monitor::execute(std::string_view line, bool by_cr, Clock::time_point now, MonitorOutput& out) {
  Args args = split(line);
  if (args.empty()) {
    out.tx += kPrompt;
    return;
  }
  const CommandDef* def = nullptr;
  for (const CommandDef& d : kCommands)
    if (args[0] == d.word) def = &d;
  if (!def) {
    // "xy" is the loader's probe: it expects just this error and the prompt.
    if (args[0] != "xy" || args.size() != 1 || by_cr)
      out.complaints.push_back("unknown command \"" + printable(line) + "\"");
    fail(out, "unknown command, help lists the commands");
    return;
  }
  std::string joined;
  for (std::string_view a : args) joined += (joined.empty() ? "" : " ") + std::string(a);
  if (joined != line) out.complaints.push_back("extra blanks in \"" + printable(line) + "\"");
  if (by_cr) {
    if (args[0] == "md" && args.size() == 3 && args[2] == "1") {
      lf_due_ = now + kLfGrace;
    } else {
      out.complaints.push_back("\"" + printable(line) +
                               "\" ended by CR; the loader ends this request with LF");
    }
  }
  args.erase(args.begin());
  (this->*def->run)(Request{std::move(args), by_cr, now}, out);
}

void Monitor::tick(Clock::time_point now, MonitorOutput& out) {
  if (mode_ == Mode::Load && now >= load_deadline_) {
    out.notes.push_back(format("load ended: no record for 2 seconds after %u lines", load_lines_));
    mode_ = Mode::Command;
    fail(out, "load timed out, no record for 2 seconds");
  }
  if (mode_ == Mode::Flashing && now >= flash_done_) finish_flash(now, out);
  if (lf_due_ && now >= *lf_due_) {
    out.complaints.push_back("one-byte md ended by CR without the LF of CR LF");
    lf_due_.reset();
  }
}

std::optional<Monitor::Clock::time_point> Monitor::next_deadline() const {
  std::optional<Clock::time_point> t = lf_due_;
  auto take = [&t](Clock::time_point c) {
    if (!t || c < *t) t = c;
  };
  if (mode_ == Mode::Load) take(load_deadline_);
  if (mode_ == Mode::Flashing) take(flash_done_);
  return t;
}

void Monitor::reset_byte(MonitorOutput& out) {
  if (mode_ == Mode::Load) {
    out.notes.push_back(format("load ended by the reset byte after %u lines", load_lines_));
    out.tx += "Error: load ended by reset\r\n";
  }
  if (mode_ == Mode::Flashing) out.notes.push_back("flash programming cut short by the reset byte");
  held_.clear();
  clear_line();
  m_.reset_cpu();
  stepped_ = false;
  mode_ = Mode::Command;
  out.tx += reset_banner();
  out.tx += kPrompt;
}

void Monitor::reset_button(MonitorOutput& out) {
  held_.clear();
  clear_line();
  m_.reset_cpu();
  stepped_ = false;
  mode_ = Mode::Command;
  out.tx += reset_banner();
  if (m_.autostart_set()) {
    m_.flash_to_ram();
    out.notes.push_back("reset button with autostart: flash copied to RAM, user program started");
    run(out);
  } else {
    out.tx += kPrompt;
  }
}

void Monitor::step(MonitorOutput& out) {
  if (cpu_step(m_) == StepResult::Halted) {
    out.tx += kPrompt;
    return;
  }
  stepped_ = true;
  out.tx += register_dump(m_);
  out.tx += kPrompt;
}

void Monitor::run(MonitorOutput& out) {
  out.tx += stepped_ ? "Continuing ...\r\n" : "Starting ...\r\n";
  mode_ = Mode::Running;
}

void Monitor::load_line(std::string_view line, MonitorOutput& out) {
  ++load_lines_;
  RamRecord r = parse_ram_record(line);
  switch (r.kind) {
    case RamRecord::Kind::Empty:
    case RamRecord::Kind::Comment:
      return;
    case RamRecord::Kind::End:
      out.notes.push_back(format("load done: %u lines, %u bytes", load_lines_, load_bytes_));
      mode_ = Mode::Command;
      out.tx += "Success!\r\n";
      out.tx += kPrompt;
      return;
    case RamRecord::Kind::Error:
      out.complaints.push_back(
          format("load line %u: %s: \"%s\"", load_lines_, r.error.c_str(), printable(line).c_str()));
      mode_ = Mode::Command;
      fail(out, format("load line %u: %s", load_lines_, r.error.c_str()));
      return;
    case RamRecord::Kind::Data:
      break;
  }
  if (r.addr < kRamStart)
    out.notes.push_back(format("load line %u writes into ROM at %04X: ignored", load_lines_, r.addr));
  for (std::size_t i = 0; i < r.bytes.size(); ++i) m_.write(r.addr + i, r.bytes[i]);
  load_bytes_ += static_cast<unsigned>(r.bytes.size());
}

void Monitor::cmd_help(const Request&, MonitorOutput& out) {
  out.tx += "Commands:\r\n";
  for (const CommandDef& d : kCommands) out.tx += std::string("  ") + d.usage + kCrLf;
  out.tx += "Numbers are hexadecimal.\r\n";
  out.tx += kPrompt;
}

void Monitor::cmd_info(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "info takes no arguments");
  out.tx += kCrLf;
  out.tx += "Trelliq board\r\n";
  out.tx += info_lines(m_);
  out.tx += kCrLf;
  out.tx += kPrompt;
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
  if (start > 0xFFFF) {
    out.complaints.push_back("md start above FFFF");
    return fail(out, "start address above FFFF");
  }
  // The CR form of the one-byte read has no empty line after the echo.
  if (!rq.ended_by_cr) out.tx += kCrLf;
  std::uint32_t shown = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0x10000 - start));
  if (shown == 0) {
    out.tx += "Memory dump: no bytes\r\n";
  } else {
    out.tx += format("Memory dump %04X - %04X\r\n", start, start + shown - 1);
  }
  out.tx += md_header();
  out.tx += md_rows(m_, start, count);
  out.tx += kCrLf;
  out.tx += kPrompt;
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
  std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{start} + count, 0x10000);
  for (std::uint64_t a = start; a < end; ++a)
    m_.write(static_cast<std::uint32_t>(a), static_cast<std::uint8_t>(value));
  out.tx += kCrLf;
  out.tx += kPrompt;
}

void Monitor::cmd_load(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "load takes no arguments");
  mode_ = Mode::Load;
  load_deadline_ = rq.now + kLoadSilence;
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
  flash_count_ = count + 1;
  out.tx += format("Programming flash %04X - %04X, %u bytes ...\r\n", start, (start + count) & 0xFFFF,
                   flash_count_);
  for (std::uint32_t i = 0; i < flash_count_; ++i) {
    std::uint16_t a = static_cast<std::uint16_t>(start + i);
    m_.flash[a] = m_.mem[a];
  }
  out.flash_written = true;
  mode_ = Mode::Flashing;
  flash_done_ = rq.now;
  if (paced_)
    flash_done_ += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kFlashSecondsPerByte * flash_count_));
  if (!paced_) finish_flash(rq.now, out);
}

void Monitor::finish_flash(Clock::time_point now, MonitorOutput& out) {
  mode_ = Mode::Command;
  out.tx += format("done, %u bytes programmed\r\n", flash_count_);
  out.tx += kPrompt;
  std::string held = std::move(held_);
  held_.clear();
  receive(held, now, out);
}

void Monitor::cmd_cpram(const Request& rq, MonitorOutput& out) {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  if (rq.args.size() != 2 || !parse_hex(rq.args[0], start) || !parse_hex(rq.args[1], count) ||
      start > 0xFFFF || count > 0xFFFF)
    return fail(out, "usage: cpram START COUNT");
  for (std::uint32_t i = 0; i <= count; ++i) {
    std::uint16_t a = static_cast<std::uint16_t>(start + i);
    m_.write(a, m_.flash[a]);
  }
  out.tx += format("%u bytes copied from flash\r\n", count + 1);
  out.tx += kPrompt;
}

void Monitor::cmd_eflash(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "eflash takes no arguments");
  m_.flash.fill(0xFF);
  out.flash_written = true;
  out.tx += "flash erased\r\n";
  out.tx += kPrompt;
}

void Monitor::cmd_rdump(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "rdump takes no arguments");
  out.tx += register_dump(m_);
  out.tx += kPrompt;
}

void Monitor::cmd_auto(const Request& rq, MonitorOutput& out) {
  if (!rq.args.empty()) return fail(out, "auto takes no arguments");
  m_.mem[kAutostartFlag] ^= 1;
  bool on = m_.autostart_set();
  out.tx += kCrLf;
  out.tx += on ? "User program autostart: on\r\n" : "User program autostart: off\r\n";
  out.tx += on ? "(after power-on and the reset button the flash is copied to RAM and run)\r\n"
               : "(after power-on and the reset button the monitor waits at its prompt)\r\n";
  out.tx += kCrLf;
  out.tx += kPrompt;
}
