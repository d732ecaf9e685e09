// Every inspector window and dialog as the keyboard and the screen meet it: it opens whole on
// the screen wherever its parent stands, Escape closes it as its Close or Cancel button does,
// and Return presses the default button of the Save to Flash and Set dialogs.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core_reset.h"
#include "gui/gui.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "gui/memory_window.h"
#include "gui_support.h"

namespace {

struct Opened {
  const char* name;
  Win win;
  std::function<void()> open;
};

const std::vector<Opened>& every_window() {
  static const std::vector<Opened> windows = {
      {"registers", Win::Registers, [] { disp_cpu_reg(); }},
      {"memory", Win::Memory, [] { disp_mem(); }},
      {"io", Win::Io, [] { disp_io(); }},
      {"clock", Win::Clock, [] { set_cpu_clock(); }},
      {"version", Win::Version, [] { version_info(); }},
      {"save", Win::Save, [] { save_ram(); }},
      {"port", Win::Port, [] { set_comm_port(); }},
      {"address", Win::Address, [] { disp_mem(); goto_address(2); }},
  };
  return windows;
}

class WindowKeys : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    go_offline();
    app().board_state = BoardState::Offline;
    window->build(MainForm::Picture);
    window->show();
    ASSERT_TRUE(iterate_until([&] { return window->get_window() && window->get_window()->is_viewable(); }));
  }

  Gtk::Window* shown(Win win) {
    Gtk::Window* w = gtk_frontend().window_of(win);
    if (w == nullptr) return nullptr;
    if (!iterate_until([&] { return w->get_window() && w->get_window()->is_viewable(); })) return nullptr;
    return w;
  }

  void close_all() {
    for (const Opened& o : every_window()) {
      if (Gtk::Window* w = gtk_frontend().window_of(o.win)) w->close();
    }
    iterate_until([] { return !gtk_events_pending(); });
  }

  // A key as the keyboard sends it to the window that has the focus.
  static void press(Gtk::Window& w, guint keyval) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(w.get_display()->gobj()), keyval, &keys, &n) && n > 0)
      ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(w.get_display()->gobj())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
};

// The parent stands in each corner of the screen, and far out of it; each window opens whole on
// the monitor all the same.
TEST_F(WindowKeys, EveryWindowOpensWholeOnTheScreen) {
  auto monitor = window->get_display()->get_monitor_at_window(window->get_window());
  Gdk::Rectangle area;
  monitor->get_workarea(area);
  const int w = area.get_width(), h = area.get_height();
  const std::pair<int, int> corners[] = {{0, 0}, {w - 50, h - 50}, {-300, h - 100}, {w - 100, -200}};
  for (auto [x, y] : corners) {
    window->move(x, y);
    iterate_until([] { return !gtk_events_pending(); });
    for (const Opened& o : every_window()) {
      SCOPED_TRACE(std::string(o.name) + " with the main window at " + std::to_string(x) + "," + std::to_string(y));
      o.open();
      Gtk::Window* win = shown(o.win);
      ASSERT_NE(win, nullptr);
      // A window grows to the size its content asks for once it is filled, and is moved back
      // inside when that size arrives.
      auto settled = [&] {
        Gtk::Requisition minimum, natural;
        win->get_preferred_size(minimum, natural);
        return win->get_window()->get_width() >= natural.width && win->get_window()->get_height() >= natural.height;
      };
      auto inside = [&] {
        Gdk::Rectangle frame;
        win->get_window()->get_frame_extents(frame);
        return frame.get_x() >= area.get_x() && frame.get_y() >= area.get_y() &&
               frame.get_x() + frame.get_width() <= area.get_x() + w &&
               frame.get_y() + frame.get_height() <= area.get_y() + h;
      };
      EXPECT_TRUE(iterate_until([&] { return settled() && inside(); }, 3000));
      Gdk::Rectangle frame;
      win->get_window()->get_frame_extents(frame);
      EXPECT_TRUE(inside()) << frame.get_x() << "," << frame.get_y() << " " << frame.get_width() << "x"
                            << frame.get_height();
      close_all();
    }
  }
}

// Standing well inside the screen, the main window has each window centred on it.
TEST_F(WindowKeys, EveryWindowOpensCentredOnItsParent) {
  window->move(300, 250);
  iterate_until([] { return !gtk_events_pending(); });
  for (const Opened& o : every_window()) {
    SCOPED_TRACE(o.name);
    o.open();
    Gtk::Window* win = shown(o.win);
    ASSERT_NE(win, nullptr);
    iterate_until([] { return !gtk_events_pending(); });
    Gtk::Window* parent = win->get_transient_for();
    ASSERT_NE(parent, nullptr);
    Gdk::Rectangle frame, parent_frame;
    win->get_window()->get_frame_extents(frame);
    parent->get_window()->get_frame_extents(parent_frame);
    const int dx = (frame.get_x() + frame.get_width() / 2) - (parent_frame.get_x() + parent_frame.get_width() / 2);
    const int dy = (frame.get_y() + frame.get_height() / 2) - (parent_frame.get_y() + parent_frame.get_height() / 2);
    // A window that grows a little once it is filled keeps the corner GTK gave it.
    EXPECT_LE(std::abs(dx), 20);
    EXPECT_LE(std::abs(dy), 20);
    close_all();
  }
}

TEST_F(WindowKeys, EscapeClosesEveryWindowAsItsCloseOrCancelDoes) {
  for (const Opened& o : every_window()) {
    SCOPED_TRACE(o.name);
    const std::int32_t start = app().start_addr, end = app().end_addr;
    o.open();
    Gtk::Window* win = shown(o.win);
    ASSERT_NE(win, nullptr);
    press(*win, GDK_KEY_Escape);
    EXPECT_TRUE(iterate_until([&] { return !frontend().window_exists(o.win); })) << "still open";
    // Cancel changes nothing: the range stays as it was.
    EXPECT_EQ(app().start_addr, start);
    EXPECT_EQ(app().end_addr, end);
    close_all();
  }
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

// A message box has one answer: Escape gives it, as OK and the window manager's close do.
TEST_F(WindowKeys, EscapeAnswersAMessageBox) {
  answering_frontend().answer_boxes(false);
  bool pressed = false;
  auto presser = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          if (w->get_mapped() && w->get_modal() && w->get_title() == "About Trelliq Loader Utility") {
            press(*w, GDK_KEY_Escape);
            pressed = true;
            return false;
          }
        }
        return true;
      },
      5);
  auto watchdog = Glib::signal_timeout().connect(
      [] {
        gtk_main_quit();
        return false;
      },
      10000);
  help_about();
  watchdog.disconnect();
  presser.disconnect();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(answering_frontend().boxes().size(), 1u);
}

// Return presses Save and Set, the dialogs' default buttons, also where nothing has the focus.
TEST_F(WindowKeys, ReturnPressesTheDefaultButtonOfSaveAndSet) {
  disp_mem();
  ASSERT_NE(shown(Win::Memory), nullptr);
  goto_address(0);
  Gtk::Window* set = shown(Win::Address);
  ASSERT_NE(set, nullptr);
  addr_entry()->set_text("4123");
  set->unset_focus();
  press(*set, GDK_KEY_Return);
  EXPECT_TRUE(iterate_until([&] { return !frontend().window_exists(Win::Address); }));
  EXPECT_EQ(app().start_addr, 0x4123);

  for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter}) {
    save_ram();
    Gtk::Window* save = shown(Win::Save);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(save->get_default_widget(), nullptr);
    EXPECT_EQ(dynamic_cast<Gtk::Button*>(save->get_default_widget())->get_label(), "Save");
    save->unset_focus();
    answering_frontend().clear_boxes();
    press(*save, key);
    EXPECT_TRUE(iterate_until([&] { return !frontend().window_exists(Win::Save); })) << "not saved";
    EXPECT_TRUE(answering_frontend().boxes().empty());
  }
}

}  // namespace
