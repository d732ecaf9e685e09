#include "gui/gtk_frontend.h"

#include <chrono>
#include <cstdio>

#include "gui/dialog_folder.h"
#include "gui/main_window.h"
#include "gui/widget_text.h"
#include "gui/window_keys.h"

namespace {

constexpr int BORDER = 10;
constexpr int SPACING = 10;
// A message box wraps its text at about this many characters, so a long reason stays readable.
constexpr int BOX_TEXT_WIDTH_CHARS = 60;
// set_busy_cursor's one iteration waits for an event; this bounds the wait when no poll timer runs.
constexpr int ITERATION_WAKE_MS = 20;
// How long a new progress window is given to be painted before its operation goes on.
constexpr int DRAW_WAIT_MS = 1000;
// handle_pending_events stops here, so a source that is always ready cannot hang the caller.
constexpr int MAX_PENDING_PASSES = 10000;
const char* file_dialog_title(FileDialogMode mode) {
  if (has_mode(mode, FileDialogMode::Load)) return "Load File";
  if (has_mode(mode, FileDialogMode::Save)) return "Save File";
  if (has_mode(mode, FileDialogMode::SaveAs)) return "Save File As";
  return "";
}

GtkFrontend* g_in_use = nullptr;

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

std::string default_extension(std::string path) {
  std::size_t slash = path.rfind('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find('.', base);
  if (base < path.size() && (dot == std::string::npos || dot == base)) path += ".txt";
  return path;
}

bool gtk_open_display(int* argc, char*** argv) {
  if (!gtk_init_check(argc, argv)) return false;
  Gtk::Main::init_gtkmm_internals();
  return true;
}

GtkFrontend& gtk_frontend() {
  static GtkFrontend program_frontend;
  return g_in_use != nullptr ? *g_in_use : program_frontend;
}

void use_gtk_frontend(GtkFrontend& fe) { g_in_use = &fe; }

void GtkFrontend::register_window(Win win, WindowHooks hooks) { hooks_[win] = std::move(hooks); }

void GtkFrontend::set_walker_view_selector(std::function<void(WalkerView)> fn) {
  walker_view_selector_ = std::move(fn);
}

void GtkFrontend::register_view(View view, std::function<Gtk::TextView*()> fn) {
  views_[view] = std::move(fn);
}

Gtk::Window* GtkFrontend::window_of(Win win) {
  switch (win) {
    case Win::Main:
      return main_window();
    case Win::Progress:
      return progress_window_.get();
    default:
      break;
  }
  auto it = hooks_.find(win);
  if (it == hooks_.end() || !it->second.window) return nullptr;
  return it->second.window();
}

Gtk::TextView* GtkFrontend::view_of(View view) {
  auto it = views_.find(view);
  if (it != views_.end() && it->second) return it->second();
  return view == View::Terminal ? term_view() : nullptr;
}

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

bool GtkFrontend::confirm_replace(Win parent, std::string_view title, std::string_view text) {
  Gtk::Window* owner = window_of(parent);
  if (owner == nullptr) owner = main_window();
  Gtk::MessageDialog dialog(widget_text(text), false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  if (owner != nullptr) dialog.set_transient_for(*owner);
  dialog.set_title(widget_text(title));
  dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  dialog.add_button("_Replace", Gtk::RESPONSE_ACCEPT);
  // Enter keeps the old file: replacing it is the answer that loses something.
  dialog.set_default_response(Gtk::RESPONSE_CANCEL);
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  const bool replace = dialog.run() == Gtk::RESPONSE_ACCEPT;
  dialog.hide();
  return replace;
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

  auto ram = Gtk::FileFilter::create();
  ram->set_name("RAM Files (*.ram)");
  // By type, where the type is installed (a .RAM of another spelling is one too), and by name,
  // where it is not (a build that runs from its tree).
  ram->add_mime_type(TRELLIQ_MIME_TYPE);
  ram->add_pattern("*.ram");
  auto all = Gtk::FileFilter::create();
  all->set_name("All Files (*.*)");
  all->add_pattern("*");
  dialog.add_filter(ram);
  dialog.add_filter(all);
  dialog.set_filter(ram);
  // Never on "Recent", which lists files from anywhere: in the folder last used.
  dialog.set_current_folder_uri(dialog_start_folder());

  int response = dialog.run();
  std::string path = response == Gtk::RESPONSE_ACCEPT ? std::string(dialog.get_filename()) : std::string();
  dialog.hide();
  if (path.empty()) return std::nullopt;
  remember_dialog_folder(path);

  if (!load) path = default_extension(std::move(path));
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

  Gtk::Window& w = progress_window_.open(std::make_unique<Gtk::Window>(Gtk::WINDOW_TOPLEVEL));
  w.set_modal(true);
  if (owner != nullptr) w.set_transient_for(*owner);
  w.set_title(widget_text(title));
  w.set_border_width(BORDER);
  // Stays until progress_close: the exchange behind it cannot be abandoned half way, unless
  // it offers Cancel, which the window manager's close then presses.
  w.signal_delete_event().connect([this](GdkEventAny*) {
    if (progress_cancellable_) progress_cancelled_ = true;
    return true;
  });

  auto* vbox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, SPACING));
  progress_box_ = vbox;
  auto* label = Gtk::manage(new Gtk::Label(widget_text(text)));
  vbox->pack_start(*label, true, false, 0);
  if (with_bar) {
    progress_bar_ = Gtk::manage(new Gtk::ProgressBar);
    progress_bar_->set_show_text(true);
    progress_bar_->set_fraction(0.0);
    progress_bar_->set_text("0%");
    vbox->pack_start(*progress_bar_, true, true, 0);
  }
  w.add(*vbox);
  w.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  keep_on_screen(w);
  w.show_all();
  wait_drawn(w);
}

// The operation behind a progress window starts at once and may not return to the main loop
// for a while: the window is painted before it does, not left a blank frame.
void GtkFrontend::wait_drawn(Gtk::Window& w) {
  bool drawn = false;
  auto painted = w.signal_draw().connect(
      [&drawn](const Cairo::RefPtr<Cairo::Context>&) {
        drawn = true;
        return false;
      },
      true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DRAW_WAIT_MS);
  while (!drawn && std::chrono::steady_clock::now() < deadline) {
    auto wake = Glib::signal_timeout().connect([] { return false; }, ITERATION_WAKE_MS);
    gtk_main_iteration();
    wake.disconnect();
  }
  painted.disconnect();
}

void GtkFrontend::progress_offer_cancel() {
  if (!progress_window_ || progress_box_ == nullptr) return;
  progress_cancellable_ = true;
  auto* cancel = Gtk::manage(new Gtk::Button("Cancel"));
  cancel->signal_clicked().connect([this, cancel] {
    progress_cancelled_ = true;
    cancel->set_sensitive(false);  // pressed once; the window closes when the piece is out
  });
  progress_box_->pack_start(*cancel, false, false, 0);
  cancel->show();
  wait_drawn(*progress_window_.get());
}

void GtkFrontend::progress_set(int percent) {
  if (progress_bar_ == nullptr) return;
  int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  progress_bar_->set_fraction(p / 100.0);
  progress_bar_->set_text(std::to_string(p) + "%");
}

void GtkFrontend::progress_close() {
  progress_bar_ = nullptr;
  progress_box_ = nullptr;
  progress_cancellable_ = false;
  progress_cancelled_ = false;
  progress_window_.close();
}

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

void GtkFrontend::show_status(std::string_view text) { show_main_status(text); }

void GtkFrontend::show_connection(std::string_view text) { show_main_connection(text); }

void GtkFrontend::set_autostart_check(bool on) {
  if (MenuFactory* menu = main_menu()) menu->set_active_silently("/Setup/User Program Autostart", on);
}

bool GtkFrontend::append_view(View view, std::string_view text) {
  Gtk::TextView* tv = view_of(view);
  if (tv == nullptr) return false;
  // At the end, never at the cursor: a click into the view must not split the listing.
  append_at_end(*tv, text);
  auto buffer = tv->get_buffer();
  auto end = buffer->end();
  auto mark = buffer->get_mark("last_pos");
  if (mark) {
    buffer->move_mark(mark, end);
  } else {
    mark = buffer->create_mark("last_pos", end, false);
  }
  // Scroll once the new text is laid out: scrolling right after a large insert lays the
  // text out twice and still leaves the view short of its end. Appends that come before
  // the idle share one scroll. The mark is the buffer's end, so the scroll goes straight to
  // the bottom: scroll_to() animates, and an animation redraws the whole view at every frame
  // for as long as it runs, which under a steady stream of text is all the time.
  static const Glib::Quark pending("trelliq-scroll-pending");
  if (tv->get_data(pending) != nullptr) return true;
  tv->set_data(pending, tv);
  Glib::signal_idle().connect_once(sigc::track_obj(
                                       [tv] {
                                         tv->remove_data(pending);
                                         auto adj = tv->get_vadjustment();
                                         if (adj) adj->set_value(adj->get_upper() - adj->get_page_size());
                                       },
                                       *tv),
                                   Glib::PRIORITY_LOW);
  return true;
}

// The main and progress windows are the front end's own: they exist or not, nothing builds them.
std::optional<bool> GtkFrontend::own_window_present(Win win) const {
  switch (win) {
    case Win::Main:
      return main_window() != nullptr;
    case Win::Progress:
      return static_cast<bool>(progress_window_);
    default:
      return std::nullopt;
  }
}

bool GtkFrontend::window_exists(Win win) {
  if (auto own = own_window_present(win)) return *own;
  auto it = hooks_.find(win);
  return it != hooks_.end() && it->second.exists && it->second.exists();
}

bool GtkFrontend::create_window(Win win) {
  if (auto own = own_window_present(win)) return *own;
  auto it = hooks_.find(win);
  return it != hooks_.end() && it->second.create && it->second.create();
}

void GtkFrontend::set_field(Field field, std::string_view text) {
  for (auto& [win, hooks] : hooks_) {
    if (hooks.set_field && hooks.set_field(field, text)) return;
  }
}

void GtkFrontend::select_walker_view(WalkerView view) {
  if (walker_view_selector_) walker_view_selector_(view);
}
