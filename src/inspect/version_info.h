// The version information window, GTK-free half: the rows and the info exchange that fills them.
//   VERSION_ROWS          the six rows: label, field, and how an info line becomes the field's text
//   version_info()        menu handler (handlers.h): connect rule, then do_version_info
//   do_version_info()     a new window, filled from one info exchange (or "offline"); false
//                         when the window cannot be built
//   version_row_text(rule, line)   a row's text from its info line; empty without the marker
// The GTK window (version_window.cpp) builds the rows with VERSION_PENDING_TEXT in every field.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/frontend.h"

enum class InfoRule {
  Dotted,   // two characters after the first "$", with a point between them
  Monitor,  // three characters after the first "V"
  Clock,    // two hex digits after the last "$": the clock divider, as a frequency text
  Loader,   // not from the board: the program's own version
};

struct VersionRow {
  const char* label;
  Field field;
  InfoRule rule;
};

inline constexpr std::array<VersionRow, 6> VERSION_ROWS = {{
    {"FPGA version:", Field::Version0, InfoRule::Dotted},
    {"CPU version:", Field::Version1, InfoRule::Dotted},
    {"ROM monitor version:", Field::Version2, InfoRule::Monitor},
    {"CPU clock speed:", Field::Version3, InfoRule::Clock},
    {"SPI flash signature:", Field::Version4, InfoRule::Dotted},
    {"Loader version:", Field::Version5, InfoRule::Loader},
}};

inline constexpr const char* VERSION_WINDOW_TITLE = "Version Information";
inline constexpr const char* VERSION_PENDING_TEXT = "*****";

bool do_version_info();
std::optional<std::string> version_row_text(InfoRule rule, std::string_view line);
