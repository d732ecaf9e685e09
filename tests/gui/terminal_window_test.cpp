// The terminal form of the main window: opening and closing it, what a key, a click, a paste and
// the context menu do, offline and on a virtual board whose received bytes tell what was sent.
#include "gui/terminal_window.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core/monitor/frontend.h"
#include "core/serial/port.h"
#include "core_reset.h"
#include "gui/handlers.h"
#include "gui/terminal_tools.h"
#include "gui_support.h"
#include "terminal_input.h"
#include "virtual_board.h"

namespace {

class OfflineTerminal : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    go_offline();
    window->build(MainForm::Picture);
    set_status(BoardState::Offline);
  }
  void open() {
    exec_term();
    ASSERT_NE(term_view(), nullptr);
    ASSERT_TRUE(show_and_focus_terminal(*window));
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
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_EQ(main_status_text(), "Offline");
  EXPECT_EQ(app().board_state, BoardState::Offline);
  EXPECT_EQ(window->get_focus(), term_view());

  int w = 0, h = 0;
  window->get_size_request(w, h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 460);

  // A monospace 10 view in a scroller that never scrolls sideways: long lines wrap.
  Pango::FontDescription font = term_view()->get_style_context()->get_font();
  EXPECT_EQ(font.get_family(), "monospace");
  EXPECT_EQ(font.get_size(), 10 * Pango::SCALE);
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(term_view()->get_parent());
  ASSERT_NE(scroller, nullptr);
  Gtk::PolicyType hpolicy{}, vpolicy{};
  scroller->get_policy(hpolicy, vpolicy);
  // No horizontal bar of its own, nothing to scroll sideways, and the text asks for no width.
  EXPECT_EQ(hpolicy, Gtk::POLICY_EXTERNAL);
  EXPECT_LE(scroller->get_hadjustment()->get_upper(), scroller->get_hadjustment()->get_page_size());
  EXPECT_EQ(scroller->get_border_width(), 5u);
  EXPECT_EQ(term_view()->get_wrap_mode(), Gtk::WRAP_CHAR);
  // The user never edits the history.
  EXPECT_FALSE(term_view()->get_editable());

  // The close item takes the last place of the Tools menu and the Terminal item is gone.
  MenuFactory* menu = main_menu();
  EXPECT_EQ(menu->find("/Tools/Terminal"), nullptr);
  Gtk::MenuItem* close_item = menu->find("/Tools/Close Terminal");
  ASSERT_NE(close_item, nullptr);
  auto tools = menu->find("/Tools")->get_submenu()->get_children();
  EXPECT_EQ(tools.back(), close_item);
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

TEST_F(OfflineTerminal, ReopenedTerminalStartsEmpty) {
  open();
  type_keys(*window, "zzz");
  exec_term();
  exec_term();
  ASSERT_TRUE(show_and_focus_terminal(*window));
  EXPECT_EQ(view_text(term_view()), BANNER + "# ");
  type_keys(*window, "q");
  EXPECT_EQ(view_text(term_view()), BANNER + "# q");
}

TEST_F(OfflineTerminal, TypedLineIsEchoedWithTheOfflineBanner) {
  open();
  type_keys(*window, "a");
  EXPECT_EQ(view_text(term_view()), BANNER + "# a");
  press(*window, GDK_KEY_Return);
  EXPECT_EQ(view_text(term_view()), BANNER + "# a\n" + BANNER + "# ");
  press(*window, GDK_KEY_KP_Enter);
  EXPECT_EQ(view_text(term_view()), BANNER + "# a\n" + BANNER + "# \n" + BANNER + "# ");
}

TEST_F(OfflineTerminal, BackspaceShowsCharacterEight) {
  open();
  type_keys(*window, "a");
  press(*window, GDK_KEY_BackSpace);
  EXPECT_EQ(view_text(term_view()), BANNER + "# a\b");
}

// A paste is every character of the text, its line ends as LF; one character without a byte
// refuses the whole paste.
TEST_F(OfflineTerminal, PasteTypesEveryCharacterOrNothing) {
  open();
  window->terminal()->paste("ab\r\ncd\ref\n\xC3\xA9");
  EXPECT_EQ(view_text(term_view()),
            BANNER + "# ab\n" + BANNER + "# cd\n" + BANNER + "# ef\n" + BANNER + "# \xC3\xA9");
  const std::string before = view_text(term_view());
  window->terminal()->paste("x\xC5\x81y");  // U+0141 has no byte
  EXPECT_EQ(view_text(term_view()), before);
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

// The main window's accelerators come before the terminal's keys: Alt+E closes the terminal
// rather than reaching the board.
TEST_F(OfflineTerminal, TheMainWindowsAcceleratorsComeFirst) {
  open();
  press(*window, GDK_KEY_e, GDK_MOD1_MASK);
  EXPECT_EQ(term_view(), nullptr);
}

// A character above U+00FF is refused (with a beep), never cut to its low byte.
TEST_F(OfflineTerminal, CharacterAboveLatin1IsRefused) {
  open();
  press(*window, GDK_KEY_Lstroke);  // U+0142, low byte 0x42 'B'
  press(*window, GDK_KEY_EuroSign);
  EXPECT_EQ(view_text(term_view()), BANNER + "# ");
  press(*window, GDK_KEY_eacute);  // U+00E9: a byte of its own
  EXPECT_EQ(view_text(term_view()), BANNER + "# \xC3\xA9");
}

// The context menu: Copy, Paste, Select All, Clear and Save As, in place of the toolkit's items.
TEST_F(OfflineTerminal, ContextMenuHasTheTerminalsItems) {
  open();
  TerminalPane& pane = *window->terminal();
  std::vector<std::string> labels;
  for (Gtk::Widget* child : pane.menu().get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child);
        item && !dynamic_cast<Gtk::SeparatorMenuItem*>(child))
      labels.push_back(item->get_label());
  EXPECT_EQ(labels, (std::vector<std::string>{"_Copy", "_Paste", "Select _All", "C_lear", TIMESTAMPS_LABEL,
                                              LOG_TO_FILE_LABEL, STOP_LOGGING_LABEL, FIND_LABEL, "Save As..."}));

  // A right click opens it; the toolkit's own popup never shows.
  click(pane.view(), 3);
  ASSERT_TRUE(iterate_until([&] { return pane.menu().get_visible(); }));
  EXPECT_FALSE(menu_item(pane.menu(), "_Copy")->get_sensitive()) << "nothing is selected";
  pane.menu().popdown();
  ASSERT_TRUE(iterate_until([&] { return !pane.menu().get_visible(); }));

  // The Menu key opens it too.
  press(*window, GDK_KEY_Menu);
  ASSERT_TRUE(iterate_until([&] { return pane.menu().get_visible(); }));
  pane.menu().popdown();

  // Select All, then Copy: the whole view on the clipboard.
  menu_item(pane.menu(), "Select _All")->activate();
  menu_item(pane.menu(), "_Copy")->activate();
  EXPECT_EQ(std::string(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text()), BANNER + "# ");

  // Clear empties the view only; typing goes on.
  menu_item(pane.menu(), "C_lear")->activate();
  EXPECT_EQ(view_text(term_view()), "");
  type_keys(*window, "k");
  EXPECT_EQ(view_text(term_view()), "k");
}

// The terminal on an in-process virtual board, reset by start-up.
class OnlineTerminal : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    window->build(MainForm::Picture);
    start_board();
    board->clear_received();
  }
  void open() {
    exec_term();
    ASSERT_NE(term_view(), nullptr);
    ASSERT_TRUE(show_and_focus_terminal(*window));
    board->clear_received();
  }
  // Everything the board has received once it has had the barrier: bytes arrive in order, so
  // whatever was sent before the barrier is in. The main loop runs meanwhile (a paste waits for
  // the selection's owner).
  std::string received_up_to(const std::string& barrier) {
    const bool got = iterate_until([&] { return board->received().find(barrier) != std::string::npos; });
    EXPECT_TRUE(got) << "the board never received the barrier";
    return board->received();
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
  open();
  type_keys(*window, "m");
  EXPECT_EQ(view_text(term_view()), "# ") << "the view shows the board's echo, not the key";
  ASSERT_TRUE(board->wait_received("m", 5000));
  ASSERT_TRUE(iterate_until([] { return view_has("# m"); }));
  press(*window, GDK_KEY_Return);
  ASSERT_TRUE(board->wait_received("m\n", 5000));
  // The monitor answers the line and prompts again, all through the poll.
  ASSERT_TRUE(iterate_until([] {
    std::string t = view_text(term_view());
    return t.size() > 3 && t.compare(t.size() - 2, 2, "# ") == 0 && t.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(app().board_state, BoardState::Reset);
}

// Every key and the bytes it sends, in one run: keys without a byte (and refused ones) between
// the others would show in the board's received bytes if they sent anything.
TEST_F(OnlineTerminal, EachKeySendsItsBytes) {
  struct Case {
    const char* what;
    guint keyval;
    GdkModifierType state;
    std::string bytes;  // "" for none
  };
  const auto none = static_cast<GdkModifierType>(0);
  const Case cases[] = {
      {"a", GDK_KEY_a, none, "a"},
      {"Shift+A", GDK_KEY_A, GDK_SHIFT_MASK, "A"},
      {"digit", GDK_KEY_7, none, "7"},
      {"space", GDK_KEY_space, none, " "},
      {"keypad digit", GDK_KEY_KP_5, none, "5"},
      {"tilde", GDK_KEY_asciitilde, GDK_SHIFT_MASK, "~"},
      {"Latin-1", GDK_KEY_udiaeresis, none, "\xFC"},
      {"Return", GDK_KEY_Return, none, "\n"},
      {"keypad Enter", GDK_KEY_KP_Enter, none, "\n"},
      {"Backspace", GDK_KEY_BackSpace, none, "\b"},
      {"Tab", GDK_KEY_Tab, none, "\t"},
      {"Escape", GDK_KEY_Escape, none, "\x1b"},
      {"Ctrl+D", GDK_KEY_d, GDK_CONTROL_MASK, "\x04"},
      {"Ctrl+Z", GDK_KEY_z, GDK_CONTROL_MASK, "\x1a"},
      {"Ctrl+Shift+E", GDK_KEY_E, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), "\x05"},
      {"Up", GDK_KEY_Up, none, ""},
      {"Left", GDK_KEY_Left, none, ""},
      {"F5", GDK_KEY_F5, none, ""},
      {"Page Up", GDK_KEY_Page_Up, none, ""},
      {"Shift alone", GDK_KEY_Shift_L, none, ""},
      {"Control alone", GDK_KEY_Control_L, none, ""},
      {"Ctrl+1", GDK_KEY_1, GDK_CONTROL_MASK, ""},
      {"above Latin-1", GDK_KEY_Lstroke, none, ""},
      {"Euro sign", GDK_KEY_EuroSign, none, ""},
      {"Ctrl+Shift+C (copy)", GDK_KEY_C, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), ""},
  };
  open();
  std::string expected;
  for (const Case& c : cases) {
    press(*window, c.keyval, c.state);
    expected += c.bytes;
  }
  type_keys(*window, "#end#");
  EXPECT_EQ(received_up_to("#end#"), expected + "#end#");
  ASSERT_NE(term_view(), nullptr) << "no key closed the terminal";
}

// A click into the history moves nothing: the keys typed after it reach the board as typed and
// the history stays as it was.
TEST_F(OnlineTerminal, AClickIntoTheHistoryThenKeysSendsExactlyTheKeys) {
  open();
  frontend().append_view(View::Terminal, "first line of the history\nsecond line\n# ");
  const std::string history = view_text(term_view());
  click(*term_view(), 1, 5, 5);
  for (int i = 0; i < 2; ++i) click(*term_view(), 1, 40, 3);  // a double click selects a word
  type_keys(*window, "info");
  press(*window, GDK_KEY_Return);
  EXPECT_EQ(received_up_to("info\n"), "info\n");
  ASSERT_TRUE(iterate_until([] { return view_has("# info"); }));
  EXPECT_EQ(view_text(term_view()).substr(0, history.size()), history);
  EXPECT_TRUE(board->complaints().empty());
}

// Paste with Ctrl+Shift+V (the clipboard) and the middle button (the primary selection).
TEST_F(OnlineTerminal, PasteSendsEveryCharacterWithLineEndsAsLF) {
  open();
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text("abc\r\nmd 4000 2\rx\n");
  press(*window, GDK_KEY_V, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_EQ(received_up_to("x\n"), "abc\nmd 4000 2\nx\n");

  board->clear_received();
  Gtk::Clipboard::get(GDK_SELECTION_PRIMARY)->set_text("from the middle");
  click(*term_view(), 2, 20, 20);
  EXPECT_EQ(received_up_to("middle"), "from the middle");

  // A paste with a character that has no byte sends nothing at all.
  board->clear_received();
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text("mw 0 4000 1\n\xE2\x82\xAC");
  press(*window, GDK_KEY_V, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  iterate_until([] { return !gtk_events_pending(); });
  type_keys(*window, "#");
  EXPECT_EQ(received_up_to("#"), "#");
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
