// The hardware of the virtual board: memory, flash and CPU registers.
//   Machine::write(addr, v)   a CPU or monitor write (ROM ignores it)
//   Machine::power_on()       memory cleared, I/O registers at their reset values
//   Machine::reset_cpu()      registers back to their reset values, CPU running again
//   Machine::autostart_set()  bit 0 of the autostart byte in monitor RAM
//   Machine::flash_to_ram()   what autostart does: flash image over RAM
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint32_t kRamStart = 0x4000;
inline constexpr std::uint32_t kRamEnd = 0xEFFF;
inline constexpr std::uint32_t kInputPorts = 0xF000;
inline constexpr std::uint32_t kOutputPorts = 0xF020;
inline constexpr std::uint32_t kMonitorRam = 0xFE00;
inline constexpr std::uint16_t kKeypad = 0xF011;
inline constexpr std::uint16_t kIrqSource = 0xF012;
inline constexpr std::uint16_t kUartStatus = 0xF014;
inline constexpr std::uint16_t kUartData = 0xF015;
inline constexpr std::uint16_t kSpiStatus = 0xF017;
inline constexpr std::uint16_t kSpiData = 0xF018;
inline constexpr std::uint16_t kDisplay = 0xF031;
inline constexpr std::uint16_t kLeds = 0xF032;
inline constexpr std::uint16_t kClockDivider = 0xF036;
inline constexpr std::uint16_t kAutostartFlag = 0xFE7A;
inline constexpr std::uint8_t kOpHalt = 0x01;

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
    if (addr >= kRamStart && addr <= 0xFFFF) mem[addr] = v;
  }
  void power_on();
  void reset_cpu() {
    regs = CpuRegisters{};
    halted = false;
  }
  bool autostart_set() const { return (mem[kAutostartFlag] & 1) != 0; }
  void flash_to_ram();
};
