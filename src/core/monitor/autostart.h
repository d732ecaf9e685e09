// The monitor's user-program autostart flag (bit 0 of $FE7A in monitor RAM).
//   read_autostart()   read the flag byte; the menu check mark follows bit 0 silently
//   read_autostart_flag()  the same read; none when the board did not answer (the mark then keeps
//                          the flag last read, and the status line says so)
//   set_autostart()    the check item's handler: toggle the flag with "auto", read it back
#pragma once

#include <cstdint>
#include <optional>

inline constexpr std::uint16_t AUTOSTART_ADDR = 0xFE7A;

int read_autostart();
void set_autostart();
// read_autostart() is this with a missing answer read as the flag last read (app().autostart).
std::optional<int> read_autostart_flag();
