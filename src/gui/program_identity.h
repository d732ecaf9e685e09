// How the desktop knows the program: its application id and its icon.
//   set_program_identity()  the application id as program name and window class, so the
//                           window matches its desktop entry (X11 WM_CLASS, Wayland app id);
//                           before the display opens
//   set_program_icons()     the icon, from the compiled-in resource, on every window
//   PROGRAM_ICON_SIZES       the sizes of that icon, in pixels
#pragma once

#include <array>

inline constexpr std::array<int, 6> PROGRAM_ICON_SIZES = {16, 32, 48, 64, 128, 256};

void set_program_identity();
void set_program_icons();
