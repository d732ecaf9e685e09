// The terminal holds any text the line brings: a line of any length wraps (and is broken in the
// view past TERMINAL_LINE_BREAK characters) without widening the window, and the view keeps its
// last terminal_lines lines, dropping the oldest whole lines, without moving the user who reads back.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/handlers.h"
#include "core/settings.h"
#include "core/term_feed.h"
#include "core/term_stamp.h"
#include "core/monitor/frontend.h"
#include "gui/handlers.h"
#include "gui/terminal_window.h"
#include "gui_support.h"
#include "terminal_input.h"

namespace {

std::string long_line(std::size_t n) {
  std::string text;
  while (text.size() < n) text += "0123456789ABCDEF the line goes on ";
  text.resize(n);
  return text;
}

// The line as the view shows it: a line end after every TERMINAL_LINE_BREAK characters.
std::string broken(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); i += TERMINAL_LINE_BREAK) {
    if (i > 0) out += '\n';
    out += line.substr(i, TERMINAL_LINE_BREAK);
  }
  return out;
}

// Counts the display's requests to draw a window anew: X11's Expose events (the filter sees the
// server's events, each beginning with its type; elsewhere it sees none). The X headers stay out:
// their macros clash with names of ours.
GdkFilterReturn count_exposes(GdkXEvent* event, GdkEvent*, gpointer exposes) {
  constexpr int X11_EXPOSE = 12;
  int type = 0;
  std::memcpy(&type, event, sizeof type);
  if (type == X11_EXPOSE) ++*static_cast<int*>(exposes);
  return GDK_FILTER_CONTINUE;
}

std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class TerminalLines : public BoardWindowTest {
 protected:
  // The terminal form with the settings text given (nullptr: no settings file), on the screen.
  void open_terminal(const char* settings_text) {
    if (settings_text != nullptr)
      app().settings = std::make_shared<Settings>(Settings::from_text("", settings_text));
    window->build(MainForm::Terminal);
    window->show();
    ASSERT_TRUE(iterate_until([&] { return term_view() != nullptr && term_view()->get_mapped(); }));
    settle();
  }
  static void settle() { settle_events(); }

  static int width_after_changes(Gtk::Window& w) {
    after_a_frame(w);
    after_a_frame(w);
    int width = 0, height = 0;
    w.get_size(width, height);
    return width;
  }
  static std::string line_text(int line) {
    auto buffer = term_view()->get_buffer();
    Gtk::TextIter from = buffer->get_iter_at_line(line);
    Gtk::TextIter to = from;
    if (!to.ends_line()) to.forward_to_line_end();
    return from.get_text(to);
  }
  static int top_line() {
    Gdk::Rectangle visible;
    term_view()->get_visible_rect(visible);
    Gtk::TextIter top;
    int line_top = 0;
    term_view()->get_line_at_y(top, visible.get_y(), line_top);
    return top.get_line();
  }
  static bool at_end() {
    auto adj = term_view()->get_vadjustment();
    return adj->get_upper() > adj->get_page_size() &&
           adj->get_value() + adj->get_page_size() >= adj->get_upper() - 1.0;
  }
};

// 4,500 characters on one line were already too wide for a window; 20,000 and a megabyte also
// overflow the toolkit's measures. Each wraps, the window keeps its width, and the text is whole.
TEST_F(TerminalLines, ALineOfAnyLengthWrapsAndKeepsTheWindowsWidth) {
  open_terminal(nullptr);
  const int width = width_after_changes(*window);
  for (std::size_t length : {std::size_t{4500}, std::size_t{20000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(length);
    window->terminal()->clear();
    const std::string line = long_line(length);
    frontend().append_view(View::Terminal, line);
    EXPECT_EQ(width_after_changes(*window), width);
    EXPECT_EQ(view_text(term_view()), broken(line));
  }
  // A line end of any kind begins the count again, also across appends.
  window->terminal()->clear();
  frontend().append_view(View::Terminal, std::string(1000, 'a'));
  frontend().append_view(View::Terminal, std::string(30, 'b') + "\r" + std::string(1030, 'c') + "\r\n" + "d");
  EXPECT_EQ(view_text(term_view()), std::string(1000, 'a') + std::string(24, 'b') + "\n" +
                                        std::string(6, 'b') + "\r" + std::string(1024, 'c') + "\n" +
                                        std::string(6, 'c') + "\r\nd");
  // Characters, not bytes, are counted: a line of two-byte characters breaks at 1,024 of them.
  window->terminal()->clear();
  frontend().append_view(View::Terminal, std::string(1025, '\xE9'));  // Latin-1 é
  std::string e_acute;
  for (int i = 0; i < 1024; ++i) e_acute += "\xC3\xA9";
  EXPECT_EQ(view_text(term_view()), e_acute + "\n\xC3\xA9");
}

// The text never decides how narrow the window may be: the view wraps to the width it is given.
// (Asked for the width of its widest row, the view widened a window at its least width by the
// few pixels a row hung past the edge, and each change of width lays out every kept line anew.)
TEST_F(TerminalLines, TheTextDoesNotSetTheWindowsLeastWidth) {
  open_terminal(nullptr);
  int empty = 0, natural = 0;
  window->terminal()->get_preferred_width(empty, natural);
  LineStamper stamper;
  std::string text;
  for (int i = 0; i < 300; ++i) text += "count " + std::to_string(10000000 + i) + ": the board program prints ...\r\n";
  text += std::string(3000, 'x') + " " + std::string(200, 'y') + "\r\n";
  // In pieces, as the wire brings them, with Timestamps on.
  for (std::size_t at = 0; at < text.size(); at += 23)
    frontend().append_feed(View::Terminal, stamper.stamp(std::string_view(text).substr(at, 23), true));
  after_a_frame(*window);
  int least = 0;
  window->terminal()->get_preferred_width(least, natural);
  EXPECT_EQ(least, empty);
}

// The same through the line: a board that sends 6,000 characters without a line end into the
// open terminal leaves the loader running, talking to it.
TEST_F(TerminalLines, ALongLineFromTheBoardLeavesTheGuiRunning) {
  window->build(MainForm::Picture);
  window->show();
  start_board();
  exec_term();
  ASSERT_NE(term_view(), nullptr);
  const int width = width_after_changes(*window);
  const std::string line = long_line(6000);
  ASSERT_EQ(board->command("announce " + line), "");
  ASSERT_TRUE(
      iterate_until([&] { return view_text(term_view()).find(line.substr(5990)) != std::string::npos; }));
  EXPECT_EQ(width_after_changes(*window), width);
  board->clear_received();
  ASSERT_TRUE(show_and_focus_terminal(*window));
  type_keys(*window, "info");
  press(*window, GDK_KEY_Return);
  EXPECT_TRUE(board->wait_received("info\n", 5000));
}

TEST_F(TerminalLines, KeepsTenThousandLinesByDefault) {
  open_terminal(nullptr);
  for (int from = 0; from < 12000; from += 3000)
    frontend().append_view(View::Terminal, numbered_lines(from, from + 3000));
  frontend().append_view(View::Terminal, "# ");
  EXPECT_EQ(term_view()->get_buffer()->get_line_count(), 10000);
  EXPECT_EQ(line_text(0), "line 2001");
  EXPECT_EQ(line_text(9998), "line 11999");
  EXPECT_EQ(line_text(9999), "# ");
}

TEST_F(TerminalLines, TheNumberOfLinesIsASetting) {
  struct Case {
    const char* settings;
    int lines;  // in the view after 12,000 lines and a prompt
  };
  const Case cases[] = {
      {"terminal_lines=100\n", 100},
      {"terminal_lines=0\n", 12001},  // no limit
      {"terminal_lines=many\n", 10000},
      {"terminal_lines=-5\n", 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    open_terminal(c.settings);
    frontend().append_view(View::Terminal, numbered_lines(0, 12000) + "# ");
    EXPECT_EQ(term_view()->get_buffer()->get_line_count(), c.lines);
    EXPECT_EQ(line_text(c.lines - 1), "# ");
  }
}

// A user reading back stays on the text they read while older lines go; back at the end, the
// view follows the board again.
TEST_F(TerminalLines, DroppingOldLinesKeepsTheUsersPlace) {
  open_terminal("terminal_lines=1000\n");
  frontend().append_view(View::Terminal, numbered_lines(0, 3000));
  ASSERT_TRUE(iterate_until(at_end)) << "the view follows the end";
  auto adj = term_view()->get_vadjustment();
  settle();  // the user's scroll is an event of the main loop: what the view had to do is done
  adj->set_value(adj->get_upper() / 2);  // as the user's scroll wheel does
  settle();
  const std::string reading = line_text(top_line());
  ASSERT_FALSE(reading.empty());

  frontend().append_view(View::Terminal, numbered_lines(3000, 3200));
  after_a_frame(*window);
  EXPECT_EQ(line_text(0), "line 2201");
  EXPECT_EQ(line_text(top_line()), reading);
  EXPECT_FALSE(at_end());

  settle();
  adj->set_value(adj->get_upper() - adj->get_page_size());
  settle();
  frontend().append_view(View::Terminal, numbered_lines(3200, 3300));
  EXPECT_TRUE(iterate_until([] { return at_end() && line_text(top_line()).rfind("line 32", 0) == 0; }));
}

// A board that keeps printing: frame after frame the view takes more, drops its oldest lines, and
// stays on its end all along (it must not take its own scrolls, or the toolkit's, for the user's).
TEST_F(TerminalLines, AStreamOfTextKeepsTheViewOnItsEnd) {
  open_terminal("terminal_lines=2000\n");
  // A new terminal form takes a long history at once, before it has been laid out, as when a
  // board that printed for a while is read as the terminal opens.
  window->build(MainForm::Terminal);
  int line = 0;
  for (; line < 8000; line += 2000) frontend().append_view(View::Terminal, numbered_lines(line, line + 2000));
  settle();
  for (int frame = 0; frame < 40; ++frame) {
    frontend().append_view(View::Terminal, numbered_lines(line, line + 25));
    line += 25;
    after_a_frame(*window);
    ASSERT_TRUE(at_end()) << "left the end after " << line << " lines";
  }
  EXPECT_EQ(line_text(top_line()).rfind("line 8", 0), 0u) << line_text(top_line());
}

// The oldest lines go a hundredth of the limit at a time: the view never holds fewer than its
// limit once it had them, nor a hundredth more, and what it holds are the newest lines.
TEST_F(TerminalLines, OldLinesGoAHundredthOfTheLimitAtATime) {
  open_terminal("terminal_lines=1000\n");
  frontend().append_view(View::Terminal, numbered_lines(0, 1000));
  int count = term_view()->get_buffer()->get_line_count();
  ASSERT_EQ(count, 1001);  // and the empty line the next text goes on
  int drops = 0;
  for (int n = 1000; n < 1100; ++n) {
    SCOPED_TRACE(n);
    frontend().append_view(View::Terminal, numbered_lines(n, n + 1));
    const int now = term_view()->get_buffer()->get_line_count();
    if (now < count) {
      ++drops;
      EXPECT_EQ(now, 1000) << "down to the limit";
      EXPECT_EQ(count, 1009) << "once a hundredth more had come";
    }
    count = now;
    ASSERT_GE(count, 1000);
    ASSERT_LE(count, 1009);
    EXPECT_EQ(line_text(count - 2), "line " + std::to_string(n));
    EXPECT_EQ(line_text(0), "line " + std::to_string(n + 2 - count));
  }
  EXPECT_EQ(drops, 10);
}

// An append is drawn once: the view scrolls to its new end before it draws, instead of drawing
// the text where it was and then again scrolled. Not counted: drawings of the scroller's strip
// alone (its indicator fading, the view measuring its new first line after old lines went), and
// an append during which the display asked for a drawing (another test's window on the shared
// display went away from above this one).
TEST_F(TerminalLines, AnAppendIsDrawnOnce) {
  open_terminal(nullptr);
  int line = 0;
  for (; line < 12000; line += 3000) frontend().append_view(View::Terminal, numbered_lines(line, line + 3000));
  ASSERT_TRUE(iterate_until(at_end));
  after_a_frame(*window);
  int draws = 0;
  auto counting = term_view()->signal_draw().connect([&draws](const Cairo::RefPtr<Cairo::Context>& cr) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cr->get_clip_extents(x1, y1, x2, y2);
    if (x2 - x1 > term_view()->get_allocated_width() / 2) ++draws;  // the text, not the strip
    return false;
  });
  int exposes = 0;
  gdk_window_add_filter(nullptr, count_exposes, &exposes);
  int trims = 0, counted = 0;
  for (int append = 0; append < 40; ++append) {
    SCOPED_TRACE(line);
    draws = 0;
    const int exposed = exposes;
    const int before = term_view()->get_buffer()->get_line_count();
    // The lines of a terminal frame at the wire's rate, when the frame ends: the window drew
    // the frame before long ago, and draws at once what comes.
    bool appended = false;
    Glib::signal_timeout().connect_once(
        [&] {
          frontend().append_view(View::Terminal, numbered_lines(line, line + 11));
          appended = true;
        },
        TerminalFeed::FRAME_MS);
    ASSERT_TRUE(iterate_until([&] { return appended && draws > 0; }));
    line += 11;
    after_a_frame(*window);
    after_a_frame(*window);
    ASSERT_TRUE(at_end());
    EXPECT_EQ(line_text(term_view()->get_buffer()->get_line_count() - 2), "line " + std::to_string(line - 1));
    trims += term_view()->get_buffer()->get_line_count() < before ? 1 : 0;
    // The first scrolls show the scroller's indicator, which the toolkit fades in with frames of its own.
    if (append < 2 || exposes != exposed) continue;
    ++counted;
    EXPECT_EQ(draws, 1);
  }
  gdk_window_remove_filter(nullptr, count_exposes, &exposes);
  EXPECT_GE(counted, 20) << "the display asked for drawings all along";
  // A hundred lines at a time, with eleven an append.
  EXPECT_GE(trims, 3);
  EXPECT_LE(trims, 5);
  counting.disconnect();
}

// Only the terminal is trimmed: the walker's view keeps every listing the user asked for.
TEST_F(TerminalLines, TheMemoryViewIsNotTrimmed) {
  open_terminal("terminal_lines=100\n");
  go_offline();
  app().board_state = BoardState::Offline;
  disp_mem();
  Gtk::TextView* memory = gtk_frontend().view_of(View::Memory);
  ASSERT_NE(memory, nullptr);
  const int before = memory->get_buffer()->get_line_count();
  frontend().append_view(View::Memory, numbered_lines(0, 500));
  EXPECT_EQ(memory->get_buffer()->get_line_count(), before + 500);
  gui().memory.close();
}

}  // namespace
