// The virtual board's monitor fed any bytes from the line. Input: a flag byte (paced flash,
// autostart), then chunks of [milliseconds to wait][length][bytes].
// Properties: ROM never changes; the monitor has a deadline exactly while it loads or programs
// flash; a running program takes no input; what it logs is printable; and after any input the
// reset byte brings the prompt back, and the loader's probe then gets its prompt.
#include <memory>

#include "board_machine.h"
#include "fuzz_check.h"
#include "monitor.h"

namespace {

using Clock = Monitor::Clock;

std::uint8_t rom_byte(std::size_t addr) { return static_cast<std::uint8_t>(addr * 37 + 11); }

bool printable(const std::string& s) {
  for (char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

void check_logs(const MonitorOutput& out) {
  for (const std::string& c : out.complaints) FUZZ_CHECK(printable(c), "complaints are printable");
  for (const std::string& n : out.notes) FUZZ_CHECK(printable(n), "notes are printable");
}

bool ends_with_prompt(const std::string& tx) { return tx.size() >= 2 && tx.compare(tx.size() - 2, 2, "# ") == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.u8();
  static auto machine = std::make_unique<Machine>();
  *machine = Machine{};
  Monitor monitor(*machine, flags & 1);
  Clock::time_point now{};
  MonitorOutput out;
  monitor.power_on(flags & 2, out);
  // Power-on clears all memory; what the ROM holds from then on must stay.
  for (std::size_t a = 0; a < RAM_START; ++a) machine->mem[a] = rom_byte(a);

  while (!in.empty()) {
    now += std::chrono::milliseconds(in.u8() * 16);
    const std::uint8_t len = in.u8();
    std::string chunk;
    for (int i = 0; i < len && !in.empty(); ++i) chunk += static_cast<char>(in.u8());
    const bool running = monitor.mode() == Monitor::Mode::Running;
    MonitorOutput step;
    monitor.receive(chunk, now, step);
    if (running && chunk.find('\x03') == std::string::npos)
      FUZZ_CHECK(step.tx.empty() && monitor.mode() == Monitor::Mode::Running, "a running program takes no input");
    monitor.tick(now, step);
    check_logs(step);
    const Monitor::Mode mode = monitor.mode();
    FUZZ_CHECK(monitor.next_deadline().has_value() == (mode == Monitor::Mode::Load || mode == Monitor::Mode::Flashing),
               "a deadline exactly while loading or programming flash");
  }
  for (std::size_t a = 0; a < RAM_START; ++a) FUZZ_CHECK(machine->mem[a] == rom_byte(a), "ROM never changes");

  MonitorOutput reset;
  monitor.receive("\x03", now, reset);
  FUZZ_CHECK(monitor.mode() == Monitor::Mode::Command && ends_with_prompt(reset.tx), "reset gives the prompt");
  MonitorOutput probe;
  monitor.receive("xy\n", now, probe);
  monitor.tick(now, probe);
  FUZZ_CHECK(monitor.mode() == Monitor::Mode::Command && ends_with_prompt(probe.tx), "the probe gets its prompt");
  check_logs(reset);
  check_logs(probe);
  return 0;
}
