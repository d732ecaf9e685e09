#include "core/monitor/load.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/offline.h"
#include "core/monitor/run_control.h"

namespace {

constexpr std::string_view LOAD_SUCCESS = "Success!";
// About one second, as every wait for a text (61 attempts of up to 16 ms).
constexpr int LOAD_END_WAIT_MS = 61 * 16;
constexpr std::size_t LOAD_WATCH_KEEP = 512;

}  // namespace

LoadProgress::LoadProgress(long long file_size) {
  estimate_ = (file_size - 181) / 55 + 6;
  if (estimate_ == 0) estimate_ = 1;
  // A negative estimate cannot come from a real size; treat it as the smallest file.
  if (estimate_ < 0) estimate_ = 1;
  step_ = estimate_ <= 100 ? 100 / estimate_ : estimate_ / 100;
}

std::optional<int> LoadProgress::apply(long long count) {
  if (estimate_ <= 100) {
    percent_ += step_;
  } else {
    if (count % step_ != 0) return std::nullopt;
    percent_ += 1;
  }
  return static_cast<int>(percent_ < 100 ? percent_ : 100);
}

std::optional<std::string> PieceReader::next() {
  std::string piece;
  bool at_end = false;
  while (piece.size() < PIECE_MAX) {
    const int c = std::getc(file_);
    if (c == EOF) {
      at_end = true;
      break;
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') {
      last_end_crlf_ = prev_byte_ == '\r';
      prev_byte_ = c;
      return piece;
    }
    prev_byte_ = c;
  }
  if (!at_end) {
    // A full piece of a longer line: it is the line's last one when the file ends here.
    const int c = std::getc(file_);
    if (c != EOF) {
      std::ungetc(c, file_);
      return piece;
    }
  }
  if (std::ferror(file_)) {
    failed_ = true;
    return std::nullopt;
  }
  if (piece.empty()) return std::nullopt;
  finish_last_line(piece);
  return piece;
}

void PieceReader::finish_last_line(std::string& piece) const {
  if (!last_end_crlf_) {
    piece.push_back('\n');
  } else if (piece.back() == '\r') {
    piece.push_back('\n');  // the line end was half there already
  } else {
    piece += "\r\n";
  }
}

LoadWatch::State LoadWatch::feed(std::string_view bytes) {
  if (state_ != State::Loading) return state_;
  seen_.append(bytes);
  if (seen_.find(LOAD_SUCCESS) != std::string::npos) return state_ = State::Loaded;
  // An error line counts once it is whole; the prompt that follows it may come later.
  const std::size_t last_end = seen_.rfind('\n');
  std::string lower(seen_.substr(0, last_end == std::string::npos ? 0 : last_end));
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (seen_.find(PROMPT) != std::string::npos || lower.find("error") != std::string::npos)
    return state_ = State::Left;
  // Keep enough for a marker split across two reads and for the line that will be shown.
  if (seen_.size() > LOAD_WATCH_KEEP) seen_.erase(0, seen_.size() - LOAD_WATCH_KEEP);
  return state_;
}

std::string LoadWatch::board_line() const {
  std::string best;
  std::size_t pos = 0;
  while (pos < seen_.size()) {
    std::size_t end = seen_.find('\n', pos);
    if (end == std::string::npos) end = seen_.size();
    std::string line = seen_.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line == "#") continue;
    if (line.size() > 1 && line.compare(line.size() - 2, 2, PROMPT) == 0) line.erase(line.size() - 2);
    best = line.substr(0, PIECE_MAX);
  }
  return best;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A directory opens for reading here but yields no bytes; taken for a program, it would leave
// the monitor in its load command with nothing to end it.
File open_program(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  struct stat st {};
  if (file && fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) file.reset();
  return file;
}

long long file_size(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long long size = std::ftell(f);
  std::rewind(f);
  return size < 0 ? 0 : size;
}

// Offline the piece goes nowhere (the offline port takes nothing) and is counted all the same.
void send_piece(Exchange& load, const std::string& piece, LoadResult& result) {
  load.write(piece);
  ++result.pieces;
  result.bytes += static_cast<long long>(piece.size());
}

void show_progress(std::optional<int> value) {
  if (value) frontend().progress_set(*value);
}

// Takes what the board has sent, without waiting; true while it is still in load mode.
// Offline nothing ever arrives: the board never leaves it.
bool still_loading(Exchange& load, LoadWatch& watch) {
  if (!session().has_port()) return false;  // the line was lost: nothing more can arrive
  char buf[256];
  for (long n; (n = load.read_waiting(buf, sizeof buf)) > 0;) watch.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  return watch.state() == LoadWatch::State::Loading;
}

enum class Streamed { Whole, ReadError, BoardLeft, Cancelled };

// Streams the pieces of the file until its end, or until the board has left load mode.
Streamed stream_pieces(Exchange& load, std::FILE* f, long long size, LoadResult& result, LoadWatch& watch) {
  LoadProgress progress(size);
  PieceReader reader(f);
  long long count = 0;
  for (;;) {
    auto piece = reader.next();
    if (!piece) return reader.failed() ? Streamed::ReadError : Streamed::Whole;
    if (!still_loading(load, watch)) return Streamed::BoardLeft;
    // Cancel was handled in the last event pass: the piece before went out whole.
    if (frontend().progress_cancelled()) return Streamed::Cancelled;
    send_piece(load, *piece, result);
    ++count;
    // The header's short pieces go out back to back.
    if (count > HEADER_PIECES || piece->size() > SHORT_PIECE) {
      show_progress(progress.apply(count));
      pump_events(100);
    }
  }
}

// After the last piece: what the board says within about one second.
void wait_for_load_end(Exchange& load, LoadWatch& watch) {
  trace("wait_for_string(): s=\"Success!\"");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOAD_END_WAIT_MS);
  while (still_loading(load, watch)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || load.wait_readable(static_cast<int>(std::min<long long>(left, 16))) < 0) break;
  }
  trace("\n");
}

void show_success(const std::string& path) {
  Frontend& fe = frontend();
  fe.progress_close();
  fe.progress_open(Win::Main, PROGRAM_NAME, "Success!", true);
  pump_events(10);
  fe.progress_set(100);
  pump_events(10);
  sleep_ms(300);
  fe.progress_close();
  status_printf("Loaded \"%s\" successfully", path.c_str());
}

void show_failure(const std::string& path, const std::string& board_line) {
  frontend().progress_close();
  std::string text = "Error loading file \"" + path + "\"";
  if (!board_line.empty()) text += "\n" + board_line;
  frontend().message_box(Win::Main, "Error", text);
  status_printf("Error loading \"%s\"", path.c_str());
}

// The outcome is shown while the load still owns the port, as the windows of a load always were.
void show_outcome(const std::string& path, const LoadResult& result) {
  if (result.outcome == LoadOutcome::Loaded) {
    show_success(path);
  } else if (result.outcome == LoadOutcome::Cancelled) {
    frontend().progress_close();
    status_printf("Load of \"%s\" cancelled", path.c_str());
  } else {
    show_failure(path, result.board_line);
  }
}

}  // namespace

LoadResult load_file(const std::string& path, LoadShown shown) {
  const bool offline = session().offline();
  Frontend& fe = frontend();
  LoadResult result;
  File file = open_program(path);
  if (!file) {
    result.outcome = LoadOutcome::CannotOpen;
    return result;
  }
  Exchange load;
  const std::string title = offline_title(PROGRAM_NAME);
  fe.progress_open(Win::Main, title, "Loading Trelliq with \"" + path + "\", please wait ...", true);
  fe.progress_offer_cancel();
  fe.progress_set(0);
  pump_events(1);

  const long long size = file_size(file.get());
  if (!offline) {
    load.send_cmd(CMD_LOAD);
    load.read_line();  // the echo of "load"
  }
  LoadWatch watch;
  const Streamed streamed = stream_pieces(load, file.get(), size, result, watch);
  if (streamed == Streamed::Whole && !offline) wait_for_load_end(load, watch);
  if (streamed == Streamed::Whole || streamed == Streamed::ReadError) fe.progress_set(100);
  file.reset();

  // A file that could not be read to its end was not loaded, whatever the board says.
  if (streamed == Streamed::ReadError)
    result.outcome = LoadOutcome::ReadError;
  else if (streamed == Streamed::Cancelled)
    result.outcome = LoadOutcome::Cancelled;
  else if (offline || watch.state() == LoadWatch::State::Loaded)
    result.outcome = LoadOutcome::Loaded;
  else if (watch.state() == LoadWatch::State::Left)
    result.outcome = LoadOutcome::BoardLeft;
  else
    result.outcome = LoadOutcome::NotConfirmed;
  if (result.outcome == LoadOutcome::BoardLeft) result.board_line = watch.board_line();
  if (result.outcome == LoadOutcome::Cancelled) trace("load_file(): cancelled after %lld pieces\n", result.pieces);
  if (shown) {
    shown(path, result);
  } else {
    fe.progress_close();
  }
  return result;
}

void load_ram() {
  trace("load_ram()\n");
  if (!connect_rule()) return;
  Frontend& fe = frontend();
  const auto chosen = fe.file_dialog(Win::Main, FileDialogMode::Load);
  if (!chosen) return;
  const std::string& path = *chosen;
  if (load_file(path, show_outcome).outcome == LoadOutcome::CannotOpen)
    fe.message_box(Win::Main, "Load File", "Cannot open file \"" + path + "\"!");
}

void purge_ram() {
  trace("purge_ram()\n");
  if (!connect_rule()) return;
  // Offline the purge goes nowhere: the offline port takes nothing.
  session().send("mw 0 4000 700\n");
}
