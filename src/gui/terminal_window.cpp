#include "gui/terminal_window.h"

#include "core/app_state.h"
#include "core/session.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "gui/view_save.h"
#include "core/take_key.h"
#include "core/trace.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/poll.h"
#include "core/monitor/run_control.h"

namespace {

constexpr const char* OFFLINE_BANNER = "===  offline mode  ===\n";
constexpr const char* OFFLINE_LINE_END = "===  offline mode  ===\n# ";

// One exchange with the monitor: a probe line it answers with its prompt. The caller holds the poll.
void probe_board(Exchange& probe) {
  char line[200];
  probe.read_waiting_line(line, sizeof line);  // drops one line that may be waiting
  session().erase_typed();
  probe.write("xy\n");
  sleep_ms(200);
  report_probe(probe.wait_for_prompt() == 0, "ERROR exec_term()");
}

void open_terminal(MainWindow* window, Exchange& probe) {
  if (window != nullptr) window->build(MainForm::Terminal);  // a new view: take-back length 0
  poll_drop_tail();
  Gtk::TextView* view = term_view();
  if (view == nullptr) {
    trace("Cannot create terminal window!\n");
    return;
  }
  if (session().offline()) {
    term_printf(View::Terminal, "%s", OFFLINE_BANNER);
  } else {
    probe_board(probe);
  }
  term_printf(View::Terminal, "# ");  // the first prompt the user sees is the host's
  session().terminal.active = true;
  if (MenuFactory* menu = main_menu()) {
    menu->remove("/Tools/Terminal");
    menu->append(close_terminal_item());
  }
  view->grab_focus();
}

void close_terminal(MainWindow* window) {
  session().terminal.active = false;
  // The menu comes back from its table, with Tools/Terminal.
  if (window != nullptr) window->build(MainForm::Picture);
  poll_drop_tail();
}

}  // namespace

TerminalPane::TerminalPane() {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_border_width(5);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("textview { font-family: monospace; font-size: 10pt; }");
  view_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  view_.get_buffer()->signal_end_user_action().connect(sigc::mem_fun(*this, &TerminalPane::viewer_callback));
  offer_save_as(view_, View::Terminal);
  add(view_);
}

std::uint8_t term_take_key(Gtk::TextView* view, int& take_back) {
  if (view == nullptr) return 0;
  auto buffer = view->get_buffer();
  int len = buffer->get_char_count();
  std::uint32_t last = 0;
  if (len > 0) {
    auto it = buffer->end();
    --it;
    last = *it;
  }
  TakenKey t = take_key(len, last, take_back);
  if (t.delete_last) {
    auto end = buffer->end();
    auto it = end;
    --it;
    buffer->erase(it, end);
  }
  take_back = t.take_back;
  return t.key;
}

void TerminalPane::viewer_callback() {
  trace("viewer_callback(): ");
  std::uint8_t ch = take_key();
  if (ch >= 32 && ch <= 126) {
    trace("%c\n", ch);
  } else {
    trace("0x%2.2x\n", ch);
  }
  if (ch == 0) ch = 10;
  if (!session().offline()) {
    session().send_keys(std::string(1, static_cast<char>(ch)));  // the board's echo comes back through the poll
    return;
  }
  term_printf(View::Terminal, "%c", ch);
  if (ch == 10) term_printf(View::Terminal, "%s", OFFLINE_LINE_END);
}

void exec_term() {
  trace("exec_term()\n");
  BoardState remembered = app().board_state;
  {
    Exchange probe;  // the poll stays off the port while the window changes and the board is probed
    if (term_view() != nullptr) {
      close_terminal(main_window());
    } else {
      open_terminal(main_window(), probe);
    }
  }
  set_status(remembered);
}
