// Load RAM through the GTK front end: the file dialog, the progress window with its bar, and the
// example programs landing in the virtual board.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "gui/gtk_frontend.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "board_session.h"
#include "gui_support.h"
#include "widget_find.h"

namespace {

class LoadGuiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    build_main_window(window, MainForm::Picture);  // the status line, and the poll that the load must hold off
    session.connect();
  }
  void TearDown() override {
    session.close();
    answering_frontend().file_answer = std::nullopt;
    MainWindowTest::TearDown();
  }

  BoardSession session{"load_gui_test"};
};

TEST_F(LoadGuiTest, ExamplesLoadWithAProgressBar) {
  const auto examples = example_programs(TRELLIQ_SOURCE_DIR);
  ASSERT_FALSE(examples.empty());

  for (const auto& example : examples) {
    SCOPED_TRACE(example.string());
    const auto bytes = ram_data_bytes(file_text(example));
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
    answering_frontend().file_answer = example.string();
    load_ram();
    sampler.disconnect();

    EXPECT_EQ(answering_frontend().last_file_dialog().title, "Load File");
    EXPECT_TRUE(answering_frontend().boxes().empty());
    EXPECT_EQ(main_status_text(), "Loaded \"" + example.string() + "\" successfully");
    EXPECT_EQ(gtk_frontend().window_of(Win::Progress), nullptr);
    EXPECT_TRUE(titles.count("Loading Trelliq with \"" + example.string() + "\", please wait ..."));
    EXPECT_TRUE(titles.count("Success!"));
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(std::set<double>(fractions.begin(), fractions.end()).size(), 2u);  // the bar moved
    for (const auto& [addr, value] : bytes)
      ASSERT_EQ(session.board().memory(static_cast<std::uint16_t>(addr), 1).at(0), value) << std::hex << addr;
  }
}

}  // namespace
