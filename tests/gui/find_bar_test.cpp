// The search bar over a text view: matches highlighted, Enter and Shift+Enter round the ends,
// Escape closes it and leaves the view as it was.
#include "gui/find_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "a11y_find.h"
#include "gui_support.h"
#include "key_press.h"

namespace {

// A window with the bar over a view, as the terminal has them.
struct FindForm {
  FindForm() {
    box.pack_start(bar, Gtk::PACK_SHRINK);
    box.pack_start(view, Gtk::PACK_EXPAND_WIDGET);
    window.add(box);
    window.set_default_size(500, 300);
    window.show_all();
  }
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
  Gtk::TextView view;
  FindBar bar{view};
};

class FindBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_display_ready()) << "no display";
    form = std::make_unique<FindForm>();
    ASSERT_TRUE(iterate_until([&] { return form->window.get_mapped(); }));
  }
  void TearDown() override {
    form.reset();
    while (gtk_events_pending()) gtk_main_iteration();
  }

  // What the user sees as found: the characters under each tag.
  std::vector<int> tagged_offsets(const char* name) {
    std::vector<int> out;
    auto buffer = form->view.get_buffer();
    auto tag = buffer->get_tag_table()->lookup(name);
    if (!tag) return out;
    for (auto it = buffer->begin(); !it.is_end(); ) {
      if (it.starts_tag(tag)) out.push_back(it.get_offset());
      if (!it.forward_to_tag_toggle(tag)) break;
    }
    return out;
  }
  // The entry reports a change after a short pause, as it does for typing: until the count says so.
  void type_search(const std::string& text, const std::string& count) {
    form->bar.entry().set_text(text);
    ASSERT_TRUE(iterate_until([&] { return form->bar.count_text() == count; })) << text << ": " << form->bar.count_text();
  }

  std::unique_ptr<FindForm> form;
};

TEST_F(FindBarTest, HighlightsEveryMatchAndStepsRoundTheEnds) {
  form->view.get_buffer()->set_text("error one\nfine\nERROR two\nError three\n");
  form->bar.open();
  EXPECT_TRUE(form->bar.get_search_mode());
  EXPECT_EQ(form->window.get_focus(), &form->bar.entry());
  type_search("error", "3 of 3");
  EXPECT_EQ(form->bar.matches(), 3u);
  EXPECT_EQ(tagged_offsets(FIND_MATCH_TAG), (std::vector<int>{0, 15, 25}));
  // The current match starts nearest the end, where the terminal's user is.
  EXPECT_EQ(form->bar.count_text(), "3 of 3");
  EXPECT_EQ(tagged_offsets(FIND_CURRENT_TAG), std::vector<int>{25});

  press_key(form->window, GDK_KEY_Return);
  EXPECT_EQ(form->bar.count_text(), "1 of 3") << "Enter goes on past the end, to the first";
  EXPECT_EQ(tagged_offsets(FIND_CURRENT_TAG), std::vector<int>{0});
  form->bar.previous();
  EXPECT_EQ(form->bar.count_text(), "3 of 3") << "and back before the first, to the last";
  form->bar.previous();
  EXPECT_EQ(form->bar.count_text(), "2 of 3");

  AtkObject* count = find_accessible(accessible(form->bar), ATK_ROLE_LABEL, "2 of 3");
  EXPECT_NE(count, nullptr) << "assistive technology reads the count";

  type_search("nothing like it", "No match");
  EXPECT_TRUE(tagged_offsets(FIND_MATCH_TAG).empty());
}

TEST_F(FindBarTest, EscapeClosesTheBarAndTakesTheHighlightsAway) {
  form->view.get_buffer()->set_text("abc abc");
  form->bar.open();
  type_search("abc", "2 of 2");
  ASSERT_EQ(form->bar.matches(), 2u);
  press_key(form->window, GDK_KEY_Escape);
  EXPECT_FALSE(form->bar.get_search_mode());
  EXPECT_TRUE(tagged_offsets(FIND_MATCH_TAG).empty());
  EXPECT_TRUE(tagged_offsets(FIND_CURRENT_TAG).empty());
  EXPECT_EQ(std::string(form->view.get_buffer()->get_text(true)), "abc abc") << "the text is as it was";
  EXPECT_EQ(form->window.get_focus(), &form->view);
}

TEST_F(FindBarTest, TextThatArrivedIsSearchedAtTheNextMove) {
  form->view.get_buffer()->set_text("mark\n");
  form->bar.open();
  type_search("mark", "1 of 1");
  ASSERT_EQ(form->bar.matches(), 1u);
  form->view.get_buffer()->insert(form->view.get_buffer()->end(), "more\nmark\n");
  form->bar.next();
  EXPECT_EQ(form->bar.matches(), 2u);
  EXPECT_EQ(tagged_offsets(FIND_MATCH_TAG), (std::vector<int>{0, 10}));
  // Lines dropped at the start (the kept history's limit) move the matches with them.
  auto buffer = form->view.get_buffer();
  buffer->erase(buffer->begin(), buffer->get_iter_at_line(1));
  form->bar.next();
  EXPECT_EQ(form->bar.matches(), 1u);
  EXPECT_EQ(tagged_offsets(FIND_MATCH_TAG), std::vector<int>{5});
}

}  // namespace
