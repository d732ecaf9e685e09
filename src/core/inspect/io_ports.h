// The I/O ports window, GTK-free half: which registers it shows and how they are read.
//   IO_REGISTERS                the nine registers in reading order, with their field and texts
//   disp_io()                   menu handler (handlers.h): connect rule, window, fill, status
//   do_disp_io()                create the window when missing; false when it cannot be built
//   fill_io_ports()             read the nine registers into the window; the number that failed
//                               (a silent register ends the fill: "Not connected", the rest failed)
//   read_io_byte(addr, failed)  one register with "md %x 1\r\n"; failed 1 when no prompt followed,
//                               IO_READ_SILENT when nothing at all answered
//   io_display_text(reg, v)     the entry text of a register value (keypad: see keypad_prev)
// Each fill marks the fields whose register holds another value than the window showed before
// (core/inspect/changes.h); the keypad's previous value beside its own is no change of it.
// The GTK window (io_window.cpp) builds its frames from IO_REGISTERS and shows what
// fill_io_ports sends through frontend().set_field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/monitor/frontend.h"

enum class IoFormat {
  Byte,    // "$%2.2X"
  Keypad,  // "$%2.2X/$%2.2X": value, then the previous keypad value
  Clock,   // "$%2.2X (%s)": value, then its frequency text
};

struct IoRegister {
  std::uint16_t address;
  Field field;
  const char* frame;  // label of the frame that holds the entry
  IoFormat format;
  const char* trace_label;  // the trace line is this label, the display text and a line feed
};

inline constexpr std::array<IoRegister, 9> IO_REGISTERS = {{
    {0xF031, Field::IoDisplay, "Main Display $F031", IoFormat::Byte, "Display   = "},
    {0xF032, Field::IoLeds, "LEDs $F032", IoFormat::Byte, "user LEDs = "},
    {0xF011, Field::IoKeypad, "KeyPad $F011", IoFormat::Keypad, "KeyPad    = "},
    {0xF012, Field::IoIrq, "IRQ Source $F012", IoFormat::Byte, "IRQ src   = "},
    {0xF014, Field::IoUartStat, "UART $F014/15", IoFormat::Byte, "UART stat = "},
    {0xF015, Field::IoUartData, "UART $F014/15", IoFormat::Byte, "UART data = "},
    {0xF036, Field::IoClock, "CPU Clock $F036", IoFormat::Clock, "CPU clock = "},
    {0xF017, Field::IoSpiStat, "SPI Controller $F017/18", IoFormat::Byte, "SPI stat  = "},
    {0xF018, Field::IoSpiData, "SPI Controller $F017/18", IoFormat::Byte, "SPI data  = "},
}};

inline constexpr const char* IO_WINDOW_TITLE = "I/O Ports Display";
inline constexpr const char* IO_INITIAL_TEXT = "$XX";

inline constexpr int IO_READ_SILENT = 2;

bool do_disp_io();
int fill_io_ports();
std::uint8_t read_io_byte(std::uint16_t address, int& failed);
// For the keypad this uses app().keypad_prev and then sets it to value.
std::string io_display_text(const IoRegister& reg, std::uint8_t value);

void disp_io();
