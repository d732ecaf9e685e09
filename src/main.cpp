// Entry point of trelliq_load.
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/banner.h"
#include "core/console.h"
#include "gui/gtk_frontend.h"
#include "gui/gtk_startup.h"
#include "gui/program_identity.h"
#include "core/options.h"
#include "core/settings.h"

int main(int argc, char** argv) {
  console_init();
  signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG), which says so
  const std::vector<std::string> original(argv, argv + argc);
  // The toolkit takes its own options without opening the display, so the screens work without one.
  gtk_parse_args(&argc, &argv);
  Options opts = parse_options(restore_double_dash(original, {argv, argv + argc}));
  switch (opts.action) {
    case OptionAction::Version:
      show_screen(version_screen_text(), stdout);
      return 0;
    case OptionAction::Help:
      show_screen(usage_screen_text(), stdout);
      return 0;
    case OptionAction::BadOption:
      if (!opts.error.empty()) std::fprintf(stderr, "trelliq_load: %s\n", opts.error.c_str());
      show_screen(usage_screen_text(), stderr);
      return 2;
    case OptionAction::Run:
      break;
  }
  // Read once: the port last used when the command line names none, and what later runs keep.
  Settings settings = Settings::load(settings_path());
  choose_port(opts, settings.get(LAST_PORT));
  apply_options(opts);
  use_settings(std::move(settings));
  set_program_identity();

  if (!gtk_open_display(&argc, &argv)) {
    const char* name = gdk_get_display_arg_name();
    if (name == nullptr) name = g_getenv("DISPLAY");
    std::fprintf(stderr, "trelliq_load: cannot open display %s\n", name ? name : "(none set)");
    return 1;
  }

  start_up();
  run_and_end();
  return 0;
}
