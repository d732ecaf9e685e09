// The GUI owns its windows: one slot per kind, every window gone with the main window, and a
// window freed only once the signal that closed it has returned.
#include "gui/gui.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "gui/address_dialog.h"
#include "gui/handlers.h"
#include "gui_support.h"

namespace {

struct Kind {
  const char* name;
  Win win;
  std::function<void()> open;
};

// Every kind of window but the main one, opened as the program opens it.
const std::vector<Kind>& every_kind() {
  static const std::vector<Kind> kinds = {
      {"registers", Win::Registers, [] { disp_cpu_reg(); }},
      {"memory", Win::Memory, [] { disp_mem(); }},
      {"address", Win::Address, [] { goto_address(2); }},
      {"io", Win::Io, [] { disp_io(); }},
      {"clock", Win::Clock, [] { set_cpu_clock(); }},
      {"version", Win::Version, [] { version_info(); }},
      {"save", Win::Save, [] { save_ram(); }},
      {"port", Win::Port, [] { set_comm_port(); }},
      {"progress", Win::Progress, [] { frontend().progress_open(Win::Main, "Wait", "Working ...", true); }},
  };
  return kinds;
}

class GuiWindows : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    go_offline();
    app().board_state = BoardState::Offline;
    window->build(MainForm::Picture);
    window->show();
    ASSERT_TRUE(iterate_until([&] { return window->get_mapped(); }));
  }

  // The titles of the toplevels that GTK still holds, shown or not.
  static std::multiset<std::string> toplevel_titles() {
    std::multiset<std::string> titles;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) titles.insert(w->get_title());
    return titles;
  }
};

TEST_F(GuiWindows, EveryWindowGoesWithTheMainWindowAndOpensAgainOnTheNextOne) {
  std::vector<std::string> titles;
  for (const Kind& k : every_kind()) {
    SCOPED_TRACE(k.name);
    k.open();
    Gtk::Window* w = gtk_frontend().window_of(k.win);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(frontend().window_exists(k.win));
    titles.push_back(w->get_title());
  }

  gui().close_main();
  window = nullptr;
  EXPECT_EQ(main_window(), nullptr);
  for (const Kind& k : every_kind()) {
    EXPECT_EQ(gtk_frontend().window_of(k.win), nullptr) << k.name;
    EXPECT_FALSE(frontend().window_exists(k.win)) << k.name;
  }
  // Freed from the main loop: afterwards GTK holds none of them.
  ASSERT_TRUE(iterate_until([] { return !gtk_events_pending(); }));
  const std::multiset<std::string> left = toplevel_titles();
  for (const std::string& title : titles) EXPECT_EQ(left.count(title), 0u) << title;

  window = &gui().open_main();
  window->build(MainForm::Picture);
  disp_cpu_reg();
  Gtk::Window* registers = gtk_frontend().window_of(Win::Registers);
  ASSERT_NE(registers, nullptr);
  EXPECT_EQ(registers->get_transient_for(), window);
  gui().registers.close();
}

// A plain window for the slot, which says when it is freed.
class Plain : public Gtk::Window {
 public:
  Plain(WindowSlot<Plain>& slot, bool* freed) : slot_(slot), freed_(freed) {
    close_.signal_clicked().connect([this] { slot_.close(this); });
    add(close_);
    show_all();
  }
  ~Plain() override { *freed_ = true; }
  Gtk::Button& close_button() { return close_; }

 private:
  WindowSlot<Plain>& slot_;
  bool* freed_;
  Gtk::Button close_{"Close"};
};

TEST(WindowSlot, AWindowClosedByItsOwnButtonIsFreedAfterTheClick) {
  ASSERT_TRUE(gui_display_ready()) << "no display";
  WindowSlot<Plain> slot;
  bool freed = false;
  Plain& w = slot.open(&freed);
  EXPECT_TRUE(w.get_visible());
  w.close_button().clicked();
  EXPECT_FALSE(slot);
  EXPECT_FALSE(freed);  // the click's handler was still running
  EXPECT_FALSE(w.get_visible());
  EXPECT_TRUE(iterate_until([&] { return freed; }));
}

TEST(WindowSlot, AWindowThatHasGoneNeverClosesTheOneOpenedAfterIt) {
  ASSERT_TRUE(gui_display_ready()) << "no display";
  WindowSlot<Plain> slot;
  bool first_freed = false, second_freed = false;
  Plain* first = &slot.open(&first_freed);
  Plain* second = &slot.open(&second_freed);  // the first is closed to make room
  EXPECT_EQ(slot.get(), second);
  slot.close(first);  // a late close of the first
  EXPECT_EQ(slot.get(), second);
  EXPECT_TRUE(second->get_visible());
  slot.close(second);
  EXPECT_FALSE(slot);
  EXPECT_TRUE(iterate_until([&] { return first_freed && second_freed; }));
}

}  // namespace
