#include "board_machine.h"

#include <algorithm>

namespace {

struct RegisterDefault {
  std::uint16_t addr;
  std::uint8_t value;
};

// What the I/O registers hold after power-on: no key pressed, transmitter empty, fastest clock.
constexpr RegisterDefault REGISTER_DEFAULTS[] = {
    {KEYPAD_REG, 0xFF},  {IRQ_SOURCE_REG, 0x00}, {UART_STATUS_REG, 0x01}, {UART_DATA_REG, 0x00},     {SPI_STATUS_REG, 0x00},
    {SPI_DATA_REG, 0x00}, {DISPLAY_REG, 0x00},   {LEDS_REG, 0x00},       {CLOCK_DIVIDER_REG, 0x01},
};

}  // namespace

void Machine::power_on() {
  mem.fill(0);
  for (const RegisterDefault& r : REGISTER_DEFAULTS) mem[r.addr] = r.value;
  reset_cpu();
}

void Machine::flash_to_ram() {
  std::copy(flash.begin() + RAM_START, flash.begin() + RAM_END + 1, mem.begin() + RAM_START);
}
