// Monitor command channel.
//   MonitorCommand, CTRL_*      the command words and control bytes
//   send_cmd(cmd)               "word\n" in one write, after the bytes waiting went to the poll
//   wait_for_string(pattern)    0 when pattern arrived within about one second, 1 otherwise
//   wait_for_string_for(p, ms, received)   the same wait for ms, keeping every byte it read
//   wait_for_prompt()           wait_for_string("# ")
//   hex_to_int(text)            leading hex digits to a 32-bit value (wraps)
//   read_answer_line(max)       the line reader every answer reader uses
//   wait_for_marker(markers)    read answer lines until one holds a marker
//   read_answer_tail()          read the end of an answer (an empty line and the prompt)
//   begin_exchange()            start an exchange without a write (the poll's register fill)
//   PortExchange                a foreground exchange's hold on the port (the poll stays out)
//   hand_waiting_to_poll()      take bytes already waiting off the line, as the poll would show them
//   sleep_ms(ms)                the fixed pauses of the protocol
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum MonitorCommand : int {
  CMD_HELP = 0,
  CMD_INFO,
  CMD_MD,
  CMD_MW,
  CMD_LOAD,
  CMD_STEP,
  CMD_RUN,
  CMD_RESET,
  CMD_CPFLASH,
  CMD_CPRAM,
  CMD_EFLASH,
  CMD_RDUMP,
  CMD_AUTO,
};

inline constexpr std::uint8_t CTRL_STEP = 0x01;
inline constexpr std::uint8_t CTRL_RUN = 0x02;
inline constexpr std::uint8_t CTRL_RESET = 0x03;

inline constexpr std::string_view PROMPT = "# ";
// How long a reader waits for the next byte before it calls the board silent.
inline constexpr int SILENCE_MS = 1000;
// Marker waits end at the silence above and also after this long in all.
inline constexpr int MARKER_WAIT_MS = 2000;

const char* command_word(MonitorCommand cmd);
long send_cmd(MonitorCommand cmd);
int wait_for_string(std::string_view pattern);
// Reads up to 200 bytes at a time: bytes after the pattern in its last read are consumed too.
// received (when given) gets everything read, the pattern's read included.
int wait_for_string_for(std::string_view pattern, int timeout_ms, std::string* received);
int wait_for_prompt();
std::int32_t hex_to_int(std::string_view text);
void sleep_ms(unsigned ms);

enum class LineStatus {
  Line,     // ended by a line feed (included in text)
  Prompt,   // text is just "# " and nothing more was waiting
  Partial,  // the board fell silent (or max was reached) before a line feed; text is not empty
  Silent,   // nothing at all arrived: a silent port, not an empty line
  Error,    // the port failed; text holds what came before
};

// The longest line an answer reader takes (the 200-byte buffers of the readers, less the end).
inline constexpr std::size_t ANSWER_LINE_MAX = 199;

struct AnswerLine {
  LineStatus status = LineStatus::Silent;
  std::string text;
  [[nodiscard]] bool ok() const {
    return status == LineStatus::Line || status == LineStatus::Prompt ||
           (status == LineStatus::Partial && !text.empty());
  }
};

// Waits for each line until the port has been silent for SILENCE_MS; once the current
// exchange has met that silence it returns at once. Reads one byte per request, so
// whatever it does not consume stays with the system for the next reader.
AnswerLine read_answer_line(std::size_t max = ANSWER_LINE_MAX);

struct MarkerResult {
  int index = -1;    // which marker was found; -1 at the bound or on silence; -2 on a read error
  std::string line;  // the line that held the marker (the last line read otherwise)
  LineStatus status = LineStatus::Silent;  // how that line ended
  [[nodiscard]] bool found() const { return index >= 0; }
};
// Reads answer lines until one holds one of markers (tested in the order given); ends at
// the line reader's silence and after MARKER_WAIT_MS in all.
MarkerResult wait_for_marker(std::initializer_list<std::string_view> markers);

// Starts an exchange without a write: later reads wait for the board again.
// Left unread, the end of an answer would open the next exchange whenever that one came
// before the poll: its skipped lines would end a line early and every value would be taken from
// the wrong line. The reading stops at the prompt, at silence and on a failed read.
void read_answer_tail();

void begin_exchange();

// A foreground exchange owns the port from its request to its end: the poll is kept out from
// construction (the GUI processes events while the exchange waits) and let in again on every
// path out, to whatever it was before (an exchange inside another keeps the outer one's hold).
//   PortExchange ex(request)   bytes waiting are handed to the poll's output, then the request is
//                              written; ex.result() is the write's result
//   PortExchange ex            the hold alone; the request comes later with ex.request(bytes)
class PortExchange {
 public:
  PortExchange();
  explicit PortExchange(std::string_view request);
  ~PortExchange();
  PortExchange(const PortExchange&) = delete;
  PortExchange& operator=(const PortExchange&) = delete;

  long request(std::string_view bytes);
  [[nodiscard]] long result() const { return result_; }

 private:
  int saved_poll_;
  long result_ = 0;
};

// An answer is what arrives after its request: bytes already waiting belong to the poll. They
// are shown in the terminal when it is open, otherwise dropped with a trace line; no
// announcement in them is acted on (the exchange about to run sets the state anyway).
// Returns how many bytes were taken.
std::size_t hand_waiting_to_poll();
