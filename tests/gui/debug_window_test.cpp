// The debugger in the windows, against an in-process virtual board, read as assistive technology
// reads it (the accessibility tree): the Debug menu, the marks of what changed in the register,
// I/O and memory windows, the line at the program counter, and the runs of Step N and Run to
// Address with their dialogs and their Cancel.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "a11y_find.h"
#include "core/app_state.h"
#include "core/handlers.h"
#include "core/inspect/stepping.h"
#include "core/inspect/walker.h"
#include "gui/change_marks.h"
#include "gui/gui.h"
#include "gui/handlers.h"
#include "gui_support.h"
#include "widget_find.h"

namespace {

const char* const REGISTER_FRAMES[] = {"Program Counter", "Instruction Reg", "Accumulator", "Index Reg",
                                       "Stack Pointer",   "Interrupt Vector", "I", "O", "N", "Z", "C"};

std::size_t step_bytes(const VirtualBoard& b) {
  const std::string r = b.received();
  return static_cast<std::size_t>(std::count(r.begin(), r.end(), '\x01'));
}

void poke_led_counter(VirtualBoard& b) {
  const std::string text = file_text(std::string(TRELLIQ_SOURCE_DIR) + "/examples/led_counter.ram");
  for (const auto& [addr, value] : ram_data_bytes(text))
    b.poke(static_cast<std::uint16_t>(addr), static_cast<std::uint8_t>(value));
}

// The entry inside the frame labelled label (the register window's frames hold one each).
Gtk::Entry* entry_in(Gtk::Widget* root, const std::string& label) {
  for (Gtk::Frame* f : all_of<Gtk::Frame>(root))
    if (f->get_label() == label) return first_of<Gtk::Entry>(f);
  return nullptr;
}

class DebugWindows : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    window->build(MainForm::Picture);
  }

  static Gtk::Window* registers() { return gtk_frontend().window_of(Win::Registers); }

  // The frames whose field reads "changed" to assistive technology.
  static std::vector<std::string> described_changed(Gtk::Window* w, const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames) {
      const std::string d = field_description(*w, f);
      EXPECT_NE(d, "<none>") << f << ": no field in the accessibility tree";
      if (d == CHANGED_DESCRIPTION) out.push_back(f);
    }
    return out;
  }
  static std::vector<std::string> register_marks() {
    return described_changed(registers(), std::vector<std::string>(std::begin(REGISTER_FRAMES), std::end(REGISTER_FRAMES)));
  }

  // Runs an item of the main menu as a click on it does.
  static void activate(const std::string& path) {
    Gtk::MenuItem* item = main_menu()->find(path);
    ASSERT_NE(item, nullptr) << path;
    item->activate();
  }

  // The character offset in the walker's view of a text, searched from the last listing on.
  static int listing_offset(const std::string& text) {
    auto buffer = mem_view()->get_buffer();
    const std::string all = buffer->get_text(true);
    const std::size_t last = all.rfind("\n\n");
    const std::size_t at = all.find(text, last == std::string::npos ? 0 : last);
    return at == std::string::npos ? -1 : static_cast<int>(at);  // the listing is ASCII
  }
};

TEST_F(DebugWindows, TheDebugMenuStandsBetweenToolsAndHelpWithItsTwoItems) {
  AtkObject* bar = find_accessible(accessible(*window), ATK_ROLE_MENU_BAR);
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> menus;
  for (AtkObject* m : children(bar)) menus.push_back(name_of(m));
  EXPECT_EQ(menus, (std::vector<std::string>{"File", "Setup", "Display", "Memory", "Tools", "Debug", "Help"}));
  AtkObject* debug = find_accessible(bar, ATK_ROLE_MENU, "Debug");
  ASSERT_NE(debug, nullptr);
  std::vector<std::string> items;
  for (AtkObject* i : children(debug)) items.push_back(name_of(i));
  EXPECT_EQ(items, (std::vector<std::string>{"Step N...", "Run to Address..."}));
  // Their accelerators open their dialogs (offline: the connect rule lets them).
  go_offline();
  open_and_reset("");
  GtkWindow* main = GTK_WINDOW(window->gobj());
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main), GDK_KEY_u, GDK_MOD1_MASK));
  ASSERT_TRUE(gui().step);
  EXPECT_EQ(gui().step->get_title(), "Run to Address");
  gui().step->cancel();
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main), GDK_KEY_n, GDK_MOD1_MASK));
  ASSERT_TRUE(gui().step);
  EXPECT_EQ(gui().step->get_title(), "Step N");
  gui().step->cancel();
}

TEST_F(DebugWindows, AStepThatChangesOnlyThePcMarksThePcBoldInTheAccentAndSaysSo) {
  start_board();
  disp_cpu_reg();
  ASSERT_NE(registers(), nullptr);
  EXPECT_EQ(register_marks(), std::vector<std::string>{});
  do_step();
  EXPECT_EQ(register_marks(), std::vector<std::string>{"Program Counter"});

  // What the eye sees: bold, in another colour than the fields beside it; the text as it was.
  Gtk::Entry* pc = entry_in(registers(), "Program Counter");
  Gtk::Entry* ir = entry_in(registers(), "Instruction Reg");
  ASSERT_TRUE(pc && ir);
  EXPECT_EQ(pc->get_text(), "$4001");
  auto weight = [](Gtk::Entry* e) {
    auto style = e->get_style_context();
    return style->get_font(style->get_state()).get_weight();
  };
  auto color = [](Gtk::Entry* e) {
    auto style = e->get_style_context();
    return style->get_color(style->get_state()).to_string();
  };
  EXPECT_TRUE(iterate_until([&] { return weight(pc) == Pango::WEIGHT_BOLD; })) << weight(pc);
  EXPECT_NE(weight(ir), Pango::WEIGHT_BOLD);
  EXPECT_NE(color(pc), color(ir));

  // A refresh that finds the same values marks nothing.
  Gtk::Button* refresh = button(registers(), "Refresh");
  ASSERT_NE(refresh, nullptr);
  refresh->clicked();
  EXPECT_EQ(register_marks(), std::vector<std::string>{});
  EXPECT_FALSE(is_marked_changed(*pc));
}

TEST_F(DebugWindows, TheFlagsThatChangeAreMarked) {
  start_board();
  disp_cpu_reg();
  CpuRegisters r = board->registers();
  r.sr = 0x0A;  // O and Z
  board->set_registers(r);
  button(registers(), "Refresh")->clicked();
  EXPECT_EQ(register_marks(), (std::vector<std::string>{"O", "Z"}));
  EXPECT_EQ(entry_in(registers(), "Z")->get_text(), "1");
}

TEST_F(DebugWindows, TheIoWindowsRefreshMarksTheRegisterThatChanged) {
  start_board();
  disp_io();
  Gtk::Window* io = gtk_frontend().window_of(Win::Io);
  ASSERT_NE(io, nullptr);
  const std::vector<std::string> frames = {"Main Display $F031", "LEDs $F032", "KeyPad $F011", "IRQ Source $F012",
                                           "CPU Clock $F036"};
  EXPECT_EQ(described_changed(io, frames), std::vector<std::string>{});
  board->poke(0xF032, 0x81);
  button(io, "Refresh")->clicked();
  EXPECT_EQ(described_changed(io, frames), std::vector<std::string>{"LEDs $F032"});
  EXPECT_TRUE(is_marked_changed(*entry_in(io, "LEDs $F032")));
}

TEST_F(DebugWindows, AListingMarksTheBytesThatDifferFromTheFetchBefore) {
  start_board();
  disp_mem();
  ASSERT_NE(mem_view(), nullptr);
  board->poke(0x4013, 0xAB);
  view_refresh();
  const std::string text = mem_view()->get_buffer()->get_text(true);
  AtkObject* view = accessible(*mem_view());
  const int changed = listing_offset("4010  00 00 00 AB") + 15;
  ASSERT_GT(changed, 15);
  EXPECT_EQ(text.substr(static_cast<std::size_t>(changed), 2), "AB");
  std::map<std::string, std::string> at = text_attributes(view, changed);
  EXPECT_EQ(at["weight"], "700") << "the changed byte is bold";
  EXPECT_FALSE(at["fg-color"].empty()) << "and in the accent colour";
  EXPECT_EQ(text_attributes(view, changed - 3)["weight"], "") << "its neighbour is not marked";
  EXPECT_EQ(text_attributes(view, listing_offset("4000  00"))["weight"], "");
  // The marks are tags only: the listing reads as the renderer wrote it.
  EXPECT_NE(text.find("4010  00 00 00 AB 00 00 00 00  00 00 00 00 00 00 00 00  ...."), std::string::npos);
}

TEST_F(DebugWindows, TheLineAtThePcIsHighlightedAndKeptInViewAfterEachStep) {
  start_board();
  poke_led_counter(*board);
  app().end_addr = 0x4FFF;  // a long listing: the PC's line is far above its end
  disp_mem();
  gui().select_walker_view(WalkerView::Disassembly);
  Gtk::TextView* tv = mem_view();
  ASSERT_NE(tv, nullptr);
  AtkObject* view = accessible(*tv);
  ASSERT_TRUE(iterate_until([&] { return gtk_events_pending() == FALSE; }));
  const std::string before = tv->get_buffer()->get_text(true);

  do_step();  // to $4002
  const int line_4002 = listing_offset("4002 (99) STA");
  const int line_4000 = listing_offset("4000 (90) LDA");
  ASSERT_GE(line_4002, 0);
  EXPECT_FALSE(text_attributes(view, line_4002)["bg-color"].empty()) << "the PC's line is highlighted";
  EXPECT_TRUE(text_attributes(view, line_4000)["bg-color"].empty());
  EXPECT_EQ(tv->get_buffer()->get_text(true), before) << "the characters of the listing stay as they are";

  auto line_in_view = [&](int offset) {
    Gdk::Rectangle visible, at;
    tv->get_visible_rect(visible);
    tv->get_iter_location(tv->get_buffer()->get_iter_at_offset(offset), at);
    return at.get_y() >= visible.get_y() && at.get_y() + at.get_height() <= visible.get_y() + visible.get_height();
  };
  EXPECT_TRUE(iterate_until([&] { return line_in_view(line_4002); })) << "kept in view";

  do_step();  // to $4005: the highlight moves with the PC
  const int line_4005 = listing_offset("4005 (A0) BLDX");
  EXPECT_FALSE(text_attributes(view, line_4005)["bg-color"].empty());
  EXPECT_TRUE(text_attributes(view, line_4002)["bg-color"].empty());
  EXPECT_TRUE(iterate_until([&] { return line_in_view(line_4005); }));
}

// Done as a user does it: load the example, Debug/Run to Address..., $4009, Run; the registers
// change step by step and what changed is marked.
TEST_F(DebugWindows, RunToAddressFromTheMenuStepsToTheAddress) {
  start_board();
  answering_frontend().file_answer = std::string(TRELLIQ_SOURCE_DIR) + "/examples/led_counter.ram";
  load_ram();
  ASSERT_EQ(board->memory(0x4000, 3), (std::vector<std::uint8_t>{0x90, 0x00, 0x99}));
  do_reset();
  disp_cpu_reg();
  board->clear_received();

  activate("/Debug/Run to Address...");
  StepDialog* dialog = gui().step.get();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_title(), "Run to Address");
  EXPECT_TRUE(dialog->get_modal());
  EXPECT_EQ(dialog->count().get_value_as_int(), 1000) << "at most 1,000 steps unless asked otherwise";
  EXPECT_EQ(dialog->address().get_text(), "4000") << "where the program counter stands";

  std::vector<std::string> pcs;
  Gtk::Entry* pc = entry_in(registers(), "Program Counter");
  ASSERT_NE(pc, nullptr);
  auto seen = pc->signal_changed().connect([&] { pcs.push_back(pc->get_text()); });
  dialog->address().set_text("4009");
  button(dialog, "Run")->clicked();
  seen.disconnect();

  EXPECT_FALSE(gui().step) << "the dialog went before the run";
  EXPECT_EQ(step_bytes(*board), 4u);
  EXPECT_EQ(pcs, (std::vector<std::string>{"$4002", "$4005", "$4008", "$4009"}));
  EXPECT_EQ(main_status_text(), "Single Step: at $4009 after 4 steps");
  EXPECT_EQ(register_marks(), (std::vector<std::string>{"Program Counter", "Instruction Reg"}));
  EXPECT_EQ(entry_in(registers(), "Instruction Reg")->get_text(), "$83");
  EXPECT_FALSE(gtk_frontend().window_exists(Win::Progress));

  // The next time the dialog offers the address run to.
  activate("/Debug/Run to Address...");
  ASSERT_TRUE(gui().step);
  EXPECT_EQ(gui().step->address().get_text(), "4009");
  gui().step->cancel();
}

TEST_F(DebugWindows, RunToTakesTheAddressByTheAddressDialogsRules) {
  start_board();
  struct Typed {
    const char* text;
    unsigned most;
    const char* status;
  };
  // Leading hex digits count; text without any is $0000, which the board does not reach here.
  const Typed cases[] = {{"4003zz", 100, "Single Step: at $4003 after 3 steps"},
                         {"zz", 2, "Single Step: $0000 not reached in 2 steps"}};
  for (const Typed& t : cases) {
    do_reset();
    activate("/Debug/Run to Address...");
    ASSERT_TRUE(gui().step);
    gui().step->address().set_text(t.text);
    gui().step->count().set_value(t.most);
    gui().step->go();
    EXPECT_EQ(main_status_text(), t.status) << t.text;
  }
}

TEST_F(DebugWindows, StepNStepsTheCountAndShowsTheStepNumber) {
  start_board();
  board->clear_received();
  activate("/Debug/Step N...");
  ASSERT_TRUE(gui().step);
  EXPECT_EQ(gui().step->get_title(), "Step N");
  gui().step->count().set_value(5);
  // Every text the status line shows during the run.
  status_printf("before the run");
  Gtk::Label* line = nullptr;
  for (Gtk::Label* l : all_of<Gtk::Label>(window))
    if (l->get_text() == "before the run") line = l;
  ASSERT_NE(line, nullptr);
  std::vector<std::string> status;
  auto watch = line->property_label().signal_changed().connect([&] { status.push_back(line->get_text()); });
  button(gui().step.get(), "Step")->clicked();
  watch.disconnect();
  EXPECT_EQ(step_bytes(*board), 5u);
  EXPECT_EQ(main_status_text(), "Single Step: 5 steps");
  std::vector<std::string> numbers;
  std::copy_if(status.begin(), status.end(), std::back_inserter(numbers),
               [](const std::string& s) { return s.rfind("Step ", 0) == 0; });
  EXPECT_EQ(numbers, (std::vector<std::string>{"Step 1 of 5", "Step 2 of 5", "Step 3 of 5", "Step 4 of 5", "Step 5 of 5"}));
  ASSERT_NE(registers(), nullptr);
  EXPECT_EQ(entry_in(registers(), "Program Counter")->get_text(), "$4005");
}

// Cancel and Escape stop a run at once: the step being answered completes, no other goes out.
// Closing the main window (the program told to end) stops it the same way.
TEST_F(DebugWindows, CancelEscapeAndTheEndOfTheProgramStopTheRun) {
  start_board();
  enum class Press { Cancel, Escape, CloseMain };
  for (const Press press : {Press::Cancel, Press::Escape, Press::CloseMain}) {
    SCOPED_TRACE(static_cast<int>(press));
    do_reset();
    board->clear_received();
    activate("/Debug/Step N...");
    ASSERT_TRUE(gui().step);
    gui().step->count().set_value(60000);
    bool pressed = false;
    auto user = Glib::signal_timeout().connect(
        [&] {
          ProgressWindow* p = gui().progress.get();
          if (pressed || !p || step_bytes(*board) < 3) return true;
          pressed = true;
          if (press == Press::CloseMain) {
            gui().end_main_loop();  // what the window manager's close of the main window does
          } else if (press == Press::Escape) {
            GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
            e->key.window = GDK_WINDOW(g_object_ref(p->get_window()->gobj()));
            e->key.keyval = GDK_KEY_Escape;
            gtk_widget_event(GTK_WIDGET(p->gobj()), e);
            gdk_event_free(e);
          } else if (Gtk::Button* cancel = button(p, "Cancel")) {
            cancel->clicked();
          }
          return true;
        },
        2);
    gui().step->go();
    user.disconnect();
    EXPECT_TRUE(pressed);
    const std::size_t sent = step_bytes(*board);
    EXPECT_GE(sent, 3u);
    EXPECT_LT(sent, 60000u);
    EXPECT_EQ(main_status_text(), "Single Step: stopped after " + std::to_string(sent) + " of 60000 steps");
    char pc[8];
    std::snprintf(pc, sizeof pc, "$%4.4X", static_cast<unsigned>(0x4000 + sent));
    EXPECT_EQ(entry_in(registers(), "Program Counter")->get_text(), pc)
        << "the last answer was read whole";
    EXPECT_FALSE(gtk_frontend().window_exists(Win::Progress));
    if (press == Press::CloseMain) {
      gui().close_main();  // the program would end here; the test goes on with a new main window
      window = &gui().open_main();
      window->build(MainForm::Picture);
      gui().read_line();
    }
  }
}

TEST_F(DebugWindows, ARunStopsAtTheMaximumAndOnAHaltedCpu) {
  start_board();
  activate("/Debug/Run to Address...");
  gui().step->address().set_text("5000");
  gui().step->count().set_value(3);
  gui().step->go();
  EXPECT_EQ(main_status_text(), "Single Step: $5000 not reached in 3 steps");

  board->poke(0x4004, 0x01);  // HALT, two NOPs on
  activate("/Debug/Run to Address...");
  gui().step->address().set_text("5000");
  gui().step->count().set_value(1000);
  gui().step->go();
  EXPECT_EQ(main_status_text(), "Reset: the CPU is halted, 2 steps done");
  EXPECT_EQ(app().board_state, BoardState::Reset);
}

TEST_F(DebugWindows, TheDialogsCancelAndEscapeRunNothing) {
  start_board();
  board->clear_received();
  activate("/Debug/Step N...");
  ASSERT_TRUE(gui().step);
  button(gui().step.get(), "Cancel")->clicked();
  EXPECT_FALSE(gui().step);
  activate("/Debug/Run to Address...");
  ASSERT_TRUE(gui().step);
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(gui().step->get_window()->gobj()));
  e->key.keyval = GDK_KEY_Escape;
  gtk_widget_event(GTK_WIDGET(gui().step->gobj()), e);
  gdk_event_free(e);
  EXPECT_FALSE(gui().step);
  EXPECT_EQ(board->received(), "");
}

}  // namespace
