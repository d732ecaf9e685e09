// The I/O ports window, the CPU clock dialog and the version window as widgets, filled from
// an in-process virtual board or in offline mode.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "../unit/inspect_fixture.h"
#include "core_reset.h"
#include "gui/gui.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "gui_support.h"
#include "core/inspect/io_ports.h"
#include "core/monitor/channel.h"

namespace {

// Opens the I/O ports, CPU clock and version windows with the commands the menu uses, then checks
// the widgets they leave. Helpers search a window's widget tree by type, label or position and
// give back an empty list or null when nothing fits. The fixture builds the main window first; a
// test then picks a connected virtual board or offline mode before it opens anything. Windows go
// away through the main loop, so tests wait for them with closed(), and the reply to a clock write
// has to be taken before the next exchange with the board.
template <class T>
void collect(Gtk::Widget* w, std::vector<T*>& out) {
  // A widget is added before its children, so the result is in tree order, and the tests that
  // compare whole lists of texts depend on that. A match that is itself a container is still
  // searched, so nested matches are found too.
  if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  if (auto* c = dynamic_cast<Gtk::Container*>(w))
    for (Gtk::Widget* child : c->get_children()) collect(child, out);
}

// A null widget gives an empty list, so the helpers built on this can be handed a window that is
// not open.
template <class T>
std::vector<T*> all_of(Gtk::Widget* w) {
  std::vector<T*> out;
  if (w) collect(w, out);
  return out;
}

// The version window's fields by row (a grid lists its children newest first).
std::vector<std::string> version_texts(Gtk::Widget* w) {
  std::vector<std::string> out;
  auto grids = all_of<Gtk::Grid>(w);
  // With no grid, or more than one, the list stays empty and the caller's comparison fails instead
  // of reading the wrong grid.
  if (grids.size() != 1) return out;
  // Asking for cells by row gives the order on screen. A row without an entry in column 1 is
  // skipped, so the list comes out shorter than the expected six.
  for (int row = 0; row < 6; ++row)
    if (auto* e = dynamic_cast<Gtk::Entry*>(grids[0]->get_child_at(1, row))) out.push_back(e->get_text());
  return out;
}

// The captions in column 0, found the same way as the fields in version_texts.
std::vector<std::string> version_labels(Gtk::Widget* w) {
  std::vector<std::string> out;
  auto grids = all_of<Gtk::Grid>(w);
  if (grids.size() != 1) return out;
  for (int row = 0; row < 6; ++row)
    if (auto* l = dynamic_cast<Gtk::Label*>(grids[0]->get_child_at(0, row))) out.push_back(l->get_text());
  return out;
}

// The texts come in tree order, which lets the I/O tests pick fields by index: 2 is the keypad and
// 6 the CPU clock.
std::vector<std::string> entry_texts(Gtk::Widget* w) {
  std::vector<std::string> out;
  for (Gtk::Entry* e : all_of<Gtk::Entry>(w)) out.push_back(e->get_text());
  return out;
}

// The first button whose label matches exactly, or null. Check for null before clicking.
Gtk::Button* button(Gtk::Widget* w, const std::string& label) {
  for (Gtk::Button* b : all_of<Gtk::Button>(w))
    if (b->get_label() == label) return b;
  return nullptr;
}

Gtk::Label* label_with(Gtk::Widget* w, const std::string& text) {
  for (Gtk::Label* l : all_of<Gtk::Label>(w))
    if (l->get_text() == text) return l;
  return nullptr;
}

// Compares the requested size, not the allocated one, so the result does not depend on theme or
// layout.
void expect_readonly_centred(Gtk::Entry* e, int width, int height) {
  EXPECT_FALSE(e->get_editable());
  EXPECT_FLOAT_EQ(e->get_alignment(), 0.5f);
  int w = 0, h = 0;
  e->get_size_request(w, h);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
}

class InspectorWindows : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(session_.ready());
    window->build(MainForm::Picture);
    window->show();
  }
  void TearDown() override {
    // A modal window left open keeps the input grab, and GTK drops close requests to windows
    // outside the grab: later cases run in the same process could not close theirs.
    if (Gtk::Window* v = win(Win::Version))
      if (Gtk::Button* close = button(v, "Close")) close->clicked();
    // Also holds for tests that never opened the version window. It comes before the session
    // closes, while the main loop can still finish the closing.
    EXPECT_TRUE(closed(Win::Version));
    session_.close();
    MainWindowTest::TearDown();
  }

  // The status is set only once the session is connected. Call this before opening a window that
  // should read the board.
  void connect_board() {
    session_.connect(inspect_board());
    set_status(BoardState::Connected);
  }

  static void start_offline() {
    ::go_offline();
    set_status(BoardState::Offline);
  }

  // An mw write leaves all of its reply to the 20 ms poll. The test takes it itself (up to the
  // prompt) before the next exchange, so that exchange starts clean whether or not a poll has
  // run in between. The clock read takes its whole answer itself.
  static void take_write_reply() { EXPECT_EQ(Exchange().wait_for_prompt(), 0); }

  static Gtk::Window* win(Win w) { return gtk_frontend().window_of(w); }

  // Closing frees the window from the main loop; wait for the handle to be gone.
  static bool closed(Win w) {
    // Both lookups of the front end must agree that the window is gone. The wait runs the main
    // loop, which is what lets the closing finish.
    return iterate_until([w] { return !gtk_frontend().window_exists(w) && win(w) == nullptr; });
  }

  VirtualBoard& board() { return session_.board(); }

 private:
  // A member, so it outlives TearDown, which closes the session before the main window's own
  // teardown.
  BoardSession session_{"trelliq-inspect"};
};

TEST_F(InspectorWindows, MenuItemsOpenTheThreeWindows) {
  start_offline();
  ASSERT_NE(main_menu(), nullptr);
  const std::pair<const char*, Win> items[] = {{"/Display/IO Ports", Win::Io},
                                               {"/Setup/System Clock", Win::Clock},
                                               {"/File/Version Info", Win::Version}};
  for (auto [path, w] : items) {
    SCOPED_TRACE(path);
    Gtk::MenuItem* item = main_menu()->find(path);
    ASSERT_NE(item, nullptr);
    item->activate();
    // The version window is modal and comes last in the list; TearDown closes it.
    EXPECT_TRUE(iterate_until([w] { return win(w) != nullptr && win(w)->get_visible(); }));
  }
}

// ---- I/O ports window

TEST_F(InspectorWindows, IoWindowLayoutBeforeTheFirstRead) {
  start_offline();
  // Opens the window without filling it, so the fields still hold their placeholder; disp_io is
  // the call that also reads the values.
  ASSERT_TRUE(do_disp_io());
  Gtk::Window* w = win(Win::Io);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->get_title(), "I/O Ports Display");
  EXPECT_FALSE(w->get_modal());
  EXPECT_EQ(w->get_transient_for(), window);
  EXPECT_EQ(w->get_border_width(), 10u);

  std::vector<std::string> frames;
  for (Gtk::Frame* f : all_of<Gtk::Frame>(w)) {
    frames.push_back(f->get_label());
    float x = 0, y = 0;
    f->get_label_align(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
  }
  // Left column, then right column.
  EXPECT_EQ(frames,
            (std::vector<std::string>{"Main Display $F031", "LEDs $F032", "KeyPad $F011", "IRQ Source $F012",
                                      "UART $F014/15", "CPU Clock $F036", "SPI Controller $F017/18"}));
  std::vector<Gtk::Entry*> entries = all_of<Gtk::Entry>(w);
  // Seven frames but nine fields: the UART and SPI frames cover two ports each.
  ASSERT_EQ(entries.size(), 9u);
  for (Gtk::Entry* e : entries) {
    EXPECT_EQ(e->get_text(), "$XX");
    expect_readonly_centred(e, 60, 20);
  }
  EXPECT_NE(button(w, "Refresh"), nullptr);
  EXPECT_NE(button(w, "Close"), nullptr);

  // A second call returns the same window, not a new one.
  ASSERT_TRUE(do_disp_io());
  EXPECT_EQ(win(Win::Io), w);
}

TEST_F(InspectorWindows, IoWindowShowsTheBoardAndRefreshReadsAgain) {
  connect_board();
  // Listed in the order of the window's fields. The values all differ, so two swapped fields would
  // show up.
  const std::pair<std::uint16_t, std::uint8_t> values[] = {
      {0xF031, 0x5A}, {0xF032, 0x0F}, {0xF011, 0x37}, {0xF012, 0x80}, {0xF014, 0x01},
      {0xF015, 0x41}, {0xF036, 0x02}, {0xF017, 0x03}, {0xF018, 0xC3},
  };
  for (auto [addr, value] : values) board().poke(addr, value);

  disp_io();
  Gtk::Window* w = win(Win::Io);
  ASSERT_NE(w, nullptr);
  // The keypad field shows the current value, then the previous one, which is $FF before any
  // earlier read.
  EXPECT_EQ(entry_texts(w), (std::vector<std::string>{"$5A", "$0F", "$37/$FF", "$80", "$01", "$41",
                                                      "$02 (6.25 MHz)", "$03", "$C3"}));
  EXPECT_EQ(main_status_text(), "Connected");
  EXPECT_EQ(win(Win::Progress), nullptr);

  // The keypad goes from $37 to $44, so after Refresh its field reads "$44/$37".
  board().poke(0xF011, 0x44);
  board().poke(0xF036, 0x80);
  ASSERT_NE(button(w, "Refresh"), nullptr);
  button(w, "Refresh")->clicked();
  // Read straight after the click with no wait: Refresh has to fill the fields before its handler
  // returns.
  std::vector<std::string> texts = entry_texts(w);
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[2], "$44/$37");
  EXPECT_EQ(texts[6], "$80 (1.52 kHz)");

  button(w, "Close")->clicked();
  EXPECT_TRUE(closed(Win::Io));
  // keypad_prev outlives the window.
  disp_io();
  ASSERT_NE(win(Win::Io), nullptr);
  // The keypad still holds $44, and the previous value is the $44 read by the window now closed,
  // not the initial $FF.
  EXPECT_EQ(entry_texts(win(Win::Io))[2], "$44/$44");
}

TEST_F(InspectorWindows, IoWindowOfflineFromTheMenu) {
  start_offline();
  disp_io();
  Gtk::Window* w = win(Win::Io);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(entry_texts(w), std::vector<std::string>(9, "offline"));
  EXPECT_EQ(main_status_text(), "Offline");

  // The window manager's close does what Close does.
  GdkEventAny ev{};
  // The event is handed directly to the window, so the test does not depend on a window manager.
  ev.type = GDK_DELETE;
  w->event(reinterpret_cast<GdkEvent*>(&ev));
  EXPECT_TRUE(closed(Win::Io));
}

TEST_F(InspectorWindows, IoRegisterAndClockWindowsGoWithTheMainWindow) {
  start_offline();
  disp_io();
  disp_cpu_reg();
  set_cpu_clock();
  ASSERT_NE(win(Win::Io), nullptr);
  ASSERT_NE(win(Win::Registers), nullptr);
  ASSERT_NE(win(Win::Clock), nullptr);

  gui().close_main();
  // The main window is gone at this point, so the fixture's pointer must not be used again.
  window = nullptr;
  EXPECT_TRUE(closed(Win::Io));
  EXPECT_TRUE(closed(Win::Registers));
  EXPECT_TRUE(closed(Win::Clock));
}

// ---- CPU clock dialog

struct ClockWidgets {
  Gtk::Scale* scale = nullptr;
  Gtk::Entry* value = nullptr;
  Gtk::Label* unit = nullptr;
};

// A field is set only when exactly one candidate exists and otherwise stays null, so tests assert
// on the fields before using them.
ClockWidgets clock_widgets(Gtk::Window* w) {
  ClockWidgets c;
  auto scales = all_of<Gtk::Scale>(w);
  auto entries = all_of<Gtk::Entry>(w);
  if (scales.size() == 1) c.scale = scales[0];
  if (entries.size() == 1) c.value = entries[0];
  // The unit label is the one beside the entry.
  if (c.value)
    if (auto* box = dynamic_cast<Gtk::Box*>(c.value->get_parent())) {
      // Searching only the entry's own box keeps the "min" and "max" labels out of the count.
      auto labels = all_of<Gtk::Label>(box);
      if (labels.size() == 1) c.unit = labels[0];
    }
  return c;
}

// Joins number and unit, as in "12.5 MHz". A missing widget gives "?", which fails the comparison
// instead of dereferencing null.
std::string readout(const ClockWidgets& c) {
  if (!c.value || !c.unit) return "?";
  return std::string(c.value->get_text()) + " " + std::string(c.unit->get_text());
}

TEST_F(InspectorWindows, ClockDialogOfflineKeepsItsDividerAcrossOpenings) {
  start_offline();
  set_cpu_clock();
  Gtk::Window* w = win(Win::Clock);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->get_title(), "Set the CPU Clock - offline");
  EXPECT_FALSE(w->get_modal());
  EXPECT_EQ(w->get_transient_for(), window);
  ClockWidgets c = clock_widgets(w);
  ASSERT_NE(c.scale, nullptr);
  ASSERT_NE(c.value, nullptr);
  ASSERT_NE(c.unit, nullptr);

  auto adj = c.scale->get_adjustment();
  EXPECT_EQ(adj->get_lower(), 0);
  EXPECT_EQ(adj->get_upper(), 255);
  EXPECT_EQ(adj->get_step_increment(), 1);
  EXPECT_EQ(adj->get_page_increment(), 1);
  // GTK limits an adjustment's value to upper minus page size, so a page size of 0 is what lets
  // the slider reach 255.
  EXPECT_EQ(adj->get_page_size(), 0);
  EXPECT_FALSE(c.scale->get_draw_value());
  EXPECT_FALSE(c.value->get_editable());
  EXPECT_NE(label_with(w, "min"), nullptr);
  EXPECT_NE(label_with(w, "max"), nullptr);

  // The slider runs opposite to the divider: position = 255 - divider. Divider 0, the fastest
  // clock, is therefore at 255.
  EXPECT_EQ(adj->get_value(), 255);
  EXPECT_EQ(readout(c), "12.5 MHz");

  // 255 - 127 = 128, so Apply stores divider $80.
  adj->set_value(127);
  EXPECT_EQ(readout(c), "1.52 kHz");
  button(w, "Apply")->clicked();
  // Apply keeps the dialog open; only Close ends it here.
  EXPECT_EQ(win(Win::Clock), w);
  EXPECT_EQ(app().offline_clock_divider, 0x80);
  button(w, "Close")->clicked();
  ASSERT_TRUE(closed(Win::Clock));

  set_cpu_clock();
  ASSERT_NE(win(Win::Clock), nullptr);
  // The earlier widget pointers belonged to the closed dialog, so they are looked up again in the
  // new one.
  c = clock_widgets(win(Win::Clock));
  ASSERT_NE(c.scale, nullptr);
  EXPECT_EQ(c.scale->get_adjustment()->get_value(), 127);
  EXPECT_EQ(readout(c), "1.52 kHz");
}

TEST_F(InspectorWindows, ClockDialogShowsTheSlowestClockWithoutAMove) {
  // Divider $FF puts the slider at 0, where it starts: only the emission at build fills the readout.
  start_offline();
  // Set before the dialog opens, since the slider takes its starting position from it: 255 - 255 =
  // 0.
  app().offline_clock_divider = 0xFF;
  set_cpu_clock();
  ClockWidgets c = clock_widgets(win(Win::Clock));
  ASSERT_NE(c.scale, nullptr);
  EXPECT_EQ(c.scale->get_adjustment()->get_value(), 0);
  EXPECT_EQ(readout(c), "2 Hz");
}

TEST_F(InspectorWindows, ClockDialogOnlineWritesOnOkAndApplyOnly) {
  connect_board();
  board().poke(0xF036, 0x00);
  set_cpu_clock();
  Gtk::Window* w = win(Win::Clock);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->get_title(), "Set the CPU Clock");
  ClockWidgets c = clock_widgets(w);
  ASSERT_NE(c.scale, nullptr);
  EXPECT_EQ(c.scale->get_adjustment()->get_value(), 255);
  EXPECT_EQ(readout(c), "12.5 MHz");

  // Drops the traffic from opening the dialog, so whatever arrives after this was caused by Close.
  board().clear_received();
  button(w, "Close")->clicked();
  EXPECT_TRUE(closed(Win::Clock));
  // Give a stray write time to arrive before asserting there was none.
  iterate_until([] { return false; }, 300);
  EXPECT_EQ(board().received(), "");

  // The menu command while open reads the board again and drops an unapplied position.
  set_cpu_clock();
  w = win(Win::Clock);
  ASSERT_NE(w, nullptr);
  c = clock_widgets(w);
  ASSERT_NE(c.scale, nullptr);
  // Moves the slider without applying it. Opening again must replace 100 with the board's divider:
  // 255 - 2 = 253.
  c.scale->get_adjustment()->set_value(100);
  board().poke(0xF036, 0x02);
  set_cpu_clock();  // right after the last read, with no poll between them
  EXPECT_EQ(win(Win::Clock), w);
  EXPECT_EQ(c.scale->get_adjustment()->get_value(), 253);
  EXPECT_EQ(readout(c), "6.25 MHz");

  // Position 0 is divider 255, hence the "ff" in the expected write.
  c.scale->get_adjustment()->set_value(0);
  board().clear_received();
  button(w, "Apply")->clicked();
  EXPECT_TRUE(board().wait_received("mw ff f036 1\n", 5000)) << board().received();
  // The wait shows that the command arrived; this comparison shows that nothing else was sent with
  // it.
  EXPECT_EQ(board().received(), "mw ff f036 1\n");
  take_write_reply();
  EXPECT_EQ(win(Win::Clock), w);
  // The memory is polled because the board may store the byte a little after receiving the
  // command.
  EXPECT_TRUE(iterate_until([&] { return board().memory(0xF036, 1)[0] == 0xFF; }));

  // Position 255 is divider 0. OK sends the same kind of write as Apply and then closes the
  // dialog.
  c.scale->get_adjustment()->set_value(255);
  board().clear_received();
  button(w, "OK")->clicked();
  EXPECT_TRUE(board().wait_received("mw 00 f036 1\n", 5000)) << board().received();
  EXPECT_EQ(board().received(), "mw 00 f036 1\n");
  take_write_reply();
  EXPECT_TRUE(closed(Win::Clock));
  EXPECT_TRUE(iterate_until([&] { return board().memory(0xF036, 1)[0] == 0x00; }));
}

// ---- Version information window

TEST_F(InspectorWindows, VersionWindowShowsTheBoardsInfo) {
  connect_board();
  // Divider $80 should appear in the clock row as "1.52 kHz", the same text the I/O window and the
  // clock dialog give for it.
  board().poke(0xF036, 0x80);
  version_info();
  Gtk::Window* w = win(Win::Version);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->get_title(), "Version Information");
  EXPECT_TRUE(w->get_modal());
  EXPECT_EQ(w->get_transient_for(), window);

  EXPECT_EQ(version_labels(w),
            (std::vector<std::string>{"FPGA version:", "CPU version:", "ROM monitor version:",
                                      "CPU clock speed:", "SPI flash signature:", "Loader version:"}));
  for (Gtk::Entry* e : all_of<Gtk::Entry>(w)) expect_readonly_centred(e, 60, 20);
  EXPECT_EQ(version_texts(w), (std::vector<std::string>{"2.1", "1.3", "1.3", "1.52 kHz", "1.4", "1.3"}));
  Gtk::Button* close = button(w, "Close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(w->get_focus(), close);

  close->clicked();
  EXPECT_TRUE(closed(Win::Version));
}

TEST_F(InspectorWindows, VersionWindowOfflineAndPendingRows) {
  start_offline();
  version_info();
  ASSERT_NE(win(Win::Version), nullptr);
  // The loader version stays "1.3" offline and with a silent board, so that row does not depend on
  // an answer.
  EXPECT_EQ(version_texts(win(Win::Version)),
            (std::vector<std::string>{"offline", "offline", "offline", "offline", "offline", "1.3"}));
  button(win(Win::Version), "Close")->clicked();
  // The modal window must be gone before the second half opens a new one; otherwise win() could
  // return the old window.
  ASSERT_TRUE(closed(Win::Version));

  // A board that does not answer leaves the pending text in the board's rows.
  reset_core();
  connect_board();
  // Silenced only after the connection is up, so it is the version queries that go unanswered.
  board().command("silent");
  version_info();
  ASSERT_NE(win(Win::Version), nullptr);
  EXPECT_EQ(version_texts(win(Win::Version)),
            (std::vector<std::string>{"*****", "*****", "*****", "*****", "*****", "1.3"}));
}

}  // namespace
