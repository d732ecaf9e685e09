// "Save As..." in the right-click menus of the terminal and memory views.
#include "gui/view_save.h"
#include "core_reset.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_session.h"
#include "core/handlers.h"
#include "file_size_limit.h"
#include "gui/gui.h"
#include "gui/memory_window.h"
#include "gui_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Lists every entry, so a leftover temporary file shows up too. Sorted because directory_iterator
// gives no fixed order and the tests compare with a literal list.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What a right click does: the view fills its popup menu; the user picks "Save As...".
bool pick_save_as(Gtk::TextView* view) {
  Gtk::Menu menu;
  // Emits the signal on a menu of our own, so the view's handler adds its items without a popup on
  // the screen. activate() runs the item's handler before it returns, so callers can look at the
  // file straight away. False means the item was not in the menu.
  g_signal_emit_by_name(view->gobj(), "populate-popup", menu.gobj());
  for (Gtk::Widget* child : menu.get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    if (item != nullptr && item->get_label() == SAVE_AS_LABEL) {
      item->activate();
      return true;
    }
  }
  return false;
}

class ViewSaveTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_FALSE(dir.path().empty());
    go_offline();
    window->build(MainForm::Picture);
    set_status(BoardState::Offline);
    exec_term();
    ASSERT_NE(term_view(), nullptr);
    // The sample has CR LF line ends, a "%d" and the single byte 0xB0, which is not valid UTF-8 by
    // itself, so a save that alters any of these as shown fails the comparison.
    frontend().append_view(View::Terminal, "# md 4000 10\r\n4000: 00 01 %d \xB0\r\n# ");
  }
  void TearDown() override {
    // Runs after every test, also those that never opened the memory window, and before the base
    // class takes down the main window.
    gui().memory.close();
    MainWindowTest::TearDown();
  }
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }

  test_support::TempDir dir{"trelliq-viewsave"};
};

TEST_F(ViewSaveTest, SaveAsWritesTheWholeTextOfEachView) {
  disp_mem();
  ASSERT_NE(mem_view(), nullptr);
  struct Case {
    const char* what;
    Gtk::TextView* view;
    std::string file;
  };
  const Case cases[] = {{"terminal", term_view(), at("session.txt")}, {"memory", mem_view(), at("dump.txt")}};
  for (const Case& c : cases) {
    // Read before the save, so the file is compared with what the view held when the user picked
    // the item.
    const std::string shown = view_text(c.view);
    ASSERT_FALSE(shown.empty()) << c.what;
    answering_frontend().file_answer = c.file;
    ASSERT_TRUE(pick_save_as(c.view)) << c.what;
    EXPECT_EQ(file_text(c.file), shown) << c.what;
    EXPECT_EQ(answering_frontend().last_file_dialog().title, "Save File As") << c.what;
    EXPECT_FALSE(answering_frontend().last_file_dialog().open) << c.what;
  }
  // Exactly the two chosen names: saving leaves no helper file behind.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dump.txt", "session.txt"}));
  EXPECT_TRUE(answering_frontend().boxes().empty());
  EXPECT_TRUE(answering_frontend().questions().empty());
}

TEST_F(ViewSaveTest, CancelledDialogWritesNothing) {
  // An empty answer stands for Cancel in the file dialog.
  answering_frontend().file_answer.reset();
  ASSERT_TRUE(pick_save_as(term_view()));
  EXPECT_TRUE(names_in(dir.path()).empty());
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

TEST_F(ViewSaveTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string file = at("session.txt");
  // The temporary stream is destroyed at the end of this statement, so the old text is on disk
  // before the save looks at the file.
  std::ofstream(file) << "the old log\n";
  answering_frontend().file_answer = file;

  answering_frontend().replace_answer = false;
  ASSERT_TRUE(pick_save_as(term_view()));
  EXPECT_EQ(file_text(file), "the old log\n");
  ASSERT_EQ(answering_frontend().questions().size(), 1u);
  EXPECT_EQ(answering_frontend().questions()[0].title, "Save File As");
  EXPECT_EQ(answering_frontend().questions()[0].text,
            "\"" + file + "\" already exists.\nDo you want to replace it?");

  answering_frontend().replace_answer = true;
  ASSERT_TRUE(pick_save_as(term_view()));
  EXPECT_EQ(file_text(file), view_text(term_view()));
  // Questions add up over both saves: one for the refusal, one for the consent.
  EXPECT_EQ(answering_frontend().questions().size(), 2u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"session.txt"});
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

// The disk fills up half way (the file size limit makes the write fail as a full disk does).
TEST_F(ViewSaveTest, AWriteErrorIsReportedWithItsReasonAndTheOldFileStaysWhole) {
  std::string many;
  // Each line is 25 bytes plus the digits of its number, 56,890 bytes in all, far above the limit
  // of 4096 set below.
  for (int i = 0; i < 2000; ++i) many += "line " + std::to_string(i) + " of a long session\r\n";
  frontend().append_view(View::Terminal, many);
  const std::string file = at("session.txt");
  std::ofstream(file) << "the old log\n";
  answering_frontend().file_answer = file;
  answering_frontend().replace_answer = true;

  bool picked = false;
  {
    // The limit object lives only for this block, so it surrounds the save and is gone before the
    // checks. The result is kept in a variable outside for that reason.
    test_support::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    picked = pick_save_as(term_view());
  }

  ASSERT_TRUE(picked);
  // The user agreed to the replacement, yet the old text must survive: the file may change only
  // once the new text is completely written, and no partial file may stay beside it.
  EXPECT_EQ(file_text(file), "the old log\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"session.txt"});
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  EXPECT_EQ(answering_frontend().boxes()[0].title, "Save File As");
  // The second line is the system's text for EFBIG, the error a write past the file size limit
  // gives.
  EXPECT_EQ(answering_frontend().boxes()[0].text, "Cannot save \"" + file + "\"!\nFile too large");
}

}  // namespace
