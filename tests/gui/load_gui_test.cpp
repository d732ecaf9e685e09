// Load RAM through the GTK front end: the file dialog, the progress window with its bar, and the
// example programs landing in the virtual board.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/gtk_frontend.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "gui_support.h"
#include "serial/port.h"
#include "virtual_board.h"

namespace fs = std::filesystem;

namespace {

template <class W>
W* first_of(Gtk::Widget* w) {
  if (w == nullptr) return nullptr;
  if (auto* hit = dynamic_cast<W*>(w)) return hit;
  if (auto* c = dynamic_cast<Gtk::Container*>(w))
    for (Gtk::Widget* child : c->get_children())
      if (W* found = first_of<W>(child)) return found;
  return nullptr;
}

// The data bytes of a .ram file, by address.
std::map<unsigned, unsigned> ram_bytes(const std::string& text) {
  std::map<unsigned, unsigned> bytes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() < 5 || line[4] != ':' || line[0] == ';') continue;
    unsigned addr = std::stoul(line.substr(0, 4), nullptr, 16);
    for (std::size_t i = 5; i + 2 < line.size() && line[i] == ' '; i += 3)
      bytes[addr++] = std::stoul(line.substr(i + 1, 2), nullptr, 16);
  }
  return bytes;
}

class LoadGuiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "load_gui_test.XXXXXX").string();
    runtime = mkdtemp(tmpl.data());
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    MainWindowTest::SetUp();
    build_main_window(window, 0);  // the status line, and the poll that the load must hold off
    BoardOptions options;
    options.publish = false;
    board = std::make_unique<VirtualBoard>(options);
    ASSERT_TRUE(board->start()) << board->last_error();
    app().hport = open_port(board->slave_path());
    ASSERT_TRUE(app().hport.is_device()) << last_open_error();
    app().board_state = BoardState::Reset;
  }
  void TearDown() override {
    if (app().hport.is_device()) close_port(app().hport);
    app().hport = INVALID_PORT;
    gtk_frontend().set_file_dialog_answer(std::nullopt);
    MainWindowTest::TearDown();
    board.reset();
    std::error_code ec;
    fs::remove_all(runtime, ec);
  }

  fs::path runtime;
  std::unique_ptr<VirtualBoard> board;
};

TEST_F(LoadGuiTest, ExamplesLoadWithAProgressBar) {
  std::vector<fs::path> examples;
  for (const auto& e : fs::directory_iterator(fs::path(TRELLIQ_SOURCE_DIR) / "examples"))
    if (e.path().extension() == ".ram") examples.push_back(e.path());
  ASSERT_FALSE(examples.empty());

  for (const auto& example : examples) {
    SCOPED_TRACE(example.string());
    std::ifstream in(example, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto bytes = ram_bytes(text);
    ASSERT_FALSE(bytes.empty());

    // What the progress windows show while the load runs, sampled from the main loop.
    std::set<std::string> titles;
    std::vector<double> fractions;
    auto sampler = Glib::signal_timeout().connect(
        [&] {
          Gtk::Window* w = gtk_frontend().window_of(Win::Progress);
          if (w != nullptr && w->get_title() == PROGRAM_NAME) {
            const std::string label = first_of<Gtk::Label>(w) ? first_of<Gtk::Label>(w)->get_text() : "";
            titles.insert(label);
            auto* bar = first_of<Gtk::ProgressBar>(w);
            if (bar != nullptr && label != "Success!") fractions.push_back(bar->get_fraction());
          }
          return true;
        },
        3, Glib::PRIORITY_LOW);
    gtk_frontend().set_file_dialog_answer(example.string());
    load_ram();
    sampler.disconnect();

    EXPECT_EQ(gtk_frontend().last_file_dialog().title, "Load File");
    EXPECT_TRUE(gtk_frontend().recorded_boxes().empty());
    EXPECT_EQ(main_status_text(), "Loaded \"" + example.string() + "\" successfully");
    EXPECT_EQ(gtk_frontend().window_of(Win::Progress), nullptr);
    EXPECT_TRUE(titles.count("Loading Trelliq with \"" + example.string() + "\", please wait ..."));
    EXPECT_TRUE(titles.count("Success!"));
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(std::set<double>(fractions.begin(), fractions.end()).size(), 2u);  // the bar moved
    for (const auto& [addr, value] : bytes)
      ASSERT_EQ(board->memory(static_cast<std::uint16_t>(addr), 1).at(0), value) << std::hex << addr;
  }
}

}  // namespace
