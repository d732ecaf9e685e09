#include "app/terminal_window.h"

#include <gtest/gtest.h>

#include <string>

#include "app/handlers.h"
#include "gui_support.h"
#include "monitor/frontend.h"

namespace {

class OfflineTerminal : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    app().offline = 1;
    build_main_window(window, 0);
    set_status(BoardState::Offline);
  }

  // One edit as the user makes it: inside a user action, so the buffer reports its end.
  static void type(const std::string& text) {
    auto buffer = term_view()->get_buffer();
    buffer->begin_user_action();
    buffer->insert_interactive_at_cursor(text);
    buffer->end_user_action();
  }
  static void backspace() {
    auto buffer = term_view()->get_buffer();
    buffer->begin_user_action();
    auto end = buffer->end();
    auto before = end;
    --before;
    buffer->erase_interactive(before, end);
    buffer->end_user_action();
  }
};

const std::string kBanner = "===  offline mode  ===\n";

TEST_F(OfflineTerminal, OpensWithBannerPromptFocusAndTheCloseItem) {
  exec_term();
  ASSERT_NE(term_view(), nullptr);
  EXPECT_EQ(view_text(term_view()), kBanner + "# ");
  EXPECT_EQ(app().terminal_active, 1);
  EXPECT_EQ(app().poll_enabled, 1);
  EXPECT_EQ(main_status_text(), "Offline");
  EXPECT_EQ(app().board_state, BoardState::Offline);
  EXPECT_EQ(window->get_focus(), term_view());

  int w = 0, h = 0;
  window->get_size_request(w, h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 460);

  // The close item takes the last place of the Tools menu and the Terminal item is gone.
  MenuFactory* menu = main_menu();
  EXPECT_EQ(menu->find("/Tools/Terminal"), nullptr);
  Gtk::MenuItem* close_item = menu->find("/Tools/Close Terminal");
  ASSERT_NE(close_item, nullptr);
  auto tools = menu->find("/Tools")->get_submenu()->get_children();
  EXPECT_EQ(tools.back(), close_item);
  EXPECT_EQ(close_item->get_label(), "Clos_e Terminal");
  EXPECT_TRUE(gtk_frontend().recorded_boxes().empty());
}

TEST_F(OfflineTerminal, ClosingBringsThePictureAndTheTerminalItemBack) {
  exec_term();
  exec_term();
  EXPECT_EQ(term_view(), nullptr);
  EXPECT_EQ(app().terminal_active, 0);
  EXPECT_NE(main_menu()->find("/Tools/Terminal"), nullptr);
  EXPECT_EQ(main_menu()->find("/Tools/Close Terminal"), nullptr);
  EXPECT_EQ(main_status_text(), "Offline");
  int w = 0, h = 0;
  window->get_size_request(w, h);
  EXPECT_EQ(w, 626);
  EXPECT_EQ(h, 522);
}

TEST_F(OfflineTerminal, ThreeTogglesLeaveOnePollTimer) {
  for (int i = 0; i < 3; ++i) exec_term();
  ASSERT_TRUE(iterate_until([] { return !gtk_events_pending(); }));
  EXPECT_EQ(poll_timer_count(), 1);
  EXPECT_NE(term_view(), nullptr);
}

TEST_F(OfflineTerminal, ReopenedTerminalStartsEmptyAndTakesTheFirstKey) {
  exec_term();
  type(std::string(40, 'z'));  // a long take-back length that a new view must not inherit
  exec_term();
  exec_term();
  EXPECT_EQ(view_text(term_view()), kBanner + "# ");
  type("q");
  EXPECT_EQ(view_text(term_view()), kBanner + "# q");
}

TEST_F(OfflineTerminal, TypedLineIsEchoedWithTheOfflineBanner) {
  exec_term();
  type("a");
  EXPECT_EQ(view_text(term_view()), kBanner + "# a");
  type("\n");
  EXPECT_EQ(view_text(term_view()), kBanner + "# a\n" + kBanner + "# ");
}

TEST_F(OfflineTerminal, BackspaceKeepsTheDeletionAndShowsCharacterEight) {
  exec_term();
  type("a");
  backspace();
  EXPECT_EQ(view_text(term_view()), kBanner + "# \b");
}

TEST_F(OfflineTerminal, PastedTextSendsOnlyItsLastCharacter) {
  exec_term();
  type("abc");
  // "c" was taken back and echoed; "ab" stayed where the paste put it.
  EXPECT_EQ(view_text(term_view()), kBanner + "# abc");
  type("d");
  EXPECT_EQ(view_text(term_view()), kBanner + "# abcd");
}

TEST_F(OfflineTerminal, BoardTextWithFormatCharactersShowsUnchanged) {
  exec_term();
  frontend().append_view(View::Terminal, "100%d %s %n\n");
  EXPECT_EQ(view_text(term_view()), kBanner + "# 100%d %s %n\n");
}

TEST_F(OfflineTerminal, StartsFromTheAltEAccelerator) {
  gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_KEY_e, GDK_MOD1_MASK);
  ASSERT_NE(term_view(), nullptr);
  // The rebuilt menu carries Alt+E on its close item, so the same key closes it again.
  gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_KEY_e, GDK_MOD1_MASK);
  EXPECT_EQ(term_view(), nullptr);
}

TEST_F(OfflineTerminal, TakeKeyOfNoViewIsZero) { EXPECT_EQ(term_take_key(nullptr), 0); }

TEST_F(OfflineTerminal, CharacterAboveLatin1IsTakenAsItsLowByte) {
  exec_term();
  auto buffer = term_view()->get_buffer();
  buffer->insert(buffer->end(), "\u0141");  // U+0141, low byte 0x41
  EXPECT_EQ(term_take_key(term_view()), 0x41);
  EXPECT_EQ(view_text(term_view()), kBanner + "# ");
}

}  // namespace
