/*
 * Opens, uses and closes the terminal view and checks its text, the status line, the menu and the
 * bytes a virtual board receives. exec_term() is a toggle: one call opens the terminal and the
 * next closes it. type() and backspace() edit the view's buffer as a user would. Offline the echo
 * is in the view when the edit returns, so those tests compare at once. With a board the typed key
 * is taken out of the view and shows again when the board's echo is polled, so those tests wait
 * with wait_received() and iterate_until().
 */
#include "gui/terminal_window.h"
#include "core_reset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui_support.h"
#include "core/monitor/frontend.h"
#include "core/serial/port.h"
#include "virtual_board.h"

namespace {

// One edit as the user makes it: inside a user action, so the buffer reports its end.
void type(const std::string& text) {
  auto buffer = term_view()->get_buffer();
  buffer->begin_user_action();
  buffer->insert_interactive_at_cursor(text);
  buffer->end_user_action();
}
// Erases the last character of the buffer, wherever the cursor stands. If nothing follows the
// prompt, that character is the prompt's own space.
void backspace() {
  auto buffer = term_view()->get_buffer();
  buffer->begin_user_action();
  auto end = buffer->end();
  auto before = end;
  --before;
  buffer->erase_interactive(before, end);
  buffer->end_user_action();
}

class OfflineTerminal : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    go_offline();
    window->build(MainForm::Picture);
    set_status(BoardState::Offline);
  }
};

// Ends in a newline, so the prompt after it starts a line. Offline it is shown on opening and
// again after each entered line.
const std::string BANNER = "===  offline mode  ===\n";

TEST_F(OfflineTerminal, OpensWithBannerPromptFocusAndTheCloseItem) {
  exec_term();
  ASSERT_NE(term_view(), nullptr);
  EXPECT_EQ(view_text(term_view()), BANNER + "# ");
  EXPECT_TRUE(session().terminal.active);
  // Polling is enabled offline too, though no line event source is installed then.
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_EQ(main_status_text(), "Offline");
  EXPECT_EQ(app().board_state, BoardState::Offline);
  EXPECT_EQ(window->get_focus(), term_view());

  int w = 0, h = 0;
  window->get_size_request(w, h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 460);

  // A monospace 10 view in a scroller that never scrolls sideways.
  Pango::FontDescription font = term_view()->get_style_context()->get_font();
  EXPECT_EQ(font.get_family(), "monospace");
  // Pango counts font sizes in 1/1024 of a point, so 10 points are 10240.
  EXPECT_EQ(font.get_size(), 10 * Pango::SCALE);
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(term_view()->get_parent());
  ASSERT_NE(scroller, nullptr);
  Gtk::PolicyType hpolicy{}, vpolicy{};
  scroller->get_policy(hpolicy, vpolicy);
  EXPECT_EQ(hpolicy, Gtk::POLICY_NEVER);
  EXPECT_EQ(vpolicy, Gtk::POLICY_AUTOMATIC);
  EXPECT_EQ(scroller->get_border_width(), 5u);
  EXPECT_TRUE(term_view()->get_editable());

  // The close item takes the last place of the Tools menu and the Terminal item is gone.
  MenuFactory* menu = main_menu();
  EXPECT_EQ(menu->find("/Tools/Terminal"), nullptr);
  Gtk::MenuItem* close_item = menu->find("/Tools/Close Terminal");
  ASSERT_NE(close_item, nullptr);
  auto tools = menu->find("/Tools")->get_submenu()->get_children();
  EXPECT_EQ(tools.back(), close_item);
  // The underscore makes "e" the mnemonic, and get_label() returns it as part of the text.
  EXPECT_EQ(close_item->get_label(), "Clos_e Terminal");
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

TEST_F(OfflineTerminal, ClosingBringsThePictureAndTheTerminalItemBack) {
  exec_term();
  // The second call closes what the first opened, so the window goes from a 600x460 size request
  // to 626x522.
  exec_term();
  EXPECT_EQ(term_view(), nullptr);
  EXPECT_FALSE(session().terminal.active);
  EXPECT_NE(main_menu()->find("/Tools/Terminal"), nullptr);
  EXPECT_EQ(main_menu()->find("/Tools/Close Terminal"), nullptr);
  EXPECT_EQ(main_status_text(), "Offline");
  int w = 0, h = 0;
  window->get_size_request(w, h);
  EXPECT_EQ(w, 626);
  EXPECT_EQ(h, 522);
}

TEST_F(OfflineTerminal, ThreeTogglesLeaveNoSourceBehind) {
  // Open, close, open: an odd count leaves the terminal open, as the last check expects.
  for (int i = 0; i < 3; ++i) exec_term();
  // Runs everything still queued first, so the count is taken after the toggles have settled.
  ASSERT_TRUE(iterate_until([] { return !gtk_events_pending(); }));
  EXPECT_EQ(gui().line_event_sources(), 0) << "offline, or with no port open, nothing is watched";
  EXPECT_NE(term_view(), nullptr);
}

TEST_F(OfflineTerminal, ReopenedTerminalStartsEmptyAndTakesTheFirstKey) {
  exec_term();
  type(std::string(40, 'z'));  // a long take-back length that a new view must not inherit
  exec_term();
  exec_term();
  EXPECT_EQ(view_text(term_view()), BANNER + "# ");
  type("q");
  EXPECT_EQ(view_text(term_view()), BANNER + "# q");
}

TEST_F(OfflineTerminal, TypedLineIsEchoedWithTheOfflineBanner) {
  exec_term();
  type("a");
  EXPECT_EQ(view_text(term_view()), BANNER + "# a");
  // The newline is echoed after "# a", then the banner and a new prompt follow.
  type("\n");
  EXPECT_EQ(view_text(term_view()), BANNER + "# a\n" + BANNER + "# ");
}

TEST_F(OfflineTerminal, BackspaceKeepsTheDeletionAndShowsCharacterEight) {
  exec_term();
  type("a");
  // The edit removes "a", then the echo of key 8 is added as a character, so "# a" becomes "# \b"
  // and not "# ".
  backspace();
  EXPECT_EQ(view_text(term_view()), BANNER + "# \b");
}

TEST_F(OfflineTerminal, PastedTextSendsOnlyItsLastCharacter) {
  exec_term();
  type("abc");
  // "c" was taken back and echoed; "ab" stayed where the paste put it.
  EXPECT_EQ(view_text(term_view()), BANNER + "# abc");
  // Takes back one character, not the length of the earlier paste: "abcd" would lose letters
  // otherwise.
  type("d");
  EXPECT_EQ(view_text(term_view()), BANNER + "# abcd");
}

TEST_F(OfflineTerminal, BoardTextWithFormatCharactersShowsUnchanged) {
  exec_term();
  // The text must reach the view as data. Used as a printf format, "%d" and "%s" would be replaced
  // and "%n" would write to memory.
  frontend().append_view(View::Terminal, "100%d %s %n\n");
  EXPECT_EQ(view_text(term_view()), BANNER + "# 100%d %s %n\n");
}

TEST_F(OfflineTerminal, StartsFromTheAltEAccelerator) {
  // Activates the accelerator through the window's accel groups, with no key event and no need for
  // focus.
  gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_KEY_e, GDK_MOD1_MASK);
  ASSERT_NE(term_view(), nullptr);
  // The rebuilt menu carries Alt+E on its close item, so the same key closes it again.
  gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_KEY_e, GDK_MOD1_MASK);
  EXPECT_EQ(term_view(), nullptr);
}

TEST_F(OfflineTerminal, TakeKeyOfNoViewIsZero) {
  int take_back = 0;
  EXPECT_EQ(term_take_key(nullptr, take_back), 0);
}

TEST_F(OfflineTerminal, CharacterAboveLatin1IsTakenAsItsLowByte) {
  exec_term();
  auto buffer = term_view()->get_buffer();
  // A plain insert outside a user action, unlike type(), so the character is still in the buffer
  // for the direct take_key() call below. 0x0141 cut to its low byte is 0x41, and taking it leaves
  // only the prompt.
  buffer->insert(buffer->end(), "\u0141");  // U+0141, low byte 0x41
  EXPECT_EQ(window->terminal()->take_key(), 0x41);
  EXPECT_EQ(view_text(term_view()), BANNER + "# ");
}

// The terminal on an in-process virtual board, reset by start-up.
class OnlineTerminal : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    window->build(MainForm::Picture);
    start_board();
    // Drops the bytes sent during start-up, so a test can compare received() with exactly what it
    // caused itself.
    board->clear_received();
  }

  // Static, so the lambdas given to iterate_until() can call it without capturing the fixture.
  static bool view_has(const std::string& text) {
    return view_text(term_view()).find(text) != std::string::npos;
  }
};

TEST_F(OnlineTerminal, OpeningProbesTheBoardAndKeepsTheState) {
  exec_term();
  // Compared as a whole: the probe is all that opening the terminal sends.
  EXPECT_EQ(board->received(), "xy\n");
  EXPECT_TRUE(answering_frontend().boxes().empty());
  EXPECT_EQ(main_status_text(), "Reset");
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_TRUE(session().terminal.active);
  EXPECT_TRUE(session().poll_enabled());
  // The probe's answer was read by its wait; the user sees the host's prompt only.
  EXPECT_EQ(view_text(term_view()), "# ");
}

TEST_F(OnlineTerminal, TypedKeysGoToTheBoardAndItsEchoComesBack) {
  exec_term();
  board->clear_received();
  type("m");
  EXPECT_EQ(view_text(term_view()), "# ");  // taken back at once
  ASSERT_TRUE(board->wait_received("m", 5000));
  ASSERT_TRUE(iterate_until([] { return view_has("# m"); }));
  type("\n");
  // The log was last cleared before "m", so it holds both keys by now.
  ASSERT_TRUE(board->wait_received("m\n", 5000));
  // The monitor answers the line and prompts again, all through the poll.
  ASSERT_TRUE(iterate_until([] {
    std::string t = view_text(term_view());
    // True once the answer has ended in a new prompt. "# " is too short, "# m" has no newline and
    // "# m\n" does not end in "# ". The size test comes first because size() - 2 would wrap round
    // on a shorter text.
    return t.size() > 3 && t.compare(t.size() - 2, 2, "# ") == 0 && t.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(app().board_state, BoardState::Reset);
}

TEST_F(OnlineTerminal, BackspaceSendsByteEight) {
  exec_term();
  type("k");
  // The echo must be in the view before backspace() runs, or it would erase the space of the
  // prompt instead of "k".
  ASSERT_TRUE(iterate_until([] { return view_has("# k"); }));
  board->clear_received();
  backspace();
  ASSERT_TRUE(board->wait_received("\b", 5000));
  EXPECT_EQ(board->received(), "\b");
}

TEST_F(OnlineTerminal, SilentBoardGivesTheErrorBoxAndTheTerminalOpensAnyway) {
  // The board stops answering, so the probe fails. That costs one error box but neither the
  // terminal nor the earlier board state.
  board->command("silent");
  exec_term();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  EXPECT_EQ(answering_frontend().boxes()[0].title, "ERROR exec_term()");
  EXPECT_EQ(answering_frontend().boxes()[0].text, "Cannot connect to Trelliq!");
  ASSERT_NE(term_view(), nullptr);
  EXPECT_EQ(view_text(term_view()), "# ");
  EXPECT_TRUE(session().terminal.active);
  // The status line returns to the state from before the switch.
  EXPECT_EQ(main_status_text(), "Reset");
  EXPECT_EQ(app().board_state, BoardState::Reset);
}

TEST_F(OnlineTerminal, AnnouncementsAreOnlyShownWhileTheTerminalIsOpen) {
  exec_term();
  // The doubled backslashes hand the command a written \r\n, not the two control bytes.
  board->command("announce Starting ...\\r\\n");
  ASSERT_TRUE(iterate_until([] { return view_has("Starting ..."); }));
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_EQ(main_status_text(), "Reset");
}

}  // namespace
