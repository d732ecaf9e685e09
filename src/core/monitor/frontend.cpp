#include "core/monitor/frontend.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "core/session.h"
#include "core/monitor/channel.h"
#include "core/monitor/poll.h"
#include "core/monitor/reconnect.h"

namespace {

// A front end that shows nothing: what runs before a real one is installed.
class NullFrontend final : public Frontend {
 public:
  void message_box(Win, std::string_view, std::string_view) override {}
  std::optional<std::string> file_dialog(Win, FileDialogMode) override { return std::nullopt; }
  void progress_open(Win, std::string_view, std::string_view, bool) override {}
  void progress_set(int) override {}
  void progress_close() override {}
  void set_busy_cursor(Win, Cursor) override {}
  void handle_pending_events() override {}
  void show_status(std::string_view) override {}
  void set_autostart_check(bool) override {}
  bool append_view(View, std::string_view) override { return false; }
  bool window_exists(Win) override { return false; }
  bool create_window(Win) override { return false; }
  void set_field(Field, std::string_view) override {}
  void select_walker_view(WalkerView) override {}
};

// Holds nothing: the one front end that is there before any is installed.
NullFrontend null_frontend;

// Formatted texts for the status line and the views are cut here.
constexpr std::size_t TEXT_CUT = 199;

constexpr std::array<const char*, 6> status_texts = {
    "Not connected", "Connected", "Reset", "Single Step", "Running", "Offline",
};

}  // namespace

Frontend& frontend() {
  Frontend* fe = session().frontend_ptr();
  return fe ? *fe : null_frontend;
}
void set_frontend(Frontend* fe) { session().set_frontend(fe); }

void pump_events(unsigned ms) {
  std::fflush(stdout);
  unsigned n = ms / 22;
  if (n == 0) n = 1;
  for (unsigned i = 0; i < n; ++i) {
    sleep_ms(1);
    frontend().handle_pending_events();
  }
}

const char* status_text(BoardState state) {
  auto i = static_cast<std::size_t>(state);
  return i < status_texts.size() ? status_texts[i] : "";
}

void set_status(BoardState state) {
  app().board_state = state;
  frontend().show_status(status_text(state));
  // Every change of the port's fate comes with a state: the connection field follows it.
  show_connection();
}

void status_printf(const char* fmt, ...) {
  char buf[TEXT_CUT + 1];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  frontend().show_status(buf);
}

int term_append(View view, std::string_view text) {
  return frontend().append_view(view, text) ? static_cast<int>(text.size()) : 0;
}

int term_printf(View view, const char* fmt, ...) {
  char buf[TEXT_CUT + 1];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  // A "%c" of byte 0 is a character too: the length comes from the format, not from strlen.
  std::size_t len = static_cast<std::size_t>(n) < TEXT_CUT ? static_cast<std::size_t>(n) : TEXT_CUT;
  // The host's text follows what the board sent before it, even when the view has not had that yet.
  if (view == View::Terminal) {
    flush_terminal_feed();
    if (len > 0 && buf[len - 1] == '\n') session().terminal.stamper.line_ended();
  }
  return term_append(view, std::string_view(buf, len));
}
