// The "Select Communications Port" dialog under a display, over virtual boards published
// in the test's own runtime directory.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core_reset.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "answering_frontend.h"
#include "board_session.h"
#include "gui_support.h"
#include "core/serial/port.h"
#include "ser2net_server.h"
#include "temp_dir.h"
#include "virtual_board.h"
#include "widget_find.h"

namespace {

// Column 0 of a ComboBoxText is the text shown, column 1 its id: here the port's name.
std::vector<std::string> combo_column(Gtk::ComboBoxText* combo, int column) {
  std::vector<std::string> names;
  auto model = combo->get_model();
  for (const auto& row : model->children()) {
    Glib::ustring text;
    row.get_value(column, text);
    names.push_back(text);
  }
  return names;
}

std::vector<std::string> combo_names(Gtk::ComboBoxText* combo) { return combo_column(combo, 1); }

class PortDialogTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    for (const char* name : {"alpha", "beta"}) {
      BoardOptions options;
      options.name = name;
      boards.push_back(&board_session.start(options));
      ASSERT_TRUE(boards.back()->serving()) << boards.back()->last_error();
      ASSERT_FALSE(boards.back()->published_path().empty());
    }
  }
  void TearDown() override {
    board_session.close();
    MainWindowTest::TearDown();
    boards.clear();
  }

  // The first board is the current port, as after start-up.
  void use_first_board() {
    app().portname = boards[0]->published_path();
    ASSERT_TRUE(open_port(app().portname)) << last_open_error();
    app().board_state = BoardState::Reset;
  }

  Gtk::Window* dialog() { return gtk_frontend().window_of(Win::Port); }
  // OK pressed with the trace on: what it traced.
  std::string ok_traced() {
    app().debug = 1;
    testing::internal::CaptureStdout();
    button(dialog(), "OK")->clicked();
    std::fflush(stdout);
    const std::string traced = testing::internal::GetCapturedStdout();
    app().debug = 0;
    return traced;
  }
  Gtk::ComboBoxText* combo() { return first_of<Gtk::ComboBoxText>(dialog()); }
  int row_of(const VirtualBoard& b) {
    const auto names = combo_names(combo());
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == b.published_path()) return static_cast<int>(i);
    return -1;
  }
  BoardSession board_session{"port_dialog_test"};
  std::vector<VirtualBoard*> boards;
};

TEST_F(PortDialogTest, ListsTheBoardsPublishedSinceStartAndPreselectsTheCurrentPort) {
  use_first_board();
  const unsigned long writes = session().writes();
  app().port_table.clear();  // the table of start-up knew neither board
  app().port_count = 0;
  app().debug = 1;
  testing::internal::CaptureStdout();
  set_comm_port();
  Gtk::Window* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->get_title(), "Select Communications Port");
  EXPECT_TRUE(d->get_modal());
  EXPECT_EQ(d->get_transient_for(), window);
  auto* grid = first_of<Gtk::Grid>(d);
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->get_row_homogeneous());
  EXPECT_TRUE(grid->get_column_homogeneous());
  EXPECT_EQ(grid->get_row_spacing(), 10u);
  EXPECT_EQ(grid->get_column_spacing(), 10u);
  auto* label = dynamic_cast<Gtk::Label*>(grid->get_child_at(0, 0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->get_text(), "Select port:");
  EXPECT_EQ(grid->get_child_at(1, 0), combo());
  EXPECT_EQ(grid->get_child_at(0, 1), button(d, "OK"));
  EXPECT_EQ(grid->get_child_at(1, 1), button(d, "Cancel"));

  // The combo box lists the table as it is now, in its order.
  std::vector<std::string> table;
  for (const auto& row : app().port_table) table.push_back(row.name);
  EXPECT_EQ(combo_names(combo()), table);
  ASSERT_GE(row_of(*boards[0]), 0);
  ASSERT_GE(row_of(*boards[1]), 0);
  EXPECT_EQ(combo()->get_active_row_number(), row_of(*boards[0]));

  const int first_row = row_of(*boards[0]);
  button(d, "Cancel")->clicked();
  std::fflush(stdout);
  const std::string traced = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(traced.rfind("set_comm_port()\n", 0), 0u) << traced;
  const std::string current =
      "do_set_comm_port(): " + boards[0]->published_path() + ", " + std::to_string(first_row) + ", virtual\n";
  EXPECT_NE(traced.find(current), std::string::npos) << traced;
  EXPECT_NE(traced.find(current + "set_comm_port_close(): Cancel\n"), std::string::npos) << traced;
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(app().portname, boards[0]->published_path());
  EXPECT_TRUE(session().connected());
  EXPECT_EQ(boards[1]->received(), "");
  board_session.expect_nothing_sent(writes, boards[0]);
}

// The entry preselected is the row that open_port would use for the name: exactly, ignoring case,
// or by the device it resolves to.
TEST_F(PortDialogTest, PreselectsTheRowTheNameWouldOpen) {
  struct Case {
    std::string name;
    int board;  // whose row is preselected; -1 for none
  };
  std::string upper = boards[1]->published_path();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A --link path and a by-id-style link find the row of the board they resolve to.
  const std::string link = (board_session.dir() / "trelliq0").string();
  const std::string by_id = (board_session.dir() / "usb-Maker_Board_A1-if00").string();
  std::filesystem::create_symlink(boards[0]->slave_path(), link);
  std::filesystem::create_symlink(boards[1]->slave_path(), by_id);
  const std::vector<Case> cases = {
      {boards[1]->published_path(), 1}, {upper, 1}, {boards[1]->slave_path(), 1},
      {boards[0]->slave_path(), 0},     {link, 0},  {by_id, 1},
      {"/dev/ttyNOSUCH7", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().portname = c.name;
    set_comm_port();
    ASSERT_NE(dialog(), nullptr);
    const int expected = c.board < 0 ? -1 : row_of(*boards[static_cast<std::size_t>(c.board)]);
    if (c.board >= 0) {
      EXPECT_GE(expected, 0);
    }
    EXPECT_EQ(combo()->get_active_row_number(), expected);
    button(dialog(), "Cancel")->clicked();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(app().portname, c.name);
  }
}

TEST_F(PortDialogTest, EachRowShowsWhatTheSystemKnowsOfItsPort) {
  use_first_board();
  set_comm_port();
  ASSERT_NE(dialog(), nullptr);
  const auto texts = combo_column(combo(), 0);
  for (const auto& b : boards) {
    const int row = row_of(*b);
    ASSERT_GE(row, 0);
    const std::string name = b->published_path().substr(b->published_path().rfind('/') + 1);
    const std::string board = name.substr(0, name.rfind('.'));
    EXPECT_EQ(texts[static_cast<std::size_t>(row)], b->published_path() + " \u2014 virtual board " + board +
                                                        " (process " + std::to_string(getpid()) + ")");
  }
  // Ports without a description show their path alone.
  const auto names = combo_names(combo());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const PortEntry& e = app().port_table[i];
    EXPECT_EQ(texts[i], e.description.empty() ? e.name : e.name + " \u2014 " + e.description);
  }
  button(dialog(), "Cancel")->clicked();
}

TEST_F(PortDialogTest, OkSwitchesToTheChosenBoardAndResetsIt) {
  use_first_board();
  set_comm_port();
  ASSERT_NE(dialog(), nullptr);
  const int second = row_of(*boards[1]);
  ASSERT_GE(second, 0);
  combo()->set_active(second);
  const std::string traced = ok_traced();
  EXPECT_EQ(traced.rfind("set_comm_port_close(): new port: " + boards[1]->published_path() + ", " +
                             std::to_string(second) + ", virtual\n",
                         0),
            0u)
      << traced;
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(app().portname, boards[1]->published_path());
  EXPECT_TRUE(boards[1]->wait_received("\x03", 5000)) << boards[1]->received();
  // The port layer holds one port at a time, so the new one opened only after the old one closed.
  EXPECT_TRUE(session().connected()) << last_open_error();
  EXPECT_EQ(boards[0]->received(), "");
}

TEST_F(PortDialogTest, OfflineOkAndOkWithoutAChoiceOnlyClose) {
  use_first_board();
  go_offline();  // as start-up makes it: the one port is the offline one
  app().board_state = BoardState::Offline;
  const unsigned long writes = session().writes();
  set_comm_port();
  combo()->set_active(row_of(*boards[1]));
  button(dialog(), "OK")->clicked();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(app().portname, boards[0]->published_path());
  EXPECT_TRUE(session().offline());

  // A port name that is in no row: nothing is preselected, and OK changes nothing.
  session().close_port();
  app().offline = 0;
  use_first_board();
  app().portname = "/dev/ttyNOSUCH7";
  set_comm_port();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(combo()->get_active_row_number(), -1);
  button(dialog(), "OK")->clicked();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(app().portname, "/dev/ttyNOSUCH7");
  EXPECT_TRUE(session().connected()) << "the first board's port stays open";
  EXPECT_EQ(boards[1]->received(), "");
  board_session.expect_nothing_sent(writes, boards[0]);
}

// A name in no row is typed: a board on another machine, served by ser2net.
TEST_F(PortDialogTest, ATypedNetworkNameOpensTheBoardBehindTheServer) {
  use_first_board();
  test_support::TempDir dir("port_dialog_ser2net");
  Ser2net server(dir.path());
  ASSERT_TRUE(server.start(boards[1]->slave_path(), Ser2net::Kind::Rfc2217)) << server.error();
  const std::string url = server.url("rfc2217");

  set_comm_port();
  ASSERT_NE(dialog(), nullptr);
  ASSERT_NE(combo()->get_entry(), nullptr);
  combo()->get_entry()->set_text("  " + url + " ");
  EXPECT_EQ(combo()->get_active_row_number(), -1);
  const std::string traced = ok_traced();
  EXPECT_EQ(traced.rfind("set_comm_port_close(): new port: " + url + ", typed\n", 0), 0u) << traced;
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(app().portname, url);
  EXPECT_TRUE(session().connected()) << last_open_error();
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_TRUE(boards[1]->wait_received("\x03", 5000)) << boards[1]->received();
  EXPECT_EQ(boards[0]->received(), "");
  EXPECT_TRUE(answering_frontend().boxes().empty());

  // A typed name that is no port name says why.
  set_comm_port();
  combo()->get_entry()->set_text("socket://labhost");
  button(dialog(), "OK")->clicked();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  EXPECT_EQ(answering_frontend().boxes()[0].title, "ERROR");
  EXPECT_NE(answering_frontend().boxes()[0].text.find("Cannot open \"socket://labhost\"!"), std::string::npos);
  EXPECT_NE(answering_frontend().boxes()[0].text.find("port number is missing"), std::string::npos)
      << answering_frontend().boxes()[0].text;
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
}

}  // namespace
