// Finding a text in a view's whole text: the terminal's Find.
//   find_all(text, needle)   every match of needle in text, from the start, not overlapping;
//                            letters A-Z match either case, every other character only itself;
//                            none for an empty needle. Positions and lengths are counted in
//                            characters of the UTF-8 text, as a text view counts them
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct TextMatch {
  std::size_t offset = 0;  // characters from the start of the text
  std::size_t length = 0;  // characters
  bool operator==(const TextMatch&) const = default;
};

std::vector<TextMatch> find_all(std::string_view text, std::string_view needle);
