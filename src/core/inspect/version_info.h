// The version information window, GTK-free half: the rows and the info exchange that fills them.
//   VERSION_ROWS          the six rows: label and field
//   version_info()        menu handler (handlers.h): connect rule, then do_version_info
//   do_version_info()     a new window, filled from one info exchange read to its prompt (or
//                         "offline"); "Not connected" when the answer stopped short; false
//                         when the window cannot be built
// The GTK window (version_window.cpp) builds the rows with VERSION_PENDING_TEXT in every field.
#pragma once

#include <array>

#include "core/monitor/answers.h"
#include "core/monitor/frontend.h"

// Rows 0 to 4 come from the info data lines in this order (their rules: INFO_LINE_RULES);
// row 5 is the program's own version.
struct VersionRow {
  const char* label;
  Field field;
};

inline constexpr std::array<VersionRow, 6> VERSION_ROWS = {{
    {"FPGA version:", Field::Version0},
    {"CPU version:", Field::Version1},
    {"ROM monitor version:", Field::Version2},
    {"CPU clock speed:", Field::Version3},
    {"SPI flash signature:", Field::Version4},
    {"Loader version:", Field::Version5},
}};

inline constexpr const char* VERSION_WINDOW_TITLE = "Version Information";
inline constexpr const char* VERSION_PENDING_TEXT = "*****";

bool do_version_info();

void version_info();
