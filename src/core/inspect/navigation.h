// Address navigation: moves the memory walker to another range and has it redisplay.
//   goto_ram() / goto_rom()            start at $4000 / $0000, keeping the range's length
//   goto_input_ports()                 $F000-$F01F in the hex dump
//   goto_output_ports()                $F020-$F03F in the hex dump
//   goto_monitor_ram()                 $FE00-$FFFF in the hex dump
//   goto_stack()                       from the board's stack pointer, length kept, end cut at $F000
//   goto_pc()                          from the board's program counter, in the disassembler
//   set_address(code, text)            the address dialog's Set/Cancel/Enter (code field*16+button)
//   address_labels[field]              "Start Address", "End Address", "Address Range"
//   address_dialog_value(field)        the value the dialog's entry starts with
// GTK-free: the dialog itself lives in address_dialog.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::array<const char*, 3> address_labels = {"Start Address", "End Address",
                                                              "Address Range"};
inline constexpr int ADDRESS_SET = 1;     // Set, or Enter in the entry
inline constexpr int ADDRESS_CANCEL = 2;  // Cancel

void goto_ram();
void goto_rom();
void goto_input_ports();
void goto_output_ports();
void goto_monitor_ram();
void goto_stack();
void goto_pc();

void set_address(int code, std::string_view text);
std::int32_t address_dialog_value(int field);
