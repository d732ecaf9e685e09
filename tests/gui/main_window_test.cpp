/*
 * Checks the menu table, the status texts and the main window built from them. The plain tests
 * read static data and need no window; the MainWindowForm tests build the content and then press,
 * activate or close things as a user would. EXPECTED_MENU serves both: row by row against
 * main_menu_items(), and as a list of paths to look up in the built menu. A form test calls
 * build() before it asks for the menu or a button. Tests that open a port do so on a
 * pseudo-terminal and close it through session() while the pair still exists.
 */
#include "gui/main_window.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui_support.h"
#include "core/monitor/frontend.h"
#include "core/monitor/reconnect.h"
#include "pty_pair.h"
#include "widget_find.h"

namespace {

using K = MenuKind;

// One expected row, held against the MenuEntry at the same index, so a row's position counts as
// much as its fields.
struct ExpectedEntry {
  // The underscore stands before the mnemonic letter; lookups in the built menu need the path
  // without it, hence strip_mnemonics().
  const char* path;
  // Null where the entry has no accelerator; the comparison treats null and an empty string as the
  // same.
  const char* accel;
  MenuKind kind;
  // Null for branches and separators. For the rest, equality with the same menu_handler
  // instantiation shows that the entry runs the right function.
  MenuCallback handler;
};

// Each branch stands before the entries beneath it. A new menu entry needs its row here at the
// same position, or every later row compares against the wrong one.
const ExpectedEntry EXPECTED_MENU[] = {
    {"/_File", nullptr, K::Branch, nullptr},
    {"/File/_Connect", nullptr, K::Item, menu_handler<do_connect>},
    {"/File/sep1", nullptr, K::Separator, nullptr},
    {"/File/_Version Info", "<ALT>V", K::Item, menu_handler<version_info>},
    {"/File/sep2", nullptr, K::Separator, nullptr},
    {"/File/E_xit", "<ALT>Q", K::Item, menu_handler<exit_program>},
    {"/Se_tup", nullptr, K::Branch, nullptr},
    {"/Setup/System _Clock", "<ALT>C", K::Item, menu_handler<set_cpu_clock>},
    {"/Setup/User Program _Autostart", "<ALT>A", K::CheckItem, menu_handler<set_autostart>},
    {"/Setup/C_ommunications Port", "<ALT>O", K::Item, menu_handler<set_comm_port>},
    {"/_Display", nullptr, K::Branch, nullptr},
    {"/Display/Memory _Walker", "<ALT>W", K::Item, menu_handler<disp_mem>},
    {"/Display/_CPU Registers", "<ALT>R", K::Item, menu_handler<disp_cpu_reg>},
    {"/Display/_IO Ports", "<ALT>I", K::Item, menu_handler<disp_io>},
    {"/_Memory", nullptr, K::Branch, nullptr},
    {"/Memory/_Load RAM", "<ALT>L", K::Item, menu_handler<load_ram>},
    {"/Memory/_Save to Flash", "<ALT>S", K::Item, menu_handler<save_ram>},
    {"/Memory/_Purge RAM", "<ALT>P", K::Item, menu_handler<purge_ram>},
    {"/_Tools", nullptr, K::Branch, nullptr},
    {"/Tools/_Trelliq on the WEB", nullptr, K::Item, menu_handler<exec_www>},
    {"/Tools/T_erminal", "<ALT>E", K::Item, menu_handler<exec_term>},
    {"/De_bug", nullptr, K::Branch, nullptr},
    {"/Debug/Step _N...", "<ALT>N", K::Item, menu_handler<step_n>},
    {"/Debug/R_un to Address...", "<ALT>U", K::Item, menu_handler<run_to_address>},
    {"/_Help", nullptr, K::LastBranch, nullptr},
    {"/Help/_About", nullptr, K::Item, menu_handler<help_about>},
};

// A std::string must not be built from a null pointer, so null becomes an empty string, which also
// lets a failed comparison print both sides.
std::string or_empty(const char* s) { return s ? s : ""; }

TEST(MainMenuTable, HoldsTheTwentySixEntriesInOrder) {
  const auto& items = main_menu_items();
  // This has to stop the test on a mismatch: the loop runs to items.size() and would read past the
  // end of EXPECTED_MENU if the table were longer.
  ASSERT_EQ(items.size(), std::size(EXPECTED_MENU));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(EXPECTED_MENU[i].path);
    EXPECT_STREQ(items[i].path, EXPECTED_MENU[i].path);
    EXPECT_EQ(or_empty(items[i].accelerator), or_empty(EXPECTED_MENU[i].accel));
    EXPECT_EQ(items[i].kind, EXPECTED_MENU[i].kind);
    EXPECT_EQ(items[i].callback, EXPECTED_MENU[i].handler);
  }
}

// Alt and a letter is an accelerator or opens a menu of the bar by its mnemonic: an accelerator
// that shares its letter with another, or with a menu of the bar, would never be reached from
// the keyboard. (Setup and Tools share their mnemonic, as they always have: Alt+T goes from one
// to the other.)
TEST(MainMenuTable, AcceleratorsShareNoLetterWithEachOtherOrTheBar) {
  // std::toupper is defined only for EOF and values an unsigned char can hold, so a negative char
  // must be converted first.
  auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  std::map<char, std::string> accelerators;
  // A multimap because one letter may open two menus: "/Se_tup" and "/_Tools" both land under 'T',
  // and a plain map would drop the second.
  std::multimap<char, std::string> mnemonics;
  for (const MenuEntry& e : main_menu_items()) {
    const std::string path = e.path;
    if (e.accelerator && *e.accelerator) {
      const std::string accel = e.accelerator;
      // The prefix is five characters long, so a length of six leaves exactly one letter: "<ALT>V"
      // gives 'V' through back(). A longer key name would make back() the wrong thing to compare.
      ASSERT_EQ(accel.rfind("<ALT>", 0), 0u) << path;
      ASSERT_EQ(accel.size(), 6u) << path;
      // emplace() leaves an existing entry alone, so on a clash fresh is false and it points at
      // the earlier entry; the message can then name both paths.
      auto [it, fresh] = accelerators.emplace(upper(accel.back()), path);
      EXPECT_TRUE(fresh) << accel << ": " << path << " and " << it->second;
    }
    const std::size_t mnemonic = path.find('_');
    // Only a path without a second slash is on the bar. "/De_bug" passes, its underscore at index
    // 3 and its letter at 4, giving 'B'; "/Debug/Step _N..." is skipped, as its mnemonic works
    // only inside the open menu.
    if (path.find('/', 1) == std::string::npos && mnemonic != std::string::npos)
      mnemonics.emplace(upper(path.at(mnemonic + 1)), path);
  }
  for (const auto& [letter, path] : accelerators)
    EXPECT_EQ(mnemonics.count(letter), 0u) << "Alt+" << letter << ": " << path;
  EXPECT_EQ(mnemonics.count('B'), 1u) << "Debug's own letter";
  EXPECT_EQ(accelerators.at('N'), "/Debug/Step _N...");
  EXPECT_EQ(accelerators.at('U'), "/Debug/R_un to Address...");
}

// This item has the accelerator and the handler of "/Tools/T_erminal"; only the path, with its
// mnemonic, differs. One key and one function therefore serve both items.
TEST(MainMenuTable, CloseTerminalItemRunsExecTermOnAltE) {
  const MenuEntry& e = close_terminal_item();
  EXPECT_STREQ(e.path, "/Tools/Clos_e Terminal");
  EXPECT_STREQ(e.accelerator, "<ALT>E");
  EXPECT_EQ(e.kind, MenuKind::Item);
  EXPECT_EQ(e.callback, menu_handler<exec_term>);
}

TEST(StatusTexts, OneTextPerBoardState) {
  const std::pair<BoardState, const char*> cases[] = {
      {BoardState::NotConnected, "Not connected"},
      {BoardState::Connected, "Connected"},
      {BoardState::Reset, "Reset"},
      {BoardState::SingleStep, "Single Step"},
      {BoardState::Running, "Running"},
      {BoardState::Offline, "Offline"},
  };
  for (auto [state, text] : cases) EXPECT_STREQ(status_text(state), text);
}

using MainWindowForm = MainWindowTest;

TEST_F(MainWindowForm, PictureFormHasMenuPictureStatusAndButtons) {
  window->build(MainForm::Picture);

  MenuFactory* menu = main_menu();
  ASSERT_NE(menu, nullptr);
  // The menu is keyed by path without underscores, "/_File" being found as "/File". Separators are
  // looked up by their path too.
  for (const ExpectedEntry& e : EXPECTED_MENU) {
    EXPECT_NE(menu->find(strip_mnemonics(e.path)), nullptr) << e.path;
  }
  // The bar holds the seven branches, Debug between Tools and Help, Help last and pushed to
  // the right end.
  auto top = menu->bar().get_children();
  // Seven must be certain before the fixed indexes below: File, Setup, Display and Memory take 0
  // to 3, Tools 4, Debug 5 and Help 6.
  ASSERT_EQ(top.size(), 7u);
  EXPECT_EQ(top[4], menu->find("/Tools"));
  EXPECT_EQ(top[5], menu->find("/Debug"));
  auto* help = menu->find("/Help");
  EXPECT_EQ(top.back(), help);

  int w = 0, h = 0;
  // This reads the size asked for, not the size allocated, so it holds before any layout. The
  // height is 120 pixels more than the picture's 402, which leaves room for the menu, the status
  // line and the buttons.
  window->get_size_request(w, h);
  EXPECT_EQ(w, 626);
  EXPECT_EQ(h, 522);
  EXPECT_EQ(term_view(), nullptr);
  EXPECT_EQ(main_status_text(), "Waiting for Trelliq ... ");
  EXPECT_EQ(gui().line_event_sources(), 0) << "no port is open: nothing is watched, no timer waits";

  // The picture is the compiled-in one, at its full size.
  auto pixbuf = Gdk::Pixbuf::create_from_resource(PICTURE_RESOURCE);
  EXPECT_EQ(pixbuf->get_width(), 626);
  EXPECT_EQ(pixbuf->get_height(), 402);
  EXPECT_FALSE(pixbuf->get_has_alpha());

  const char* labels[] = {"Load", "Reset", "Step", "Run", "Quit"};
  // The row is reached through one of its buttons; the test for null turns a missing Load button
  // into a failed assertion instead of a crash.
  Gtk::Container* row = main_button("Load") ? main_button("Load")->get_parent() : nullptr;
  ASSERT_NE(row, nullptr);
  auto children = row->get_children();
  ASSERT_EQ(children.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    auto* b = dynamic_cast<Gtk::Button*>(children[i]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_label(), labels[i]);
  }
  EXPECT_TRUE(dynamic_cast<Gtk::Box*>(row)->get_homogeneous());
  ASSERT_TRUE(iterate_until([&] { return window->get_mapped(); }));
  // Help sits at the right end of the bar, with a gap after Debug, which follows Tools.
  ASSERT_TRUE(iterate_until([&] { return help->get_allocated_width() > 1; }));
  // A widget that has not been laid out has a width of 1, so these places mean something only
  // after the wait above.
  Gtk::Allocation bar = menu->bar().get_allocation();
  Gtk::Allocation help_at = help->get_allocation();
  Gtk::Allocation tools_at = menu->find("/Tools")->get_allocation();
  // (The items' places are counted from the bar's own origin.)
  EXPECT_GE(help_at.get_x() + help_at.get_width(), bar.get_width() - 8);
  Gtk::Allocation debug_at = menu->find("/Debug")->get_allocation();
  EXPECT_GE(debug_at.get_x(), tools_at.get_x() + tools_at.get_width());
  // Without the push to the right, Help would begin where Debug ends; the 100 pixels tell a real
  // gap from mere padding.
  EXPECT_GT(help_at.get_x(), debug_at.get_x() + debug_at.get_width() + 100);
}

TEST_F(MainWindowForm, StatusLineFollowsSetStatusAndCutsLongTexts) {
  window->build(MainForm::Picture);
  set_status(BoardState::Offline);
  EXPECT_EQ(main_status_text(), "Offline");
  EXPECT_EQ(app().board_state, BoardState::Offline);

  // 300 characters go in and the first 199 come out. status_printf() changes the text only, so the
  // board state set before it has to stay Offline.
  std::string long_text(300, 'x');
  status_printf("%s", long_text.c_str());
  EXPECT_EQ(main_status_text(), std::string(199, 'x'));
  EXPECT_EQ(app().board_state, BoardState::Offline);
}

// A field of its own at the right of the status line: the port as the user named it, or why
// there is none. The status line's texts stay as they are.
TEST_F(MainWindowForm, ConnectionFieldAtTheRightOfTheStatusLine) {
  window->build(MainForm::Picture);
  window->show();
  ASSERT_TRUE(iterate_until([&] { return window->get_mapped(); }));
  // Assigning the name does not by itself promise a new text in the field; the test reads the
  // field after set_status().
  app().portname = "/dev/ttyNOSUCH7";
  set_status(BoardState::NotConnected);
  EXPECT_EQ(main_connection_text(), "/dev/ttyNOSUCH7 not open");
  EXPECT_EQ(main_status_text(), "Not connected");

  // Beside the status line, at the window's right edge.
  ASSERT_TRUE(iterate_until([] { return gtk_events_pending() == FALSE; }));
  Gtk::Label* field = nullptr;
  Gtk::Label* status = nullptr;
  // The labels are told apart by their text alone, so the two texts must differ and must still be
  // on display here.
  for (Gtk::Label* l : all_of<Gtk::Label>(window)) {
    if (l->get_text() == "/dev/ttyNOSUCH7 not open") field = l;
    if (l->get_text() == "Not connected") status = l;
  }
  ASSERT_NE(field, nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(field->get_parent(), status->get_parent());
  int fx = 0, fy = 0, sx = 0, sy = 0;
  // Both origins are converted to the window's coordinates, so they can be compared with each
  // other and with the window's width. The 30 pixels below allow for borders.
  field->translate_coordinates(*window, 0, 0, fx, fy);
  status->translate_coordinates(*window, 0, 0, sx, sy);
  EXPECT_EQ(fy, sy);
  EXPECT_GT(fx, sx);
  EXPECT_GE(fx + field->get_allocated_width(), window->get_allocated_width() - 30);

  // Starting and stopping the watch changes the connection field without a set_status() call, and
  // the status line must not move with it.
  start_line_watch();
  EXPECT_EQ(main_connection_text(), "lost, waiting for it to come back");
  EXPECT_EQ(main_status_text(), "Not connected");
  // A rebuilt content (the terminal opened) shows the field as it stands.
  window->build(MainForm::Terminal);
  EXPECT_EQ(main_connection_text(), "lost, waiting for it to come back");
  stop_line_watch();
  EXPECT_EQ(main_connection_text(), "/dev/ttyNOSUCH7 not open");

  go_offline();
  set_status(BoardState::Offline);
  EXPECT_EQ(main_connection_text(), "offline");
  EXPECT_EQ(main_status_text(), "Offline");
}

// The line is watched by one source, whatever the window shows: rebuilding the content neither
// adds a watch nor drops the one there is.
TEST_F(MainWindowForm, RebuildingKeepsTheOneWatchOnTheLine) {
  PtyPair pty;
  ASSERT_TRUE(open_port(pty.slave_path())) << last_open_error();
  window->build(MainForm::Picture);
  window->build(MainForm::Terminal);
  window->build(MainForm::Picture);
  iterate_until([] { return !gtk_events_pending(); });
  // Three builds have run since the port was opened; a watch added by each would count more than
  // one here.
  EXPECT_EQ(gui().line_event_sources(), 1);
  EXPECT_TRUE(session().watching());
  session().close_port();
}

TEST_F(MainWindowForm, QuitButtonStopsReadingTheLineAndEndsTheLoop) {
  PtyPair pty;
  ASSERT_TRUE(open_port(pty.slave_path())) << last_open_error();
  window->build(MainForm::Picture);
  // The count has to be 1 first, or the 0 expected after Quit would prove nothing.
  ASSERT_EQ(gui().line_event_sources(), 1);
  ASSERT_NE(main_button("Quit"), nullptr);
  EXPECT_TRUE(run_main_loop_for([] { main_button("Quit")->clicked(); }));
  EXPECT_EQ(gui().line_event_sources(), 0);
  EXPECT_TRUE(exit_requested());
  session().close_port();
}

TEST_F(MainWindowForm, ExitMenuEntryEndsTheLoop) {
  PtyPair pty;
  ASSERT_TRUE(open_port(pty.slave_path())) << last_open_error();
  window->build(MainForm::Picture);
  // The same end as the Quit button's, reached through the menu entry's handler; the watch on the
  // line must be gone this way too.
  EXPECT_TRUE(run_main_loop_for([] { main_menu()->find("/File/Exit")->activate(); }));
  EXPECT_EQ(gui().line_event_sources(), 0);
  session().close_port();
}

TEST_F(MainWindowForm, AltQEndsTheLoopThroughTheAccelerator) {
  window->build(MainForm::Picture);
  EXPECT_TRUE(run_main_loop_for(
      [this] { gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_KEY_q, GDK_MOD1_MASK); }));
  EXPECT_TRUE(exit_requested());
}

TEST_F(MainWindowForm, WindowManagerCloseEndsTheLoop) {
  window->build(MainForm::Picture);
  window->show();
  // GTK ignores close() on a window that is not realized, and otherwise delivers the request from
  // the main loop. The window must therefore be up first, and the close has to be asked for inside
  // the running loop.
  ASSERT_TRUE(iterate_until([&] { return window->get_mapped(); }));
  EXPECT_TRUE(run_main_loop_for([this] { window->close(); }));
  EXPECT_TRUE(exit_requested());
}

TEST_F(MainWindowForm, TitleIsTheBannerFollowedByTheSuffix) {
  go_offline();
  window->set_title_suffix("");
  EXPECT_EQ(window->get_title(), "Trelliq Loader Utility V1.3 Jan 19 2007  - offline   ");
  // The title is composed anew on each call: "x" takes the place of the earlier suffix and is not
  // added to it.
  window->set_title_suffix("x");
  EXPECT_EQ(window->get_title(), "Trelliq Loader Utility V1.3 Jan 19 2007  - offline   x");
}

TEST_F(MainWindowForm, OnlineTitleHasNoOfflineMark) {
  window->set_title_suffix("");
  // Three spaces precede the suffix in both modes; going offline puts "  - offline" between the
  // banner and those spaces.
  EXPECT_EQ(window->get_title(), "Trelliq Loader Utility V1.3 Jan 19 2007   ");
}

}  // namespace
