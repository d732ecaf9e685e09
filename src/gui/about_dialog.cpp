// Help/About and Tools/Trelliq on the WEB.
#include <glib.h>

#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "gui/handlers.h"
#include "core/trace.h"
#include "core/monitor/frontend.h"

namespace {
// The desktop's handler for an address; it picks the user's browser.
constexpr const char* URL_HANDLER = "xdg-open";
}  // namespace

void help_about() {
  trace("help_about()\n");
  char title[200];
  std::snprintf(title, sizeof title, "About %s", PROGRAM_NAME);
  char text[200];
  std::snprintf(text, sizeof text, "%s V%s, %s%s", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_DATE,
                app().offline ? " - offline" : "");
  frontend().message_box(Win::Main, title, text);
}

void exec_www() {
  const std::string address = TRELLIQ_WEB_ADDRESS;
  trace("exec_www(): ");
  trace("%s\n", (std::string(URL_HANDLER) + " " + address).c_str());

  // The address is one argument and no shell sees it; without DO_NOT_REAP_CHILD GLib detaches
  // the handler, so it is neither waited for nor left behind as a zombie.
  std::string program = URL_HANDLER;
  std::string arg = address;
  char* argv[] = {program.data(), arg.data(), nullptr};
  GError* error = nullptr;
  gboolean started =
      g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (!started) {
    // The address on a line of its own, so the user can copy it into a browser by hand.
    frontend().message_box(Win::Main, "Error", "Cannot launch web browser\n" + address);
    trace("cannot launch web browser!\n");
  }
}
