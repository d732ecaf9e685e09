#include "gui/terminal_window.h"

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/poll.h"
#include "core/monitor/run_control.h"
#include "core/monitor/terminal_log.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/term_stamp.h"
#include "core/trace.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "gui/terminal_tools.h"
#include "gui/view_save.h"
#include "gui/widget_text.h"

namespace {

constexpr const char* OFFLINE_BANNER = "===  offline mode  ===\n";
constexpr const char* OFFLINE_LINE_END = "===  offline mode  ===\n# ";

constexpr char LINE_FEED = 10;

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
  if (window != nullptr) window->build(MainForm::Terminal);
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
  TerminalState& t = session().terminal;
  t.active = true;
  t.timestamps = setting_timestamps();
  t.stamper.reset();
  if (MenuFactory* menu = main_menu()) {
    menu->remove("/Tools/Terminal");
    add_terminal_tool_items(*menu);
    menu->append(close_terminal_item());
  }
  view->grab_focus();
}

void close_terminal(MainWindow* window) {
  session().terminal.active = false;
  stop_terminal_log();  // the terminal's log: nothing would reach it with the terminal closed
  // The menu comes back from its table, with Tools/Terminal.
  if (window != nullptr) window->build(MainForm::Picture);
  poll_drop_tail();
}

TerminalKey bytes_of(char c) { return {TerminalKey::Kind::Bytes, std::string(1, c)}; }

bool is_line_end(gunichar c) { return c == '\n' || c == '\r'; }

}  // namespace

TerminalKey terminal_key(guint keyval, GdkModifierType state) {
  const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
  const bool alt = (state & GDK_MOD1_MASK) != 0;
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return bytes_of(LINE_FEED);
    case GDK_KEY_BackSpace:
      return bytes_of(8);
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Shift+Tab
      // Ctrl+Tab stays the toolkit's: it moves the focus out of the view.
      return ctrl ? TerminalKey{} : bytes_of(9);
    case GDK_KEY_Escape:
      return bytes_of(27);
    default:
      break;
  }
  if (alt) return {};
  if (ctrl) {
    const guint lower = gdk_keyval_to_lower(keyval);
    if (lower >= GDK_KEY_a && lower <= GDK_KEY_z) return bytes_of(static_cast<char>(lower - GDK_KEY_a + 1));
    return {};
  }
  const gunichar c = gdk_keyval_to_unicode(keyval);
  // Keys without a character (arrows, F-keys, modifiers) and the control characters of keys
  // handled above send nothing.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return {};
  if (c > 0xFF) return {TerminalKey::Kind::Refused, {}};
  return bytes_of(static_cast<char>(static_cast<unsigned char>(c)));
}

std::optional<std::string> terminal_paste(const Glib::ustring& text) {
  std::string out;
  out.reserve(text.bytes());
  for (auto it = text.begin(); it != text.end(); ++it) {
    const gunichar c = *it;
    if (c > 0xFF) return std::nullopt;
    if (c == '\r') {
      // CRLF and CR alike end a line: the monitor's line end is LF.
      auto next = it;
      ++next;
      if (next != text.end() && *next == '\n') it = next;
      out += LINE_FEED;
      continue;
    }
    out += static_cast<char>(static_cast<unsigned char>(c));
  }
  return out;
}

TerminalPane::TerminalPane(long max_lines) : max_lines_(max_lines) {
  // No horizontal scroll bar, and the view's widest row sets no least width either: lines wrap to
  // the width the window gives (a row that hung a few pixels past it widened the window, and every
  // kept line was laid out anew).
  set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  set_border_width(5);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("textview { font-family: monospace; font-size: 10pt; }");
  view_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The monitor's screen: the user selects in it and types to the board, never edits it. Long
  // lines wrap, so no line asks for a width.
  view_.set_editable(false);
  view_.set_cursor_visible(false);
  view_.set_wrap_mode(Gtk::WRAP_CHAR);
  view_.signal_style_updated().connect([this] { row_height_ = 0; });
  view_.signal_key_press_event().connect(sigc::mem_fun(*this, &TerminalPane::on_key), false);
  view_.signal_button_press_event().connect(sigc::mem_fun(*this, &TerminalPane::on_button_press), false);
  view_.signal_button_release_event().connect(sigc::mem_fun(*this, &TerminalPane::on_button_release), false);
  view_.signal_popup_menu().connect([this] {
    popup_menu(nullptr);
    return true;
  });
  // A popup the toolkit builds for the view anyway (an accessibility action) gets the same items.
  view_.signal_populate_popup().connect([this](Gtk::Widget* popup) {
    auto* m = dynamic_cast<Gtk::Menu*>(popup);
    if (m == nullptr) return;
    for (Gtk::Widget* child : m->get_children()) m->remove(*child);
    fill_menu(*m);
  });
  fill_menu(menu_);
  menu_.attach_to_widget(view_);

  add(view_);
  // The user who scrolls away from the end stays where they went; back at the end, the view
  // follows it again. (The scroller's adjustment: the view's own is replaced when it is added.)
  auto adj = get_vadjustment();
  // A value that moves with a new extent is the view's own: its text grew or shrank (old lines
  // dropped, lines laid out and measured anew), and it may even clamp the value to the end while
  // its estimate of the height is short. Only a move on its own is the user's.
  adj->signal_changed().connect([this] {
    if (extent_changed_) return;
    extent_changed_ = true;
    Glib::signal_idle().connect_once(sigc::track_obj([this] { extent_changed_ = false; }, *this),
                                     Glib::PRIORITY_HIGH);
  });
  adj->signal_value_changed().connect([this, adj] {
    if (scrolling_ || extent_changed_) return;
    following_ = adj->get_value() + adj->get_page_size() >= adj->get_upper() - 1.0;
  });
}

void TerminalPane::fill_menu(Gtk::Menu& m) {
  Gtk::MenuItem& copy_item =
      add_item(m, "_Copy", &TerminalPane::copy, GDK_KEY_c, Gdk::CONTROL_MASK | Gdk::SHIFT_MASK);
  add_item(m, "_Paste", &TerminalPane::paste_clipboard, GDK_KEY_v, Gdk::CONTROL_MASK | Gdk::SHIFT_MASK);
  m.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  add_item(m, "Select _All", &TerminalPane::select_all);
  add_item(m, "C_lear", &TerminalPane::clear);
  add_terminal_tools(m);
  m.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  auto* save = Gtk::make_managed<Gtk::MenuItem>(SAVE_AS_LABEL);
  save->signal_activate().connect([] { save_view_as(View::Terminal); });
  m.append(*save);
  // Copy is there only for a selection.
  m.signal_show().connect(
      [this, &copy_item] { copy_item.set_sensitive(view_.get_buffer()->get_has_selection()); });
  m.show_all();
}

Gtk::MenuItem& TerminalPane::add_item(Gtk::Menu& m, const char* label, void (TerminalPane::*action)(),
                                      guint key, Gdk::ModifierType mods) {
  auto* item = Gtk::make_managed<Gtk::MenuItem>(label, true);
  item->signal_activate().connect([this, action] { (this->*action)(); });
  if (key != 0) {
    if (auto* accel = dynamic_cast<Gtk::AccelLabel*>(item->get_child())) accel->set_accel(key, mods);
  }
  m.append(*item);
  return *item;
}

void TerminalPane::type(std::string_view bytes) {
  for (char c : bytes) {
    const auto ch = static_cast<unsigned char>(c);
    trace("viewer_callback(): ");
    if (ch >= 32 && ch <= 126) {
      trace("%c\n", ch);
    } else {
      trace("0x%2.2x\n", ch);
    }
  }
  if (!session().offline()) {
    session().send_keys(bytes);  // the board's echo comes back through the poll
    return;
  }
  for (char c : bytes) {
    term_printf(View::Terminal, "%c", c);
    if (c == LINE_FEED) term_printf(View::Terminal, "%s", OFFLINE_LINE_END);
  }
}

bool TerminalPane::on_key(GdkEventKey* event) {
  const auto state = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  const bool ctrl_shift = (state & GDK_CONTROL_MASK) && (state & GDK_SHIFT_MASK) && !(state & GDK_MOD1_MASK);
  const guint lower = gdk_keyval_to_lower(event->keyval);
  if (ctrl_shift && lower == GDK_KEY_c) {
    copy();
    return true;
  }
  if (ctrl_shift && lower == GDK_KEY_v) {
    paste_clipboard();
    return true;
  }
  if (event->keyval == GDK_KEY_Menu || (event->keyval == GDK_KEY_F10 && state == GDK_SHIFT_MASK)) {
    popup_menu(reinterpret_cast<GdkEvent*>(event));
    return true;
  }
  TerminalKey key = terminal_key(event->keyval, state);
  switch (key.kind) {
    case TerminalKey::Kind::Bytes:
      type(key.bytes);
      return true;
    case TerminalKey::Kind::Refused:
      trace("viewer_callback(): U+%04X has no byte\n", gdk_keyval_to_unicode(event->keyval));
      view_.error_bell();
      return true;
    case TerminalKey::Kind::None:
      break;
  }
  // No byte: the view's own keys (Page Up and Down scroll it; Ctrl+Tab leaves it) still work,
  // and none of them can change its text.
  return false;
}

bool TerminalPane::on_button_press(GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) return false;
  if (event->button == GDK_BUTTON_SECONDARY) {
    view_.grab_focus();
    popup_menu(reinterpret_cast<GdkEvent*>(event));
    return true;
  }
  if (event->button == GDK_BUTTON_MIDDLE) {
    view_.grab_focus();
    paste_from(GDK_SELECTION_PRIMARY);
    return true;
  }
  return false;  // the first button selects, as in any view
}

bool TerminalPane::on_button_release(GdkEventButton* event) {
  // A click that selected nothing leaves the insert point where the text goes: at the end.
  auto buffer = view_.get_buffer();
  if (event->button == GDK_BUTTON_PRIMARY && !buffer->get_has_selection()) {
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
          auto b = view_.get_buffer();
          if (!b->get_has_selection()) b->place_cursor(b->end());
        },
        *this));
  }
  return false;
}

void TerminalPane::popup_menu(const GdkEvent* event) {
  if (event != nullptr && event->type == GDK_BUTTON_PRESS)
    menu_.popup_at_pointer(event);
  else
    menu_.popup_at_widget(&view_, Gdk::GRAVITY_CENTER, Gdk::GRAVITY_NORTH_WEST, event);
}

void TerminalPane::paste_clipboard() { paste_from(GDK_SELECTION_CLIPBOARD); }

void TerminalPane::paste_from(GdkAtom selection) {
  // Another program's selection comes through the main loop; the pane may be gone by then.
  Gtk::Clipboard::get(selection)->request_text(sigc::track_obj(
      [this](const Glib::ustring& text) {
        if (!text.empty()) paste(text);
      },
      *this));
}

void TerminalPane::paste(const Glib::ustring& text) {
  std::optional<std::string> bytes = terminal_paste(text);
  if (!bytes) {
    trace("viewer_callback(): paste refused, a character has no byte\n");
    view_.error_bell();
    return;
  }
  type(*bytes);
}

void TerminalPane::copy() {
  view_.get_buffer()->copy_clipboard(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD));
}

void TerminalPane::select_all() {
  auto buffer = view_.get_buffer();
  buffer->select_range(buffer->begin(), buffer->end());
}

void TerminalPane::clear() {
  view_.get_buffer()->set_text("");
  following_ = true;
}

void TerminalPane::append(std::string_view bytes, const std::vector<std::size_t>& stamps) {
  auto buffer = view_.get_buffer();
  // Long lines broken for the view only: what the board sent is logged and saved as it came.
  // The count goes on from what the view's last line already holds.
  int column = buffer->end().get_line_offset();
  std::string shown;
  shown.reserve(bytes.size() + bytes.size() / TERMINAL_LINE_BREAK + 1);
  int chars = 0;  // characters in shown
  std::vector<std::pair<int, int>> stamped;  // where the stamps stand in shown, in characters
  auto add = [&](std::string_view piece) {
    const Glib::ustring text = widget_text(piece);
    for (char ch : text.raw()) {
      const auto byte = static_cast<unsigned char>(ch);
      const bool starts_character = (byte & 0xC0) != 0x80;
      if (starts_character) {
        if (is_line_end(byte)) {
          column = 0;
        } else if (column >= TERMINAL_LINE_BREAK) {
          shown += '\n';
          ++chars;
          column = 1;
        } else {
          ++column;
        }
        ++chars;
      }
      shown += ch;
    }
  };
  // A stamp stands only where a line begins, so no character of the board's is cut by one.
  std::size_t from = 0;
  for (std::size_t at : stamps) {
    if (at > from) add(bytes.substr(from, at - from));
    const int start = chars;
    add(bytes.substr(at, STAMP_LENGTH));
    stamped.emplace_back(start, chars);
    from = at + STAMP_LENGTH;
  }
  if (from < bytes.size()) add(bytes.substr(from));

  const int base = buffer->get_char_count();
  const int lines_before = buffer->get_line_count();
  buffer->insert(buffer->end(), shown);
  const int lines_added = buffer->get_line_count() - lines_before;
  if (!stamped.empty()) {
    auto tag = stamp_tag();
    for (const auto& [start, end] : stamped)
      buffer->apply_tag(tag, buffer->get_iter_at_offset(base + start), buffer->get_iter_at_offset(base + end));
  }
  trim();
  follow_end(lines_added);
}

Glib::RefPtr<Gtk::TextTag> TerminalPane::stamp_tag() {
  bool fresh = false;
  auto tag = view_tag(view_, STAMP_TAG, &fresh);
  if (fresh) {
    // The theme's own text colour, fainter: the stamp stands back from the board's text in any theme.
    Gdk::RGBA colour = view_.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    colour.set_alpha(0.55);
    tag->property_foreground_rgba() = colour;
  }
  return tag;
}

void TerminalPane::trim() {
  if (max_lines_ <= 0) return;
  auto buffer = view_.get_buffer();
  const int lines = buffer->get_line_count();
  // The oldest lines go a hundredth of the limit at a time, not with every append: the view
  // measures its new first line only after it has drawn, and the scroller's change then costs a
  // second drawing of every line in sight.
  const long step = std::max(1L, max_lines_ / 100);
  if (lines < max_lines_ + step) return;
  // Whole lines from the start; the view keeps the paragraph it shows at its top, so a user
  // reading back stays on the same text while older lines go.
  buffer->erase(buffer->begin(), buffer->get_iter_at_line(lines - static_cast<int>(max_lines_)));
}

void TerminalPane::follow_end(int lines_added) {
  if (!following_) return;
  // Scrolled to by a mark, the view measures the new lines before it draws, so an append costs
  // one drawing (a scroll to the new end by value would come only after it has measured them,
  // and be drawn again). The view measures only about a screen around the mark first, so that
  // is for a laid-out view and what fits in its page: with more, the mark's place is still an
  // estimate, and the scroll would land short of the end.
  auto adj = view_.get_vadjustment();
  if (view_.get_realized() && lines_added * row_height() <= adj->get_page_size()) {
    auto buffer = view_.get_buffer();
    if (!end_mark_) end_mark_ = buffer->create_mark(buffer->end(), false);
    buffer->move_mark(end_mark_, buffer->end());
    view_.scroll_to(end_mark_, 0.0);
  }
  // Text taken before the view was laid out, or more than it measures at once, changes its height
  // after it has drawn: the next frames take it to its end.
  scroll_due_ = true;
  if (tick_ == 0) tick_ = view_.add_tick_callback(sigc::mem_fun(*this, &TerminalPane::on_frame));
}

double TerminalPane::row_height() {
  // Measured once, and again only when the style (and so perhaps the font) changes.
  if (row_height_ <= 0) {
    auto context = view_.get_pango_context();
    const Pango::FontMetrics metrics = context->get_metrics(context->get_font_description());
    row_height_ = static_cast<double>(metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE;
  }
  return row_height_;
}

bool TerminalPane::on_frame(const Glib::RefPtr<Gdk::FrameClock>&) {
  auto adj = view_.get_vadjustment();
  const double bottom = adj->get_upper() - adj->get_page_size();
  if (following_ && adj->get_value() < bottom) {
    scrolling_ = true;
    adj->set_value(bottom);
    scrolling_ = false;
  }
  if (scroll_due_) {
    scroll_due_ = false;
    return true;  // once more: the text may have grown in the layout since
  }
  tick_ = 0;
  return false;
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
