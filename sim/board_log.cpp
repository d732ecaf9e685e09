/*
 * Turns line traffic and events into text entries that keep their order of arrival. Both
 * directions share one pending buffer, which has to be written out before anything else goes to
 * the file. Each entry is flushed at once, so the file can be read while the log is still open.
 */
#include "board_log.h"

#include <ctime>

namespace {

constexpr auto GATHER = std::chrono::milliseconds(50);

// Quotes and backslashes are escaped only inside the quoted bytes of rx and tx lines.
std::string escape_bytes(std::string_view bytes, bool quoted) {
  std::string out;
  for (char ch : bytes) {
    // Unsigned keeps bytes from 0x80 up from indexing hex with a negative number: 0xE9 comes out
    // as \xe9.
    auto c = static_cast<unsigned char>(ch);
    if (!quoted && (c == '\\' || c == '"')) {
      out += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          static const char hex[] = "0123456789abcdef";
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        }
    }
  }
  return out;
}

}  // namespace

std::string escape(std::string_view bytes) { return escape_bytes(bytes, true); }
std::string log_text(std::string_view text) { return escape_bytes(text, false); }

BoardLog::~BoardLog() { close(); }

bool BoardLog::open(const std::string& path, Clock::time_point now) {
  close();
  file_ = std::fopen(path.c_str(), "we");
  if (!file_) return false;
  origin_ = now;
  std::time_t t = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
  std::fprintf(file_, "# trelliq-sim log, started %s; rx: from the loader, tx: to the loader\n", date);
  std::fflush(file_);
  return true;
}

void BoardLog::close() {
  if (!file_) return;
  // Must come before fclose, since bytes may still be waiting for their line feed.
  end_pending();
  std::fclose(file_);
  file_ = nullptr;
}

std::string BoardLog::stamp(Clock::time_point t) const {
  double s = std::chrono::duration<double>(t - origin_).count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%11.6f", s);
  return buf;
}

void BoardLog::end_pending() {
  if (!file_ || dir_ == 0) return;
  std::fprintf(file_, "%s %cx \"%s\"\n", stamp(pending_since_).c_str(), dir_, escape(pending_).c_str());
  std::fflush(file_);
  dir_ = 0;
  pending_.clear();
}

void BoardLog::bytes_in(char dir, std::string_view bytes, Clock::time_point now) {
  if (!file_) return;
  for (char c : bytes) {
    // After a line feed dir_ is 0 again, so the next byte opens a new entry: "ab\ncd" writes
    // "ab\n" and leaves "cd" pending.
    if (dir_ != dir) {
      end_pending();
      dir_ = dir;
      pending_since_ = now;
    }
    pending_ += c;
    if (c == '\n') end_pending();
  }
}

void BoardLog::line(const char* tag, std::string_view text, Clock::time_point now) {
  if (!file_) return;
  // Earlier bytes go out first, or the event would appear ahead of traffic that preceded it.
  end_pending();
  std::fprintf(file_, "%s %s %s\n", stamp(now).c_str(), tag, log_text(text).c_str());
  std::fflush(file_);
}

void BoardLog::flush_due(Clock::time_point now) {
  // The age counts from the entry's first byte, so a steady trickle cannot hold it back.
  if (dir_ != 0 && now - pending_since_ >= GATHER) end_pending();
}
