// What offline mode shows in place of the board, in one place. Whether the program is offline is
// the session's (Session::offline(): its port is the offline port, opened once by open_and_reset);
// each operation's offline answer is its own, and these are the texts they share.
//   offline_title(title)   "TITLE - offline" while offline, else TITLE (windows and progress windows)
//   OFFLINE_TEXT           what a field shows offline instead of the board's value
#pragma once

#include <string>
#include <string_view>

#include "core/session.h"

inline constexpr std::string_view OFFLINE_TEXT = "offline";

inline std::string offline_title(std::string_view title) {
  return session().offline() ? std::string(title) + " - offline" : std::string(title);
}
