#include "core/banner.h"

#include <string_view>

#include "core/app_state.h"

namespace {

// The screens end in an empty line: it stood before a key prompt, which a program printing on
// the terminal that started it has no use for.
constexpr std::string_view SCREEN_END = "\n";

// The usage screen as it is printed, piece by piece, after its banner line: a piece may be
// followed by the default port, and then by a line feed.
struct UsagePiece {
  std::string_view text;
  bool default_port;
  bool newline;
};
constexpr UsagePiece usage_pieces[] = {
    {"Usage:  trelliq_load [options]", false, true},
    {"   [-d|--debug] .............. print debug information", false, true},
    {"   [-o|--offline] ............ offline mode (no Trelliq connected)", false, true},
    {"   [-p|--port=portname] ...... communications port name, default is ", true, true},
    {"   [-t|--terminal] ........... terminal mode", false, true},
    {"   [-v|--version] ............ print version information and exit", false, true},
    {"\n   any other option brings this screen\n", false, true},
};

std::string banner(std::string_view between_version_and_date) {
  std::string t = PROGRAM_NAME;
  t += " V";
  t += PROGRAM_VERSION;
  t += between_version_and_date;
  t += PROGRAM_DATE;
  return t;
}

}  // namespace

std::string version_screen_text() {
  std::string t = "\n" + banner(" ") + "\n";
  t += SCREEN_END;
  return t;
}

std::string usage_screen_text() {
  std::string t = "\n" + banner("  ") + "\n\n";  // two blanks here, unlike the version screen
  for (const UsagePiece& p : usage_pieces) {
    t += p.text;
    if (p.default_port) t += DEFAULT_PORT;
    if (p.newline) t += "\n";
  }
  t += SCREEN_END;
  return t;
}

std::string window_title_text(bool offline) {
  return banner(" ") + " " + (offline ? " - offline " : "") + "  ";
}

const std::string& app_title_text() {
  AppState& s = app();
  if (s.title_text.empty()) s.title_text = window_title_text(s.offline != 0);
  return s.title_text;
}
