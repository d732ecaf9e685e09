#include "gui/dialog_folder.h"

#include <giomm.h>
#include <glibmm.h>

#include <cstdlib>

namespace {

constexpr const char* GROUP = "file-dialog";
constexpr const char* FOLDER_KEY = "folder";

}  // namespace

std::string dialog_state_file() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    base = Glib::get_home_dir() + "/.local/state";
  }
  return base + "/trelliq/dialogs.ini";
}

std::string dialog_start_folder() {
  try {
    Glib::KeyFile keys;
    if (keys.load_from_file(dialog_state_file())) {
      const std::string uri = keys.get_string(GROUP, FOLDER_KEY);
      auto folder = Gio::File::create_for_uri(uri);
      if (folder->query_file_type() == Gio::FILE_TYPE_DIRECTORY) return uri;
    }
  } catch (const Glib::Error&) {
    // No key file yet, or one that is not ours to read: start where the program was started.
  }
  return Gio::File::create_for_path(Glib::get_current_dir())->get_uri();
}

bool remember_dialog_folder(const std::string& chosen_path) {
  auto folder = Gio::File::create_for_path(chosen_path)->get_parent();
  if (!folder) return false;
  const std::string file = dialog_state_file();
  try {
    Glib::KeyFile keys;
    try {
      keys.load_from_file(file, Glib::KEY_FILE_KEEP_COMMENTS);
    } catch (const Glib::Error&) {
      // A missing or unreadable file is written anew.
    }
    keys.set_string(GROUP, FOLDER_KEY, folder->get_uri());
    if (g_mkdir_with_parents(Glib::path_get_dirname(file).c_str(), 0700) != 0) return false;
    // Written to a temporary file and renamed: a crash never leaves half a file behind.
    return keys.save_to_file(file);
  } catch (const Glib::Error&) {
    return false;
  }
}
