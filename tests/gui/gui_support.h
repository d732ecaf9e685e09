// Window test support: a display, a main window per test, waits on conditions.
//   MainWindowTest      fixture: fresh AppState, the answering GTK front end, the GUI's main
//                       window (window), every window of the GUI gone after the test
//   BoardWindowTest     MainWindowTest with the board fixture (BoardSession): its own
//                       XDG_RUNTIME_DIR and an in-process virtual board (start_board: started,
//                       opened and reset by open_and_reset)
//   iterate_until(f)    run the main loop until f() holds or a generous deadline passes
//   run_main_loop_for(f) start f from the loop, run gtk_main(); false when it did not end
//   view_text(view)     the whole text of a view
//   settle_events()     run the main loop until nothing is pending
//   after_a_frame(w)    until w has been through a frame after what was asked of it: a new text
//                       is laid out, a new size asked for, in a frame's layout phase, which waits
//                       for the frame clock
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core_reset.h"
#include "answering_frontend.h"
#include "board_session.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "core/serial/port.h"
#include "temp_dir.h"
#include "virtual_board.h"

inline bool gui_display_ready() {
  static const bool ready = [] {
    // The file chooser stores its settings; tests keep them in memory, away from the user's.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    // It also records every chosen file in the recent-files list under the data folder. Shared,
    // that list is every test run's: it grows to its cap, each dialog reads it, and parallel
    // tests rewrite it under each other (with a file size limit set, a save retried for minutes).
    static test_support::TempDir data_home("trelliq-gui-data");
    if (!data_home.path().empty()) g_setenv("XDG_DATA_HOME", data_home.path().c_str(), TRUE);
    // The folder a file dialog opens in is kept there too: shared, one test's dialog opened in a
    // folder that another test had just removed, and the chooser stopped to say so.
    static test_support::TempDir state_home("trelliq-gui-state");
    if (!state_home.path().empty()) g_setenv("XDG_STATE_HOME", state_home.path().c_str(), TRUE);
    int argc = 0;
    char** argv = nullptr;
    if (!gtk_open_display(&argc, &argv)) return false;
    use_gtk_frontend(answering_frontend());
    return true;
  }();
  return ready;
}

inline bool iterate_until(const std::function<bool()>& cond, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (gtk_events_pending()) {
      gtk_main_iteration();
    } else {
      g_usleep(1000);
    }
  }
  return true;
}

// Runs gtk_main() with start() called from inside it; a watchdog ends the loop after the deadline.
inline bool run_main_loop_for(const std::function<void()>& start, int timeout_ms = 10000) {
  bool timed_out = false;
  Glib::signal_idle().connect_once(start);
  auto watchdog = Glib::signal_timeout().connect(
      [&] {
        timed_out = true;
        gtk_main_quit();
        return false;
      },
      timeout_ms);
  gtk_main();
  watchdog.disconnect();
  return !timed_out;
}

inline void settle_events() {
  iterate_until([] { return !gtk_events_pending(); });
}

inline void after_a_frame(Gtk::Window& w) {
  int frames = 0;
  const guint id = w.add_tick_callback([&frames](const Glib::RefPtr<Gdk::FrameClock>&) {
    ++frames;
    return true;
  });
  iterate_until([&] { return frames >= 2; });
  w.remove_tick_callback(id);
  settle_events();
}

inline std::string view_text(Gtk::TextView* view) {
  return view == nullptr ? std::string() : std::string(view->get_buffer()->get_text(true));
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_display_ready()) << "no display";
    reset_core();
    set_frontend(&gtk_frontend());
    answering_frontend().answer_boxes(true);
    answering_frontend().clear_boxes();
    answering_frontend().file_answer.reset();
    answering_frontend().clear_questions();
    answering_frontend().replace_answer = false;
    window = &gui().open_main();
    gui().read_line();  // the main loop reads the line, as from start-up
  }
  void TearDown() override {
    if (!gui_display_ready()) return;  // SetUp stopped before it touched GTK
    gui().close_main();
    window = nullptr;
    answering_frontend().clear_boxes();
    set_frontend(nullptr);
    while (gtk_events_pending()) gtk_main_iteration();
  }

  MainWindow* window = nullptr;
};

class BoardWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ready());
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    session_.close();
    board = nullptr;
    MainWindowTest::TearDown();
  }

  // The board started, its port opened and the board reset, as start-up does.
  void start_board() {
    board = &session_.start();
    ASSERT_TRUE(board->serving()) << board->last_error();
    open_and_reset(board->slave_path());
    ASSERT_EQ(app().board_state, BoardState::Reset);
  }

  VirtualBoard* board = nullptr;

 private:
  BoardSession session_{"trelliq-guiboard"};
};
