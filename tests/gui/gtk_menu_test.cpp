/*
 * Checks how MenuFactory turns a table of entries into a working menu bar, along with the two
 * helpers that rewrite paths and accelerators. The fixture builds the bar from TABLE on a mapped
 * window before each test. The tests then work the items by activation or by accelerator, and
 * record() notes what the callbacks saw in g_calls. That list is shared by the whole process, so
 * SetUp clears it before the menu is made.
 */
#include "gui/gtk_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_support.h"

namespace {

TEST(StripMnemonics, Cases) {
  // A single underscore marks the mnemonic and is dropped, even with nothing after it; a doubled
  // one stands for a real underscore, so "/a__b" gives "/a_b".
  const std::pair<const char*, const char*> cases[] = {
      {"/File/_Connect", "/File/Connect"},
      {"/Se_tup", "/Setup"},
      {"/File/E_xit", "/File/Exit"},
      {"/Tools/Clos_e Terminal", "/Tools/Close Terminal"},
      {"/File/sep1", "/File/sep1"},
      {"/a__b", "/a_b"},
      {"/_", "/"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(strip_mnemonics(in), out) << in;
}

TEST(GtkAcceleratorText, Cases) {
  // Modifier names are matched in any case and rewritten, and a single letter is lowered, while a
  // key name such as F4 and an unlisted modifier such as <Super> pass unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"<ALT>V", "<Alt>v"},
      {"<alt>q", "<Alt>q"},
      {"<CTRL><SHIFT>X", "<Control><Shift>x"},
      {"<ALT>F4", "<Alt>F4"},
      {"", ""},
      {"<Super>k", "<Super>k"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(gtk_accelerator_text(in), out) << in;
}

// What the callbacks of a small table saw.
std::vector<std::string> g_calls;
// Check and radio items add the state they have at the time of the call, so "3-" means that action
// 3 ran with its item switched off. Plain items give the number alone.
void record(int action, Gtk::MenuItem* item) {
  auto* check = dynamic_cast<Gtk::CheckMenuItem*>(item);
  g_calls.push_back(std::to_string(action) + (check ? (check->get_active() ? "+" : "-") : ""));
}

// Items name their parent without its underscore, "/File" for "/_File", and a radio sibling names
// its group's first item in the same way. The number is the action passed to the callback.
const std::vector<MenuEntry> TABLE = {
    {"/_File", nullptr, MenuKind::Branch, nullptr},
    {"/File/_Open", "<ALT>O", MenuKind::Item, record, 1},
    {"/File/sep", nullptr, MenuKind::Separator, nullptr},
    {"/File/_Auto", nullptr, MenuKind::CheckItem, record, 2},
    {"/_View", nullptr, MenuKind::Branch, nullptr},
    {"/View/He_x dump", nullptr, MenuKind::RadioItem, record, 3},
    {"/View/_Disassembler", nullptr, MenuKind::RadioSibling, record, 4, "/View/Hex dump"},
    {"/_Help", nullptr, MenuKind::LastBranch, nullptr},
    {"/Help/_About", nullptr, MenuKind::Item, record, 5},
};

class MenuFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_display_ready());
    g_calls.clear();
    window_ = std::make_unique<Gtk::Window>();
    accel = Gtk::AccelGroup::create();
    window_->add_accel_group(accel);
    menu = std::make_unique<MenuFactory>(TABLE, accel);
    window_->add(menu->bar());
    // Accelerators act only for items the user could reach: on a shown window.
    window_->show_all();
    ASSERT_TRUE(iterate_until([&] { return window_->get_mapped(); }));
  }
  void TearDown() override {
    // The factory goes before the window that holds its bar, the reverse of the order in which
    // they were made.
    menu.reset();
    window_.reset();
  }
  GObject* window() { return G_OBJECT(window_->gobj()); }
  std::unique_ptr<Gtk::Window> window_;
  Glib::RefPtr<Gtk::AccelGroup> accel;
  std::unique_ptr<MenuFactory> menu;
};

TEST_F(MenuFactoryTest, BuildsBranchesItemsAndKindsFromTheTable) {
  auto top = menu->bar().get_children();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0], menu->find("/File"));
  EXPECT_EQ(top[2], menu->find("/Help"));
  EXPECT_EQ(menu->find("/File")->get_submenu()->get_children().size(), 3u);
  EXPECT_NE(dynamic_cast<Gtk::SeparatorMenuItem*>(menu->find("/File/sep")), nullptr);
  EXPECT_NE(dynamic_cast<Gtk::CheckMenuItem*>(menu->find("/File/Auto")), nullptr);
  EXPECT_NE(dynamic_cast<Gtk::RadioMenuItem*>(menu->find("/View/Disassembler")), nullptr);
  EXPECT_EQ(menu->find("/File/_Open"), menu->find("/File/Open"));  // mnemonics ignored in lookups
  EXPECT_EQ(menu->find("/File/Nothing"), nullptr);
  // The label keeps its underscore, as GTK needs it to draw and handle the mnemonic; lookups alone
  // leave it out.
  EXPECT_EQ(menu->find("/File/Open")->get_label(), "_Open");
  EXPECT_TRUE(menu->find("/File/Open")->get_use_underline());
}

TEST_F(MenuFactoryTest, ItemsRunTheirCallbackWithTheirAction) {
  menu->find("/File/Open")->activate();
  menu->find("/Help/About")->activate();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "5"}));
}

TEST_F(MenuFactoryTest, AcceleratorActivatesItsItem) {
  // "<ALT>O" in the table answers to a lower-case o with Alt, which GDK reports as MOD1.
  EXPECT_TRUE(gtk_accel_groups_activate(window(), GDK_KEY_o, GDK_MOD1_MASK));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1"}));
}

TEST_F(MenuFactoryTest, RadioPairReportsTheItemSwitchedOnAndTheOneSwitchedOff) {
  auto* hex = dynamic_cast<Gtk::RadioMenuItem*>(menu->find("/View/Hex dump"));
  auto* dis = dynamic_cast<Gtk::RadioMenuItem*>(menu->find("/View/Disassembler"));
  ASSERT_TRUE(hex && dis);
  EXPECT_TRUE(hex->get_active());
  dis->activate();
  EXPECT_TRUE(dis->get_active());
  EXPECT_FALSE(hex->get_active());
  // One click makes two calls, since GTK toggles both members of the group. Their order is left
  // open, so each is searched for.
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "4+"), g_calls.end());
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "3-"), g_calls.end());
}

TEST_F(MenuFactoryTest, CheckItemToggledByTheUserCallsBackButNotWhenSetSilently) {
  auto* check = dynamic_cast<Gtk::CheckMenuItem*>(menu->find("/File/Auto"));
  // A setter that let the signal through would leave "2+" in g_calls.
  menu->set_active_silently("/File/Auto", true);
  EXPECT_TRUE(check->get_active());
  EXPECT_TRUE(g_calls.empty());
  check->activate();
  EXPECT_FALSE(check->get_active());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"2-"}));
  menu->set_active_silently("/File/Auto", true);  // still connected after the silent set
  // The item is on again, so activating it gives a second "2-". If the silent set had left the
  // callback blocked, this entry would be missing.
  check->activate();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"2-", "2-"}));
}

TEST_F(MenuFactoryTest, RemoveAndAppendReplaceOneItemAtTheEnd) {
  EXPECT_TRUE(menu->remove("/File/Open"));
  EXPECT_EQ(menu->find("/File/Open"), nullptr);
  EXPECT_FALSE(menu->remove("/File/Open"));
  // The accelerator must go with its item, or Alt+O would still reach the removed action and clash
  // with the item added next.
  EXPECT_FALSE(gtk_accel_groups_activate(window(), GDK_KEY_o, GDK_MOD1_MASK));

  Gtk::MenuItem* made = menu->append({"/File/_Reopen", "<ALT>O", MenuKind::Item, record, 7});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(menu->find("/File/Reopen"), made);
  auto children = menu->find("/File")->get_submenu()->get_children();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children.back(), made);
  EXPECT_TRUE(gtk_accel_groups_activate(window(), GDK_KEY_o, GDK_MOD1_MASK));
  // Action 7 alone: the new item has taken over the key, and nothing of action 1 is left.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"7"}));
}

TEST_F(MenuFactoryTest, RemovingABranchForgetsItsItems) {
  EXPECT_TRUE(menu->remove("/View"));
  // Items below a removed branch must leave the lookup too, since their widgets go with the
  // submenu.
  EXPECT_EQ(menu->find("/View/Hex dump"), nullptr);
  EXPECT_EQ(menu->bar().get_children().size(), 2u);
  // An entry whose parent is missing is refused rather than misplaced.
  EXPECT_EQ(menu->append({"/View/_Again", nullptr, MenuKind::Item, record, 8}), nullptr);
}

}  // namespace
