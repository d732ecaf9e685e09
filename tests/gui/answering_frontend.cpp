#include "answering_frontend.h"

#include <cstdio>
#include <memory>

#include "widget_find.h"

namespace {

// How often the user looks at the screen, and how long a file dialog gets to take a name.
constexpr int LOOK_MS = 5;
constexpr int FILE_TICK_MS = 10;
constexpr int FILE_TICKS = 1000;
// A dialog shows its folder a moment after it is mapped; one that shows none in this many ticks
// is on Recent.
constexpr int FOLDER_TICKS = 100;
// How long the user waits for a typed name to show before typing it again.
constexpr int RENAME_TICKS = 20;

template <class T>
T* mapped_toplevel(const std::function<bool(T&)>& which) {
  T* found = nullptr;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    auto* t = dynamic_cast<T*>(w);
    if (t != nullptr && t->get_mapped() && which(*t)) found = t;
  }
  return found;
}

// What the user does with one file dialog; owned by the timer that plays it.
struct FilePlay {
  AnsweringFrontend::FileDialogSeen* seen;
  std::optional<std::string> answer;
  bool named = false;
  int ticks = 0;
  int folder_ticks = 0;
};

// Types the answer into the dialog: the file of an open dialog, the folder and name of a save.
void name_file(Gtk::FileChooserDialog& dialog, bool open, const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (open) {
    dialog.set_filename(path);
  } else {
    if (slash != std::string::npos) dialog.set_current_folder(path.substr(0, slash == 0 ? 1 : slash));
    dialog.set_current_name(path.substr(slash == std::string::npos ? 0 : slash + 1));
  }
}

// Names the file, waits until the chooser has taken it (an open dialog loads its folder first and
// refuses to answer before), then presses the button; cancels when there is no answer, and after
// the deadline whatever has happened.
bool play_file_dialog(FilePlay& play) {
  auto* dialog = mapped_toplevel<Gtk::FileChooserDialog>([](Gtk::FileChooserDialog&) { return true; });
  if (dialog == nullptr) return ++play.ticks <= FILE_TICKS;
  // The chooser may stop to say something in a box of its own (a folder it could not read while
  // the machine was slow); a user reads it and answers it, or the dialog waits for good.
  auto* said = mapped_toplevel<Gtk::MessageDialog>(
      [dialog](Gtk::MessageDialog& box) { return box.get_transient_for() == dialog; });
  if (said != nullptr) {
    std::fprintf(stderr, "the file dialog said: %s\n", said->property_text().get_value().c_str());
    said->response(Gtk::RESPONSE_OK);
    ++play.ticks;
    return true;
  }
  if (play.named && play.answer && dialog->get_filename() != *play.answer && play.ticks % RENAME_TICKS == 0) {
    // A folder that finished loading after the name was typed can drop the selection: type it again.
    name_file(*dialog, play.seen->open, *play.answer);
  }
  if (!play.named) {
    const std::string folder = dialog->get_current_folder();
    if (folder.empty() && ++play.folder_ticks < FOLDER_TICKS) return true;
    play.named = true;
    AnsweringFrontend::FileDialogSeen& seen = *play.seen;
    seen = {};
    seen.title = dialog->get_title();
    seen.open = dialog->get_action() == Gtk::FILE_CHOOSER_ACTION_OPEN;
    for (const auto& f : dialog->list_filters()) seen.filters.push_back(f->get_name());
    if (auto f = dialog->get_filter()) seen.selected_filter = f->get_name();
    seen.transient = dialog->get_transient_for() != nullptr;
    seen.folder = folder;
    if (play.answer) name_file(*dialog, seen.open, *play.answer);
  }
  if (!play.answer || ++play.ticks > FILE_TICKS) {
    dialog->response(Gtk::RESPONSE_CANCEL);
    return false;
  }
  // The chooser refuses the answer while it still loads a folder (the emission is stopped), so the
  // user presses again on the next tick until the dialog has gone.
  if (dialog->get_filename() == *play.answer) dialog->response(Gtk::RESPONSE_ACCEPT);
  return true;
}

}  // namespace

void AnsweringFrontend::message_box(Win parent, std::string_view title, std::string_view text) {
  boxes_.push_back({parent, std::string(title), std::string(text)});
  sigc::connection press;
  if (answer_boxes_) {
    press = Glib::signal_timeout().connect(
        [t = std::string(title)] {
          auto* box = mapped_toplevel<Gtk::Window>(
              [&](Gtk::Window& w) { return w.get_modal() && w.get_title() == t; });
          auto* ok = box != nullptr ? button(box, "OK") : nullptr;
          if (ok == nullptr) return true;
          ok->clicked();
          return false;
        },
        LOOK_MS);
  }
  GtkFrontend::message_box(parent, title, text);
  press.disconnect();
}

bool AnsweringFrontend::confirm_replace(Win parent, std::string_view title, std::string_view text) {
  questions_.push_back({parent, std::string(title), std::string(text)});
  auto press = Glib::signal_timeout().connect(
      [t = std::string(title), replace = replace_answer] {
        auto* dialog =
            mapped_toplevel<Gtk::MessageDialog>([&](Gtk::MessageDialog& d) { return d.get_title() == t; });
        if (dialog == nullptr) return true;
        dialog->response(replace ? Gtk::RESPONSE_ACCEPT : Gtk::RESPONSE_CANCEL);
        return false;
      },
      LOOK_MS);
  bool replace = GtkFrontend::confirm_replace(parent, title, text);
  press.disconnect();
  return replace;
}

std::optional<LogMode> AnsweringFrontend::ask_append(Win parent, std::string_view title, std::string_view text) {
  questions_.push_back({parent, std::string(title), std::string(text)});
  const int response = !append_answer                       ? Gtk::RESPONSE_CANCEL
                       : *append_answer == LogMode::Append ? Gtk::RESPONSE_ACCEPT
                                                           : Gtk::RESPONSE_REJECT;
  auto press = Glib::signal_timeout().connect(
      [t = std::string(title), response] {
        auto* dialog =
            mapped_toplevel<Gtk::MessageDialog>([&](Gtk::MessageDialog& d) { return d.get_title() == t; });
        if (dialog == nullptr) return true;
        dialog->response(response);
        return false;
      },
      LOOK_MS);
  std::optional<LogMode> mode = GtkFrontend::ask_append(parent, title, text);
  press.disconnect();
  return mode;
}

std::optional<std::string> AnsweringFrontend::file_dialog(Win parent, FileDialogMode mode) {
  auto play = std::make_shared<FilePlay>(FilePlay{&last_file_dialog_, file_answer});
  last_file_dialog_ = {};
  auto tick = Glib::signal_timeout().connect([play] { return play_file_dialog(*play); }, FILE_TICK_MS);
  std::optional<std::string> chosen = GtkFrontend::file_dialog(parent, mode);
  tick.disconnect();
  return chosen;
}

AnsweringFrontend& answering_frontend() {
  static AnsweringFrontend fe;
  return fe;
}
