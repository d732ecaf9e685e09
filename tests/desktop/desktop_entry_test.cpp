// trelliq_load started as a desktop starts it: from the Exec line of its desktop entry, with no
// -p, on a display, and driven through its accessibility tree as a user (or a screen reader)
// meets it. A virtual board runs beside it and publishes its port.
//
// Run under a session bus of its own (dbus-run-session), which starts the accessibility bus.
// Arguments: the desktop entry, the folder of the built programs.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace {

std::string g_entry;
std::string g_bin_dir;

constexpr int DEADLINE_MS = 20000;

// What the user is doing, for the log of a test that fails.
void step(const char* what) {
  static const auto start = std::chrono::steady_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "-- %6lld ms  %s\n", static_cast<long long>(ms), what);
}

bool wait_until(const std::function<bool()>& cond, int timeout_ms = DEADLINE_MS) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The command of the entry's Exec line, as a desktop runs it: no file to open, so the field codes
// go; the program is looked up in PATH.
std::vector<std::string> exec_command(const std::string& entry, const std::string& path) {
  std::istringstream lines(file_text(entry));
  std::string line, exec;
  while (std::getline(lines, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  std::vector<std::string> words;
  std::istringstream split(exec);
  for (std::string w; split >> w;)
    if (!(w.size() == 2 && w[0] == '%')) words.push_back(w);
  if (words.empty()) return words;
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + words[0];
    if (access(candidate.c_str(), X_OK) == 0) {
      words[0] = candidate;
      return words;
    }
  }
  return {};
}

// One accessible object, released with the wrapper.
class Node {
 public:
  Node() = default;
  explicit Node(AtspiAccessible* a) : a_(a) {}
  Node(Node&& o) noexcept : a_(o.a_) { o.a_ = nullptr; }
  Node& operator=(Node&& o) noexcept {
    std::swap(a_, o.a_);
    return *this;
  }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (a_) g_object_unref(a_);
  }
  explicit operator bool() const { return a_ != nullptr; }
  AtspiAccessible* get() const { return a_; }

  std::string name() const { return take(a_ ? atspi_accessible_get_name(a_, nullptr) : nullptr); }
  std::string role() const { return take(a_ ? atspi_accessible_get_role_name(a_, nullptr) : nullptr); }
  int children() const { return a_ ? atspi_accessible_get_child_count(a_, nullptr) : 0; }
  Node child(int i) const { return Node(atspi_accessible_get_child_at_index(a_, i, nullptr)); }

  // The first object below (this one included) of that role whose name passes; depth first.
  Node find(const std::string& role_name, const std::function<bool(const std::string&)>& name_ok,
            int depth = 0) const {
    if (!a_ || depth > 20) return {};
    if (role() == role_name && name_ok(name())) return Node(static_cast<AtspiAccessible*>(g_object_ref(a_)));
    for (int i = 0, n = children(); i < n; ++i) {
      if (Node hit = child(i).find(role_name, name_ok, depth + 1)) return hit;
    }
    return {};
  }
  Node find(const std::string& role_name, const std::string& exact) const {
    return find(role_name, [&](const std::string& n) { return n == exact; });
  }

  // The object's first action: a button's click, a menu item's activation.
  bool act() const {
    AtspiAction* action = atspi_accessible_get_action_iface(a_);
    if (!action) return false;
    const bool done = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
  }
  bool select_child(int i) const {
    AtspiSelection* sel = atspi_accessible_get_selection_iface(a_);
    if (!sel) return false;
    const bool done = atspi_selection_select_child(sel, i, nullptr);
    g_object_unref(sel);
    return done;
  }
  bool is_child_selected(int i) const {
    AtspiSelection* sel = atspi_accessible_get_selection_iface(a_);
    if (!sel) return false;
    const bool selected = atspi_selection_is_child_selected(sel, i, nullptr);
    g_object_unref(sel);
    return selected;
  }

 private:
  static std::string take(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
  }
  AtspiAccessible* a_ = nullptr;
};

// The loader's application in the tree, found by its process.
Node application_of(pid_t pid) {
  Node desktop(atspi_get_desktop(0));
  for (int i = 0, n = desktop.children(); i < n; ++i) {
    Node app = desktop.child(i);
    if (app && static_cast<pid_t>(atspi_accessible_get_process_id(app.get(), nullptr)) == pid) {
      return app;
    }
  }
  return {};
}

// The loader's top-level windows by their titles (frames and dialogs alike).
Node window_titled(const Node& app, const std::string& title) {
  for (int i = 0, n = app.children(); i < n; ++i) {
    Node w = app.child(i);
    if (w && w.name() == title) return w;
  }
  return {};
}

std::vector<std::string> window_titles(const Node& app) {
  std::vector<std::string> titles;
  for (int i = 0, n = app.children(); i < n; ++i) titles.push_back(app.child(i).name());
  return titles;
}

bool any_error_window(const Node& app) {
  for (const std::string& t : window_titles(app))
    if (t == "ERROR" || t == "Error" || t.rfind("ERROR ", 0) == 0 || t == "Warning") return true;
  return false;
}

constexpr const char* MAIN_TITLE = "Trelliq Loader Utility V1.3 Jan 19 2007   ";

class DesktopEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(g_entry.empty()) << "usage: desktop_tests ENTRY BIN_DIR";
    ASSERT_FALSE(runtime.path().empty());
    ASSERT_FALSE(config.path().empty());
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    // What the desktop gives the programs it starts: the user's folders and a PATH.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    unsetenv("NO_AT_BRIDGE");
    path = g_bin_dir + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(atspi_init(), 0) << "no accessibility bus";
  }

  // The board's published port, once it is there.
  std::string published_port() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(runtime.path() + "/trelliq", ec))
      if (e.path().filename().string().rfind("desk.", 0) == 0) return e.path().string();
    return {};
  }

  test_support::TempDir runtime{"trelliq-desktop-run"};
  test_support::TempDir config{"trelliq-desktop-config"};
  std::string path;
};

TEST_F(DesktopEntry, TheSecondStartConnectsToThePortChosenInTheFirst) {
  const std::vector<std::string> command = exec_command(g_entry, path);
  ASSERT_FALSE(command.empty()) << "no program for the Exec line of " << g_entry;
  ASSERT_EQ(command.size(), 1u) << "the entry starts the loader without options";

  Child board = Child::spawn({g_bin_dir + "/trelliq-sim", "--name", "desk"}, Child::Input::Pipe);
  ASSERT_TRUE(board.ok());
  std::string port;
  ASSERT_TRUE(wait_until([&] { return !(port = published_port()).empty(); })) << board.err();

  step("the board publishes its port");
  // First start: nothing remembered. The default port may or may not be on this machine; a box
  // about it is answered, as a user reads and closes it.
  {
    Child loader = Child::spawn(command);
    ASSERT_TRUE(loader.ok());
    step("first start");
    Node app;
    ASSERT_TRUE(wait_until([&] { return (app = application_of(loader.pid())) && window_titled(app, MAIN_TITLE); }))
        << "the loader never showed its window";
    // Start-up has ended once the status line says how the port went.
    Node status;
    ASSERT_TRUE(wait_until([&] {
      if (Node box = window_titled(app, "ERROR")) box.find("push button", "OK").act();
      Node main = window_titled(app, MAIN_TITLE);
      return !window_titled(app, "ERROR") &&
             (status = main.find("label", [](const std::string& n) {
                return n == "Not connected" || n == "Reset" || n.rfind("No answer", 0) == 0;
              }));
    })) << "start-up did not end";

    step("Setup/Communications Port");
    // Setup/Communications Port: the board's row, then OK.
    Node main = window_titled(app, MAIN_TITLE);
    Node item = main.find("menu item", "Communications Port");
    ASSERT_TRUE(item) << "no Setup/Communications Port";
    ASSERT_TRUE(item.act());
    Node dialog;
    ASSERT_TRUE(wait_until([&] { return static_cast<bool>(dialog = window_titled(app, "Select Communications Port")); }));
    // The port list is a table: a header cell, then a cell for each row.
    Node list = dialog.find("table", [](const std::string&) { return true; });
    ASSERT_TRUE(list);
    int row = -1;
    for (int i = 0, n = list.children(); i < n && row < 0; ++i)
      if (list.child(i).name().rfind(port, 0) == 0) row = i;
    ASSERT_GE(row, 0) << "the board is not in the port list";
    step("the board's row");
    ASSERT_TRUE(list.select_child(row));
    ASSERT_TRUE(wait_until([&] { return list.is_child_selected(row); })) << "the board's row is not chosen";
    ASSERT_TRUE(dialog.find("push button", "OK").act());
    ASSERT_TRUE(wait_until([&] { return static_cast<bool>(window_titled(app, MAIN_TITLE).find("label", "Reset")); }))
        << "the chosen board did not answer";
    EXPECT_FALSE(any_error_window(app));

    step("Quit");
    ASSERT_TRUE(window_titled(app, MAIN_TITLE).find("push button", "Quit").act());
    EXPECT_NE(loader.wait(DEADLINE_MS), -1) << "Quit did not end the loader";
  }
  const std::string settings = config.path() + "/trelliq/settings.conf";
  EXPECT_NE(file_text(settings).find("last_port=" + port + "\n"), std::string::npos) << file_text(settings);

  // Second start, the same way: the board's port, and no box on the way to "Reset".
  {
    step("second start");
    Child loader = Child::spawn(command);
    ASSERT_TRUE(loader.ok());
    Node app;
    bool box = false;
    ASSERT_TRUE(wait_until([&] {
      if (!app) app = application_of(loader.pid());
      if (!app) return false;
      box = box || any_error_window(app);
      Node main = window_titled(app, MAIN_TITLE);
      return main && main.find("label", "Reset");
    })) << "the second start did not connect";
    EXPECT_FALSE(box) << "a box came up at the second start";
    EXPECT_TRUE(static_cast<bool>(window_titled(app, MAIN_TITLE).find("label", port + " 38400 8N2")))
        << "the connection field names the remembered port";
    ASSERT_TRUE(window_titled(app, MAIN_TITLE).find("push button", "Quit").act());
    EXPECT_NE(loader.wait(DEADLINE_MS), -1);
  }
  step("done");
  board.signal(SIGTERM);
  board.wait(DEADLINE_MS);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc >= 3) {
    g_entry = argv[1];
    g_bin_dir = argv[2];
  }
  return RUN_ALL_TESTS();
}
