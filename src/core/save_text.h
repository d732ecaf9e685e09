// Keeping what a view shows in a file (a session log, a dump, a listing).
//   save_text_file(path, text, replace)  the text byte for byte in the file at path; an existing
//                                        file is left alone unless replace is set
// The text goes to a temporary name in the same folder, is flushed to the disk and then
// renamed over the old file, so a save that fails half way leaves the old file whole and no
// stray file behind. A symbolic link keeps pointing where it did: the file it names is
// replaced. Only a regular file is ever replaced.
#pragma once

#include <string>
#include <string_view>

enum class SaveStatus {
  Saved,
  Exists,  // there is a file at path and replace was not set: nothing was written
  Failed,  // reason says why; an old file is as it was
};

struct SaveResult {
  SaveStatus status = SaveStatus::Failed;
  std::string reason;  // the system's text for Failed, empty otherwise
};

SaveResult save_text_file(const std::string& path, std::string_view text, bool replace);
