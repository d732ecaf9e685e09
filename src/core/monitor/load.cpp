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
#include "core/monitor/poll.h"
#include "core/monitor/run_control.h"

namespace {

constexpr std::string_view LOAD_SUCCESS = "Success!";
// About one second, as every wait for a text (61 attempts of up to 16 ms).
constexpr int LOAD_END_WAIT_MS = 61 * 16;
constexpr std::size_t LOAD_WATCH_KEEP = 512;

// How the monitor's error lines read, in any case.
bool names_an_error(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("error") != std::string::npos;
}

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
  while (piece.size() < PIECE_MAX && pos_ < text_.size()) {
    const char c = text_[pos_++];
    piece.push_back(c);
    if (c == '\n') {
      last_end_crlf_ = prev_byte_ == '\r';
      prev_byte_ = c;
      return piece;
    }
    prev_byte_ = static_cast<unsigned char>(c);
  }
  // A full piece of a longer line is its last one only when the text ends here.
  if (pos_ < text_.size()) return piece;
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
  const std::string_view whole_lines =
      std::string_view(seen_).substr(0, last_end == std::string::npos ? 0 : last_end);
  if (seen_.find(PROMPT) != std::string::npos || names_an_error(whole_lines)) return state_ = State::Left;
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

// The whole file: the check needs every line before the first byte goes.
bool read_whole(std::FILE* f, std::string& text) {
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return std::ferror(f) == 0;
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

enum class Streamed { Whole, BoardLeft, Cancelled };

// Streams the pieces of the program until its end, or until the board has left load mode.
Streamed stream_pieces(Exchange& load, const ProgramFile& program, LoadResult& result, LoadWatch& watch,
                       const LoadSent& sent) {
  LoadProgress progress(static_cast<long long>(program.check.send_size));
  PieceReader reader(std::string_view(program.text).substr(0, program.check.send_size));
  const std::vector<ProgramRecord>& records = program.check.records;
  long long count = 0;
  for (;;) {
    auto piece = reader.next();
    if (!piece) return Streamed::Whole;
    if (!still_loading(load, watch)) return Streamed::BoardLeft;
    // Cancel was handled in the last event pass: the piece before went out whole.
    if (frontend().progress_cancelled()) return Streamed::Cancelled;
    send_piece(load, *piece, result);
    while (static_cast<std::size_t>(result.records) < records.size() &&
           records[static_cast<std::size_t>(result.records)].end <= static_cast<std::size_t>(result.bytes))
      ++result.records;
    if (sent) sent(result);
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

void show_failure(const std::string& path, const std::string& detail, bool window_open) {
  if (window_open) frontend().progress_close();
  std::string text = "Error loading file \"" + path + "\"";
  if (!detail.empty()) text += "\n" + detail;
  frontend().message_box(Win::Main, "Error", text);
  status_printf("Error loading \"%s\"", path.c_str());
}

// The outcome is shown while the load still owns the port, as the windows of a load always were.
void show_outcome(const std::string& path, const LoadResult& result) {
  switch (result.outcome) {
    case LoadOutcome::Loaded:
      show_success(path);
      return;
    case LoadOutcome::Cancelled:
      frontend().progress_close();
      status_printf("Load of \"%s\" cancelled", path.c_str());
      return;
    case LoadOutcome::NotProgram:
      frontend().message_box(Win::Main, "Error", not_program_text(path, result) + "\n" + result.bad_reason);
      status_printf("Error loading \"%s\"", path.c_str());
      return;
    case LoadOutcome::ReadError:
      show_failure(path, "", false);
      return;
    case LoadOutcome::CannotOpen:  // load_ram says so itself
      return;
    case LoadOutcome::NotConfirmed:
    case LoadOutcome::BoardLeft:
      show_failure(path, result.board_line, true);
      return;
  }
}

constexpr std::string_view PURGE_LINE = "mw 0 4000 700\n";
// The echo, an empty line or an error line, and the prompt; more is not the purge's answer.
constexpr int PURGE_ANSWER_LINES = 8;

std::string without_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

ProgramFile read_program_file(const std::string& path) {
  ProgramFile program;
  File file = open_program(path);
  if (!file) {
    program.problem = LoadOutcome::CannotOpen;
    return program;
  }
  if (!read_whole(file.get(), program.text)) {
    program.problem = LoadOutcome::ReadError;
    return program;
  }
  program.check = check_program(program.text);
  if (!program.check.ok()) program.problem = LoadOutcome::NotProgram;
  return program;
}

std::string not_program_text(const std::string& path, const LoadResult& result) {
  return "Line " + std::to_string(result.bad_line) + " of \"" + path +
         "\" is not a program record: " + result.bad_text;
}

LoadResult load_file(const std::string& path, LoadShown shown, const LoadSent& sent) {
  const bool offline = session().offline();
  Frontend& fe = frontend();
  LoadResult result;
  const ProgramFile program = read_program_file(path);
  if (program.problem) {
    result.outcome = *program.problem;
    if (result.outcome == LoadOutcome::NotProgram) {
      result.bad_line = program.check.bad_line;
      result.bad_text = shown_line(program.check.bad_text);
      result.bad_reason = program.check.reason;
      trace("load_file(): line %u is no record, nothing sent\n", result.bad_line);
    }
    if (shown && result.outcome != LoadOutcome::CannotOpen) shown(path, result);
    return result;
  }
  result.records_total = static_cast<long long>(program.check.records.size());
  result.bytes_total = static_cast<long long>(program.check.send_size);
  Exchange load;
  const std::string title = offline_title(PROGRAM_NAME);
  fe.progress_open(Win::Main, title, "Loading Trelliq with \"" + path + "\", please wait ...", true);
  fe.progress_offer_cancel();
  fe.progress_set(0);
  pump_events(1);

  if (!offline) {
    load.send_cmd(CMD_LOAD);
    load.read_line();  // the echo of "load"
  }
  LoadWatch watch;
  const Streamed streamed = stream_pieces(load, program, result, watch, sent);
  if (streamed == Streamed::Whole && !offline) wait_for_load_end(load, watch);
  if (streamed == Streamed::Whole) fe.progress_set(100);

  if (streamed == Streamed::Cancelled)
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

PurgeResult purge_block() {
  PurgeResult result;
  if (session().offline()) return result;
  Exchange purge(PURGE_LINE);
  bool prompt = false;
  for (int i = 0; i < PURGE_ANSWER_LINES && !prompt; ++i) {
    const AnswerLine line = purge.read_line();
    if (!line.ok()) break;
    // With the terminal open the answer shows there, as it did when the poll read it.
    if (session().terminal.active) {
      feed_terminal(line.text);
      show_terminal_feed();
    }
    prompt = line.status == LineStatus::Prompt;
    if (result.board_line.empty() && names_an_error(line.text))
      result.board_line = without_line_end(line.text);
  }
  // An error line is the board's word even when its prompt did not follow.
  result.outcome = !result.board_line.empty() ? PurgeOutcome::Refused
                   : prompt                   ? PurgeOutcome::Done
                                              : PurgeOutcome::NoAnswer;
  return result;
}

void purge_ram() {
  trace("purge_ram()\n");
  if (!connect_rule() || session().offline()) return;
  Frontend& fe = frontend();
  fe.set_busy_cursor(Win::Main, Cursor::Watch);
  const PurgeResult r = purge_block();
  fe.set_busy_cursor(Win::Main, Cursor::LeftPtr);
  if (r.outcome == PurgeOutcome::Refused) {
    fe.message_box(Win::Main, "Error", "Error purging RAM\n" + r.board_line);
    status_printf("Error purging RAM");
  } else if (r.outcome == PurgeOutcome::NoAnswer) {
    status_printf("No answer from the board: RAM not purged");
  }
}
