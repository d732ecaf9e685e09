// The hardware of the virtual board: memory, flash and CPU registers.
//   Machine::write(addr, v)   a CPU or monitor write (ROM ignores it)
//   Machine::power_on()       memory cleared, I/O registers at their reset values
//   Machine::reset_cpu()      registers back to their reset values, CPU running again
//   Machine::autostart_set()  bit 0 of the autostart byte in monitor RAM
//   Machine::flash_to_ram()   what autostart does: flash image over RAM
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint32_t RAM_START = 0x4000;
inline constexpr std::uint32_t RAM_END = 0xEFFF;
inline constexpr std::uint32_t INPUT_PORTS = 0xF000;
inline constexpr std::uint32_t OUTPUT_PORTS = 0xF020;
inline constexpr std::uint32_t MONITOR_RAM = 0xFE00;
inline constexpr std::uint16_t KEYPAD_REG = 0xF011;
inline constexpr std::uint16_t IRQ_SOURCE_REG = 0xF012;
inline constexpr std::uint16_t UART_STATUS_REG = 0xF014;
inline constexpr std::uint16_t UART_DATA_REG = 0xF015;
inline constexpr std::uint16_t SPI_STATUS_REG = 0xF017;
inline constexpr std::uint16_t SPI_DATA_REG = 0xF018;
inline constexpr std::uint16_t DISPLAY_REG = 0xF031;
inline constexpr std::uint16_t LEDS_REG = 0xF032;
inline constexpr std::uint16_t CLOCK_DIVIDER_REG = 0xF036;
inline constexpr std::uint16_t AUTOSTART_FLAG_ADDR = 0xFE7A;
inline constexpr std::uint8_t OP_HALT = 0x01;

struct CpuRegisters {
  std::uint16_t pc = 0x4000;
  std::uint8_t ir = 0;
  std::uint8_t acc = 0;
  std::uint8_t sr = 0;
  std::uint16_t x = 0;
  std::uint16_t sp = 0xEFF0;
  std::uint16_t iv = 0;
};

struct Machine {
  std::array<std::uint8_t, 0x10000> mem{};
  std::array<std::uint8_t, 0x10000> flash{};
  CpuRegisters regs;
  bool halted = false;  // a HALT was executed; steps answer with the prompt alone

  Machine() { flash.fill(0xFF); }

  void write(std::uint32_t addr, std::uint8_t v) {
    if (addr >= RAM_START && addr <= 0xFFFF) mem[addr] = v;
  }
  void power_on();
  void reset_cpu() {
    regs = CpuRegisters{};
    halted = false;
  }
  bool autostart_set() const { return (mem[AUTOSTART_FLAG_ADDR] & 1) != 0; }
  void flash_to_ram();
};
