// The folder the file dialogs open in, kept across runs in a small key file.
//   dialog_state_file()           $XDG_STATE_HOME/trelliq/dialogs.ini (~/.local/state when the
//                                 variable is unset, empty or not an absolute path)
//   dialog_start_folder()         the folder last used when it still exists, else the working
//                                 directory; as a URI, so any bytes of a file name survive
//   remember_dialog_folder(path)  keeps the folder of a chosen file; false when it cannot be written
#pragma once

#include <string>

std::string dialog_state_file();
std::string dialog_start_folder();
bool remember_dialog_folder(const std::string& chosen_path);
