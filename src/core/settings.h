// The program's settings: one file of key=value lines that trelliq_load keeps between runs.
//   settings_path()          $XDG_CONFIG_HOME/trelliq/settings.conf (~/.config when the variable
//                            is unset, empty or not an absolute path); "" without a home folder
//   Settings::load(path)     reads the file once; a missing file gives the defaults, and so does a
//                            bad or unreadable one, whose trouble problem() tells
//   Settings::from_text(p, t)  what a file of text t holds (load's parser)
//   get(key), set(key, v)    typed values; a value that does not read as its key's type gives the
//                            key's default (and a trace line)
//   save()                   the whole file again, through a temporary file and a rename
//   use_settings(s)          the program's settings from now on (app().settings), its trouble traced
//   remember_port(name)      keeps the port that opened and answered, when the program has settings
//   setting_timestamps(), remember_timestamps(on)   the terminal's Timestamps, as kept (off
//                            without settings) and kept anew
//
// The file keeps what it does not know: lines of other keys, comments and blank lines are written
// back as they were read. Adding a setting is one line below: its key's name, type and default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TextSetting {
  const char* name;
  const char* fallback;
};
struct NumberSetting {
  const char* name;
  long fallback;
  long min;
  long max;
};
struct SwitchSetting {
  const char* name;
  bool fallback;
};

// The port that last opened and answered, by the name the user gave it.
inline constexpr TextSetting LAST_PORT{"last_port", ""};
// The lines the terminal keeps, the newest; 0 keeps every line.
inline constexpr NumberSetting TERMINAL_LINES{"terminal_lines", 10000, 0, 10000000};
// The terminal shows the host's time in front of each line the board sends.
inline constexpr SwitchSetting TERMINAL_TIMESTAMPS{"terminal_timestamps", false};

class Settings {
 public:
  static Settings load(const std::string& path);
  // The settings a file of that text at path holds (pure: reads nothing).
  static Settings from_text(const std::string& path, std::string_view text);

  std::string get(const TextSetting& key) const;
  long get(const NumberSetting& key) const;
  bool get(const SwitchSetting& key) const;
  // False (and nothing changed) for a text that a line cannot hold or a number out of range.
  bool set(const TextSetting& key, std::string_view value);
  bool set(const NumberSetting& key, long value);
  void set(const SwitchSetting& key, bool value);

  // True when the file holds what this object holds; else failure() says why. A file that could
  // not be read is never written over: what it held would be lost.
  bool save();

  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }
  const std::string& failure() const { return failure_; }
  // The file as save() writes it.
  std::string text() const;

 private:
  struct Line {
    std::string text;  // as read, for a line that is not a setting (comment, blank, unknown form)
    std::string key;   // empty for those lines
    std::string value;
  };
  const std::string* raw(const char* name) const;
  void put(const char* name, std::string value);

  std::string path_;
  std::vector<Line> lines_;
  std::string problem_;  // what was wrong with the file when it was read
  std::string failure_;  // why the last save did not write it
  bool writable_ = true; // false when the file was there but could not be read
};

std::string settings_path();
void use_settings(Settings settings);
void remember_port(const std::string& name);
bool setting_timestamps();
void remember_timestamps(bool on);
