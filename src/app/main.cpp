// Entry point of trelliq_load.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/banner.h"
#include "app/console.h"
#include "app/options.h"

int main(int argc, char** argv) {
  console_init();
  const std::vector<std::string> original(argv, argv + argc);
  // The toolkit takes its own options without opening the display, so the screens work without one.
  gtk_parse_args(&argc, &argv);
  const Options opts = parse_options(restore_double_dash(original, {argv, argv + argc}));
  switch (opts.action) {
    case OptionAction::Version:
      show_screen(version_screen_text());
      return 0;
    case OptionAction::Usage:
      show_screen(usage_screen_text());
      return 0;
    case OptionAction::Run:
      break;
  }
  apply_options(opts);
  // The start-up sequence goes here.
  return 0;
}
