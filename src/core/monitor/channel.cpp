#include "core/monitor/channel.h"

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "core/app_state.h"
#include "core/trace.h"
#include "core/monitor/frontend.h"
#include "core/serial/port.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::array<const char*, 13> command_words = {
    "help", "info", "md", "mw", "load", "step", "run", "reset", "cpflash", "cpram", "eflash", "rdump", "auto",
};

// wait_for_string: WAIT_TRIES attempts of up to WAIT_STEP_MS, about one second in all.
constexpr int WAIT_TRIES = 61;
constexpr int WAIT_STEP_MS = 16;
constexpr std::size_t WAIT_READ = 200;

// Bytes waiting before a request are taken off for at most this long, and this many.
constexpr int WAITING_TAKE_MS = 500;
constexpr std::size_t WAITING_TAKE_MAX = 1 << 20;
// Once bytes were waiting, the request waits for this much quiet: more may be on the way (a
// board still sending, a USB adapter handing bytes on in slices of up to 16 ms).
constexpr int WAITING_GAP_MS = 50;

// After a lone prompt the reader looks a little longer for more text: at 38400 baud a byte
// takes 0.3 ms, and USB adapters hand bytes on in slices of up to 16 ms.
constexpr int PROMPT_GRACE_MS = 20;


int ms_until(Clock::time_point t) {
  auto left = std::chrono::duration_cast<milliseconds>(t - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The exchange the line reader is in, and whether it has met a silent port yet.
ChannelModule& exchange() { return app().channel; }

void follow_exchange() {
  if (exchange().forced || exchange().writes != port_writes()) exchange() = ChannelModule{port_writes(), false, false};
}

struct LineRead {
  AnswerLine line;
  bool at_deadline = false;  // stopped by the caller's deadline, not by silence
};

LineRead read_line_until(std::size_t max, std::optional<Clock::time_point> deadline) {
  follow_exchange();
  LineRead r;
  std::string& text = r.line.text;
  while (text.size() < max) {
    char c = 0;
    long n = port_read(&c, 1);
    if (n < 0) {
      r.line.status = LineStatus::Error;
      return r;
    }
    if (n == 1) {
      text.push_back(c);
      if (c == '\n') {
        r.line.status = LineStatus::Line;
        return r;
      }
      // The monitor sends no line end after its prompt.
      if (text == PROMPT && port_wait_readable(PROMPT_GRACE_MS) == 0) {
        r.line.status = LineStatus::Prompt;
        return r;
      }
      continue;
    }
    if (exchange().met_silence) break;
    int wait = SILENCE_MS;
    if (deadline) {
      wait = std::min(wait, ms_until(*deadline));
      if (wait == 0) {
        r.at_deadline = true;
        break;
      }
    }
    int w = port_wait_readable(wait);
    if (w < 0) {
      r.line.status = LineStatus::Error;
      return r;
    }
    if (w == 0) {
      if (wait < SILENCE_MS) {
        r.at_deadline = true;
        break;
      }
      exchange().met_silence = true;
      break;
    }
  }
  r.line.status = text.empty() ? LineStatus::Silent : LineStatus::Partial;
  return r;
}

}  // namespace

const char* command_word(MonitorCommand cmd) {
  auto i = static_cast<std::size_t>(cmd);
  return i < command_words.size() ? command_words[i] : "";
}

long send_cmd(MonitorCommand cmd) {
  const char* word = command_word(cmd);
  if (!*word) {
    errno = EINVAL;
    return -1;
  }
  trace("send_cmd(): %s\n", word);
  std::string line = std::string(word) + "\n";
  hand_waiting_to_poll();
  return port_write(line.data(), line.size());
}

int wait_for_string(std::string_view pattern) {
  return wait_for_string_for(pattern, WAIT_TRIES * WAIT_STEP_MS, nullptr);
}

int wait_for_string_for(std::string_view pattern, int timeout_ms, std::string* received) {
  trace("wait_for_string(): s=\"%.*s\"", static_cast<int>(pattern.size()), pattern.data());
  const auto deadline = Clock::now() + milliseconds(timeout_ms);
  // The tail of earlier reads, so a pattern split across two reads is still found.
  std::string seen;
  char buf[WAIT_READ];
  for (;;) {
    long n = port_read(buf, sizeof buf);
    if (n < 0) return 1;
    if (received) received->append(buf, static_cast<std::size_t>(n));
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find(pattern) != std::string::npos) {
      trace("\n");
      return 0;
    }
    std::size_t keep = pattern.empty() ? 0 : pattern.size() - 1;
    if (seen.size() > keep) seen.erase(0, seen.size() - keep);

    int left = ms_until(deadline);
    if (left == 0) break;
    if (port_wait_readable(std::min(left, WAIT_STEP_MS)) < 0) return 1;
  }
  trace("\n");
  return 1;
}

int wait_for_prompt() { return wait_for_string(PROMPT); }

std::int32_t hex_to_int(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      break;
    value = (value << 4) | digit;  // unsigned: more than 8 digits wrap
  }
  return static_cast<std::int32_t>(value);
}

void sleep_ms(unsigned ms) {
  // A 1 ms sleep is a pacing step of 1 ms. The kernel lets a sleep run over by its timer slack
  // (50 us unless told), which a load pays four times a record; the thread asks for the least there is.
  static thread_local const bool tight = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)tight;
  std::this_thread::sleep_for(milliseconds(ms));
}

AnswerLine read_answer_line(std::size_t max) { return read_line_until(max, std::nullopt).line; }

MarkerResult wait_for_marker(std::initializer_list<std::string_view> markers) {
  const auto deadline = Clock::now() + milliseconds(MARKER_WAIT_MS);
  MarkerResult result;
  for (;;) {
    LineRead r = read_line_until(ANSWER_LINE_MAX, deadline);
    result.line = r.line.text;
    result.status = r.line.status;
    if (r.line.status == LineStatus::Error) {
      result.index = -2;
      return result;
    }
    int i = 0;
    for (std::string_view m : markers) {
      if (result.line.find(m) != std::string::npos) {
        result.index = i;
        return result;
      }
      ++i;
    }
    // A line cut at its length goes on; silence or the bound ends the wait.
    bool full = r.line.status == LineStatus::Partial && r.line.text.size() >= ANSWER_LINE_MAX;
    if (r.at_deadline || ms_until(deadline) == 0 ||
        (!full && r.line.status != LineStatus::Line && r.line.status != LineStatus::Prompt)) {
      result.index = -1;
      return result;
    }
  }
}

void begin_exchange() { exchange().forced = true; }

std::size_t hand_waiting_to_poll() {
  // A board that keeps sending must not keep the exchange from starting.
  const auto deadline = Clock::now() + milliseconds(WAITING_TAKE_MS);
  std::size_t taken = 0;
  char buf[4096];
  while (taken < WAITING_TAKE_MAX) {
    const long n = port_read(buf, sizeof buf);
    if (n > 0) {
      const std::string_view text(buf, static_cast<std::size_t>(n));
      taken += text.size();
      // The open terminal gets them through the poll's feed, in order with what the poll took.
      if (app().terminal_active) app().poll.feed.add(text);
      continue;
    }
    // Once something was waiting, the request goes out when the line has been quiet a moment.
    const int left = ms_until(deadline);
    if (n < 0 || taken == 0 || left == 0 || port_wait_readable(std::min(left, WAITING_GAP_MS)) <= 0) break;
  }
  if (taken > 0 && !app().terminal_active) trace("exchange: %zu bytes that were waiting dropped\n", taken);
  return taken;
}

PortExchange::PortExchange() : saved_poll_(app().poll_enabled) { app().poll_enabled = 0; }

PortExchange::PortExchange(std::string_view request) : saved_poll_(app().poll_enabled) {
  this->request(request);
  app().poll_enabled = 0;
}

PortExchange::~PortExchange() { app().poll_enabled = saved_poll_; }

long PortExchange::request(std::string_view bytes) {
  hand_waiting_to_poll();
  result_ = port_write(bytes.data(), bytes.size());
  return result_;
}

void read_answer_tail() {
  for (int i = 0; i < 3; ++i)
    if (read_answer_line(ANSWER_LINE_MAX).status != LineStatus::Line) return;
}
