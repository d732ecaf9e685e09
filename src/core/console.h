// The console: the terminal that started the program (the trace and the screens appear there).
//   console_init()          keeps descriptors 0, 1 and 2 open (on /dev/null when they were closed)
//   show_screen(text, to)   prints a screen on stdout or stderr, whole, and returns
#pragma once

#include <cstdio>
#include <string_view>

void console_init();
void show_screen(std::string_view text, std::FILE* to);
