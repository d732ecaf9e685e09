/*
 * Turns the bytes from the line into the monitor's answers. receive() feeds byte(), which acts on
 * control bytes at once and collects printable ones in line_. At a line end, end_line() hands the
 * text to load_line() during a load and otherwise to execute(), which calls the handler from the
 * command table. mode_ decides what a byte means, and some handlers change it. Time comes in only
 * as now: next_deadline() names the moment at which tick() has to end a silent load or complete
 * flash programming.
 */
#include "monitor.h"

#include <algorithm>
#include <cstdio>

#include "cpu_step.h"
#include "monitor_text.h"
#include "core/monitor/ram_record.h"
#include "text_format.h"

namespace {

constexpr std::uint8_t STEP_BYTE = 0x01;
constexpr std::uint8_t RUN_BYTE = 0x02;
constexpr std::uint8_t RESET_BYTE = 0x03;
constexpr std::size_t MAX_LINE = 200;

// The parts are views into line and are valid only as long as the caller's text. Runs of blanks
// give no empty parts: " md  0 10" gives md, 0 and 10.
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

}  // namespace

void Monitor::power_on(bool autostart, MonitorOutput& out) {
  m_.power_on();
  mode_ = Mode::Command;
  stepped_ = false;
  clear_line();
  if (autostart) m_.mem[AUTOSTART_FLAG_ADDR] |= 1;
  if (m_.autostart_set()) {
    m_.flash_to_ram();
    out.notes.push_back("power-on with autostart: flash copied to RAM, user program started");
    run(out);
  }
}

void Monitor::clear_line() {
  line_.clear();
  line_overflow_ = false;
  after_cr_ = false;
}

void Monitor::receive(std::string_view bytes, Clock::time_point now, MonitorOutput& out) {
  for (char c : bytes) byte(static_cast<std::uint8_t>(c), now, out);
}

void Monitor::byte(std::uint8_t b, Clock::time_point now, MonitorOutput& out) {
  // Input during programming waits in held_ for finish_flash(). The reset byte alone gets through,
  // and restart() then drops what was held.
  if (mode_ == Mode::Flashing && b != RESET_BYTE) {
    held_ += static_cast<char>(b);
    return;
  }
  if (mode_ == Mode::Running) {
    if (b == RESET_BYTE) {
      reset_byte(out);
    } else {
      out.notes.push_back(format("byte 0x%02x ignored: the user program is running", b));
    }
    return;
  }
  if (after_cr_) {
    after_cr_ = false;
    if (b == '\n') return;  // the second half of a CR LF line end
  }
  // Any byte that gets this far renews the time limit, even one that is complained about below.
  if (mode_ == Mode::Load) load_deadline_ = now + LOAD_SILENCE;

  switch (b) {
    case RESET_BYTE:
      reset_byte(out);
      return;
    case STEP_BYTE:
    case RUN_BYTE:
      if (mode_ == Mode::Load) {
        // Only a complaint: the load goes on and the characters collected so far stay in line_.
        out.complaints.push_back(format("control byte 0x%02x in the middle of a load", b));
      } else if (b == STEP_BYTE) {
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
      // Rubbing out does not clear line_overflow_, so a command line that was once too long is
      // still refused at its end.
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
  if (line_.size() >= MAX_LINE) {
    if (mode_ == Mode::Load) {
      // The record buffer is full: the load ends here, and the rest of the line is taken as
      // the monitor takes any overlong line at its prompt.
      out.complaints.push_back(format("load line %u longer than %zu characters", load_lines_ + 1, MAX_LINE));
      mode_ = Mode::Command;
      fail(out, format("load line %u is too long", load_lines_ + 1));
    }
    line_overflow_ = true;
    return;
  }
  line_ += static_cast<char>(b);
  if (mode_ == Mode::Command) out.tx += static_cast<char>(b);
}

void Monitor::end_line(bool by_cr, Clock::time_point now, MonitorOutput& out) {
  if (by_cr) after_cr_ = true;
  // The line is taken out and the state cleared before anything runs, since a handler may change
  // the mode or reset the monitor, and the next line must not start with old text. The local
  // string also owns the characters that the handler's arguments point into.
  std::string line = std::move(line_);
  bool overflow = line_overflow_;
  line_.clear();
  line_overflow_ = false;
  if (mode_ == Mode::Load) {
    if (overflow) {
      out.complaints.push_back(format("load line %u longer than %zu characters", load_lines_ + 1, MAX_LINE));
      mode_ = Mode::Command;
      fail(out, format("load line %u is too long", load_lines_ + 1));
      return;
    }
    if (take_refusal(line, out)) {
      mode_ = Mode::Command;
      // load_lines_ goes up only in load_line(), which this line never reaches, hence the + 1.
      fail(out, format("load line %u refused", load_lines_ + 1));
      return;
    }
    load_line(line, out);
    return;
  }
  out.tx += CR_LF;
  if (overflow) {
    out.complaints.push_back(format("command line longer than %zu characters", MAX_LINE));
    fail(out, "line too long");
    return;
  }
  if (take_refusal(line, out)) {
    fail(out, "request refused");
    return;
  }
  execute(line, by_cr, now, out);
}

// Works once: the prefix is dropped when a line matches. Until then it stays, through other lines
// and through resets.
bool Monitor::take_refusal(std::string_view line, MonitorOutput& out) {
  if (!refuse_ || line.empty() || !line.starts_with(*refuse_)) return false;
  refuse_.reset();
  out.notes.push_back("refused \"" + printable(line) + "\" as the console asked");
  return true;
}

void Monitor::fail(MonitorOutput& out, std::string_view why) {
  out.tx += "Error: ";
  out.tx += why;
  out.tx += CR_LF;
  out.tx += MONITOR_PROMPT;
}

void Monitor::execute(std::string_view line, bool by_cr, Clock::time_point now, MonitorOutput& out) {
  Args args = split(line);
  if (args.empty()) {
    out.tx += MONITOR_PROMPT;
    return;
  }
  const CommandDef* def = find_command(args[0]);
  if (!def) {
    // "xy" is the loader's probe: it expects just this error and the prompt.
    if (args[0] != "xy" || args.size() != 1)
      out.complaints.push_back("unknown command \"" + printable(line) + "\"");
    fail(out, "unknown command, help lists the commands");
    return;
  }
  std::string joined;
  for (std::string_view a : args) joined += (joined.empty() ? "" : " ") + std::string(a);
  // Compares the line with its words joined by single blanks. "md  0 10" draws a complaint but is
  // still carried out.
  if (joined != line) out.complaints.push_back("extra blanks in \"" + printable(line) + "\"");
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
}

std::optional<Monitor::Clock::time_point> Monitor::next_deadline() const {
  std::optional<Clock::time_point> t;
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
  restart(out);
  out.tx += MONITOR_PROMPT;
}

// Adds no prompt, because reset_button() may start the user program instead. Clearing stepped_
// makes the next run say "Starting" again.
void Monitor::restart(MonitorOutput& out) {
  held_.clear();
  clear_line();
  m_.reset_cpu();
  stepped_ = false;
  mode_ = Mode::Command;
  out.tx += reset_banner();
}

void Monitor::reset_button(MonitorOutput& out) {
  restart(out);
  if (m_.autostart_set()) {
    m_.flash_to_ram();
    out.notes.push_back("reset button with autostart: flash copied to RAM, user program started");
    run(out);
  } else {
    out.tx += MONITOR_PROMPT;
  }
}

// A halted step shows no registers and leaves stepped_ as it was.
void Monitor::step(MonitorOutput& out) {
  if (cpu_step(m_) == StepResult::Halted) {
    out.tx += MONITOR_PROMPT;
    return;
  }
  stepped_ = true;
  out.tx += register_dump(m_);
  out.tx += MONITOR_PROMPT;
}

// Only switches the mode; no instruction is executed here. No prompt follows, and from then on
// byte() acts on the reset byte alone.
void Monitor::run(MonitorOutput& out) {
  out.tx += stepped_ ? "Continuing ...\r\n" : "Starting ...\r\n";
  mode_ = Mode::Running;
}

// Counts comments and empty lines too, so the number in a message is the line's place in the load.
// Data lines get no answer: the sender hears about the load at END or on an error.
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
      out.tx += MONITOR_PROMPT;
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
  if (r.addr < RAM_START)
    out.notes.push_back(format("load line %u writes into ROM at %04X: ignored", load_lines_, r.addr));
  for (std::size_t i = 0; i < r.bytes.size(); ++i) m_.write(r.addr + i, r.bytes[i]);
  // Counts the bytes received, those of a line aimed at ROM included.
  load_bytes_ += static_cast<unsigned>(r.bytes.size());
}

void Monitor::finish_flash(Clock::time_point now, MonitorOutput& out) {
  mode_ = Mode::Command;
  out.tx += format("done, %u bytes programmed\r\n", flash_count_);
  out.tx += MONITOR_PROMPT;
  // The held input can contain another cpflash, which with pacing sets Flashing again, and the
  // bytes after it are then appended to held_. Working from a local string keeps that from
  // changing the text receive() is walking through. The mode has to be Command by now, or all of
  // the input would just be held again.
  std::string held = std::move(held_);
  held_.clear();
  receive(held, now, out);
}
