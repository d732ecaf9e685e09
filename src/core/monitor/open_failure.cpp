#include "core/monitor/open_failure.h"

#include <string_view>

namespace {

constexpr std::string_view CANNOT_OPEN = "cannot open ";

// "cannot open "PATH": No such file or directory" says no more than "No such file or directory"
// below a first line that names the port already.
std::string_view without_repeated_name(std::string_view reason) {
  if (reason.substr(0, CANNOT_OPEN.size()) != CANNOT_OPEN) return reason;
  const std::string_view rest = reason.substr(CANNOT_OPEN.size());
  const std::size_t end = !rest.empty() && rest[0] == '"' ? rest.find("\": ") : rest.find(": ");
  if (end == std::string_view::npos) return reason;
  return rest.substr(end + (rest[0] == '"' ? 3 : 2));
}

}  // namespace

std::string open_failure_text(const std::string& name, const std::string& reason) {
  std::string text = "Cannot open \"" + name + "\"!";
  std::string why(without_repeated_name(reason));
  if (!why.empty()) {
    // A line of its own reads as a sentence.
    if (why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
    text += "\n" + why;
  }
  return text + "\n" + OPEN_FAILURE_ADVICE;
}
