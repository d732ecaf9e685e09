// The start-up sequence against an in-process virtual board.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/options.h"
#include "core/settings.h"
#include "gui/gtk_startup.h"
#include "core_reset.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui_support.h"
#include "core/serial/port.h"
#include "temp_dir.h"
#include "virtual_board.h"
#include "widget_find.h"

namespace {

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(boards.ready());
    ASSERT_TRUE(gui_display_ready());
    reset_core();
    answering_frontend().answer_boxes(true);
    answering_frontend().clear_boxes();
  }
  void TearDown() override {
    if (window != nullptr) {
      if (session().connected()) session().close_port();
      gui().close_main();
    }
    answering_frontend().clear_boxes();
    set_frontend(nullptr);
    boards.close();
    board = nullptr;
  }

  void start_board(bool autostart) {
    BoardOptions options = BoardSession::unpublished();
    options.autostart = autostart;
    board = &boards.start(options);
    ASSERT_TRUE(board->serving()) << board->last_error();
    app().portname = board->slave_path();
  }

  BoardSession boards{"trelliq-startup"};
  VirtualBoard* board = nullptr;
  MainWindow* window = nullptr;
};

TEST_F(StartUp, ResetsTheBoardThenReadsTheAutostartFlag) {
  start_board(true);
  window = start_up();
  const std::string got = board->received();
  std::size_t reset = got.find('\x03');
  std::size_t md = got.find("md fe7a 1\n");
  ASSERT_NE(reset, std::string::npos) << got;
  ASSERT_NE(md, std::string::npos) << got;
  EXPECT_LT(reset, md);
  EXPECT_EQ(main_status_text(), "Reset");
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_EQ(app().autostart, 1);
  auto* check = dynamic_cast<Gtk::CheckMenuItem*>(main_menu()->find("/Setup/User Program Autostart"));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->get_active());
  EXPECT_EQ(window->get_title(), "Trelliq Loader Utility V1.3 Jan 19 2007   ");
  EXPECT_TRUE(window->get_visible());
  EXPECT_EQ(term_view(), nullptr);
  EXPECT_TRUE(answering_frontend().boxes().empty());
  EXPECT_EQ(&frontend(), &gtk_frontend());

  // Quit ends the loop; the port is closed and the window goes.
  Glib::signal_idle().connect_once([] { main_button("Quit")->clicked(); });
  run_and_end();
  window = nullptr;
  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(main_window(), nullptr);
}

TEST_F(StartUp, OfflineWithTheTerminalOption) {
  go_offline();
  app().terminal = 1;
  window = start_up();
  EXPECT_TRUE(session().offline());
  EXPECT_EQ(main_status_text(), "Offline");
  ASSERT_NE(term_view(), nullptr);
  EXPECT_EQ(view_text(term_view()), "===  offline mode  ===\n# ");
  EXPECT_TRUE(session().terminal.active);
  EXPECT_EQ(app().autostart, 0);
  EXPECT_EQ(window->get_title(), "Trelliq Loader Utility V1.3 Jan 19 2007  - offline   ");
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

// One box that names the port, says why once and what to do; the status line ends on "Not
// connected", with no word of an answer from the board, since nothing was asked.
TEST_F(StartUp, APortThatCannotBeOpenedIsReportedAndStartUpGoesOn) {
  const std::string port = (boards.dir() / "no-such-port").string();
  app().portname = port;
  window = start_up();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  const auto& box = answering_frontend().boxes()[0];
  EXPECT_EQ(box.title, "ERROR");
  EXPECT_EQ(box.text, "Cannot open \"" + port +
                          "\"!\nNo such file or directory\n"
                          "Choose the board's port in Setup/Communications Port, or start a virtual board with "
                          "trelliq-sim.");
  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(main_status_text(), "Not connected");
  EXPECT_EQ(app().autostart, 0);
  auto* check = dynamic_cast<Gtk::CheckMenuItem*>(main_menu()->find("/Setup/User Program Autostart"));
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->get_active());
  EXPECT_EQ(gui().line_event_sources(), 0) << "offline, or with no port open, nothing is watched";
}

// The port chosen in the port dialog, once it has answered, is the next start's port: that
// start connects without a box.
TEST_F(StartUp, ThePortChosenInThePortDialogIsTheNextStartsPort) {
  test_support::TempDir config("trelliq-startup-config");
  ASSERT_FALSE(config.path().empty());
  const std::string settings = config.path() + "/trelliq/settings.conf";
  board = &boards.start(BoardOptions{});  // published, as a board started by the user is
  ASSERT_TRUE(board->serving()) << board->last_error();
  const std::string published = board->published_path();
  ASSERT_FALSE(published.empty());

  // First start: nothing remembered, the default port is not there.
  Options first = parse_options({"trelliq_load"});
  choose_port(first, Settings::load(settings).get(LAST_PORT));
  first.portname = (boards.dir() / "ttyUSB0").string();
  apply_options(first);
  use_settings(Settings::load(settings));
  window = start_up();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  ASSERT_EQ(app().board_state, BoardState::NotConnected);

  // The user picks the board in Setup/Communications Port and presses OK.
  answering_frontend().clear_boxes();
  set_comm_port();
  Gtk::Window* dialog = gtk_frontend().window_of(Win::Port);
  ASSERT_NE(dialog, nullptr);
  auto* list = first_of<Gtk::TreeView>(dialog);
  ASSERT_NE(list, nullptr);
  // The list's column 1 holds each row's port name.
  bool listed = false;
  for (const auto& row : list->get_model()->children()) {
    Glib::ustring name;
    row.get_value(1, name);
    if (name != published) continue;
    list->set_cursor(list->get_model()->get_path(row));
    listed = true;
  }
  ASSERT_TRUE(listed) << "the board is in the list";
  button(dialog, "OK")->clicked();
  ASSERT_TRUE(iterate_until([] { return app().board_state == BoardState::Reset; }));
  EXPECT_TRUE(answering_frontend().boxes().empty());
  EXPECT_EQ(Settings::load(settings).get(LAST_PORT), published);
  Glib::signal_idle().connect_once([] { main_button("Quit")->clicked(); });
  run_and_end();
  window = nullptr;

  // Second start, again without -p: the board's port, no box.
  reset_core();
  board->clear_received();
  Options second = parse_options({"trelliq_load"});
  choose_port(second, Settings::load(settings).get(LAST_PORT));
  EXPECT_EQ(second.portname, published);
  apply_options(second);
  use_settings(Settings::load(settings));
  window = start_up();
  EXPECT_TRUE(answering_frontend().boxes().empty());
  EXPECT_EQ(main_status_text(), "Reset");
  EXPECT_EQ(board->received().substr(0, 1), "\x03");
}

TEST_F(StartUp, QuitDuringStartUpEndsWithoutEnteringTheLoop) {
  go_offline();
  window = start_up();
  exit_program();
  bool loop_ran = false;
  auto watchdog = Glib::signal_timeout().connect(
      [&] {
        loop_ran = true;
        gtk_main_quit();
        return false;
      },
      5000);
  run_and_end();  // the loop is not entered after the quit
  watchdog.disconnect();
  window = nullptr;
  EXPECT_FALSE(loop_ran);
  EXPECT_EQ(main_window(), nullptr);
}

}  // namespace
