// Board bytes in every kind of widget, through the GTK front end: entries of the register, I/O
// and version windows, the terminal and memory views, the status line, message boxes and the
// progress window. Whatever the bytes, each widget shows the cleaner's valid UTF-8 and the
// program goes on. And views take board text at their end, never at the cursor.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core_reset.h"
#include "core/inspect/walker.h"
#include "core/view_text.h"
#include "gui/gui.h"
#include "gui/memory_window.h"
#include "gui_support.h"
#include "widget_find.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Every lead byte alone and before ASCII, cut and invalid sequences, NUL, 0xFF runs, a long
// run of line noise, and valid UTF-8 that must stay as it is.
std::vector<std::string> board_texts() {
  std::vector<std::string> texts;
  for (int b = 0x80; b <= 0xFF; ++b) {
    texts.push_back(bytes({b}));
    texts.push_back("$" + bytes({b}) + "41 rest");
  }
  texts.push_back(std::string(1, '\0'));
  texts.push_back(bytes({'$', '4', 0, '0', '0'}));
  texts.push_back(bytes({0xC3}));                    // a two-byte sequence cut at the end
  texts.push_back("x" + bytes({0xE2, 0x82}));        // three bytes cut after two
  texts.push_back(bytes({0xF0, 0x9F, 0x98}) + "z");  // four bytes cut, then ASCII
  texts.push_back(bytes({0xE2, 0x82}) + bytes({0xE2, 0x82, 0xAC}));
  texts.push_back(bytes({0xC0, 0x80}));              // overlong NUL
  texts.push_back(bytes({0xE0, 0x80, 0xAF}));        // overlong "/"
  texts.push_back(bytes({0xED, 0xA0, 0x80}));        // a surrogate
  texts.push_back(bytes({0xF4, 0x90, 0x80, 0x80}));  // above U+10FFFF
  texts.push_back(std::string(200, '\xFF'));
  texts.push_back(std::string(3, '\xFF') + "$00" + std::string(3, '\xFF'));
  texts.push_back(bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));  // valid
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 16);
  }
  texts.push_back(noise);
  return texts;
}

std::string shown(const Glib::ustring& text) { return std::string(text.raw()); }

// What a widget must show for bytes: the cleaner's text, which is valid UTF-8.
::testing::AssertionResult shows_clean(const std::string& got, const std::string& board) {
  if (!g_utf8_validate(got.data(), static_cast<gssize>(got.size()), nullptr))
    return ::testing::AssertionFailure() << "not UTF-8";
  if (got != to_view_text(board)) return ::testing::AssertionFailure() << "shows " << got.size() << " bytes";
  return ::testing::AssertionSuccess();
}

std::string case_name(const std::string& board) {
  std::string name;
  for (std::size_t i = 0; i < board.size() && i < 12; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(board[i]));
    name += hex;
  }
  return name + "(" + std::to_string(board.size()) + " bytes)";
}

class BoardText : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    go_offline();
    window->build(MainForm::Terminal);
  }
  void TearDown() override {
    // The inspectors this test opened go as their Close buttons make them go.
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != window && w->get_visible())
        if (Gtk::Button* close = button(w, "Close")) close->clicked();
    gui().memory.close();
    MainWindowTest::TearDown();
  }

  // The open message box: a modal window with an OK button.
  Gtk::Window* message_box_on_screen() const {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != window && w->get_modal() && w->get_mapped() && button(w, "OK") != nullptr) return w;
    return nullptr;
  }

  // The entry that shows field: the one that takes a marker text.
  static Gtk::Entry* entry_of(Win win, Field field) {
    frontend().set_field(field, "marker");
    for (Gtk::Entry* e : all_of<Gtk::Entry>(gtk_frontend().window_of(win)))
      if (e->get_text() == "marker") return e;
    return nullptr;
  }
};

TEST_F(BoardText, EntriesOfEveryInspectorShowCleanText) {
  const std::pair<Win, Field> fields[] = {
      {Win::Registers, Field::Pc}, {Win::Registers, Field::FlagC},  {Win::Io, Field::IoDisplay},
      {Win::Io, Field::IoSpiData}, {Win::Version, Field::Version0}, {Win::Version, Field::Version5},
  };
  for (auto [win, field] : fields) {
    ASSERT_TRUE(frontend().create_window(win));
    Gtk::Entry* entry = entry_of(win, field);
    ASSERT_NE(entry, nullptr) << static_cast<int>(field);
    for (const std::string& board : board_texts()) {
      frontend().set_field(field, board);
      EXPECT_TRUE(shows_clean(shown(entry->get_text()), board))
          << static_cast<int>(field) << ": " << case_name(board);
    }
  }
}

TEST_F(BoardText, ViewsAppendCleanTextAndTheStatusLineShowsIt) {
  ASSERT_TRUE(frontend().create_window(Win::Memory));
  for (View view : {View::Terminal, View::Memory}) {
    Gtk::TextView* tv = gtk_frontend().view_of(view);
    ASSERT_NE(tv, nullptr);
    for (const std::string& board : board_texts()) {
      // Each case on a line of its own: the terminal breaks a line past 1,024 characters.
      ASSERT_TRUE(frontend().append_view(view, "\n"));
      std::string before = view_text(tv);
      ASSERT_TRUE(frontend().append_view(view, board));
      std::string after = view_text(tv);
      ASSERT_EQ(after.compare(0, before.size(), before), 0) << case_name(board);
      EXPECT_TRUE(shows_clean(after.substr(before.size()), board)) << case_name(board);
    }
  }
  for (const std::string& board : board_texts()) {
    frontend().show_status(board);
    EXPECT_TRUE(shows_clean(main_status_text(), board)) << case_name(board);
  }
}

TEST_F(BoardText, MessageBoxAndProgressWindowShowCleanText) {
  std::vector<std::string> texts;
  const auto all = board_texts();
  for (std::size_t i = 0; i < all.size(); i += 9) texts.push_back(all[i]);
  texts.push_back(all.back());

  answering_frontend().answer_boxes(false);
  for (const std::string& board : texts) {
    std::string title, label;
    auto reader = Glib::signal_timeout().connect(
        [&] {
          Gtk::Window* w = message_box_on_screen();
          if (w == nullptr) return true;
          title = shown(w->get_title());
          if (auto* l = first_of<Gtk::Label>(w)) label = shown(l->get_text());
          button(w, "OK")->clicked();
          return false;
        },
        5);
    frontend().message_box(Win::Main, board, board);
    reader.disconnect();
    EXPECT_TRUE(shows_clean(title, board)) << case_name(board);
    EXPECT_TRUE(shows_clean(label, board)) << case_name(board);

    frontend().progress_open(Win::Main, board, board, true);
    Gtk::Window* progress = gtk_frontend().window_of(Win::Progress);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(shows_clean(shown(progress->get_title()), board)) << case_name(board);
    Gtk::Label* text = first_of<Gtk::Label>(progress);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(shows_clean(shown(text->get_text()), board)) << case_name(board);
    frontend().progress_close();
  }
}

// A long reason wraps: the box stays narrow enough to read instead of running off the screen.
TEST_F(BoardText, MessageBoxWrapsLongText) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  text += "\nsecond line";
  answering_frontend().answer_boxes(false);
  int width = 0, lines = 0;
  auto reader = Glib::signal_timeout().connect(
      [&] {
        Gtk::Window* w = message_box_on_screen();
        auto* label = w != nullptr ? first_of<Gtk::Label>(w) : nullptr;
        if (label == nullptr || label->get_allocated_width() <= 1) return true;
        width = w->get_allocated_width();
        lines = label->get_layout()->get_line_count();
        button(w, "OK")->clicked();
        return false;
      },
      5);
  frontend().message_box(Win::Main, "Wrapped", text);
  reader.disconnect();
  Glib::RefPtr<Pango::Layout> one_line = window->create_pango_layout(text.substr(0, text.find('\n')));
  int unwrapped = 0, height = 0;
  one_line->get_pixel_size(unwrapped, height);
  EXPECT_GT(lines, 2);  // the long line takes several, the second line its own
  EXPECT_LT(width, unwrapped / 2) << "box " << width << " px, its text on one line " << unwrapped << " px";
}

// A click into the walker's listing, then another view: the new listing follows the old one.
TEST_F(BoardText, MemoryViewTakesListingsAtTheEndAndIsReadOnly) {
  disp_mem();
  Gtk::TextView* view = mem_view();
  ASSERT_NE(view, nullptr);
  auto buffer = view->get_buffer();
  const std::string dump = view_text(view);
  buffer->place_cursor(buffer->get_iter_at_offset(10));
  view_select(WalkerView::Disassembly, true);
  const std::string after = view_text(view);
  ASSERT_GT(after.size(), dump.size());
  EXPECT_EQ(after.substr(0, dump.size()), dump);
  EXPECT_EQ(after.substr(dump.size(), 6), "\n4000 ");

  // Typing into it changes nothing; selecting and copying still work.
  EXPECT_FALSE(view->get_editable());
  ASSERT_TRUE(iterate_until([&] { return view->get_mapped(); }));
  view->grab_focus();
  buffer->place_cursor(buffer->get_iter_at_offset(10));
  EXPECT_FALSE(buffer->insert_interactive_at_cursor("typed", view->get_editable()));
  EXPECT_EQ(view_text(view), after);
  buffer->select_range(buffer->get_iter_at_offset(1), buffer->get_iter_at_offset(5));
  g_signal_emit_by_name(view->gobj(), "copy-clipboard");
  EXPECT_EQ(std::string(view->get_clipboard("CLIPBOARD")->wait_for_text()), "4000");
  EXPECT_EQ(view_text(view), after);
}

// The terminal is read-only to the user, and what the board sends lands at its end.
TEST_F(BoardText, TerminalTakesBoardTextAtTheEndWhereverTheCursorIs) {
  Gtk::TextView* view = term_view();
  ASSERT_NE(view, nullptr);
  frontend().append_view(View::Terminal, "first line\n# ");
  auto buffer = view->get_buffer();
  buffer->place_cursor(buffer->begin());
  frontend().append_view(View::Terminal, "board answer\n");
  EXPECT_EQ(view_text(view), "first line\n# board answer\n");
  EXPECT_FALSE(view->get_editable());
}

}  // namespace
