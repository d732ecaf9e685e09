#include "core/monitor/channel.h"

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "core/session.h"
#include "core/monitor/poll.h"
#include "core/trace.h"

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

// The exchange the line reader is in, and whether it has met a silent port yet: every write
// starts a new one.
void follow_exchange(Session& s) {
  if (s.exchange.forced || s.exchange.writes != s.writes()) s.exchange = ExchangeState{s.writes(), false, false};
}

struct LineRead {
  AnswerLine line;
  bool at_deadline = false;  // stopped by the caller's deadline, not by silence
};

// grace: after a lone prompt, look a moment longer for text on the same line.
LineRead read_line_until(Session& s, std::size_t max, std::optional<Clock::time_point> deadline,
                         bool grace = true) {
  follow_exchange(s);
  ExchangeState& exchange = s.exchange;
  LineRead r;
  std::string& text = r.line.text;
  while (text.size() < max) {
    char c = 0;
    long n = s.read(&c, 1);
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
      if (text == PROMPT && (!grace || s.wait_readable(PROMPT_GRACE_MS) == 0)) {
        r.line.status = LineStatus::Prompt;
        return r;
      }
      continue;
    }
    if (exchange.met_silence) break;
    int wait = SILENCE_MS;
    if (deadline) {
      wait = std::min(wait, ms_until(*deadline));
      if (wait == 0) {
        r.at_deadline = true;
        break;
      }
    }
    int w = s.wait_readable(wait);
    if (w < 0) {
      r.line.status = LineStatus::Error;
      return r;
    }
    if (w == 0) {
      if (wait < SILENCE_MS) {
        r.at_deadline = true;
        break;
      }
      exchange.met_silence = true;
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

Exchange::Exchange() : session_(session()), holds_(true) { session_.hold(); }

Exchange::Exchange(std::string_view request) : session_(session()), holds_(true) {
  this->request(request);
  session_.hold();
}

Exchange::Exchange(Unasked) : session_(session()), holds_(false) { session_.exchange.forced = true; }

Exchange Exchange::unasked() { return Exchange(Unasked{}); }

Exchange::~Exchange() {
  if (holds_) session_.release();
}

long Exchange::request(std::string_view bytes) {
  session_.erase_typed();
  hand_waiting_to_poll();
  result_ = session_.write(bytes.data(), bytes.size());
  return result_;
}

long Exchange::send_cmd(MonitorCommand cmd) {
  const char* word = command_word(cmd);
  if (!*word) {
    errno = EINVAL;
    return -1;
  }
  trace("send_cmd(): %s\n", word);
  return request(std::string(word) + "\n");
}

long Exchange::write(std::string_view bytes) { return session_.write(bytes.data(), bytes.size()); }

long Exchange::read_waiting(void* buf, std::size_t n) { return session_.read(buf, n); }

int Exchange::wait_readable(int timeout_ms) { return session_.wait_readable(timeout_ms); }

int Exchange::read_waiting_line(char* buf, int size) {
  if (!buf || size <= 0) {
    errno = EINVAL;
    return -1;
  }
  int stored = 0;
  while (stored < size - 1) {
    char c = 0;
    long r = session_.read(&c, 1);
    if (r < 0) {
      buf[stored] = 0;
      return -1;
    }
    if (r == 0) break;
    buf[stored++] = c;
    if (c == '\n') {
      buf[stored] = 0;
      return stored - 1;
    }
  }
  buf[stored] = 0;
  return stored;
}

int Exchange::wait_for_string(std::string_view pattern) {
  return wait_for_string_for(pattern, WAIT_TRIES * WAIT_STEP_MS);
}

int Exchange::wait_for_string_for(std::string_view pattern, int timeout_ms) {
  trace("wait_for_string(): s=\"%.*s\"", static_cast<int>(pattern.size()), pattern.data());
  const auto deadline = Clock::now() + milliseconds(timeout_ms);
  // The tail of earlier reads, so a pattern split across two reads is still found.
  std::string seen;
  char buf[WAIT_READ];
  for (;;) {
    long n = session_.read(buf, sizeof buf);
    if (n < 0) return 1;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find(pattern) != std::string::npos) {
      trace("\n");
      return 0;
    }
    std::size_t keep = pattern.empty() ? 0 : pattern.size() - 1;
    if (seen.size() > keep) seen.erase(0, seen.size() - keep);

    int left = ms_until(deadline);
    if (left == 0) break;
    if (session_.wait_readable(std::min(left, WAIT_STEP_MS)) < 0) return 1;
  }
  trace("\n");
  return 1;
}

int Exchange::wait_for_prompt() { return wait_for_string(PROMPT); }

AnswerLine Exchange::read_line(std::size_t max) { return read_line_until(session_, max, std::nullopt).line; }

AnswerLine Exchange::read_line_to_prompt(std::size_t max) {
  return read_line_until(session_, max, std::nullopt, false).line;
}

MarkerResult Exchange::wait_for_marker(std::initializer_list<std::string_view> markers) {
  const auto deadline = Clock::now() + milliseconds(MARKER_WAIT_MS);
  MarkerResult result;
  for (;;) {
    LineRead r = read_line_until(session_, ANSWER_LINE_MAX, deadline);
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

void Exchange::read_tail() {
  for (int i = 0; i < 3; ++i)
    if (read_line(ANSWER_LINE_MAX).status != LineStatus::Line) return;
}

std::size_t Exchange::hand_waiting_to_poll() {
  // A board that keeps sending must not keep the exchange from starting.
  const auto deadline = Clock::now() + milliseconds(WAITING_TAKE_MS);
  std::size_t taken = 0;
  char buf[4096];
  while (taken < WAITING_TAKE_MAX) {
    const long n = session_.read(buf, sizeof buf);
    if (n > 0) {
      const std::string_view text(buf, static_cast<std::size_t>(n));
      taken += text.size();
      // The open terminal gets them through the poll's feed, in order with what the poll took.
      if (session_.terminal.active) feed_terminal(text);
      continue;
    }
    // Once something was waiting, the request goes out when the line has been quiet a moment.
    const int left = ms_until(deadline);
    if (n < 0 || taken == 0 || left == 0 || session_.wait_readable(std::min(left, WAITING_GAP_MS)) <= 0) break;
  }
  if (taken > 0 && !session_.terminal.active) trace("exchange: %zu bytes that were waiting dropped\n", taken);
  return taken;
}
