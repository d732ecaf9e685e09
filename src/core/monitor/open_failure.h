// What the user reads when the port to use cannot be opened.
//   open_failure_text(name, reason)  "Cannot open "NAME"!", then the port layer's reason once
//                                    (without the words that only repeat the first line), then
//                                    what to do about it
#pragma once

#include <string>

inline constexpr const char* OPEN_FAILURE_ADVICE =
    "Choose the board's port in Setup/Communications Port, or start a virtual board with trelliq-sim.";

std::string open_failure_text(const std::string& name, const std::string& reason);
