#include "core/serial/port_names.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <tuple>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct NameParts {
  std::string_view prefix;  // everything before the number
  long long number = -1;    // -1: no number, sorts before any numbered name of the same prefix
  std::string_view rest;    // after the number
};

// The number is searched in the last component only, so the digits of a runtime
// directory such as /run/user/1000 never count.
NameParts split(std::string_view name) {
  std::size_t base = name.rfind('/');
  base = base == std::string_view::npos ? 0 : base + 1;
  std::size_t start = base;
  while (start < name.size() && !is_digit(name[start])) ++start;
  if (start == name.size()) return {name, -1, {}};
  std::size_t end = start;
  long long value = 0;
  while (end < name.size() && is_digit(name[end])) {
    if (value < (LLONG_MAX - 9) / 10) value = value * 10 + (name[end] - '0');
    ++end;
  }
  return {name.substr(0, start), value, name.substr(end)};
}

}  // namespace

int port_number(std::string_view name) {
  long long n = split(name).number;
  if (n < 0) return 0;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

bool port_name_less(std::string_view a, std::string_view b) {
  NameParts pa = split(a);
  NameParts pb = split(b);
  return std::tie(pa.prefix, pa.number, pa.rest) < std::tie(pb.prefix, pb.number, pb.rest);
}

std::string resolve_device(const std::string& name) {
  if (name.empty()) return {};
  char buf[PATH_MAX];
  if (!realpath(name.c_str(), buf)) return {};
  return buf;
}

bool is_pty_path(std::string_view path) {
  constexpr std::string_view dir = "/dev/pts/";
  if (path.substr(0, dir.size()) != dir || path.size() == dir.size()) return false;
  for (char c : path.substr(dir.size()))
    if (!is_digit(c)) return false;
  struct stat st {};
  return stat(std::string(path).c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}
