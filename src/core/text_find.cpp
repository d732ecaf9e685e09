/*
 * Searches case-folded copies by bytes, then turns each byte position into a character offset in
 * one forward pass.
 */
#include "core/text_find.h"

#include <algorithm>
#include <string>

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A UTF-8 character starts at every byte but a continuation byte.
std::size_t characters(std::string_view bytes) {
  return static_cast<std::size_t>(
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<TextMatch> find_all(std::string_view text, std::string_view needle) {
  std::vector<TextMatch> out;
  // The loop below advances by the pattern's size, so an empty one would never end.
  if (needle.empty()) return out;
  std::string hay(text);
  std::string pattern(needle);
  // Folding replaces one byte with one byte, so character counts in hay hold for text.
  std::transform(hay.begin(), hay.end(), hay.begin(), fold);
  std::transform(pattern.begin(), pattern.end(), pattern.begin(), fold);
  const std::size_t length = characters(pattern);
  std::size_t counted_to = 0;  // bytes of hay whose characters are counted in offset
  std::size_t offset = 0;
  for (std::size_t at = hay.find(pattern); at != std::string::npos; at = hay.find(pattern, at + pattern.size())) {
    // Counts only from the last match's start: "a" in "éa a" is found at bytes 2 and 4, giving
    // offsets 1 and 3.
    offset += characters(std::string_view(hay).substr(counted_to, at - counted_to));
    counted_to = at;
    out.push_back({offset, length});
  }
  return out;
}
