// A half-typed terminal line never takes a menu command or a button's request along: the host
// erases what the user typed since the last line end, one backspace a character, before its own
// request, so the monitor runs the request alone. Seen in the board's own byte log.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <string>

#include "board_session.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/terminal_window.h"
#include "gui_support.h"
#include "terminal_input.h"
#include "virtual_board.h"

namespace {

const std::string PROBE = "xy\n";  // what opening the terminal sends
const std::string TYPED = "mw 12";
const std::string ERASED = TYPED + std::string(TYPED.size(), '\b');

class HalfTypedLine : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(boards_.ready());
    MainWindowTest::SetUp();
    window->build(MainForm::Picture);
    window->show();
    log_ = (boards_.dir() / "board.log").string();
    BoardOptions options = BoardSession::unpublished();
    options.log_file = log_;
    board_ = &boards_.start(options);
    ASSERT_TRUE(board_->serving()) << board_->last_error();
    open_and_reset(board_->slave_path());
    ASSERT_EQ(app().board_state, BoardState::Reset);
    board_->poke(0x4000, 0x55);
    board_->poke(0x4123, 0xAA);
  }
  void TearDown() override {
    boards_.close();
    board_ = nullptr;
    MainWindowTest::TearDown();
  }

  // The terminal opened and "mw 12" typed in it, the monitor's echo shown: the line is half typed.
  void type_half_a_line() {
    exec_term();
    ASSERT_NE(term_view(), nullptr);
    ASSERT_TRUE(show_and_focus_terminal(*window));
    type_keys(*window, TYPED);
    ASSERT_TRUE(iterate_until([] { return view_text(term_view()).find("# mw 12") != std::string::npos; }));
  }

  // What the board's log shows it received after the terminal's probe, once it holds want.
  std::string logged_after_probe(const std::string& want) {
    std::string after;
    iterate_until([&] {
      const std::string all = logged_received(log_);
      const std::size_t probe = all.rfind(PROBE);
      after = probe == std::string::npos ? std::string() : all.substr(probe + PROBE.size());
      return after.find(want) != std::string::npos;
    });
    return after;
  }

  BoardSession boards_{"trelliq-typed"};
  VirtualBoard* board_ = nullptr;
  std::string log_;
};

// The terminal closed over a half-typed line, then Memory/Purge RAM: the monitor gets the five
// backspaces, then the purge alone, and purges.
TEST_F(HalfTypedLine, PurgeAfterTheTerminalClosedRunsAlone) {
  type_half_a_line();
  exec_term();
  ASSERT_EQ(term_view(), nullptr);
  purge_ram();
  EXPECT_EQ(logged_after_probe("mw 0 4000 700\n"), ERASED + "mw 0 4000 700\n");
  EXPECT_TRUE(board_->complaints().empty()) << board_->complaints().front();
  EXPECT_EQ(board_->memory(0x4000, 1)[0], 0x00);
  EXPECT_EQ(board_->memory(0x4123, 1)[0], 0x00);
  EXPECT_TRUE(answering_frontend().boxes().empty());
  EXPECT_EQ(main_status_text(), "Reset");
}

// With the terminal open, the Step button: the backspaces go first, then the step's requests,
// which the monitor answers with a register dump.
TEST_F(HalfTypedLine, StepWithTheTerminalOpenRunsAlone) {
  type_half_a_line();
  const auto pc_before = board_->registers().pc;
  Gtk::Button* step = main_button("Step");
  ASSERT_NE(step, nullptr);
  step->clicked();
  const std::string after = logged_after_probe(std::string(1, '\x01'));
  EXPECT_EQ(after.substr(0, ERASED.size()), ERASED) << "the backspaces come before anything else";
  EXPECT_NE(after.find('\x01', ERASED.size()), std::string::npos) << "the step byte";
  EXPECT_TRUE(board_->complaints().empty()) << board_->complaints().front();
  EXPECT_NE(board_->registers().pc, pc_before) << "the monitor stepped";
  EXPECT_EQ(app().board_state, BoardState::SingleStep);
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

// Without a half-typed line nothing is erased: a line typed to its end is the monitor's.
TEST_F(HalfTypedLine, AFinishedLineIsNotErased) {
  type_half_a_line();
  type_keys(*window, " 4000 1");
  press(*window, GDK_KEY_Return);
  ASSERT_TRUE(iterate_until([] {
    const std::string t = view_text(term_view());
    return t.size() > 2 && t.compare(t.size() - 2, 2, "# ") == 0 &&
           t.find("mw 12 4000 1") != std::string::npos;
  }));
  exec_term();
  purge_ram();
  EXPECT_EQ(logged_after_probe("mw 0 4000 700\n"), "mw 12 4000 1\nmw 0 4000 700\n");
  EXPECT_TRUE(board_->complaints().empty()) << board_->complaints().front();
}

}  // namespace
