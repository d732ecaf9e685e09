// Monitor command channel: every request the host sends and how its answer is read.
//   MonitorCommand, CTRL_*      the command words and control bytes
//   Exchange                    a request and the reading of its answer; the only way to write a
//                               request whose answer the host reads (core/session.h sends the rest)
//     Exchange ex(request)      bytes waiting go to the poll, the request goes out, the poll is
//                               held off the port until ex ends (an exchange inside another keeps
//                               the outer hold)
//     ex.request(bytes) / ex.send_cmd(cmd)   a request now ("word\n" for a command)
//     ex.write(bytes)           more of the same request (the records of a load)
//     ex.read_line(max)         the line reader every answer reader uses
//     ex.read_line_to_prompt(max)   the same for an answer known to end at the prompt: a lone
//                               prompt ends the line at once, nothing more is looked for after it
//     ex.wait_for_marker(m)     read answer lines until one holds a marker
//     ex.wait_for_string(p)     0 when p arrived within about one second, 1 otherwise
//     ex.wait_for_string_for(p, ms)   the same wait for ms
//     ex.wait_for_prompt()      wait_for_string("# ")
//     ex.read_tail()            read the end of an answer (an empty line and the prompt)
//     ex.read_waiting / wait_readable   the raw line, for answers read by their own rules
//     ex.read_waiting_line(buf, size)   one line of what is waiting, never waiting for more: the
//                               text up to and with its line feed; the count before the line feed
//     Exchange::unasked()       an answer that came without a request (the poll's register dump):
//                               its lines are read as an exchange's, the poll is not held
//   hex_to_int(text)            leading hex digits to a 32-bit value (wraps)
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

struct MarkerResult {
  int index = -1;    // which marker was found; -1 at the bound or on silence; -2 on a read error
  std::string line;  // the line that held the marker (the last line read otherwise)
  LineStatus status = LineStatus::Silent;  // how that line ended
  [[nodiscard]] bool found() const { return index >= 0; }
};
class Session;

class Exchange {
 public:
  // The hold alone; the request comes later with request() or send_cmd().
  Exchange();
  explicit Exchange(std::string_view request);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // An answer the board sent without a request. The poll is not held: it is the poll that reads.
  static Exchange unasked();

  // An answer is what arrives after its request: bytes already waiting belong to the poll. They
  // are shown in the terminal when it is open, otherwise dropped with a trace line; no
  // announcement in them is acted on (the exchange about to run sets the state anyway).
  long request(std::string_view bytes);
  long send_cmd(MonitorCommand cmd);
  long write(std::string_view bytes);
  [[nodiscard]] long result() const { return result_; }

  // Waits for each line until the port has been silent for SILENCE_MS; once the exchange has met
  // that silence it returns at once. Reads one byte per request, so whatever it does not consume
  // stays with the system for the next reader.
  AnswerLine read_line(std::size_t max = ANSWER_LINE_MAX);
  AnswerLine read_line_to_prompt(std::size_t max = ANSWER_LINE_MAX);
  // Reads answer lines until one holds one of markers (tested in the order given); ends at
  // the line reader's silence and after MARKER_WAIT_MS in all.
  MarkerResult wait_for_marker(std::initializer_list<std::string_view> markers);
  int wait_for_string(std::string_view pattern);
  // Reads up to 200 bytes at a time: bytes after the pattern in its last read are consumed too.
  // It keeps no more than the pattern's length of what it read (a pattern split across reads).
  int wait_for_string_for(std::string_view pattern, int timeout_ms);
  int wait_for_prompt();
  // Left unread, the end of an answer would open the next exchange whenever that one came
  // before the poll: its skipped lines would end a line early and every value would be taken
  // from the wrong line. The reading stops at the prompt, at silence and on a failed read.
  void read_tail();
  long read_waiting(void* buf, std::size_t n);
  int wait_readable(int timeout_ms);
  // At most size - 1 bytes, terminated; a lone line feed gives 0, a failed read -1.
  int read_waiting_line(char* buf, int size);

 private:
  struct Unasked {};
  explicit Exchange(Unasked);
  std::size_t hand_waiting_to_poll();

  Session& session_;
  bool holds_;
  long result_ = 0;
};
