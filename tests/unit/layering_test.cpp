// The layers as the folders say them:
//   - src/core, src/cli and sim include no GTK, GLib, gtkmm, sigc++, Pango, Cairo or ATK
//     header; src/core's own quoted includes name core/;
//   - the core's folders form a ladder, each including only its own rung and those below: the
//     session's basics (the files of src/core itself: session, port, application state, trace),
//     then serial/, monitor/, inspect/, and on top the files that wire the layers together
//     (options, handlers.h, wiring);
//   - CLI11 and nlohmann/json belong to trelliq-ctl: only src/cli includes them;
//   - only the GTK front end's users include gui/: src/gui, src/main.cpp, and as consumers
//     tests/gui (the window tests) and bench (benchmarks of the windows). The program's other
//     sources, the unit tests, the test support and the virtual board never do.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "board_session.h"  // file_text

namespace fs = std::filesystem;

namespace {

struct Include {
  std::string path;
  bool angled = false;
  int line = 0;
};

// The #include lines of a source text, outside comments.
std::vector<Include> includes_of(const std::string& text) {
  std::vector<Include> out;
  bool in_block = false;
  int number = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    // Drop comments; what is left of the line is code.
    std::string code;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (in_block) {
        if (line.compare(i, 2, "*/") == 0) {
          in_block = false;
          ++i;
        }
      } else if (line.compare(i, 2, "/*") == 0) {
        in_block = true;
        ++i;
      } else if (line.compare(i, 2, "//") == 0) {
        break;
      } else {
        code += line[i];
      }
    }
    std::size_t i = code.find_first_not_of(" \t");
    if (i == std::string::npos || code[i] != '#') continue;
    i = code.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || code.compare(i, 7, "include") != 0) continue;
    i = code.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (code[i] != '<' && code[i] != '"')) continue;
    const char close = code[i] == '<' ? '>' : '"';
    std::size_t stop = code.find(close, i + 1);
    if (stop == std::string::npos) continue;
    out.push_back({code.substr(i + 1, stop - i - 1), code[i] == '<', number});
  }
  return out;
}

// The libraries of the toolkit stack, by the first word of their header paths.
bool is_toolkit_header(const std::string& path) {
  static const std::set<std::string> heads = {"gtk",     "gtkmm",  "gdk",   "gdkmm",   "gdk-pixbuf",
                                              "glib",    "glibmm", "gio",   "giomm",   "gobject",
                                              "gmodule", "sigc++", "pango", "pangomm", "cairo",
                                              "cairomm", "atk",    "atkmm", "gtk-3.0", "glib-2.0"};
  std::size_t stop = path.find_first_of("/.");
  std::string head = path.substr(0, stop);
  if (heads.count(head)) return true;
  // glib-object.h, gdk-pixbuf/..., gtkmm-3.0/...
  std::size_t dash = head.find('-');
  return dash != std::string::npos && heads.count(head.substr(0, dash)) != 0;
}

bool under(const std::string& rel, const std::string& folder) { return rel.rfind(folder + "/", 0) == 0; }

// The command-line companion's libraries: its parser and its JSON writer.
bool is_cli_library_header(const std::string& path) { return under(path, "CLI") || under(path, "nlohmann"); }

// The rung of a core file or of a core header it includes ("core/monitor/poll.h"); -1 outside.
int core_rung(const std::string& path) {
  std::string p = path;
  if (under(p, "src")) p = p.substr(4);
  if (!under(p, "core")) return -1;
  p = p.substr(5);
  if (under(p, "serial")) return 1;
  if (under(p, "monitor")) return 2;
  if (under(p, "inspect")) return 3;
  for (const char* top : {"options.", "handlers.", "wiring."})
    if (p.rfind(top, 0) == 0) return 4;
  return 0;
}

// What a file at rel (relative to the source tree) may not include, one text per include.
std::vector<std::string> layer_violations(const std::string& rel, const std::string& text) {
  const bool core = under(rel, "src/core");
  const bool no_toolkit = core || under(rel, "src/cli") || under(rel, "sim");
  const bool may_use_gui =
      under(rel, "src/gui") || rel == "src/main.cpp" || under(rel, "tests/gui") || under(rel, "bench");
  std::vector<std::string> bad;
  for (const Include& inc : includes_of(text)) {
    const std::string where = rel + ":" + std::to_string(inc.line) + ": ";
    if (no_toolkit && is_toolkit_header(inc.path)) bad.push_back(where + "toolkit header <" + inc.path + ">");
    if (!may_use_gui && under(inc.path, "gui"))
      bad.push_back(where + "front-end header \"" + inc.path + "\"");
    if (!under(rel, "src/cli") && inc.angled && is_cli_library_header(inc.path))
      bad.push_back(where + "trelliq-ctl's library header <" + inc.path + ">");
    if (core && !inc.angled && !under(inc.path, "core"))
      bad.push_back(where + "\"" + inc.path + "\" is not a core/ header");
    if (core && !inc.angled && core_rung(inc.path) > core_rung(rel))
      bad.push_back(where + "\"" + inc.path + "\" is a rung above");
  }
  return bad;
}

struct Case {
  const char* rel;
  const char* text;
  bool allowed;
};

const Case CASES[] = {
    {"src/core/a.cpp", "#include <string>\n#include \"core/app_state.h\"\n", true},
    {"src/core/a.cpp", "#include <gtkmm.h>\n", false},
    {"src/core/serial/a.cpp", "#include <glib.h>\n", false},
    {"src/core/a.cpp", "#include <glib-object.h>\n", false},
    {"src/core/a.cpp", "#include <glibmm/ustring.h>\n", false},
    {"src/core/a.cpp", "#include <giomm.h>\n", false},
    {"src/core/a.cpp", "#include <gdk/gdk.h>\n", false},
    {"src/core/a.cpp", "#include <sigc++/sigc++.h>\n", false},
    {"src/core/a.cpp", "#include <pango/pango.h>\n", false},
    {"src/core/a.cpp", "#include <cairo.h>\n", false},
    {"src/core/a.cpp", "#include <gdk-pixbuf/gdk-pixbuf.h>\n", false},
    {"src/core/a.cpp", "  #  include   <gtk/gtk.h>\n", false},
    {"src/core/a.cpp", "#include \"gui/gtk_frontend.h\"\n", false},
    {"src/core/a.cpp", "#include \"handlers.h\"\n", false},
    {"src/core/a.cpp", "// #include <gtkmm.h>\n/* #include \"gui/x.h\"\n */\n", true},
    {"src/core/a.cpp", "#include <gio_free.h>\n#include <poll.h>\n#include <sys/socket.h>\n", true},
    {"sim/a.cpp", "#include <gtkmm.h>\n", false},
    {"sim/a.cpp", "#include \"gui/main_window.h\"\n", false},
    {"src/cli/a.cpp", "#include \"gui/gtk_frontend.h\"\n", false},
    {"src/cli/a.cpp", "#include <CLI/CLI.hpp>\n#include <nlohmann/json.hpp>\n#include \"core/app_state.h\"\n",
     true},
    {"src/core/a.cpp", "#include <nlohmann/json.hpp>\n", false},
    {"src/gui/a.cpp", "#include <CLI/App.hpp>\n", false},
    {"tests/unit/a.cpp", "#include <nlohmann/json.hpp>\n", false},
    {"tests/unit/a.cpp", "#include \"gui/gtk_frontend.h\"\n", false},
    {"tests/support/a.h", "#include \"gui/gtk_frontend.h\"\n", false},
    {"tests/fuzz/a.cpp", "#include \"gui/gtk_frontend.h\"\n", false},
    {"src/gui/a.cpp", "#include <gtkmm.h>\n#include \"gui/gtk_frontend.h\"\n#include \"core/trace.h\"\n",
     true},
    {"src/main.cpp", "#include <gtk/gtk.h>\n#include \"gui/gtk_startup.h\"\n", true},
    {"tests/gui/a.cpp", "#include \"gui/main_window.h\"\n", true},
    {"bench/a.cpp", "#include \"gui/memory_window.h\"\n", true},
    // the ladder: basics, serial, monitor, inspect, then the wiring
    {"src/core/serial/a.cpp", "#include \"core/session.h\"\n#include \"core/serial/port.h\"\n", true},
    {"src/core/serial/a.cpp", "#include \"core/monitor/poll.h\"\n", false},
    {"src/core/serial/a.cpp", "#include \"core/inspect/walker.h\"\n", false},
    {"src/core/monitor/a.cpp", "#include \"core/serial/port.h\"\n#include \"core/app_state.h\"\n", true},
    {"src/core/monitor/a.cpp", "#include \"core/inspect/registers.h\"\n", false},
    {"src/core/monitor/a.cpp", "#include \"core/handlers.h\"\n", false},
    {"src/core/inspect/a.cpp", "#include \"core/monitor/channel.h\"\n#include \"core/serial/port.h\"\n", true},
    {"src/core/inspect/a.cpp", "#include \"core/wiring.h\"\n", false},
    {"src/core/session.cpp", "#include \"core/trace.h\"\n#include \"core/term_feed.h\"\n", true},
    {"src/core/session.cpp", "#include \"core/serial/port.h\"\n", false},
    {"src/core/app_state.h", "#include \"core/monitor/poll.h\"\n", false},
    {"src/core/wiring.cpp", "#include \"core/inspect/stepping.h\"\n#include \"core/monitor/poll.h\"\n", true},
};

TEST(Layering, RulesTellAllowedFromForbiddenIncludes) {
  for (const Case& c : CASES) {
    auto bad = layer_violations(c.rel, c.text);
    EXPECT_EQ(bad.empty(), c.allowed) << c.rel << ":\n" << c.text << (bad.empty() ? "" : bad.front());
  }
}

TEST(Layering, TreeKeepsItsLayers) {
  const fs::path root = TRELLIQ_SOURCE_DIR;
  std::vector<std::string> bad;
  int core_files = 0;
  for (const char* top : {"src", "sim", "tests", "bench"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc" && ext != ".c") continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      if (under(rel, "src/core")) ++core_files;
      for (std::string& v : layer_violations(rel, file_text(e.path()))) bad.push_back(std::move(v));
    }
  }
  EXPECT_GT(core_files, 20) << "the walk did not find the core";
  std::string all;
  for (const std::string& v : bad) all += v + "\n";
  EXPECT_TRUE(bad.empty()) << all;
}

}  // namespace
