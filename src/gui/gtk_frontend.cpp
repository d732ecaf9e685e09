#include "gui/gtk_frontend.h"

#include <cstdio>

#include "gui/change_marks.h"
#include "gui/dialog_folder.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/terminal_tools.h"
#include "gui/widget_text.h"
#include "gui/window_keys.h"

namespace {

constexpr int BORDER = 10;
constexpr int SPACING = 10;
// A message box wraps its text at about this many characters, so a long reason stays readable.
constexpr int BOX_TEXT_WIDTH_CHARS = 60;
// set_busy_cursor's one iteration waits for an event; this bounds the wait when no poll timer runs.
constexpr int ITERATION_WAKE_MS = 20;
// handle_pending_events stops here, so a source that is always ready cannot hang the caller.
constexpr int MAX_PENDING_PASSES = 10000;
const char* file_dialog_title(FileDialogMode mode) {
  if (has_mode(mode, FileDialogMode::Load)) return "Load File";
  if (has_mode(mode, FileDialogMode::Save)) return "Save File";
  if (has_mode(mode, FileDialogMode::SaveAs)) return "Save File As";
  if (has_mode(mode, FileDialogMode::Log)) return "Log to File";
  return "";
}

// A wrapping label lets its window be as narrow as its longest word, and the window is then as
// tall as the text wrapped a word a line. Held at the width of its lines (each wrapped at
// BOX_TEXT_WIDTH_CHARS), it is as tall as its text.
void fit_box_to_text(Gtk::Label& label) {
  label.show();  // a hidden widget asks for no room at all
  int narrowest = 0, natural = 0;
  label.get_preferred_width(narrowest, natural);
  label.set_size_request(natural, -1);
}

// A window the chooser has put up over itself: the list its name completion opens below the
// name (combo), or a box that says something.
bool chooser_shows(Gtk::Window& dialog, bool completion_list) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w->get_mapped() && w->get_transient_for() == &dialog &&
        (w->get_type_hint() == Gdk::WINDOW_TYPE_HINT_COMBO) == completion_list)
      return true;
  return false;
}

// Return in the name field of a save chooser presses Save, as a click does. Right after the user
// has typed, the chooser is still reading the folder for its completion and drops the key (and a
// press of Save) without a word; so the press is made again until the chooser takes it, for a
// short while and as long as the name stays as it was. A completion list that is open gets the
// key, to pick a name from.
class ReturnPressesSave : public sigc::trackable {
 public:
  explicit ReturnPressesSave(Gtk::FileChooserDialog& dialog) : dialog_(dialog) {
    dialog.signal_key_press_event().connect(sigc::mem_fun(*this, &ReturnPressesSave::on_key), false);
  }
  ~ReturnPressesSave() { again_.disconnect(); }
  ReturnPressesSave(const ReturnPressesSave&) = delete;
  ReturnPressesSave& operator=(const ReturnPressesSave&) = delete;

 private:
  static constexpr int AGAIN_MS = 100;
  static constexpr int TRIES = 30;

  bool on_key(GdkEventKey* e) {
    constexpr auto mods = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
    const bool enter = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter || e->keyval == GDK_KEY_ISO_Enter;
    if (!enter || (e->state & mods) != 0) return false;
    auto* entry = dynamic_cast<Gtk::Entry*>(dialog_.get_focus());
    if (entry == nullptr || entry->get_text() != dialog_.get_current_name() || chooser_shows(dialog_, true))
      return false;
    name_ = dialog_.get_current_name();
    tries_ = 0;
    again_.disconnect();
    again_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ReturnPressesSave::press_again), AGAIN_MS);
    dialog_.response(Gtk::RESPONSE_ACCEPT);
    return true;
  }

  // Runs only while the chooser is up: its answer ends the dialog, and this with it. A box it put
  // up (a name it cannot take) is the chooser's answer too.
  bool press_again() {
    if (++tries_ > TRIES || dialog_.get_current_name() != name_ || chooser_shows(dialog_, false)) return false;
    dialog_.response(Gtk::RESPONSE_ACCEPT);
    return true;
  }

  Gtk::FileChooserDialog& dialog_;
  Glib::ustring name_;
  int tries_ = 0;
  sigc::connection again_;
};

}  // namespace

std::string default_extension(std::string path, const char* extension) {
  std::size_t slash = path.rfind('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find('.', base);
  if (base < path.size() && (dot == std::string::npos || dot == base)) path += extension;
  return path;
}

bool gtk_open_display(int* argc, char*** argv) {
  if (!gtk_init_check(argc, argv)) return false;
  Gtk::Main::init_gtkmm_internals();
  return true;
}

GtkFrontend& gtk_frontend() { return gui().frontend(); }

void use_gtk_frontend(GtkFrontend& fe) { gui().use_frontend(fe); }

Gtk::Window* GtkFrontend::window_of(Win win) { return gui().window_of(win); }

Gtk::TextView* GtkFrontend::view_of(View view) { return gui().view_of(view); }

void GtkFrontend::message_box(Win parent, std::string_view title, std::string_view text) {
  Gtk::Window* owner = window_of(parent);
  if (owner == nullptr) owner = main_window();

  Gtk::Window box(Gtk::WINDOW_TOPLEVEL);
  box.set_modal(true);
  if (owner != nullptr) box.set_transient_for(*owner);
  box.set_title(widget_text(title));
  box.set_border_width(BORDER);

  auto* vbox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, SPACING));
  auto* label = Gtk::manage(new Gtk::Label(widget_text(text)));
  label->set_justify(Gtk::JUSTIFY_LEFT);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(BOX_TEXT_WIDTH_CHARS);
  label->set_selectable(true);  // a reason or an address can be copied out of the box
  auto* ok = Gtk::manage(new Gtk::Button("OK"));
  vbox->pack_start(*label, true, false, 0);
  vbox->pack_start(*ok, true, false, 0);
  box.add(*vbox);
  fit_box_to_text(*label);

  bool open = true;
  auto close = [&] {
    if (!open) return;
    open = false;
    box.hide();
    gtk_main_quit();
  };
  ok->signal_clicked().connect(close);
  // The window manager's close answers the box like OK.
  box.signal_delete_event().connect([&](GdkEventAny*) {
    close();
    return true;
  });

  ok->set_can_default(true);
  box.set_default(*ok);
  box.set_focus(*ok);
  box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  keep_on_screen(box);
  escape_presses(box, *ok);  // the box has one answer; Escape gives it, as the window's close does
  box.show_all();

  gtk_main();
  // Closing the main window while the box was up ended this loop; the main loop must end too.
  if (exit_requested() && gtk_main_level() > 0) gtk_main_quit();
}

// A question over parent with its buttons (label, response), the default given; the response.
int GtkFrontend::ask(Win parent, std::string_view title, std::string_view text,
                     std::initializer_list<std::pair<const char*, int>> buttons, int default_response) {
  Gtk::Window* owner = window_of(parent);
  if (owner == nullptr) owner = main_window();
  Gtk::MessageDialog dialog(widget_text(text), false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  if (owner != nullptr) dialog.set_transient_for(*owner);
  dialog.set_title(widget_text(title));
  for (const auto& [label, response] : buttons) dialog.add_button(label, response);
  dialog.set_default_response(default_response);
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  const int response = dialog.run();
  dialog.hide();
  return response;
}

bool GtkFrontend::confirm_replace(Win parent, std::string_view title, std::string_view text) {
  // Enter keeps the old file: replacing it is the answer that loses something.
  return ask(parent, title, text, {{"_Cancel", Gtk::RESPONSE_CANCEL}, {"_Replace", Gtk::RESPONSE_ACCEPT}},
             Gtk::RESPONSE_CANCEL) == Gtk::RESPONSE_ACCEPT;
}

std::optional<LogMode> GtkFrontend::ask_append(Win parent, std::string_view title, std::string_view text) {
  // Enter appends: nothing the file holds is lost.
  const int response = ask(parent, title, text,
                           {{"_Cancel", Gtk::RESPONSE_CANCEL}, {"_Replace", Gtk::RESPONSE_REJECT},
                            {"_Append", Gtk::RESPONSE_ACCEPT}},
                           Gtk::RESPONSE_ACCEPT);
  if (response == Gtk::RESPONSE_ACCEPT) return LogMode::Append;
  if (response == Gtk::RESPONSE_REJECT) return LogMode::Replace;
  return std::nullopt;
}

std::optional<std::string> GtkFrontend::file_dialog(Win parent, FileDialogMode mode) {
  const bool load = has_mode(mode, FileDialogMode::Load);
  const char* title = file_dialog_title(mode);
  Gtk::FileChooserDialog dialog(title, load ? Gtk::FILE_CHOOSER_ACTION_OPEN : Gtk::FILE_CHOOSER_ACTION_SAVE);
  Gtk::Window* owner = window_of(parent);
  if (owner == nullptr) owner = main_window();
  if (owner != nullptr) dialog.set_transient_for(*owner);
  dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  dialog.add_button(load ? "_Open" : "_Save", Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  std::optional<ReturnPressesSave> return_key;
  if (!load) return_key.emplace(dialog);
  dialog.set_local_only(true);

  const bool log = has_mode(mode, FileDialogMode::Log);
  auto first = Gtk::FileFilter::create();
  if (log) {
    first->set_name("Log Files (*.log, *.txt)");
    first->add_pattern("*.log");
    first->add_pattern("*.txt");
  } else {
    first->set_name("RAM Files (*.ram)");
    // By type, where the type is installed (a .RAM of another spelling is one too), and by name,
    // where it is not (a build that runs from its tree).
    first->add_mime_type(TRELLIQ_MIME_TYPE);
    first->add_pattern("*.ram");
  }
  auto all = Gtk::FileFilter::create();
  all->set_name("All Files (*.*)");
  all->add_pattern("*");
  dialog.add_filter(first);
  dialog.add_filter(all);
  dialog.set_filter(first);
  // Never on "Recent", which lists files from anywhere: in the folder last used.
  dialog.set_current_folder_uri(dialog_start_folder());

  int response = dialog.run();
  std::string path = response == Gtk::RESPONSE_ACCEPT ? std::string(dialog.get_filename()) : std::string();
  dialog.hide();
  if (path.empty()) return std::nullopt;
  remember_dialog_folder(path);

  if (!load) path = default_extension(std::move(path), log ? ".log" : ".txt");
  if (path.size() > FILE_PATH_MAX) {
    message_box(parent, title, "The path of the chosen file is too long (at most 258 characters).");
    return std::nullopt;
  }
  return path;
}

void GtkFrontend::progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) {
  progress_close();
  Gtk::Window* owner = window_of(parent);
  if (owner == nullptr) owner = main_window();
  gui().progress.open(owner, title, text, with_bar).wait_drawn();
}

void GtkFrontend::progress_offer_cancel() {
  if (ProgressWindow* w = gui().progress.get()) w->offer_cancel();
}

// A program told to end (its main window closed) stops what offers Cancel, as Cancel would.
bool GtkFrontend::progress_cancelled() {
  ProgressWindow* w = gui().progress.get();
  return w != nullptr && (w->cancelled() || exit_requested());
}

void GtkFrontend::progress_set(int percent) {
  if (ProgressWindow* w = gui().progress.get()) w->set_percent(percent);
}

void GtkFrontend::progress_close() { gui().progress.close(); }

void GtkFrontend::set_busy_cursor(Win win, Cursor cursor) {
  Gtk::Window* w = window_of(win);
  if (w != nullptr) {
    if (auto gdk_window = w->get_window()) {
      auto display = w->get_display();
      gdk_window->set_cursor(Gdk::Cursor::create(display, static_cast<Gdk::CursorType>(cursor)));
      display->flush();
    }
  }
  auto wake = Glib::signal_timeout().connect([] { return false; }, ITERATION_WAKE_MS);
  gtk_main_iteration();
  wake.disconnect();
}

void GtkFrontend::handle_pending_events() {
  for (int i = 0; i < MAX_PENDING_PASSES && gtk_events_pending(); ++i) gtk_main_iteration();
}

void GtkFrontend::show_status(std::string_view text) {
  if (MainWindow* w = main_window()) w->show_status(text);
}

void GtkFrontend::show_connection(std::string_view text) {
  if (MainWindow* w = main_window()) w->show_connection(text);
  // The field says whether the terminal logs: its Tools items follow it (a log that failed).
  terminal_tools_changed();
}

void GtkFrontend::board_outputs_changed() {
  if (MainWindow* w = main_window())
    if (BoardPicture* picture = w->picture()) picture->update();
}

void GtkFrontend::set_autostart_check(bool on) {
  if (MenuFactory* menu = main_menu()) menu->set_active_silently("/Setup/User Program Autostart", on);
}

namespace {

// A new listing of the walker opens at its first line: the user asked for its start address.
// The mark stands where the newest listing begins (left gravity: its text goes in after it).
void mark_listing_start(Gtk::TextView& tv) {
  auto buffer = tv.get_buffer();
  if (auto start = buffer->get_mark("listing_start"))
    buffer->move_mark(start, buffer->end());
  else
    buffer->create_mark("listing_start", buffer->end(), true);
}

void scroll_to_listing(Gtk::TextView& tv) {
  auto buffer = tv.get_buffer();
  auto start = buffer->get_mark("listing_start");
  if (!start) return;
  // The empty line that keeps it apart from the listing before is not its first line.
  auto first = start->get_iter();
  while (!first.is_end() && first.get_char() == '\n') first.forward_char();
  auto top = buffer->get_mark("listing_top");
  if (top)
    buffer->move_mark(top, first);
  else
    top = buffer->create_mark("listing_top", first, true);
  // A mark, not an iterator: the view scrolls once the lines up to it are laid out.
  tv.scroll_to(top, 0.0, 0.0, 0.0);
}

}  // namespace

bool GtkFrontend::append_view(View view, std::string_view text) {
  Gtk::TextView* tv = view_of(view);
  if (tv == nullptr) return false;
  if (view == View::Memory) mark_listing_start(*tv);
  // At the end, never at the cursor: a click into the view must not split the listing.
  note_append(*tv);
  TerminalPane* pane = view == View::Terminal ? main_window()->terminal() : nullptr;
  if (pane != nullptr)
    pane->append(text);  // it breaks long lines, drops the oldest and follows its end
  else
    append_at_end(*tv, text);
  auto buffer = tv->get_buffer();
  auto end = buffer->end();
  auto mark = buffer->get_mark("last_pos");
  if (mark) {
    buffer->move_mark(mark, end);
  } else {
    mark = buffer->create_mark("last_pos", end, false);
  }
  if (pane != nullptr) return true;
  // Scroll once the new text is laid out: scrolling right after a large insert lays the
  // text out twice and still leaves the view short of its end. Appends that come before
  // the idle share one scroll. The walker's view goes to its newest listing's first line.
  static const Glib::Quark pending("trelliq-scroll-pending");
  if (tv->get_data(pending) != nullptr) return true;
  tv->set_data(pending, tv);
  Glib::signal_idle().connect_once(sigc::track_obj(
                                       [tv] {
                                         tv->remove_data(pending);
                                         scroll_to_listing(*tv);
                                       },
                                       *tv),
                                   Glib::PRIORITY_LOW);
  return true;
}

bool GtkFrontend::append_feed(View view, const FeedText& text) {
  TerminalPane* pane = view == View::Terminal && main_window() ? main_window()->terminal() : nullptr;
  if (pane == nullptr) return Frontend::append_feed(view, text);
  note_append(pane->view());
  pane->append(text.text, text.stamps);  // one insert, the stamps tagged in it
  return true;
}

bool GtkFrontend::window_exists(Win win) { return gui().window_exists(win); }

bool GtkFrontend::create_window(Win win) { return gui().create_window(win); }

void GtkFrontend::set_field(Field field, std::string_view text) { gui().set_field(field, text); }

void GtkFrontend::mark_field(Field field, bool changed) { gui().mark_field(field, changed); }

void GtkFrontend::mark_view_spans(View view, const std::vector<ViewSpan>& spans) {
  if (Gtk::TextView* tv = view_of(view)) mark_spans(*tv, spans);
}

void GtkFrontend::highlight_view_line(View view, std::optional<std::size_t> line, bool scroll) {
  if (Gtk::TextView* tv = view_of(view)) highlight_line(*tv, line, scroll);
}

void GtkFrontend::select_walker_view(WalkerView view) { gui().select_walker_view(view); }
