// The board-text cleaner. Properties: the output is valid UTF-8 with no NUL; cleaning twice
// changes nothing; valid UTF-8 without NUL passes unchanged; every other byte becomes one
// character, so the text never grows past three bytes a byte nor loses a line end.
#include <algorithm>

#include "core/view_text.h"
#include "fuzz_check.h"
#include "utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string_view bytes = in.rest();
  const std::string clean = to_view_text(bytes);
  FUZZ_CHECK(valid_utf8(clean), "the output is valid UTF-8");
  FUZZ_CHECK(clean.find('\0') == std::string::npos, "no NUL reaches a widget");
  FUZZ_CHECK(to_view_text(clean) == clean, "cleaning twice changes nothing");
  if (valid_utf8(bytes) && bytes.find('\0') == std::string_view::npos)
    FUZZ_CHECK(clean == bytes, "valid text passes unchanged");
  FUZZ_CHECK(clean.size() >= bytes.size() && clean.size() <= 3 * bytes.size(), "one character a byte at most");
  FUZZ_CHECK(std::count(clean.begin(), clean.end(), '\n') == std::count(bytes.begin(), bytes.end(), '\n'),
             "every line end stays");
  return 0;
}
