// The ROM monitor: bytes from the line in, answer bytes out, driven by the board's clock.
//   Monitor(machine, paced)     paced: flash programming takes its real time
//   power_on(autostart)         start of the board; a set autostart flag runs the user program
//   receive(bytes, now, out)    echo, line editing, commands, control bytes, load records
//   tick(now, out)              load timeout, end of flash programming, overdue line-end checks
//   next_deadline()             when tick() has work next (none: empty)
//   reset_button(now, out)      the board's reset button: banner unasked, then autostart
//   mode()                      at the prompt, loading, programming flash, running a program
//   refuse_next(prefix)         the next line that is not empty and starts with prefix gets an
//                               error line and the prompt and is not carried out (a load ends there)
// The monitor never blocks and never sends by itself: what it says goes into out.tx.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_machine.h"

struct MonitorOutput {
  std::string tx;                       // bytes for the line
  std::vector<std::string> complaints;  // requests that do not have the loader's form
  std::vector<std::string> notes;       // events worth a line in the log
  bool flash_written = false;           // the flash image changed
};

class Monitor {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Mode { Command, Load, Flashing, Running };

  // A load that gets no byte for this long is given up.
  static constexpr auto LOAD_SILENCE = std::chrono::seconds(2);

  Monitor(Machine& machine, bool paced) : m_(machine), paced_(paced) {}

  void power_on(bool autostart, MonitorOutput& out);
  void receive(std::string_view bytes, Clock::time_point now, MonitorOutput& out);
  void tick(Clock::time_point now, MonitorOutput& out);
  std::optional<Clock::time_point> next_deadline() const;
  void reset_button(MonitorOutput& out);
  void clear_line();  // forget a half-typed line (the board went silent meanwhile)
  void refuse_next(std::string prefix) { refuse_ = std::move(prefix); }
  Mode mode() const { return mode_; }

  using Args = std::vector<std::string_view>;
  struct Request {
    Args args;
    bool ended_by_cr = false;
    Clock::time_point now;
  };
  struct CommandDef {
    const char* word;
    void (Monitor::*run)(const Request&, MonitorOutput&);
    const char* usage;
  };

 private:
  void byte(std::uint8_t b, Clock::time_point now, MonitorOutput& out);
  void end_line(bool by_cr, Clock::time_point now, MonitorOutput& out);
  void execute(std::string_view line, bool by_cr, Clock::time_point now, MonitorOutput& out);
  void load_line(std::string_view line, MonitorOutput& out);
  void reset_byte(MonitorOutput& out);
  void restart(MonitorOutput& out);  // what every reset shares: CPU, line and mode, then the banner
  void step(MonitorOutput& out);
  void run(MonitorOutput& out);
  void finish_flash(Clock::time_point now, MonitorOutput& out);
  void fail(MonitorOutput& out, std::string_view why);
  bool take_refusal(std::string_view line, MonitorOutput& out);

  void cmd_help(const Request& rq, MonitorOutput& out);
  void cmd_info(const Request& rq, MonitorOutput& out);
  void cmd_md(const Request& rq, MonitorOutput& out);
  void cmd_mw(const Request& rq, MonitorOutput& out);
  void cmd_load(const Request& rq, MonitorOutput& out);
  void cmd_step(const Request& rq, MonitorOutput& out);
  void cmd_run(const Request& rq, MonitorOutput& out);
  void cmd_reset(const Request& rq, MonitorOutput& out);
  void cmd_cpflash(const Request& rq, MonitorOutput& out);
  void cmd_cpram(const Request& rq, MonitorOutput& out);
  void cmd_eflash(const Request& rq, MonitorOutput& out);
  void cmd_rdump(const Request& rq, MonitorOutput& out);
  void cmd_auto(const Request& rq, MonitorOutput& out);

  static const CommandDef COMMANDS[];
  static const CommandDef* find_command(std::string_view word);

  Machine& m_;
  bool paced_;
  Mode mode_ = Mode::Command;
  std::string line_;
  bool line_overflow_ = false;
  bool after_cr_ = false;
  bool stepped_ = false;  // since the last reset: run continues rather than starts
  std::optional<std::string> refuse_;  // the start of the next line to refuse
  // load
  Clock::time_point load_deadline_{};
  unsigned load_lines_ = 0;
  unsigned load_bytes_ = 0;
  // flash programming
  Clock::time_point flash_done_{};
  unsigned flash_count_ = 0;
  std::string held_;  // input that arrived while the flash was being programmed
};
