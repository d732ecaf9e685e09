#include "core/monitor/load.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/trace.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/run_control.h"
#include "core/serial/port.h"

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

void send_piece(const std::string& piece, LoadResult& result) {
  if (!app().offline) port_write(piece.data(), piece.size());
  ++result.pieces;
  result.bytes += static_cast<long long>(piece.size());
}

void show_progress(std::optional<int> value) {
  if (value) frontend().progress_set(*value);
}

// Streams every piece of the file; false when the file could not be read to its end.
bool stream_pieces(std::FILE* f, long long size, LoadResult& result) {
  LoadProgress progress(size);
  PieceReader reader(f);
  long long count = 0;
  for (int i = 0; i < HEADER_PIECES; ++i) {
    auto piece = reader.next();
    if (!piece) return !reader.failed();
    send_piece(*piece, result);
    ++count;
    if (piece->size() > SHORT_PIECE) {
      show_progress(progress.apply(count));
      pump_events(100);
    }
  }
  while (auto piece = reader.next()) {
    send_piece(*piece, result);
    ++count;
    show_progress(progress.apply(count));
    pump_events(100);
  }
  return !reader.failed();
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

void show_failure(const std::string& path) {
  frontend().progress_close();
  frontend().message_box(Win::Main, "Error", "Error loading file \"" + path + "\"");
  status_printf("Error loading \"%s\"", path.c_str());
}

// The outcome is shown while the load still owns the port, as the windows of a load always were.
void show_outcome(const std::string& path, LoadOutcome outcome) {
  if (outcome == LoadOutcome::Loaded)
    show_success(path);
  else
    show_failure(path);
}

}  // namespace

LoadResult load_file(const std::string& path, LoadShown shown) {
  AppState& st = app();
  Frontend& fe = frontend();
  LoadResult result;
  File file = open_program(path);
  if (!file) {
    result.outcome = LoadOutcome::CannotOpen;
    return result;
  }
  st.poll_enabled = 0;
  const std::string title = st.offline ? std::string(PROGRAM_NAME) + " - offline" : PROGRAM_NAME;
  fe.progress_open(Win::Main, title, "Loading Trelliq with \"" + path + "\", please wait ...", true);
  fe.progress_set(0);
  pump_events(1);

  const long long size = file_size(file.get());
  if (!st.offline) {
    send_cmd(CMD_LOAD);
    read_answer_line();  // the echo of "load"
  }
  const bool read_whole = stream_pieces(file.get(), size, result);
  fe.progress_set(100);
  file.reset();

  // A file that could not be read to its end was not loaded, whatever the board says.
  if (!read_whole)
    result.outcome = LoadOutcome::ReadError;
  else if (st.offline || wait_for_string("Success!") == 0)
    result.outcome = LoadOutcome::Loaded;
  else
    result.outcome = LoadOutcome::NotConfirmed;
  if (shown) {
    shown(path, result.outcome);
  } else {
    fe.progress_close();
  }
  st.poll_enabled = 1;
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
  AppState& st = app();
  if (!connect_rule() || st.offline) return;
  static constexpr char kPurge[] = "mw 0 4000 700\n";
  port_write(kPurge, sizeof kPurge - 1);
}
