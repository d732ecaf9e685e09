#include "board_machine.h"

#include <algorithm>

namespace {

struct RegisterDefault {
  std::uint16_t addr;
  std::uint8_t value;
};

// What the I/O registers hold after power-on: no key pressed, transmitter empty, fastest clock.
constexpr RegisterDefault kRegisterDefaults[] = {
    {kKeypad, 0xFF},  {kIrqSource, 0x00}, {kUartStatus, 0x01}, {kUartData, 0x00},     {kSpiStatus, 0x00},
    {kSpiData, 0x00}, {kDisplay, 0x00},   {kLeds, 0x00},       {kClockDivider, 0x01},
};

}  // namespace

void Machine::power_on() {
  mem.fill(0);
  for (const RegisterDefault& r : kRegisterDefaults) mem[r.addr] = r.value;
  reset_cpu();
}

void Machine::flash_to_ram() {
  std::copy(flash.begin() + kRamStart, flash.begin() + kRamEnd + 1, mem.begin() + kRamStart);
}
