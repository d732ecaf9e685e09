// Loading a program file into board RAM, and clearing RAM.
//   load_ram()                  menu handler: choose a .ram file, load_file() it, show the outcome
//   read_program_file(path)     the whole file and its check (program_check.h): what a load sends
//   load_file(path)             a checked file streamed to the monitor's "load" (progress through
//                               the front end); what came of it, for the caller to show
//   not_program_text(path, r)   'Line N of "PATH" is not a program record: TEXT'
//   purge_ram()                 menu handler: purge_block(), and a box when the board refused it
//   purge_block()               zero the purge block ($4000, $700 bytes) with one mw; what the
//                               board answered, read up to its prompt
//   LoadWatch                   what the board says while a load streams: loading, loaded, or left
//                               load mode (its prompt or an error line) with the line it gave
//   LoadProgress(size)          the progress bar of a load: estimate, step, value after each piece
//   PieceReader(text)           a .ram file in pieces of at most 199 bytes, each ending after a line feed
//   PIECE_MAX, HEADER_PIECES, SHORT_PIECE   the sizes the load is paced by
// load_ram and purge_ram are declared in core/handlers.h as well.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/monitor/program_check.h"

void load_ram();
void purge_ram();

enum class LoadOutcome {
  Loaded,        // the board said "Success!" (offline: always)
  CannotOpen,    // nothing was sent
  ReadError,     // the file could not be read to its end: nothing was sent
  NotProgram,    // a line of the file is no record: nothing was sent
  NotConfirmed,  // no "Success!" after the last piece
  BoardLeft,     // the board left load mode (prompt or error line): nothing more was sent
  Cancelled,     // the user cancelled: nothing more was sent after the piece being written
};

struct LoadResult {
  LoadOutcome outcome = LoadOutcome::CannotOpen;
  long long pieces = 0;    // pieces handed to the port (counted offline too)
  long long bytes = 0;     // their bytes
  long long records = 0;   // the data records among them, each sent whole
  long long records_total = 0;  // the data records the load sends when all goes well
  long long bytes_total = 0;    // the bytes of the file it sends then (up to END)
  std::string board_line;  // BoardLeft: the board's last line (its error), without the line end
  unsigned bad_line = 0;   // NotProgram: the first line that is no record (from 1),
  std::string bad_text;    // its text as shown_line() gives it,
  std::string bad_reason;  // and why
};

// The monitor says nothing while it takes records; anything that ends its load mode shows in
// what arrives: "Success!" (loaded), an error line or its prompt (left). Fed with what arrives,
// in pieces as they were read.
class LoadWatch {
 public:
  enum class State { Loading, Loaded, Left };

  State feed(std::string_view bytes);
  [[nodiscard]] State state() const { return state_; }
  // The last line the board sent that holds more than blanks (the prompt is no line); "" if none.
  [[nodiscard]] std::string board_line() const;

 private:
  std::string seen_;  // the end of what arrived, enough for the markers and the last line
  State state_ = State::Loading;
};

// Shows how a load ended, called before the load gives the port back; it closes the progress window
// when one is open (none is for CannotOpen, ReadError and NotProgram).
using LoadShown = void (*)(const std::string& path, const LoadResult& result);
// Told after each piece has gone to the port, with the counts so far.
using LoadSent = std::function<void(const LoadResult& so_far)>;

struct ProgramFile {
  std::optional<LoadOutcome> problem;  // none: read and checked; else CannotOpen, ReadError or NotProgram
  std::string text;                    // the whole file
  ProgramCheck check;
};
ProgramFile read_program_file(const std::string& path);

// The file's exchange, shared by every front end. The file is read whole and checked first: one
// that cannot be opened, read or checked sends nothing and opens no window (shown is told all the
// same, but for CannotOpen). Otherwise the progress window is closed at the end (by shown, when
// given) and the poll is on again. A load sends the file's pieces up to END's line end and nothing
// after it. Between pieces it looks at what the board has sent, without waiting: once the board
// has left load mode (LoadWatch) the rest is not sent. The progress window offers Cancel: once
// pressed, nothing more is sent (the monitor leaves load mode by itself).
LoadResult load_file(const std::string& path, LoadShown shown = nullptr, const LoadSent& sent = nullptr);

std::string not_program_text(const std::string& path, const LoadResult& result);

enum class PurgeOutcome {
  Done,      // the board answered with its prompt
  Refused,   // it answered with an error line
  NoAnswer,  // its prompt did not come (or the line was lost)
  NotSent,   // offline: nothing is sent
};
struct PurgeResult {
  PurgeOutcome outcome = PurgeOutcome::NotSent;
  std::string board_line;  // Refused: the error line, without its line end
};
// The caller has applied the connect rule. With the terminal open the answer is shown there,
// as the poll would have shown it.
PurgeResult purge_block();

// A piece is at most this many bytes as read from the file.
inline constexpr std::size_t PIECE_MAX = 199;
// The header phase: at most this many pieces, of which the short ones go out back to back.
inline constexpr int HEADER_PIECES = 6;
inline constexpr std::size_t SHORT_PIECE = 4;

// The bar assumes 181 bytes for the first six lines and 55 for every further one.
class LoadProgress {
 public:
  explicit LoadProgress(long long file_size);

  [[nodiscard]] long long estimate() const { return estimate_; }
  [[nodiscard]] long long step() const { return step_; }
  // One application of the rule after the piece numbered count (1-based, both phases):
  // the value to write to the bar (capped at 100), or none when nothing is written.
  std::optional<int> apply(long long count);

 private:
  long long estimate_;
  long long step_;
  long long percent_ = 0;
};

// Takes the file byte for byte (NUL bytes included). A last line without a line end gets
// the line end of the line before it (CR LF or LF; LF when there was none).
class PieceReader {
 public:
  explicit PieceReader(std::string_view text) : text_(text) {}

  // The next piece; none at the end of the text.
  std::optional<std::string> next();

 private:
  void finish_last_line(std::string& piece) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  bool last_end_crlf_ = false;
  int prev_byte_ = -1;
};
