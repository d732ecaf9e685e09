// The terminal's tools for long sessions, through the window and its accessibility tree, on a
// virtual board whose own log tells what it sent: Timestamps, Log to File / Stop Logging, Find.
#include "gui/terminal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "a11y_find.h"
#include "core/monitor/terminal_log.h"
#include "core/settings.h"
#include "core/term_stamp.h"
#include "file_size_limit.h"
#include "gui/find_bar.h"
#include "gui_support.h"
#include "terminal_input.h"

namespace fs = std::filesystem;

namespace {

// "[HH:MM:SS.mmm] " at the start of text.
bool starts_with_stamp(std::string_view text) {
  if (text.size() < STAMP_LENGTH) return false;
  const std::string_view form = "[00:00:00.000] ";
  for (std::size_t i = 0; i < STAMP_LENGTH; ++i) {
    const bool digit = form[i] == '0';
    if (digit ? !(text[i] >= '0' && text[i] <= '9') : text[i] != form[i]) return false;
  }
  return true;
}

// The text of each line of shown, without its stamp; "" in front when a line had none.
std::vector<std::string> unstamped_lines(const std::string& shown, bool& every_line_stamped) {
  std::vector<std::string> lines;
  every_line_stamped = true;
  for (std::size_t at = 0; at < shown.size();) {
    std::size_t end = shown.find('\n', at);
    if (end == std::string::npos) end = shown.size() - 1;
    std::string_view line = std::string_view(shown).substr(at, end + 1 - at);
    if (starts_with_stamp(line)) {
      line.remove_prefix(STAMP_LENGTH);
    } else {
      every_line_stamped = false;
    }
    lines.emplace_back(line);
    at = end + 1;
  }
  return lines;
}

class TerminalTools : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(boards.ready());
    MainWindowTest::SetUp();
    BoardOptions options = BoardSession::unpublished();
    options.log_file = at("board.log");
    board = &boards.start(options);
    ASSERT_TRUE(board->serving()) << board->last_error();
    open_and_reset(board->slave_path());
    ASSERT_EQ(app().board_state, BoardState::Reset);
    use_settings(Settings::load(at("config/trelliq/settings.conf")));
    window->build(MainForm::Picture);
    open_terminal();
  }
  void TearDown() override {
    boards.close();
    board = nullptr;
    MainWindowTest::TearDown();
  }

  void open_terminal() {
    exec_term();
    ASSERT_NE(term_view(), nullptr);
    ASSERT_TRUE(show_and_focus_terminal(*window));
  }

  std::string at(const std::string& name) const { return (fs::path(boards.dir()) / name).string(); }
  TerminalPane& pane() { return *window->terminal(); }

  // What a screen reader does with an item of the terminal's context menu: find the item in the
  // tree by its role and name, and do its action. The menu stays closed: a popup grabs the
  // pointer and keyboard, and window tests that run at once on one display would take the grab
  // from each other (the menu's popping up is the pane's own test).
  void choose(AtkRole role, const std::string& name) {
    AtkObject* item = find_accessible(accessible(pane().menu()), role, name);
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(ATK_IS_ACTION(item));
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(item), 0)) << name;
    ASSERT_TRUE(iterate_until([&] { return !gtk_events_pending(); })) << name;
  }
  // What the tree says of an item of the open menu: whether it is in that state.
  bool item_is(AtkRole role, const std::string& name, AtkStateType state) {
    AtkObject* item = find_accessible(accessible(pane().menu()), role, name);
    if (item == nullptr) return false;
    AtkStateSet* states = atk_object_ref_state_set(item);
    const bool on = atk_state_set_contains_state(states, state);
    g_object_unref(states);
    return on;
  }
  bool item_checked(const std::string& name) { return item_is(ATK_ROLE_CHECK_MENU_ITEM, name, ATK_STATE_CHECKED); }
  bool item_enabled(const std::string& name) { return item_is(ATK_ROLE_MENU_ITEM, name, ATK_STATE_SENSITIVE); }

  // The board sends text as a program on it would; the view has it once it shows last.
  void board_sends(const std::string& escaped, const std::string& last) {
    board->command("announce " + escaped);
    ASSERT_TRUE(iterate_until([&] { return view_text(term_view()).find(last) != std::string::npos; }))
        << view_text(term_view());
  }
  // The board's log writes a line once it ends; everything up to text is in it then.
  std::string board_sent_through(const std::string& text) {
    std::string sent;
    EXPECT_TRUE(iterate_until([&] {
      sent = logged_sent(at("board.log"));
      return sent.size() >= text.size() && sent.compare(sent.size() - text.size(), text.size(), text) == 0;
    })) << sent;
    return sent;
  }

  BoardSession boards{"trelliq-tools"};
  VirtualBoard* board = nullptr;
};

TEST_F(TerminalTools, TimestampsStampEachLineInTheViewOnlyAndAreRemembered) {
  EXPECT_FALSE(session().terminal.timestamps) << "off by default";
  choose(ATK_ROLE_CHECK_MENU_ITEM, TIMESTAMPS_LABEL);
  ASSERT_TRUE(session().terminal.timestamps);
  EXPECT_NE(file_text(at("config/trelliq/settings.conf")).find("terminal_timestamps=true"), std::string::npos);
  board->clear_received();

  const int start = term_view()->get_buffer()->get_char_count();
  board_sends("first line\\r\\nsecond line\\r\\n", "second line\r\n");
  const std::string shown = view_text(term_view()).substr(static_cast<std::size_t>(start));
  bool stamped = false;
  const std::vector<std::string> lines = unstamped_lines(shown, stamped);
  EXPECT_TRUE(stamped) << shown;
  ASSERT_EQ(lines.size(), 2u) << shown;
  EXPECT_EQ(lines[0].substr(0, 10), "first line") << shown;
  EXPECT_EQ(lines[1].substr(0, 11), "second line") << shown;
  EXPECT_EQ(board->received(), "") << "a stamp belongs to the view: nothing is sent";

  // The stamp stands back from the board's text: assistive technology reads another colour.
  AtkObject* text = accessible(*term_view());
  const auto stamp_attributes = text_attributes(text, start + 1);
  const auto line_attributes = text_attributes(text, start + static_cast<int>(STAMP_LENGTH) + 1);
  ASSERT_TRUE(stamp_attributes.count("fg-color")) << "the stamp has a colour of its own";
  EXPECT_NE(stamp_attributes.at("fg-color"), line_attributes.count("fg-color") ? line_attributes.at("fg-color") : "")
      << "the board's text keeps the view's colour";

  // Copy keeps them, as the user sees them (the clipboard carries line ends as LF).
  pane().select_all();
  pane().copy();
  std::string seen = view_text(term_view());
  seen.erase(std::remove(seen.begin(), seen.end(), '\r'), seen.end());
  EXPECT_EQ(std::string(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text()), seen);

  // A new terminal opens with them on: the menu says so.
  exec_term();
  open_terminal();
  EXPECT_TRUE(session().terminal.timestamps);
  EXPECT_TRUE(item_checked(TIMESTAMPS_LABEL)) << "the menu says so";
  EXPECT_TRUE(main_menu()->find("/Tools/Timestamps") != nullptr) << "the Tools menu has them too";
}

TEST_F(TerminalTools, TheLogHoldsWhatTheBoardSentFromItsStartToItsStop) {
  const std::string log = at("session.log");
  answering_frontend().file_answer = log;
  choose(ATK_ROLE_MENU_ITEM, LOG_TO_FILE_LABEL);
  ASSERT_TRUE(iterate_until([] { return session().terminal.log.active(); }));
  EXPECT_EQ(answering_frontend().last_file_dialog().title, "Log to File");
  EXPECT_NE(main_connection_text().find("logging to session.log"), std::string::npos) << main_connection_text();
  const std::string before = logged_sent(at("board.log"));

  board_sends("one\\r\\n\\x01\\xfe two\\r\\n", "two\r\n");
  type_keys(*window, "info");
  press(*window, GDK_KEY_Return);
  ASSERT_TRUE(iterate_until([&] { return file_text(log).find("CPU") != std::string::npos; })) << file_text(log);
  ASSERT_TRUE(iterate_until([&] { return file_text(log).size() >= 2 && file_text(log).substr(file_text(log).size() - 2) == "# "; }));
  const std::string logged = file_text(log);
  const std::string sent = board_sent_through(logged);
  EXPECT_EQ(sent.substr(0, before.size()), before);
  EXPECT_EQ(sent.substr(before.size()), logged) << "the log's bytes are the board's, from the start of the log";

  EXPECT_FALSE(item_enabled(LOG_TO_FILE_LABEL)) << "one log at a time";
  EXPECT_TRUE(item_enabled(STOP_LOGGING_LABEL));
  choose(ATK_ROLE_MENU_ITEM, STOP_LOGGING_LABEL);
  EXPECT_FALSE(session().terminal.log.active());
  EXPECT_EQ(main_connection_text().find("logging"), std::string::npos) << main_connection_text();
  board_sends("after the stop\\r\\n", "after the stop");
  EXPECT_EQ(file_text(log), logged) << "nothing after Stop Logging";
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

TEST_F(TerminalTools, AnExistingLogIsAppendedToOrReplacedAsTheUserSays) {
  const std::string log = at("kept.log");
  std::ofstream(log) << "yesterday\n";
  answering_frontend().file_answer = log;

  answering_frontend().append_answer = LogMode::Append;
  choose(ATK_ROLE_MENU_ITEM, LOG_TO_FILE_LABEL);
  ASSERT_TRUE(iterate_until([] { return session().terminal.log.active(); }));
  ASSERT_EQ(answering_frontend().questions().size(), 1u);
  EXPECT_EQ(answering_frontend().questions()[0].title, "Log to File");
  EXPECT_EQ(answering_frontend().questions()[0].text,
            "\"" + log + "\" already exists.\nAppend the new text to it, or replace it?");
  board_sends("today\\r\\n", "today");
  ASSERT_TRUE(iterate_until([&] { return file_text(log) == "yesterday\ntoday\r\n"; })) << file_text(log);
  stop_terminal_log();

  answering_frontend().append_answer.reset();  // Cancel: no log, the file as it was
  choose(ATK_ROLE_MENU_ITEM, LOG_TO_FILE_LABEL);
  ASSERT_TRUE(iterate_until([] { return answering_frontend().questions().size() == 2; }));
  EXPECT_FALSE(session().terminal.log.active());
  EXPECT_EQ(file_text(log), "yesterday\ntoday\r\n");

  answering_frontend().append_answer = LogMode::Replace;
  choose(ATK_ROLE_MENU_ITEM, LOG_TO_FILE_LABEL);
  ASSERT_TRUE(iterate_until([] { return session().terminal.log.active(); }));
  EXPECT_EQ(file_text(log), "");
  board_sends("fresh\\r\\n", "fresh");
  ASSERT_TRUE(iterate_until([&] { return file_text(log) == "fresh\r\n"; })) << file_text(log);
}

// The disk fills (a file size limit fails the write as a full disk does): a box says why, the
// log stops, the terminal goes on.
TEST_F(TerminalTools, AFailedWriteStopsTheLogWithABoxAndTheTerminalGoesOn) {
  const std::string log = at("small.log");
  ASSERT_TRUE(start_terminal_log(log, LogMode::Replace));
  {
    test_support::FileSizeLimit limit(8);
    ASSERT_TRUE(limit.ok());
    board_sends("more than eight bytes\\r\\n", "eight bytes");
  }
  ASSERT_TRUE(iterate_until([] { return !answering_frontend().boxes().empty(); }));
  EXPECT_EQ(answering_frontend().boxes()[0].title, "Log to File");
  EXPECT_EQ(answering_frontend().boxes()[0].text,
            "Cannot write to \"" + log + "\": File too large\nThe log has stopped; the terminal goes on.");
  EXPECT_FALSE(session().terminal.log.active());
  EXPECT_EQ(main_connection_text().find("logging"), std::string::npos);
  EXPECT_EQ(file_text(log), "more tha");
  board_sends("still here\\r\\n", "still here");
  EXPECT_TRUE(main_menu()->find("/Tools/Log to File...")->get_sensitive());
  EXPECT_FALSE(main_menu()->find("/Tools/Stop Logging")->get_sensitive());
}

// Find over the whole kept history: Ctrl+F opens the bar (and sends nothing), Enter and
// Shift+Enter step through the matches, Escape closes it.
TEST_F(TerminalTools, FindSearchesTheWholeHistoryAndSendsNothing) {
  std::string text;
  for (int i = 0; i < 12000; ++i) text += "line " + std::to_string(i) + " of the board's program\r\n";
  term_append(View::Terminal, text);
  board->clear_received();

  press(*window, GDK_KEY_f, GDK_CONTROL_MASK);
  FindBar& bar = *window->terminal_find();
  ASSERT_TRUE(iterate_until(
      [&] { return bar.get_search_mode() && window->get_focus() == &bar.entry() && bar.entry().get_mapped(); }));
  AtkObject* entry = find_accessible(accessible(*window), ATK_ROLE_TEXT, "Find");
  ASSERT_NE(entry, nullptr) << "the bar's entry is in the tree by its name";

  // What the view keeps: its last 10,000 lines, the oldest gone.
  const std::string shown = view_text(term_view());
  std::size_t kept = 0;
  for (std::size_t at = shown.find("program"); at != std::string::npos; at = shown.find("program", at + 1)) ++kept;
  ASSERT_GE(kept, 9990u);
  ASSERT_LE(kept, 10000u);
  const std::size_t first = std::stoul(shown.substr(shown.find("line ") + 5));
  ASSERT_EQ(first, 12000 - kept);

  type_keys(*window, "line 7000 ");
  ASSERT_TRUE(iterate_until([&] { return bar.count_text() == "1 of 1"; })) << bar.count_text();
  // The oldest line kept is found; the one before it is gone.
  bar.entry().set_text("line " + std::to_string(first) + " of");
  ASSERT_TRUE(iterate_until([&] { return bar.count_text() == "1 of 1"; })) << bar.count_text();
  bar.entry().set_text("line " + std::to_string(first - 1) + " of");
  ASSERT_TRUE(iterate_until([&] { return bar.count_text() == "No match"; })) << bar.count_text();

  const std::string all = std::to_string(kept);
  bar.entry().set_text("PROGRAM");
  ASSERT_TRUE(iterate_until([&] { return bar.count_text() == all + " of " + all; })) << bar.count_text();
  press(*window, GDK_KEY_Return);
  EXPECT_EQ(bar.count_text(), "1 of " + all);
  press(*window, GDK_KEY_Return, GDK_SHIFT_MASK);
  press(*window, GDK_KEY_Return, GDK_SHIFT_MASK);
  EXPECT_EQ(bar.count_text(), std::to_string(kept - 1) + " of " + all);

  press(*window, GDK_KEY_Escape);
  EXPECT_FALSE(bar.get_search_mode());
  EXPECT_EQ(window->get_focus(), term_view()) << "the keys go to the board again";
  EXPECT_EQ(board->received(), "") << "Ctrl+F, the search and its keys reach nobody but the bar";
  type_keys(*window, "x");
  EXPECT_TRUE(board->wait_received("x", 5000));
}

}  // namespace

namespace {

// Nothing reaches the terminal's log once the terminal is closed: closing it stops the log.
TEST_F(TerminalTools, ClosingTheTerminalStopsItsLog) {
  const std::string log = at("closed.log");
  ASSERT_TRUE(start_terminal_log(log, LogMode::Replace));
  board_sends("kept\\r\\n", "kept");
  exec_term();
  EXPECT_EQ(term_view(), nullptr);
  EXPECT_FALSE(session().terminal.log.active());
  EXPECT_EQ(main_connection_text().find("logging"), std::string::npos);
  EXPECT_EQ(file_text(log), "kept\r\n");
}

}  // namespace
