#include "core/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "core/app_state.h"
#include "core/save_text.h"
#include "core/trace.h"

namespace {

// A settings file is a few lines; anything much larger is not one, and is left alone.
constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

// The first line of a file that the program starts.
constexpr const char* NEW_FILE_HEADER = "# trelliq_load's settings, one key=value a line. Lines it does not know are kept.";

// Blanks around a key or a value, and a CR that an editor left there, are not part of it.
std::string_view trimmed(std::string_view s) {
  // The result is a view into the caller's text. " a b " gives first 1 and last 3, so "a b": inner
  // blanks stay.
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// An empty key must be refused: in a Line it marks text kept verbatim, so "=5" stored as a setting
// would be written back as a blank line. The ranges are spelled out so that the locale has no say.
bool is_key(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  // getpwuid_r() also returns 0 when the user has no entry, and then only found tells. pw_dir
  // points into buf, so it has to be copied into the returned string before this function ends.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// "/a/b" gives "/a", and "/a" gives "/" where the plain substr would give an empty path.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Every missing folder on the way to path, each made for its owner alone, as the desktop's rule
// for a program's own folders says; errno when one cannot be made.
bool make_folders(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Only a missing folder can be made; for other failures errno from stat() is left for the
  // caller's message.
  if (errno != ENOENT) return false;
  // Parents come first, since mkdir() makes one level only. The recursion ends at the first folder
  // that exists, at the latest at "/".
  if (path != "/" && !make_folders(folder_of(path))) return false;
  // EEXIST counts as success because another process may have made the folder since the stat()
  // above.
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Missing is kept apart from Failed because load() lets a missing file be created later, but
// blocks saving over one it could not read.
enum class ReadStatus { Read, Missing, Failed };

ReadStatus read_small_file(const std::string& path, std::string& text, std::string& why) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. The fstat() below then turns both away, looking at the very
  // file that was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Missing;
    why = "cannot read " + path + ": " + std::strerror(errno);
    return ReadStatus::Failed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = path + " is not a file";
    ::close(fd);
    return ReadStatus::Failed;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Tested after each append, so text exceeds the limit by at most one buffer; exactly 65536
    // bytes still pass.
    if (text.size() > MAX_FILE_BYTES) {
      why = path + " is larger than " + std::to_string(MAX_FILE_BYTES / 1024) + " KiB: not a settings file";
      ::close(fd);
      return ReadStatus::Failed;
    }
  }
  ::close(fd);
  if (text.find('\0') != std::string::npos) {
    why = path + " is not a text file";
    return ReadStatus::Failed;
  }
  return ReadStatus::Read;
}

// The match is exact and case counts: "True" gives nullopt, and the getter falls back to the
// default.
std::optional<bool> switch_value(std::string_view v) {
  for (const char* on : {"true", "yes", "on", "1"})
    if (v == on) return true;
  for (const char* off : {"false", "no", "off", "0"})
    if (v == off) return false;
  return std::nullopt;
}

}  // namespace

std::string settings_path() {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const std::string home = home_folder();
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/trelliq/settings.conf";
}

Settings Settings::load(const std::string& path) {
  Settings s;
  s.path_ = path;
  if (path.empty()) {
    s.problem_ = "no home folder: nothing is kept between runs";
    return s;
  }
  std::string text;
  switch (read_small_file(path, text, s.problem_)) {
    case ReadStatus::Missing:
      // The path is set and writable_ is still true, so the first save() creates the file.
      return s;
    case ReadStatus::Failed:
      s.writable_ = false;
      return s;
    case ReadStatus::Read:
      break;
  }
  return from_text(path, text);
}

Settings Settings::from_text(const std::string& path, std::string_view text) {
  Settings s;
  s.path_ = path;
  std::size_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // Steps over the newline. "a=1\n" has its newline at 3, so pos becomes 4, the size, and no
    // extra empty line is added.
    pos = end + 1;
    ++number;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited where lines end in CR LF
    const std::string_view body = trimmed(line);
    const std::size_t eq = body.find('=');
    // Tested before the '=' so that "#a=1" stays a comment.
    if (body.empty() || body[0] == '#' || body[0] == ';') {
      s.lines_.push_back({std::string(line), {}, {}});
      continue;
    }
    if (eq == std::string_view::npos || !is_key(trimmed(body.substr(0, eq)))) {
      if (s.problem_.empty())
        s.problem_ = path + " line " + std::to_string(number) + " is not key=value: left as it is";
      s.lines_.push_back({std::string(line), {}, {}});
      continue;
    }
    // The first '=' splits: "a=b=c" has the value "b=c". Blanks are dropped here, so " a = 1" is
    // saved as "a=1".
    s.lines_.push_back({{}, std::string(trimmed(body.substr(0, eq))), std::string(trimmed(body.substr(eq + 1)))});
  }
  return s;
}

// The last line of a key counts, as in a shell's settings.
const std::string* Settings::raw(const char* name) const {
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
    if (it->key == name) return &it->value;
  return nullptr;
}

// Changes the same line that raw() finds. With a=1 and a=2 in the file, putting 3 must replace the
// 2; changing the first line would leave get() returning 2.
void Settings::put(const char* name, std::string value) {
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->key == name) {
      it->value = std::move(value);
      return;
    }
  }
  if (lines_.empty()) lines_.push_back({NEW_FILE_HEADER, {}, {}});
  lines_.push_back({{}, name, std::move(value)});
}

std::string Settings::get(const TextSetting& key) const {
  const std::string* v = raw(key.name);
  return v != nullptr ? *v : key.fallback;
}

long Settings::get(const NumberSetting& key) const {
  const std::string* v = raw(key.name);
  if (v == nullptr) return key.fallback;
  long n = 0;
  const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  // The whole value must be used up, so "12x" fails, as do "+5", an empty value and a number too
  // large for long.
  if (ec == std::errc() && end == v->data() + v->size() && n >= key.min && n <= key.max) return n;
  trace("settings: %s=%s is not a number from %ld to %ld; %ld is used\n", key.name, v->c_str(), key.min, key.max,
        key.fallback);
  return key.fallback;
}

bool Settings::get(const SwitchSetting& key) const {
  const std::string* v = raw(key.name);
  if (v == nullptr) return key.fallback;
  if (std::optional<bool> b = switch_value(*v)) return *b;
  trace("settings: %s=%s is neither true nor false; %s is used\n", key.name, v->c_str(),
        key.fallback ? "true" : "false");
  return key.fallback;
}

bool Settings::set(const TextSetting& key, std::string_view value) {
  // A line ends the value, and blanks around it would be lost on the way back.
  if (value.find_first_of("\n\r") != std::string_view::npos || value.find('\0') != std::string_view::npos ||
      trimmed(value) != value)
    return false;
  put(key.name, std::string(value));
  return true;
}

bool Settings::set(const NumberSetting& key, long value) {
  // Refused here because get() would discard it and return the default.
  if (value < key.min || value > key.max) return false;
  put(key.name, std::to_string(value));
  return true;
}

void Settings::set(const SwitchSetting& key, bool value) { put(key.name, value ? "true" : "false"); }

std::string Settings::text() const {
  std::string out;
  for (const Line& l : lines_) out += (l.key.empty() ? l.text : l.key + "=" + l.value) + "\n";
  return out;
}

bool Settings::save() {
  failure_.clear();
  if (path_.empty()) {
    failure_ = "no home folder: nothing is kept between runs";
    return false;
  }
  if (!writable_) {
    failure_ = path_ + " could not be read, so it is not written over";
    return false;
  }
  if (!make_folders(folder_of(path_))) {
    failure_ = "cannot make the folder " + folder_of(path_) + ": " + std::strerror(errno);
    return false;
  }
  const SaveResult r = save_text_file(path_, text(), true);
  if (r.status != SaveStatus::Saved) {
    failure_ = "cannot write " + path_ + ": " + r.reason;
    return false;
  }
  return true;
}

void use_settings(Settings settings) {
  // Traced before the move below, which may leave the problem text empty.
  if (!settings.problem().empty()) trace("settings: %s\n", settings.problem().c_str());
  app().settings = std::make_shared<Settings>(std::move(settings));
}

bool setting_timestamps() {
  const Settings* s = app().settings.get();
  return s != nullptr && s->get(TERMINAL_TIMESTAMPS);
}

void remember_timestamps(bool on) {
  Settings* s = app().settings.get();
  if (s == nullptr || s->get(TERMINAL_TIMESTAMPS) == on) return;
  s->set(TERMINAL_TIMESTAMPS, on);
  if (!s->save()) trace("settings: %s\n", s->failure().c_str());
}

void remember_port(const std::string& name) {
  Settings* s = app().settings.get();
  // An unchanged name returns early, so reopening the same port does not rewrite the file.
  if (s == nullptr || s->get(LAST_PORT) == name) return;
  if (!s->set(LAST_PORT, name)) {
    trace("settings: the port name \"%s\" cannot be kept\n", name.c_str());
    return;
  }
  if (!s->save()) trace("settings: %s\n", s->failure().c_str());
}
