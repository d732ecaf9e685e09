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
#include "key_press.h"
#include "core/serial/port.h"
#include "ser2net_server.h"
#include "temp_dir.h"
#include "virtual_board.h"
#include "widget_find.h"

namespace {

// The list's model: column 0 is the text shown, column 1 the port's name, column 2 its row.
std::vector<std::string> list_column(Gtk::TreeView* list, int column) {
  std::vector<std::string> values;
  for (const auto& row : list->get_model()->children()) {
    Glib::ustring text;
    row.get_value(column, text);
    values.push_back(text);
  }
  return values;
}

std::vector<std::string> list_names(Gtk::TreeView* list) { return list_column(list, 1); }

Gtk::TreeModel::Path row_path(int row) {
  Gtk::TreeModel::Path path;
  path.push_back(row);
  return path;
}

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
  Gtk::TreeView* list() { return first_of<Gtk::TreeView>(dialog()); }
  Gtk::Entry* name_field() { return first_of<Gtk::Entry>(dialog()); }
  // The row chosen in the list, -1 for none.
  int chosen() {
    auto it = list()->get_selection()->get_selected();
    return it ? list()->get_model()->get_path(it)[0] : -1;
  }
  void choose(int row) { list()->set_cursor(row_path(row)); }
  int row_of_name(const std::string& name) {
    const auto names = list_names(list());
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    return -1;
  }
  int row_of(const VirtualBoard& b) { return row_of_name(b.published_path()); }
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
  // The name field beside its label, the list below, then Refresh, OK and Cancel in a row.
  auto* grid = first_of<Gtk::Grid>(d);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->get_row_spacing(), 10u);
  EXPECT_EQ(grid->get_column_spacing(), 10u);
  auto* label = dynamic_cast<Gtk::Label*>(grid->get_child_at(0, 0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->get_text(), "Select port:");
  EXPECT_EQ(grid->get_child_at(1, 0), name_field());
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(grid->get_child_at(0, 1));
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(scroller->get_child(), list());
  auto* row = dynamic_cast<Gtk::Box*>(grid->get_child_at(0, 2));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->get_homogeneous());
  const auto buttons = row->get_children();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0], button(d, "Refresh"));
  EXPECT_EQ(buttons[1], button(d, "OK"));
  EXPECT_EQ(buttons[2], button(d, "Cancel"));
  EXPECT_EQ(d->get_default_widget(), button(d, "OK"));

  // The list holds the table as it is now, in its order; the current port is chosen, its name
  // in the field.
  std::vector<std::string> table;
  for (const auto& entry : app().port_table) table.push_back(entry.name);
  EXPECT_EQ(list_names(list()), table);
  ASSERT_GE(row_of(*boards[0]), 0);
  ASSERT_GE(row_of(*boards[1]), 0);
  EXPECT_EQ(chosen(), row_of(*boards[0]));
  EXPECT_EQ(name_field()->get_text(), boards[0]->published_path());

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
    EXPECT_EQ(chosen(), expected);
    EXPECT_EQ(name_field()->get_text(), expected < 0 ? "" : list_names(list())[static_cast<std::size_t>(expected)]);
    button(dialog(), "Cancel")->clicked();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(app().portname, c.name);
  }
}

TEST_F(PortDialogTest, EachRowShowsWhatTheSystemKnowsOfItsPort) {
  use_first_board();
  set_comm_port();
  ASSERT_NE(dialog(), nullptr);
  const auto texts = list_column(list(), 0);
  for (const auto& b : boards) {
    const int row = row_of(*b);
    ASSERT_GE(row, 0);
    const std::string name = b->published_path().substr(b->published_path().rfind('/') + 1);
    const std::string board = name.substr(0, name.rfind('.'));
    EXPECT_EQ(texts[static_cast<std::size_t>(row)], b->published_path() + " \u2014 virtual board " + board +
                                                        " (process " + std::to_string(getpid()) + ")");
  }
  // Ports without a description show their path alone.
  const auto names = list_names(list());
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
  choose(second);
  EXPECT_EQ(name_field()->get_text(), boards[1]->published_path());
  app().board_outputs = {.display = 0x66, .leds = 0xA5};  // as read from the first board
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
  EXPECT_EQ(app().board_outputs, BoardOutputs{}) << "the picture still shows the first board's LEDs";
}

TEST_F(PortDialogTest, OfflineOkAndOkWithoutAChoiceOnlyClose) {
  use_first_board();
  go_offline();  // as start-up makes it: the one port is the offline one
  app().board_state = BoardState::Offline;
  const unsigned long writes = session().writes();
  set_comm_port();
  choose(row_of(*boards[1]));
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
  EXPECT_EQ(chosen(), -1);
  EXPECT_EQ(name_field()->get_text(), "");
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
  ASSERT_NE(name_field(), nullptr);
  ASSERT_GE(chosen(), 0);
  name_field()->set_text("  " + url + " ");
  EXPECT_EQ(chosen(), -1) << "a name typed is no row's";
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
  name_field()->set_text("socket://labhost");
  button(dialog(), "OK")->clicked();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  EXPECT_EQ(answering_frontend().boxes()[0].title, "ERROR");
  EXPECT_NE(answering_frontend().boxes()[0].text.find("Cannot open \"socket://labhost\"!"), std::string::npos);
  EXPECT_NE(answering_frontend().boxes()[0].text.find("port number is missing"), std::string::npos)
      << answering_frontend().boxes()[0].text;
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
}

// A lab machine lists many ports, some with long names: the dialog is as wide as its longest row
// and shows about twelve rows, scrolling for the others, whole on the screen.
TEST_F(PortDialogTest, ListIsAsWideAsItsRowsAndTwelveRowsHigh) {
  use_first_board();
  // Boards published under the test's own process, each a name longer than the last.
  const std::filesystem::path published_dir = std::filesystem::path(boards[0]->published_path()).parent_path();
  std::string longest;
  for (int i = 0; i < 30; ++i) {
    std::string name = "bench_" + std::to_string(i) + "_" + std::string(static_cast<std::size_t>(i / 2), 'w');
    const auto link = published_dir / (name + "." + std::to_string(getpid()));
    std::filesystem::create_symlink(boards[1]->slave_path(), link);
    longest = link.string();
  }
  set_comm_port();
  Gtk::Window* d = dialog();
  ASSERT_NE(d, nullptr);
  ASSERT_GE(list_names(list()).size(), 32u);
  ASSERT_TRUE(iterate_until([&] { return d->get_mapped() && list()->get_bin_window(); }));
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(list()->get_parent());
  ASSERT_NE(scroller, nullptr);
  auto settled = [&] {
    Gtk::Requisition minimum, natural;
    d->get_preferred_size(minimum, natural);
    return d->get_allocated_width() >= natural.width && d->get_allocated_height() >= natural.height;
  };
  ASSERT_TRUE(iterate_until([&] { return settled() && !gtk_events_pending(); })) << [&] {
    Gtk::Requisition minimum, natural;
    d->get_preferred_size(minimum, natural);
    return std::to_string(d->get_allocated_width()) + "x" + std::to_string(d->get_allocated_height()) +
           " natural " + std::to_string(natural.width) + "x" + std::to_string(natural.height);
  }();

  // No row is cut: the list needs no sideways scrolling, and each row's cell holds its text.
  auto h = scroller->get_hadjustment();
  EXPECT_LE(h->get_upper(), h->get_page_size() + 0.5) << "the rows are wider than the list";
  const auto texts = list_column(list(), 0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    Gdk::Rectangle cell;
    list()->get_cell_area(row_path(static_cast<int>(i)), *list()->get_column(0), cell);
    int text_width = 0, text_height = 0;
    list()->create_pango_layout(texts[i])->get_pixel_size(text_width, text_height);
    EXPECT_GE(cell.get_width(), text_width);
    EXPECT_LE(cell.get_x() + cell.get_width(), static_cast<int>(h->get_page_size()) + 1);
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), longest + " \u2014 virtual board " +
                                                       longest.substr(longest.rfind('/') + 1, longest.rfind('.') - longest.rfind('/') - 1) +
                                                       " (process " + std::to_string(getpid()) + ")"),
            texts.end());

  // About twelve rows in view, the rest a scroll away.
  Gdk::Rectangle first;
  list()->get_background_area(row_path(0), *list()->get_column(0), first);
  auto v = scroller->get_vadjustment();
  const double rows_shown = v->get_page_size() / first.get_height();
  EXPECT_GE(rows_shown, PORT_LIST_ROWS - 0.5);
  EXPECT_LE(rows_shown, PORT_LIST_ROWS + 0.5);
  EXPECT_GT(v->get_upper(), v->get_page_size() * 2) << "the other rows scroll";

  // A board published meanwhile with a name longer than the screen is wide: after Refresh the
  // dialog grows up to the screen's width, and the list scrolls sideways for the rest.
  const std::string huge = (published_dir / (std::string(240, 'm') + "." + std::to_string(getpid()))).string();
  std::filesystem::create_symlink(boards[1]->slave_path(), huge);
  const int width_before = d->get_allocated_width();
  button(d, "Refresh")->clicked();
  EXPECT_GE(row_of_name(huge), 0);
  ASSERT_TRUE(iterate_until([&] { return d->get_allocated_width() > width_before && !gtk_events_pending(); }));
  EXPECT_GT(h->get_upper(), h->get_page_size() + 0.5) << "the longest row scrolls";
  Gdk::Rectangle area;
  d->get_display()->get_monitor_at_window(d->get_window())->get_workarea(area);
  EXPECT_LE(d->get_allocated_width(), area.get_width());
  EXPECT_LE(d->get_allocated_height(), area.get_height());
  button(d, "Cancel")->clicked();
}

// Return presses OK: in the name field, in the list, and where nothing has the focus.
TEST_F(PortDialogTest, ReturnPressesOk) {
  use_first_board();
  enum class Focus { Field, List, None };
  for (Focus focus : {Focus::Field, Focus::List, Focus::None}) {
    SCOPED_TRACE(static_cast<int>(focus));
    VirtualBoard* target = app().portname == boards[0]->published_path() ? boards[1] : boards[0];
    const std::size_t received = target->received().size();
    set_comm_port();
    Gtk::Window* d = dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(iterate_until([&] { return d->get_window() && d->get_window()->is_viewable(); }));
    choose(row_of(*target));
    switch (focus) {
      case Focus::Field:
        name_field()->grab_focus();
        break;
      case Focus::List:
        list()->grab_focus();
        break;
      case Focus::None:
        d->unset_focus();
        break;
    }
    EXPECT_EQ(chosen(), row_of(*target));
    press_key(*d, GDK_KEY_Return);
    EXPECT_TRUE(iterate_until([&] { return dialog() == nullptr; })) << "Return did not press OK";
    EXPECT_EQ(app().portname, target->published_path());
    EXPECT_TRUE(target->wait_received("\x03", 5000)) << target->received().substr(received);
    EXPECT_EQ(app().board_state, BoardState::Reset);
  }
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

// Refresh reads the port table again: a board published while the dialog is open appears, one
// that ended goes, and the name in the field stays chosen.
TEST_F(PortDialogTest, RefreshReadsThePortTableAgain) {
  use_first_board();
  app().debug = 1;
  testing::internal::CaptureStdout();
  set_comm_port();
  ASSERT_NE(dialog(), nullptr);
  const std::size_t before = list_names(list()).size();
  choose(row_of(*boards[1]));

  BoardOptions options;
  options.name = "gamma";
  VirtualBoard& third = board_session.start(options);
  ASSERT_TRUE(third.serving()) << third.last_error();
  EXPECT_EQ(row_of(third), -1) << "listed before the refresh";
  const std::string gone = boards[0]->published_path();
  boards[0]->stop();

  button(dialog(), "Refresh")->clicked();
  std::fflush(stdout);
  const std::string traced = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_NE(traced.find("refresh_comm_ports()\nget_avail_ports():\n"), std::string::npos) << traced;
  ASSERT_NE(dialog(), nullptr) << "Refresh keeps the dialog open";
  const auto names = list_names(list());
  EXPECT_GE(row_of(third), 0);
  EXPECT_EQ(std::find(names.begin(), names.end(), gone), names.end()) << "an ended board is still listed";
  EXPECT_EQ(names.size(), before);
  EXPECT_EQ(chosen(), row_of(*boards[1]));
  EXPECT_EQ(name_field()->get_text(), boards[1]->published_path());

  // A name typed into the field stays through a refresh, with no row chosen.
  name_field()->set_text("rfc2217://labhost:2000");
  button(dialog(), "Refresh")->clicked();
  EXPECT_EQ(name_field()->get_text(), "rfc2217://labhost:2000");
  EXPECT_EQ(chosen(), -1);
  button(dialog(), "Cancel")->clicked();
  EXPECT_EQ(third.received(), "");
}

}  // namespace
