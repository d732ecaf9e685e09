// The console: the terminal that started the program (the trace and the screens appear there).
//   console_init()        keeps descriptors 0, 1 and 2 open (on /dev/null when they were closed)
//   wait_key()            one key, not echoed; returns at once at end of input or on a read error
//   show_screen(text)     prints a screen, waits for a key
#pragma once

#include <string_view>

void console_init();
void wait_key();
void show_screen(std::string_view text);
