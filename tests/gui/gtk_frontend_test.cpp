/*
 * Exercises the GTK front end on real windows: message boxes, the progress window, text views,
 * window creation and the file chooser. Calls go in through frontend(), and the outcome is read
 * back from gtk_frontend(), gui() or the widgets themselves. FrontendTest puts the Terminal form
 * in the main window and waits until it is mapped; FileDialogTest adds a scratch directory and a
 * state folder of its own. Message boxes and the real chooser block in a nested main loop, so a
 * test that has to act on one installs a timeout first, makes the blocking call, and disconnects
 * the timeout afterwards.
 */
#include "gui/gtk_frontend.h"
#include "core_reset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/handlers.h"
#include "gui/dialog_folder.h"
#include "gui/handlers.h"
#include "gui_support.h"
#include "key_press.h"
#include "widget_find.h"

namespace {

// Hidden windows are skipped, so null means that no visible window has the title, not that none
// exists.
Gtk::Window* toplevel_titled(const std::string& title) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_visible() && w->get_title() == title) return w;
  }
  return nullptr;
}

// Depth-first search that tests w itself before its children, so the first match in packing order
// wins. A null w gives null, because both casts of it fail.
template <class T>
T* find_child(Gtk::Widget* w) {
  if (auto* hit = dynamic_cast<T*>(w)) return hit;
  if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (T* hit = find_child<T>(child)) return hit;
    }
  }
  return nullptr;
}

// The chooser can be in the toplevel list before it is on screen. Asking for a mapped one keeps
// the timeouts from acting on it too early.
Gtk::FileChooserDialog* mapped_file_dialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (auto* d = dynamic_cast<Gtk::FileChooserDialog*>(w); d != nullptr && d->get_mapped()) return d;
  return nullptr;
}

class FrontendTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    window->build(MainForm::Terminal);
    // Later checks compare box sizes with this window and read its GDK window, and both need it on
    // screen first.
    ASSERT_TRUE(iterate_until([&] { return window->get_mapped(); }));
  }
};

// Ends a message box's nested loop that a test failed to close, so the test fails instead of hanging.
sigc::connection box_watchdog() {
  // gtk_main_quit() ends the innermost loop, which is the box's own while message_box() blocks.
  // The caller must disconnect this once the box has returned; otherwise it fires ten seconds
  // later, reports a failure and quits whichever loop is running then.
  return Glib::signal_timeout().connect(
      [] {
        ADD_FAILURE() << "message box still open";
        gtk_main_quit();
        return false;
      },
      10000);
}

TEST_F(FrontendTest, AnsweredMessageBoxesAreRecordedAndReturn) {
  frontend().message_box(Win::Main, "ERROR", "Cannot open \"x\"!");
  // The percent signs must come back untouched, which shows that the text is not used as a format
  // string.
  frontend().message_box(Win::Registers, "T", "100% %s");
  const auto& boxes = answering_frontend().boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].parent, Win::Main);
  EXPECT_EQ(boxes[0].title, "ERROR");
  EXPECT_EQ(boxes[0].text, "Cannot open \"x\"!");
  EXPECT_EQ(boxes[1].text, "100% %s");
  EXPECT_EQ(toplevel_titled("ERROR"), nullptr);  // gone once answered
}

// The box as a user meets it: modal over its parent, OK focused, its text selectable for a copy;
// the window manager's close ends it like OK and the caller goes on.
TEST_F(FrontendTest, WindowManagerCloseEndsTheBoxLikeOk) {
  // Turns off the automatic answer that MainWindowTest::SetUp switched on, so the box stays up
  // until the watcher closes it.
  answering_frontend().answer_boxes(false);
  bool modal = false, transient = false, ok_focused = false, label_left = false, selectable = false;
  std::string label_text;
  // Polls every 5 ms from inside the box's nested loop; returning true asks for another try.
  // Capturing locals by reference works because message_box() does not return before the box has
  // ended.
  auto watcher = Glib::signal_timeout().connect(
      [&] {
        Gtk::Window* box = toplevel_titled("Box title");
        if (box == nullptr || !box->get_mapped()) return true;
        modal = box->get_modal();
        transient = box->get_transient_for() == window;
        auto* ok = find_child<Gtk::Button>(box);
        ok_focused = ok != nullptr && box->get_focus() == ok && ok->get_label() == "OK";
        // The button's caption is a label as well. The search yields the message because it is
        // packed ahead of the button.
        auto* label = find_child<Gtk::Label>(box->get_child());
        if (label != nullptr) {
          label_text = label->get_text();
          label_left = label->get_justify() == Gtk::JUSTIFY_LEFT;
          selectable = label->get_selectable();
        }
        // Asks for the close the way a window manager does, through a delete event. The properties
        // are read before this, since the box may be gone afterwards.
        box->close();
        return false;
      },
      5);
  auto watchdog = box_watchdog();
  frontend().message_box(Win::Main, "Box title", "line one\nline two");
  // Both timeouts go before the checks: the watchdog would report a box that has already closed,
  // and the watcher holds references to this test's locals.
  watchdog.disconnect();
  watcher.disconnect();
  EXPECT_TRUE(modal);
  EXPECT_TRUE(transient);
  EXPECT_TRUE(ok_focused);
  EXPECT_TRUE(label_left);
  EXPECT_TRUE(selectable);
  EXPECT_EQ(label_text, "line one\nline two");
  EXPECT_EQ(toplevel_titled("Box title"), nullptr);
}

// A box is as tall as its text and its button: a long reason wraps into a few lines instead of
// standing a word a line in a box taller than the main window.
TEST_F(FrontendTest, TheBoxIsSizedToItsText) {
  answering_frontend().answer_boxes(false);
  // Two reasons long enough to wrap and one short text, so the size is checked both for growing
  // with the text and for staying small without it.
  const std::string texts[] = {
      "Cannot open \"/dev/ttyUSB0\"!\nNo such file or directory\n"
      "Choose the board's port in Setup/Communications Port, or start a virtual board with trelliq-sim.",
      "Cannot open \"/dev/ttyUSB0\"!\nPermission denied (your user must be in the group \"dialout\" that owns the "
      "device: sudo adduser $USER dialout, then log in again)\n"
      "Choose the board's port in Setup/Communications Port, or start a virtual board with trelliq-sim.",
      "short",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    int box_h = 0, box_w = 0, label_h = 0, label_need = 0, button_h = 0, lines = 0;
    auto watcher = Glib::signal_timeout().connect(
        [&] {
          Gtk::Window* box = toplevel_titled("Sized");
          if (box == nullptr || !box->get_mapped()) return true;
          auto* label = find_child<Gtk::Label>(box->get_child());
          auto* ok = find_child<Gtk::Button>(box);
          // A widget that has not been laid out yet reports a width of 1, so the measuring waits
          // for a later tick.
          if (label == nullptr || ok == nullptr || label->get_allocated_width() <= 1) return true;
          box_h = box->get_allocated_height();
          box_w = box->get_allocated_width();
          label_h = label->get_allocated_height();
          int min = 0, nat = 0;
          // The height the text wants at the width it was really given. Comparing it with the box
          // shows wasted height, and comparing it with the label's own height shows clipping.
          label->get_preferred_height_for_width(label->get_allocated_width(), min, nat);
          label_need = nat;
          button_h = ok->get_allocated_height();
          lines = label->get_layout()->get_line_count();
          // Ends the nested loop, so it has to follow the last measurement.
          ok->clicked();
          return false;
        },
        5);
    auto watchdog = box_watchdog();
    frontend().message_box(Win::Main, "Sized", text);
    watchdog.disconnect();
    watcher.disconnect();
    // Still 0 if the watcher never got to measure, and the upper bounds below would then pass
    // without testing anything. The first of them allows 32 pixels beyond label and button: 20 for
    // the border, 10 for the spacing and 2 to spare.
    ASSERT_GT(label_need, 0);
    // The border and the spacing between the label and the button, and nothing more.
    EXPECT_LE(box_h, label_need + button_h + 2 * 10 + 10 + 2) << "box " << box_w << "x" << box_h;
    EXPECT_LT(box_h, window->get_allocated_height());
    // The second text sets the limit: one line for the first sentence, three for the 128
    // characters about permissions and two for the 96 of the advice, six in all at about 60 a
    // line.
    EXPECT_LE(lines, 6) << "the text keeps lines of some 60 characters";
    // A label given less than it needs would cut off the end of the text.
    EXPECT_GE(label_h, label_need);
  }
}

TEST_F(FrontendTest, OkButtonEndsTheBox) {
  answering_frontend().answer_boxes(false);
  // Same scheme as the close test, but the box is ended through its button, so both ways out are
  // covered.
  auto watcher = Glib::signal_timeout().connect(
      [&] {
        Gtk::Window* box = toplevel_titled("Press OK");
        if (box == nullptr || !box->get_mapped()) return true;
        find_child<Gtk::Button>(box)->clicked();
        return false;
      },
      5);
  auto watchdog = box_watchdog();
  frontend().message_box(Win::Main, "Press OK", "text");
  watchdog.disconnect();
  watcher.disconnect();
  EXPECT_EQ(toplevel_titled("Press OK"), nullptr);
}

TEST_F(FrontendTest, ProgressWindowShowsPercentAndIgnoresCloseRequests) {
  // Unlike message_box(), this returns while the window is still open, so the test can inspect it
  // directly without a watcher.
  frontend().progress_open(Win::Main, "Receiving", "Receiving data ...", true);
  Gtk::Window* w = gtk_frontend().window_of(Win::Progress);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(frontend().window_exists(Win::Progress));
  EXPECT_TRUE(w->get_modal());
  EXPECT_EQ(w->get_transient_for(), window);
  EXPECT_EQ(w->get_title(), "Receiving");
  auto* bar = find_child<Gtk::ProgressBar>(w);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->get_show_text());
  EXPECT_EQ(bar->get_text(), "0%");

  // The percentage drives both the text and the fraction: 42 gives "42%" and 0.42.
  frontend().progress_set(42);
  EXPECT_EQ(bar->get_text(), "42%");
  EXPECT_DOUBLE_EQ(bar->get_fraction(), 0.42);

  // A close request has no effect on a window that is not yet realized, so without this wait the
  // next check would pass for the wrong reason.
  ASSERT_TRUE(iterate_until([&] { return w->get_mapped(); }));
  w->close();
  // The request is delivered from the main loop. The loop has to run before the window can be said
  // to have survived it.
  pump_events(10);
  EXPECT_EQ(gtk_frontend().window_of(Win::Progress), w);
  EXPECT_TRUE(w->get_visible());

  frontend().progress_close();
  EXPECT_FALSE(frontend().window_exists(Win::Progress));
  EXPECT_EQ(toplevel_titled("Receiving"), nullptr);
}

TEST_F(FrontendTest, ProgressWithoutBarClosesCleanly) {
  // The last argument decides whether there is a bar. The window exists either way and has to be
  // closed like the other.
  frontend().progress_open(Win::Main, "Wait", "text", false);
  EXPECT_EQ(find_child<Gtk::ProgressBar>(gtk_frontend().window_of(Win::Progress)), nullptr);
  frontend().progress_set(50);  // no bar: nothing to set
  frontend().progress_close();
  EXPECT_FALSE(frontend().window_exists(Win::Progress));
}

TEST_F(FrontendTest, BusyCursorSetsTheCursorAndReturnsWithoutAPollTimer) {
  exit_program();  // no poll timer: the single iteration must still return
  // With no timer left to wake the loop, a blocking iteration with nothing queued would wait
  // forever. A regression here shows up as a hang rather than a failed check.
  ASSERT_EQ(gui().line_event_sources(), 0);
  frontend().set_busy_cursor(Win::Main, Cursor::Watch);
  auto cursor = window->get_window()->get_cursor();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->get_cursor_type(), Gdk::WATCH);
  // The second call checks that the pointer can be put back, not just changed once.
  frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
  EXPECT_EQ(window->get_window()->get_cursor()->get_cursor_type(), Gdk::LEFT_PTR);
}

TEST_F(FrontendTest, PendingEventsAreHandled) {
  bool ran = false;
  // Idle callbacks run at a lower priority than window events, so this one runs only if the call
  // keeps going until nothing is left to dispatch.
  Glib::signal_idle().connect_once([&] { ran = true; });
  frontend().handle_pending_events();
  EXPECT_TRUE(ran);
}

TEST_F(FrontendTest, AppendKeepsTheTextWholeAndTheMarkAtTheEnd) {
  Gtk::TextView* view = term_view();
  ASSERT_NE(view, nullptr);
  frontend().append_view(View::Terminal, "md 4000 %d%s%%\n");
  // The explicit length of 3 carries the zero byte into the string; built from the literal alone
  // it would end after "a".
  frontend().append_view(View::Terminal, std::string("a\0b", 3));
  frontend().append_view(View::Terminal, "\xB0\xE9 \xC3\xA9\n");
  // The zero byte becomes U+FFFD (EF BF BD). The bytes B0 and E9 are not valid UTF-8 here and are
  // read as Latin-1, giving C2 B0 and C3 A9, while the pair C3 A9 is valid already and stays as it
  // is. The expected literal is split before "b" because "b" is a hex digit and would extend the
  // escape.
  EXPECT_EQ(view_text(view),
            "md 4000 %d%s%%\na\xEF\xBF\xBD"
            "b\xC2\xB0\xC3\xA9 \xC3\xA9\n");
  auto mark = view->get_buffer()->get_mark("last_pos");
  ASSERT_TRUE(mark);
  // With left gravity the mark would stay in front of text inserted at its position and fall
  // behind the end with the first append.
  EXPECT_FALSE(mark->get_left_gravity());
  EXPECT_TRUE(mark->get_iter().is_end());
  // Text typed at the end stays before the mark: right gravity.
  view->get_buffer()->insert(view->get_buffer()->end(), "x");
  EXPECT_TRUE(mark->get_iter().is_end());
}

TEST_F(FrontendTest, AppendsScrollTheViewToItsEnd) {
  Gtk::TextView* view = term_view();
  ASSERT_NE(view, nullptr);
  std::string many;
  // Enough lines to overflow the view by far, so that being at the end takes real scrolling.
  for (int i = 0; i < 2000; ++i) many += "line " + std::to_string(i) + "\n";
  frontend().append_view(View::Terminal, many);
  frontend().append_view(View::Terminal, "last line\n");
  auto adj = view->get_vadjustment();
  ASSERT_TRUE(adj);
  // A text view works out its line heights in idle time, so the range grows for a while after the
  // append and the position has to be polled. The first condition rules out text that fits the
  // page, where the second would hold without scrolling. With upper 34000 and page 400, for
  // example, the value must reach 33599.
  EXPECT_TRUE(iterate_until([&] {
    return adj->get_upper() > adj->get_page_size() &&
           adj->get_value() + adj->get_page_size() >= adj->get_upper() - 1.0;
  })) << "value "
      << adj->get_value() << ", page " << adj->get_page_size() << ", upper " << adj->get_upper();
}

TEST_F(FrontendTest, AppendToAMissingViewIsDropped) {
  // No memory window is open, so there is no view to append to, and the text must not land in the
  // terminal instead.
  frontend().append_view(View::Memory, "nothing registered");
  EXPECT_EQ(view_text(term_view()), "");
  window->destroy_content();  // the picture form has no terminal view
  frontend().append_view(View::Terminal, "dropped");
  EXPECT_EQ(term_view(), nullptr);
}

// The front end finds, builds and fills the windows of the GUI, which owns them.
TEST_F(FrontendTest, WindowsAreFoundBuiltAndFilledThroughTheGui) {
  go_offline();
  app().board_state = BoardState::Offline;
  // Looks an entry up by what it shows, so the checks do not depend on which widget a field is
  // mapped to.
  const auto io_entry_showing = [](const std::string& text) -> Gtk::Entry* {
    for (Gtk::Entry* e : all_of<Gtk::Entry>(gtk_frontend().window_of(Win::Io)))
      if (e->get_text() == text) return e;
    return nullptr;
  };

  EXPECT_FALSE(frontend().window_exists(Win::Io));
  EXPECT_EQ(gtk_frontend().window_of(Win::Io), nullptr);
  EXPECT_TRUE(frontend().create_window(Win::Io));
  EXPECT_TRUE(frontend().window_exists(Win::Io));
  Gtk::Window* io = gtk_frontend().window_of(Win::Io);
  ASSERT_NE(io, nullptr);
  // The front end hands out the GUI's own window and keeps no second one, so closing it through
  // gui() is enough for both.
  EXPECT_EQ(io, gui().io.get());
  EXPECT_EQ(io->get_transient_for(), window);
  EXPECT_TRUE(frontend().create_window(Win::Io));  // open already: the same window
  EXPECT_EQ(gtk_frontend().window_of(Win::Io), io);

  frontend().set_field(Field::IoClock, "12.5 MHz");
  EXPECT_NE(io_entry_showing("12.5 MHz"), nullptr);
  frontend().set_field(Field::Pc, "$4000");  // the register window is closed: dropped
  // A value for a closed window must not turn up in a window that happens to be open.
  EXPECT_EQ(io_entry_showing("$4000"), nullptr);
  EXPECT_FALSE(frontend().window_exists(Win::Registers));

  EXPECT_FALSE(frontend().create_window(Win::Address));  // only goto_address opens it
  EXPECT_FALSE(frontend().window_exists(Win::Address));
  EXPECT_TRUE(frontend().window_exists(Win::Main));
  EXPECT_EQ(gtk_frontend().window_of(Win::Main), window);
  EXPECT_EQ(gtk_frontend().view_of(View::Terminal), term_view());
  EXPECT_EQ(gtk_frontend().view_of(View::Memory), nullptr);

  frontend().select_walker_view(WalkerView::Disassembly);  // no walker: nothing to select
  EXPECT_FALSE(frontend().window_exists(Win::Memory));
  ASSERT_TRUE(frontend().create_window(Win::Memory));
  // The memory view exists only along with its window; the same lookup gave null a few lines
  // earlier.
  EXPECT_EQ(gtk_frontend().view_of(View::Memory), &gui().memory->view());
  frontend().select_walker_view(WalkerView::Disassembly);
  // The selection is read from the menu's check mark. Radio items pass this cast too, since GTK
  // derives them from check items.
  auto* disassembler = dynamic_cast<Gtk::CheckMenuItem*>(gui().memory->menu().find("/View/Disassembler"));
  ASSERT_NE(disassembler, nullptr);
  EXPECT_TRUE(disassembler->get_active());

  // After this the raw pointer io is stale. The checks below ask the front end again instead of
  // using it.
  gui().io.close();
  gui().memory.close();
  EXPECT_FALSE(frontend().window_exists(Win::Io));
  EXPECT_EQ(gtk_frontend().window_of(Win::Io), nullptr);
  EXPECT_FALSE(frontend().window_exists(Win::Memory));
}

TEST_F(FrontendTest, AutostartCheckIsSetWithoutRunningItsHandler) {
  auto* item = dynamic_cast<Gtk::CheckMenuItem*>(main_menu()->find("/Setup/User Program Autostart"));
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->get_active());
  frontend().set_autostart_check(true);
  EXPECT_TRUE(item->get_active());
  frontend().set_autostart_check(false);
  EXPECT_FALSE(item->get_active());
}

TEST(DefaultExtension, Cases) {
  // Only a dot inside the last path component counts, and not one that starts it: "me.d/prog" and
  // ".hidden" both get ".txt", while "prog.ram" stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/prog", "/home/me/prog.txt"},
      {"/home/me/prog.ram", "/home/me/prog.ram"},
      {"/home/me.d/prog", "/home/me.d/prog.txt"},
      {"/home/me/.hidden", "/home/me/.hidden.txt"},
      {"prog", "prog.txt"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(default_extension(in), out) << in;
}

// Gives the dialog tests a temporary directory and a state folder inside it, and keeps the working
// directory from before the first dialog for comparison.
class FileDialogTest : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    // mkdtemp() writes the final name into its argument, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/trelliq-fd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    start_dir = cwd;
    // The folder the dialogs remember goes to a state directory of the test's own.
    const char* old = getenv("XDG_STATE_HOME");
    had_state = old != nullptr;
    // The value is copied because the string getenv() returned may not outlive the setenv() below.
    if (old) saved_state = old;
    // The folder itself is not created here; the first remembered choice has to do that.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  }
  void TearDown() override {
    // had_state tells a variable that was unset from one that was set to an empty string, so each
    // is restored as it was.
    if (had_state) {
      setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    // The answering front end is shared by the tests in this process, so an answer left behind
    // would reach beyond this one.
    answering_frontend().file_answer = std::nullopt;
    std::system(("rm -rf '" + dir + "'").c_str());
    FrontendTest::TearDown();
  }
  bool had_state = false;
  std::string saved_state;
  std::string cwd_now() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
  }
  std::string dir;
  std::string start_dir;
};

TEST_F(FileDialogTest, LoadDialogHasTitleFiltersAndReturnsTheChosenFile) {
  const std::string file = dir + "/prog.ram";
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the dialog looks for it.
  std::ofstream(file) << "x\n";
  answering_frontend().file_answer = file;
  auto got = frontend().file_dialog(Win::Main, FileDialogMode::Load | FileDialogMode::Save);  // Load wins
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, file);
  const auto& info = answering_frontend().last_file_dialog();
  EXPECT_EQ(info.title, "Load File");
  EXPECT_TRUE(info.open);
  EXPECT_EQ(info.filters, (std::vector<std::string>{"RAM Files (*.ram)", "All Files (*.*)"}));
  EXPECT_EQ(info.selected_filter, "RAM Files (*.ram)");
  EXPECT_TRUE(info.transient);
  // Choosing a file must not move the process to the file's folder, as relative paths elsewhere
  // would then change their meaning.
  EXPECT_EQ(cwd_now(), start_dir);
}

// The dialogs open where the user last chose a file, also in the next run (the key file), and in
// the working directory before that or once that folder is gone; never on Recent.
TEST_F(FileDialogTest, OpensInTheFolderLastUsedElseTheWorkingDirectory) {
  const std::string sub = dir + "/progs";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::ofstream(sub + "/prog.ram") << "x\n";

  answering_frontend().file_answer = std::nullopt;
  frontend().file_dialog(Win::Main, FileDialogMode::Load);
  // Nothing has been remembered yet in the fresh state directory, so the dialog falls back to the
  // working directory.
  EXPECT_EQ(answering_frontend().last_file_dialog().folder, start_dir);
  EXPECT_FALSE(std::ifstream(dialog_state_file()).good()) << "a cancel chose no folder";

  answering_frontend().file_answer = sub + "/prog.ram";
  ASSERT_EQ(frontend().file_dialog(Win::Main, FileDialogMode::Load).value_or(""), sub + "/prog.ram");
  EXPECT_EQ(dialog_state_file(), dir + "/state/trelliq/dialogs.ini");
  EXPECT_TRUE(std::ifstream(dialog_state_file()).good());

  // Both modes share one remembered folder: the choice made while loading also decides where a
  // save starts.
  for (FileDialogMode mode : {FileDialogMode::Load, FileDialogMode::Save}) {
    answering_frontend().file_answer = std::nullopt;
    frontend().file_dialog(Win::Main, mode);
    EXPECT_EQ(answering_frontend().last_file_dialog().folder, sub);
  }
  // A save remembers its folder too.
  answering_frontend().file_answer = dir + "/dump.txt";
  ASSERT_TRUE(frontend().file_dialog(Win::Main, FileDialogMode::Save).has_value());
  // The folder is kept as a URI, so it is turned back into a path before comparing.
  EXPECT_EQ(Gio::File::create_for_uri(dialog_start_folder())->get_path(), dir);

  std::system(("rm -rf '" + dir + "/state'").c_str());
  answering_frontend().file_answer = sub + "/prog.ram";
  ASSERT_TRUE(frontend().file_dialog(Win::Main, FileDialogMode::Load).has_value());
  // The key file now names a folder that no longer exists. The next dialog must go to the working
  // directory and not to dir, where the earlier save went.
  std::system(("rm -rf '" + sub + "'").c_str());
  answering_frontend().file_answer = std::nullopt;
  frontend().file_dialog(Win::Main, FileDialogMode::Load);
  EXPECT_EQ(answering_frontend().last_file_dialog().folder, start_dir);
  EXPECT_EQ(cwd_now(), start_dir);
}

// Where the key file lives, and folder names that are not UTF-8.
TEST_F(FileDialogTest, StateFileAndFolderNamesOfAnyBytes) {
  const std::string home = Glib::get_home_dir();
  // Only an absolute value is used. Unset, empty and relative ones all lead to the default below
  // the home directory. The variable changes within one process, so dialog_state_file() has to
  // read it anew on each call.
  const std::pair<const char*, std::string> places[] = {
      {nullptr, home + "/.local/state/trelliq/dialogs.ini"},
      {"", home + "/.local/state/trelliq/dialogs.ini"},
      {"relative/state", home + "/.local/state/trelliq/dialogs.ini"},
      {"/srv/state", "/srv/state/trelliq/dialogs.ini"},
  };
  for (const auto& [value, file] : places) {
    if (value) {
      setenv("XDG_STATE_HOME", value, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(dialog_state_file(), file) << (value ? value : "(unset)");
  }

  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  // E9 and FF are not valid UTF-8 here, and "%20" is literally part of the name. Its percent sign
  // has to be escaped in the URI, as "%2520"; left alone, it would come back as a space.
  const std::string odd = dir + "/caf\xe9 \xff%20";
  ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
  ASSERT_TRUE(remember_dialog_folder(odd + "/prog.ram"));
  EXPECT_EQ(Gio::File::create_for_uri(dialog_start_folder())->get_path(), odd);

  // A state directory that cannot be made: nothing is kept and nothing breaks.
  std::ofstream(dir + "/plain") << "a file, not a directory\n";
  // Making a directory below a plain file fails for root too, which a folder without write
  // permission would not guarantee.
  setenv("XDG_STATE_HOME", (dir + "/plain").c_str(), 1);
  EXPECT_FALSE(remember_dialog_folder(odd + "/prog.ram"));
  EXPECT_EQ(Gio::File::create_for_uri(dialog_start_folder())->get_path(), start_dir);
}

TEST_F(FileDialogTest, CancelReturnsNothing) {
  answering_frontend().file_answer = std::nullopt;
  EXPECT_FALSE(frontend().file_dialog(Win::Main, FileDialogMode::Load).has_value());
  // Cancelling is an ordinary outcome, so no message box follows it.
  EXPECT_TRUE(answering_frontend().boxes().empty());
}

TEST_F(FileDialogTest, SaveTitlesAndTheDefaultExtension) {
  using M = FileDialogMode;
  // Save takes precedence over SaveAs when both are set. With no mode at all the title is empty,
  // but the dialog still acts as a save dialog and adds the extension.
  const std::pair<M, const char*> titles[] = {
      {M::Save, "Save File"}, {M::Save | M::SaveAs, "Save File"}, {M::SaveAs, "Save File As"}, {M::None, ""}};
  for (auto [mode, title] : titles) {
    answering_frontend().file_answer = dir + "/dump";
    auto got = frontend().file_dialog(Win::Main, mode);
    ASSERT_TRUE(got.has_value()) << title;
    EXPECT_EQ(*got, dir + "/dump.txt");
    EXPECT_EQ(answering_frontend().last_file_dialog().title, title);
    EXPECT_FALSE(answering_frontend().last_file_dialog().open);
  }
  answering_frontend().file_answer = dir + "/dump.ram";
  EXPECT_EQ(frontend().file_dialog(Win::Main, FileDialogMode::Save).value_or(""), dir + "/dump.ram");
  EXPECT_EQ(cwd_now(), start_dir);
}

TEST_F(FileDialogTest, PathsUpToTheLimitPassAndLongerOnesAreRefusedWithAMessage) {
  std::string deep = dir;
  // The length is built from nested folders because a single file name is commonly limited to 255
  // bytes. mkdir() makes one level at a time, so each must exist before the next.
  while (deep.size() < 200) {
    deep += "/dddddddddddddddddddd";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  auto path_of_length = [&](std::size_t n) {
    // Takes off the folder, the slash and the four characters of ".ram". With a folder of 210
    // characters and n = 258, the name gets 43: 210 + 1 + 43 + 4 = 258.
    std::string name(n - deep.size() - 1 - 4, 'p');
    return deep + "/" + name + ".ram";
  };
  const std::string fits = path_of_length(258);
  answering_frontend().file_answer = fits;
  EXPECT_EQ(frontend().file_dialog(Win::Main, FileDialogMode::Save).value_or(""), fits);
  EXPECT_TRUE(answering_frontend().boxes().empty());

  // One character more than the longest accepted path. The refusal looks like a cancel to the
  // caller, so the message box is what tells the user why.
  answering_frontend().file_answer = path_of_length(259);
  EXPECT_FALSE(frontend().file_dialog(Win::Main, FileDialogMode::Save).has_value());
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  EXPECT_EQ(answering_frontend().boxes()[0].title, "Save File");
}

// "RAM Files (*.ram)" takes the programs by their type, as the desktop's MIME database names it
// ("Trelliq program"), and by name where the type is not installed; nothing else.
TEST_F(FileDialogTest, TheRamFilterTakesTrelliqProgramsByTypeAndByName) {
  for (FileDialogMode mode : {FileDialogMode::Load, FileDialogMode::SaveAs}) {
    std::vector<std::pair<std::string, bool>> taken;
    auto user = Glib::signal_timeout().connect(
        [&] {
          auto* dialog = mapped_file_dialog();
          if (dialog == nullptr) return true;
          auto filter = dialog->get_filter();
          const std::pair<const char*, const char*> files[] = {
              {"blink.ram", "application/ram"},  // the type another package gives the name
              {"BLINK.RAM", TRELLIQ_MIME_TYPE},  // the database matches names in any case
              {"blink.ram", "text/plain"},
              {"notes.txt", "text/plain"},
              {"clip.rm", "application/vnd.rn-realmedia"},
          };
          for (auto [name, type] : files) {
            GtkFileFilterInfo info{};
            // The flags state which fields of the info are filled in; the rest stay null from the
            // initialization.
            info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_MIME_TYPE);
            info.display_name = name;
            info.mime_type = type;
            // Results are collected while the chooser is open and compared after it has closed, so
            // a mismatch cannot leave it standing.
            taken.emplace_back(std::string(name) + " " + type, gtk_file_filter_filter(filter->gobj(), &info));
          }
          dialog->response(Gtk::RESPONSE_CANCEL);
          return false;
        },
        10);
    // The qualified name bypasses virtual dispatch, so the real chooser opens instead of the
    // prepared answer being used.
    answering_frontend().GtkFrontend::file_dialog(Win::Main, mode);
    user.disconnect();
    // The two text/plain entries differ only by name, which shows the name pattern at work. The
    // macro is joined to its neighbour as a string literal.
    EXPECT_EQ(taken, (std::vector<std::pair<std::string, bool>>{{"blink.ram application/ram", true},
                                                                {"BLINK.RAM " TRELLIQ_MIME_TYPE, true},
                                                                {"blink.ram text/plain", true},
                                                                {"notes.txt text/plain", false},
                                                                {"clip.rm application/vnd.rn-realmedia", false}}));
  }
}

// The user types a name into the Save As chooser, key by key, and presses Return: the file is
// chosen, as with a click on Save. (A name put in by the program alone would not show the fault:
// typing is what starts the chooser's completion, which kept the key.)
TEST_F(FileDialogTest, ReturnInTheNameFieldPressesSave) {
  const std::string name = "session.log";
  bool typed = false, pressed = false;
  // Works in steps, one or more ticks apart: wait for the chooser, move it to dir, wait for the
  // focus to reach an entry, type once, then press Return.
  auto user = Glib::signal_timeout().connect(
      [&] {
        auto* dialog = mapped_file_dialog();
        if (dialog == nullptr || dialog->get_current_folder().empty()) return true;
        // The change of folder may take a while to show, so the next tick looks again instead of
        // assuming that it worked.
        if (dialog->get_current_folder() != dir) {
          dialog->set_current_folder(dir);
          return true;
        }
        auto* entry = dynamic_cast<Gtk::Entry*>(dialog->get_focus());
        if (entry == nullptr) return true;
        if (!typed) {
          for (char c : name) press_key(*dialog, gdk_unicode_to_keyval(static_cast<guint32>(c)));
          typed = true;
          return true;
        }
        // Completion may add to the text while typing. Return is held back until the entry shows
        // exactly the name.
        if (entry->get_text() != name) return true;
        press_key(*dialog, GDK_KEY_Return);
        pressed = true;
        return false;
      },
      10);
  // A Return that does nothing leaves the chooser up: the user gives up after a while.
  auto giving_up = Glib::signal_timeout().connect(
      [] {
        if (auto* dialog = mapped_file_dialog()) dialog->response(Gtk::RESPONSE_CANCEL);
        return true;
      },
      8000);
  // The chooser itself, not the user who answers it for the other tests.
  const auto got = answering_frontend().GtkFrontend::file_dialog(Win::Main, FileDialogMode::SaveAs);
  user.disconnect();
  giving_up.disconnect();
  // Separates a Return that was never sent from one that was sent and ignored; in both cases no
  // file is chosen.
  EXPECT_TRUE(pressed);
  EXPECT_EQ(got.value_or("(nothing chosen)"), dir + "/" + name);
}

}  // namespace
