// Load RAM through the GTK front end: the file dialog, the progress window with its bar, and the
// example programs landing in the virtual board.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board_session.h"
#include "core_reset.h"
#include "core/app_state.h"
#include "core/handlers.h"
#include "core/serial/port.h"
#include "gui/gtk_frontend.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "gui_support.h"
#include "port_waits.h"
#include "widget_find.h"

namespace {

class LoadGuiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    window->build(MainForm::Picture);  // the status line, and the poll that the load must hold off
    boards.connect();
  }
  void TearDown() override {
    boards.close();
    answering_frontend().file_answer = std::nullopt;
    MainWindowTest::TearDown();
  }

  BoardSession boards{"load_gui_test"};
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
      ASSERT_EQ(boards.board().memory(static_cast<std::uint16_t>(addr), 1).at(0), value) << std::hex << addr;
  }
}

// A program of n full records, each 55 bytes with CR LF.
std::string records(int n) {
  std::string text = ";long program\r\n";
  for (int i = 0; i < n; ++i) {
    char line[64];
    int len = std::snprintf(line, sizeof line, "%04X:", 0x4000 + 16 * (i % 0x300));
    for (int b = 0; b < 16; ++b) len += std::snprintf(line + len, sizeof line - len, " %02X", (i + b) & 0xFF);
    text += std::string(line, static_cast<std::size_t>(len)) + "\r\n";
  }
  return text + "END\r\n";
}

// Counts the draws of the load's progress window, and notes what had been written to the port
// at its first one.
struct ProgressDraws {
  int draws = 0;
  unsigned long writes_at_first = 0;
};

gboolean on_draw(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  auto* seen = static_cast<ProgressDraws*>(data);
  GObject* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
  Gtk::Window* progress = gtk_frontend().window_of(Win::Progress);
  if (progress != nullptr && widget == G_OBJECT(progress->gobj())) {
    if (seen->draws++ == 0) seen->writes_at_first = session().writes();
  }
  return TRUE;
}

TEST_F(LoadGuiTest, CancelStopsTheLoadAtOnceAndClosesItsWindow) {
  const std::string text = records(2000);  // about 110 KB: half a minute of pacing
  const std::string path = boards.write_file("long.ram", text);
  boards.board().clear_received();
  const unsigned long before = session().writes();

  ProgressDraws seen;
  const guint draw_signal = g_signal_lookup("draw", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(draw_signal, 0, on_draw, &seen, nullptr);
  // Cancel once a few records are out, as a user would, by the window's own button.
  unsigned long writes_at_cancel = 0;
  bool pressed = false;
  auto presser = Glib::signal_timeout().connect(
      [&] {
        Gtk::Window* w = gtk_frontend().window_of(Win::Progress);
        if (pressed || w == nullptr || session().writes() < before + 20) return true;
        Gtk::Button* cancel = button(w, "Cancel");
        if (cancel == nullptr) return true;
        writes_at_cancel = session().writes();
        cancel->clicked();
        pressed = true;
        return false;
      },
      5);
  answering_frontend().file_answer = path;
  const auto start = std::chrono::steady_clock::now();
  load_ram();
  const long took = elapsed_ms(start);
  presser.disconnect();
  g_signal_remove_emission_hook(draw_signal, hook);

  ASSERT_TRUE(pressed);
  // The window was painted before anything was sent, "load" included.
  EXPECT_GE(seen.draws, 1);
  EXPECT_EQ(seen.writes_at_first, before);
  // Nothing after the cancel: the click was handled between two pieces.
  EXPECT_EQ(session().writes(), writes_at_cancel);
  const std::size_t records_sent = writes_at_cancel - before - 1;  // "load", then one piece each
  std::size_t end = 0;
  for (std::size_t i = 0; i < records_sent; ++i) end = text.find('\n', end) + 1;
  EXPECT_TRUE(boards.board().wait_received(text.substr(0, end), 5000));
  EXPECT_EQ(boards.board().received(), "load\n" + text.substr(0, end)) << "whole pieces only";
  EXPECT_LT(took, 20000) << "the load ran on after the cancel";

  EXPECT_EQ(gtk_frontend().window_of(Win::Progress), nullptr);
  EXPECT_EQ(main_status_text(), "Load of \"" + path + "\" cancelled");
  EXPECT_TRUE(answering_frontend().boxes().empty());
  EXPECT_TRUE(session().poll_enabled());
}

// The box on the screen as the user reads it: its title and its text; the user presses OK.
struct BoxSeen {
  std::string title;
  std::string text;
};

BoxSeen read_the_box(const std::function<void()>& operation) {
  BoxSeen seen;
  answering_frontend().answer_boxes(false);
  auto reader = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          if (!w->get_modal() || !w->get_mapped() || button(w, "OK") == nullptr) continue;
          seen.title = w->get_title();
          if (Gtk::Label* l = first_of<Gtk::Label>(w)) seen.text = l->get_text();
          button(w, "OK")->clicked();
          return false;
        }
        return true;
      },
      5);
  operation();
  reader.disconnect();
  answering_frontend().answer_boxes(true);
  return seen;
}

// A file with a command among its records: the box names the line, the status says the load
// failed, no progress window opened and the board received nothing.
TEST_F(LoadGuiTest, RefusedFileShowsItsLineInABox) {
  const std::string path =
      boards.write_file("bad.ram", "; p\r\n4000: 01 02\r\nmw 55 4100 10\r\neflash\r\nEND\r\n");
  boards.board().clear_received();
  const unsigned long writes = session().writes();
  bool progress_seen = false;
  auto watcher = Glib::signal_timeout().connect(
      [&] {
        progress_seen = progress_seen || gtk_frontend().window_of(Win::Progress) != nullptr;
        return true;
      },
      2);
  answering_frontend().file_answer = path;
  const BoxSeen box = read_the_box([] { load_ram(); });
  watcher.disconnect();

  EXPECT_EQ(box.title, "Error");
  EXPECT_EQ(box.text, "Line 3 of \"" + path +
                          "\" is not a program record: mw 55 4100 10\n"
                          "not a record (four hex digits of address and \":\" expected)");
  EXPECT_EQ(main_status_text(), "Error loading \"" + path + "\"");
  EXPECT_FALSE(progress_seen);
  EXPECT_TRUE(session().poll_enabled());
  boards.expect_nothing_sent(writes);
}

TEST_F(LoadGuiTest, PurgeRefusedByTheBoardShowsABox) {
  boards.board().poke(0x4000, 0xA5);
  boards.board().command("refuse mw");
  boards.board().clear_received();
  const BoxSeen box = read_the_box([] { purge_ram(); });
  EXPECT_EQ(box.title, "Error");
  EXPECT_EQ(box.text, "Error purging RAM\nError: request refused");
  EXPECT_EQ(main_status_text(), "Error purging RAM");
  EXPECT_EQ(boards.board().received(), "mw 0 4000 700\n");
  EXPECT_EQ(boards.board().memory(0x4000, 1).at(0), 0xA5);
  EXPECT_TRUE(session().poll_enabled());
}

}  // namespace
