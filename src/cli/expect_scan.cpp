#include "cli/expect_scan.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t NPOS = std::string::npos;

// Where the line holding position pos starts: just after the last line feed before it.
std::size_t line_start(const std::string& s, std::size_t pos) {
  if (pos == 0) return 0;
  const std::size_t nl = s.rfind('\n', pos - 1);
  return nl == NPOS ? 0 : nl + 1;
}

}  // namespace

ExpectScan::ExpectScan(std::string text) : pattern_(std::move(text)) {}

void ExpectScan::feed(std::string_view bytes) {
  // In pieces of at most LINE_KEPT, so one large read never makes the text grow past its bound.
  while (!bytes.empty() && !found_) {
    const std::string_view piece = bytes.substr(0, LINE_KEPT);
    bytes.remove_prefix(piece.size());
    seek(piece);
  }
  if (found_ && !done_) take_after(bytes);
}

void ExpectScan::seek(std::string_view piece) {
  const std::size_t reach = pattern_.empty() ? 0 : pattern_.size() - 1;  // a match begun before piece
  const std::size_t from = text_.size() > reach ? text_.size() - reach : 0;
  text_.append(piece);
  const std::size_t at = text_.find(pattern_, from);
  if (at != NPOS) {
    found_ = true;
    last_line_.clear();
    const std::size_t start = std::max(line_start(text_, at), at > LINE_KEPT ? at - LINE_KEPT : 0);
    text_.erase(0, start);
    match_end_ = at - start + pattern_.size();
    end_line_after_match();
    return;
  }
  if (piece.find('\n') != std::string_view::npos) {
    const std::size_t nl = text_.rfind('\n');
    const std::size_t start = std::max(line_start(text_, nl), nl + 1 > LINE_KEPT ? nl + 1 - LINE_KEPT : 0);
    last_line_.assign(text_, start, nl + 1 - start);
  }
  // What can no longer begin a match goes, but the line it would be on stays (up to LINE_KEPT);
  // trimmed once it has grown by LINE_KEPT, so a read of one byte costs no copy of the rest.
  if (text_.size() <= 2 * LINE_KEPT + reach) return;
  const std::size_t earliest = text_.size() - reach;
  const std::size_t keep = std::max(line_start(text_, earliest), earliest - LINE_KEPT);
  text_.erase(0, keep);
}

void ExpectScan::end_line_after_match() {
  // TEXT that ends in a line feed brings its own line end.
  if (!pattern_.empty() && pattern_.back() == '\n') {
    text_.resize(match_end_);
    done_ = true;
    return;
  }
  const std::size_t nl = text_.find('\n', match_end_);
  if (nl != NPOS && nl + 1 - match_end_ <= LINE_KEPT) {
    text_.resize(nl + 1);
    done_ = true;
  } else if (text_.size() - match_end_ >= LINE_KEPT) {
    text_.resize(match_end_ + LINE_KEPT);
    done_ = true;
  }
}

void ExpectScan::take_after(std::string_view bytes) {
  const std::size_t room = LINE_KEPT - (text_.size() - match_end_);
  const std::size_t nl = bytes.find('\n');
  const std::size_t n = std::min(nl == NPOS ? bytes.size() : nl + 1, room);
  text_.append(bytes.substr(0, n));
  if ((nl != NPOS && n == nl + 1) || text_.size() - match_end_ >= LINE_KEPT) done_ = true;
}

std::string ExpectScan::line() const {
  if (found_) return text_;
  const std::size_t nl = text_.rfind('\n');
  const std::size_t start = nl == NPOS ? 0 : nl + 1;
  if (start < text_.size()) return text_.substr(start);
  return last_line_;
}
