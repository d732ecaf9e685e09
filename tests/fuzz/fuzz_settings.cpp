// The settings file's text, as a user may have edited it, then a value set and the file written.
// Properties: reading is a pure function; what is written reads back as the same settings and is
// written again unchanged; every line the program does not treat as a setting comes back as it
// was; a value is set only when a line can hold it, and then reads back whole.
#include <string>
#include <string_view>

#include "core/settings.h"
#include "fuzz_check.h"

namespace {

constexpr TextSetting KEY{"last_port", ""};
constexpr NumberSetting NUMBER{"lines", 5, 0, 100};

// The lines of a text, without their ends (CR LF counts as one end).
bool has_line(const std::string& text, std::string_view line) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(pos, end - pos) == line) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string value(in.field());
  const std::string_view file = in.field();

  const Settings s = Settings::from_text("/x/settings.conf", file);
  FUZZ_CHECK(Settings::from_text("/x/settings.conf", file).text() == s.text(), "reading is a pure function");
  const Settings again = Settings::from_text("/x/settings.conf", s.text());
  FUZZ_CHECK(again.text() == s.text(), "what is written is written again unchanged");
  FUZZ_CHECK(again.get(KEY) == s.get(KEY), "what is written reads back as the same settings");
  FUZZ_CHECK(again.get(NUMBER) == s.get(NUMBER), "what is written reads back as the same settings");
  const long n = s.get(NUMBER);
  FUZZ_CHECK(n >= NUMBER.min && n <= NUMBER.max, "a number is within its key's range");

  // Lines that are blank, comments or of no known form are kept byte for byte (CRs before the
  // line end are the line end's).
  std::size_t pos = 0;
  while (pos < file.size()) {
    std::size_t end = file.find('\n', pos);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('=') == std::string_view::npos) FUZZ_CHECK(has_line(s.text(), line), "a line without = is kept");
  }

  Settings changed = s;
  if (changed.set(KEY, value)) {
    FUZZ_CHECK(value.find('\n') == std::string::npos && value.find('\r') == std::string::npos,
               "a value with a line end is refused");
    const Settings back = Settings::from_text("/x/settings.conf", changed.text());
    FUZZ_CHECK(back.get(KEY) == value, "a value set reads back whole");
  } else {
    FUZZ_CHECK(changed.text() == s.text(), "a refused value changes nothing");
  }
  return 0;
}
