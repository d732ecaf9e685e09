/*
 * Walks the input once, copying each valid UTF-8 sequence whole and encoding any other byte on its
 * own, so the result is valid UTF-8 without NUL whatever comes in.
 */
#include "core/view_text.h"

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when there is none.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  std::size_t len = 0;
  unsigned lowest = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    lowest = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    lowest = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, so its bytes are shown singly.
  if (i + len > s.size()) return 0;
  // Keeps the lead byte's payload bits: for len 2 the mask is 0x1F, for 3 0x0F, for 4 0x07.
  unsigned cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms fail here (E0 80 80 gives 0, below 0x800), as do surrogates (ED A0 80 gives
  // 0xD800).
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Writes two or three bytes, so cp must lie in 0x80..0xFFFF; byte E9 becomes C3 A9.
void append_code_point(std::string& out, unsigned cp) {
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string to_view_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) {
      append_code_point(out, 0xFFFD);
      ++i;
    } else if (b < 0x80) {
      out += bytes[i++];
    } else if (std::size_t len = utf8_sequence(bytes, i)) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      append_code_point(out, b);
      ++i;
    }
  }
  return out;
}
