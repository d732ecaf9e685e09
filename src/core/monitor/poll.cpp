#include "core/monitor/poll.h"

#include "core/app_state.h"
#include "core/session.h"
#include "core/monitor/announce.h"
#include "core/monitor/frontend.h"
#include "core/monitor/terminal_log.h"

namespace {

constexpr std::size_t POLL_READ_MAX = 200;
// At most this many reads each time the line is readable: 25.6 KB, seven seconds of the wire.
constexpr int POLL_READS_PER_WAKE = 128;

void schedule_feed(Session& s) {
  const long left = s.poll.feed.ms_until_due(feed_clock_ms());
  if (left < 0) {
    s.cancel(SessionTimer::TerminalFrame);
    return;
  }
  s.schedule(SessionTimer::TerminalFrame, static_cast<int>(left), [] { show_terminal_feed(); });
}

}  // namespace

void install_poll() {
  session().set_reader([] {
    // Everything that came during the rest, in reads of the poll's size; a flood gets its share
    // of the loop, no more, and the rest of it next time.
    for (int i = 0; i < POLL_READS_PER_WAKE; ++i) {
      poll_port();
      if (!session().poll.full_read) break;
    }
    // Text for the terminal waits for the end of its frame: reading it sooner shows nothing sooner.
    const Session& s = session();
    const long until_due = s.poll.feed.ms_until_due(feed_clock_ms());
    return s.terminal.active && until_due > 0 ? static_cast<int>(until_due) : 0;
  });
}

void feed_terminal(std::string_view bytes) {
  Session& s = session();
  TerminalState& t = s.terminal;
  const StampedText shown = t.stamper.stamp(bytes, t.timestamps);
  s.poll.feed.add(shown);
  log_terminal_bytes(shown.text);
}

void show_feed_text(const FeedText& text) {
  if (text.stamps.empty()) {
    term_append(View::Terminal, text.text);
    return;
  }
  frontend().append_feed(View::Terminal, text);
}

// The open terminal takes what the poll kept for it once a frame, exchange or not.
void show_terminal_feed() {
  Session& s = session();
  if (FeedText due = s.poll.feed.due(feed_clock_ms()); !due.empty()) show_feed_text(due);
  schedule_feed(s);
}

void flush_terminal_feed() {
  Session& s = session();
  FeedText kept = s.poll.feed.take();
  schedule_feed(s);
  if (!kept.empty()) show_feed_text(kept);
}

void poll_drop_tail() {
  Session& s = session();
  s.poll.tail.clear();
  s.poll.feed.take();
  schedule_feed(s);
}

bool poll_port() {
  Session& s = session();
  PollState& p = s.poll;
  p.full_read = false;
  // An exchange owns the port; whatever arrives after it does not follow the kept tail.
  if (!s.poll_enabled()) {
    p.tail.clear();
    show_terminal_feed();
    return true;
  }
  // The register fill runs the event loop; a front end must not run the poll inside it.
  if (p.in_poll) return true;
  if (!s.connected()) return true;
  if (s.writes() != p.tail_writes) {
    p.tail.clear();
    p.tail_writes = s.writes();
  }
  char buf[POLL_READ_MAX];
  long n = s.read(buf, sizeof buf);
  // A quiet line may be one whose adapter was pulled: the node goes before reads fail.
  if (n == 0) s.check_line();
  p.full_read = n == static_cast<long>(sizeof buf);
  if (n > 0 && s.terminal.active) feed_terminal(std::string_view(buf, static_cast<std::size_t>(n)));
  show_terminal_feed();
  if (n <= 0 || s.terminal.active) return true;
  std::string_view text(buf, static_cast<std::size_t>(n));

  AnnouncementScan scan = scan_announcements(p.tail, text);
  p.tail = std::move(scan.tail);
  p.in_poll = true;
  switch (scan.kind) {
    case Announcement::RegisterDump:
      set_status(BoardState::SingleStep);
      if (p.register_dump) p.register_dump(text.substr(scan.end));
      break;
    case Announcement::Running:
      set_status(BoardState::Running);
      break;
    case Announcement::Reset:
      set_status(BoardState::Reset);
      term_append(View::Terminal, text);
      break;
    case Announcement::MemoryDisplay:
      if (p.memory_display) p.memory_display();
      break;
    case Announcement::None:
      term_append(View::Terminal, text);
      break;
  }
  p.in_poll = false;
  return true;
}
