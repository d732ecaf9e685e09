#include "gui/change_marks.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr const char* LAST_APPEND_MARK = "trelliq-last-append";
constexpr const char* PC_LINE_MARK = "trelliq-pc-line";
constexpr const char* SPANS_MARK = "trelliq-spans";
// The theme's colour for what stands out; a theme without it gets a blue of the same kind.
constexpr const char* ACCENT_COLOR = "theme_selected_bg_color";
constexpr const char* ACCENT_FALLBACK = "#3584e4";
// The PC line's background: the accent, light enough for the marks on it to stay readable.
constexpr double LINE_TINT_ALPHA = 0.25;

// At once, not faded in: a run of steps changes the marks several times a second.
constexpr const char* CHANGED_CSS =
    "entry.trelliq-changed { font-weight: bold; color: @theme_selected_bg_color; transition: none; }";

void install_entry_css() {
  static bool installed = false;
  if (installed) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(CHANGED_CSS);
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  installed = true;
}

Gdk::RGBA accent_of(Gtk::Widget& widget) {
  Gdk::RGBA color;
  if (!widget.get_style_context()->lookup_color(ACCENT_COLOR, color)) color.set(ACCENT_FALLBACK);
  return color;
}

Glib::RefPtr<Gtk::TextTag> tag(Gtk::TextView& view, const char* name) {
  auto buffer = view.get_buffer();
  auto table = buffer->get_tag_table();
  if (auto found = table->lookup(name)) return found;
  auto t = buffer->create_tag(name);
  Gdk::RGBA accent = accent_of(view);
  if (std::string_view(name) == CHANGED_TAG) {
    t->property_weight() = Pango::WEIGHT_BOLD;
    t->property_foreground_rgba() = accent;
  } else {
    accent.set_alpha(LINE_TINT_ALPHA);
    t->property_background_rgba() = accent;
    t->property_paragraph_background_rgba() = accent;
  }
  return t;
}

// Line n of the text last appended (its first line may begin inside a line of the buffer).
struct LineStart {
  int line = 0;
  int offset = 0;  // characters before the appended text on that line
};

std::optional<LineStart> line_start(Gtk::TextView& view, std::size_t n) {
  auto buffer = view.get_buffer();
  auto mark = buffer->get_mark(LAST_APPEND_MARK);
  const Gtk::TextIter base = mark ? buffer->get_iter_at_mark(mark) : buffer->begin();
  const std::size_t line = static_cast<std::size_t>(base.get_line()) + n;
  if (line >= static_cast<std::size_t>(buffer->get_line_count())) return std::nullopt;
  return LineStart{static_cast<int>(line), n == 0 ? base.get_line_offset() : 0};
}

void place_mark(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const char* name, const Gtk::TextIter& at) {
  if (auto mark = buffer->get_mark(name))
    buffer->move_mark(mark, at);
  else
    buffer->create_mark(name, at, true);
}

// A tag is taken off where it was put, not off the whole view: a long view costs nothing more.
void remove_from(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const Glib::RefPtr<Gtk::TextTag>& t,
                 const char* mark_name, bool to_line_end) {
  auto mark = buffer->get_mark(mark_name);
  if (!mark) return;
  Gtk::TextIter from = buffer->get_iter_at_mark(mark);
  Gtk::TextIter to = from;
  if (!to_line_end)
    to = buffer->end();
  else if (!to.ends_line())
    to.forward_to_line_end();
  buffer->remove_tag(t, from, to);
}

// Once laid out, the line is scrolled to the middle of the view, unless it is in view already.
void scroll_to_line_later(Gtk::TextView& view) {
  Glib::signal_idle().connect_once(sigc::track_obj(
                                       [&view] {
                                         auto buffer = view.get_buffer();
                                         auto mark = buffer->get_mark(PC_LINE_MARK);
                                         auto adj = view.get_vadjustment();
                                         if (!mark || !adj) return;
                                         int y = 0, height = 0;
                                         view.get_line_yrange(buffer->get_iter_at_mark(mark), y, height);
                                         const double top = adj->get_value();
                                         const double page = adj->get_page_size();
                                         if (y >= top && y + height <= top + page) return;
                                         const double want = y - (page - height) / 2;
                                         adj->set_value(std::clamp(want, adj->get_lower(),
                                                                   adj->get_upper() - page));
                                       },
                                       view),
                                   Glib::PRIORITY_LOW);
}

}  // namespace

void show_changed(Gtk::Entry& entry, bool changed) {
  install_entry_css();
  auto style = entry.get_style_context();
  if (changed)
    style->add_class(CHANGED_CLASS);
  else
    style->remove_class(CHANGED_CLASS);
  if (auto accessible = entry.get_accessible()) accessible->set_description(changed ? CHANGED_DESCRIPTION : "");
}

bool is_marked_changed(Gtk::Entry& entry) { return entry.get_style_context()->has_class(CHANGED_CLASS); }

void note_append(Gtk::TextView& view) {
  auto buffer = view.get_buffer();
  auto mark = buffer->get_mark(LAST_APPEND_MARK);
  // Left gravity: the mark stays before the text that is about to come.
  if (mark)
    buffer->move_mark(mark, buffer->end());
  else
    buffer->create_mark(LAST_APPEND_MARK, buffer->end(), true);
}

void mark_spans(Gtk::TextView& view, const std::vector<ViewSpan>& spans) {
  auto buffer = view.get_buffer();
  auto changed = tag(view, CHANGED_TAG);
  remove_from(buffer, changed, SPANS_MARK, false);
  bool first = true;
  for (const ViewSpan& span : spans) {
    std::optional<LineStart> at = line_start(view, span.line);
    if (!at) continue;
    Gtk::TextIter from = buffer->get_iter_at_line(at->line);
    const int column = at->offset + static_cast<int>(span.column);
    const int length = static_cast<int>(span.length);
    if (column + length > from.get_chars_in_line()) continue;
    from.set_line_offset(column);
    Gtk::TextIter to = from;
    to.forward_chars(length);
    if (first) place_mark(buffer, SPANS_MARK, buffer->get_iter_at_line(at->line));
    first = false;
    buffer->apply_tag(changed, from, to);
  }
}

void highlight_line(Gtk::TextView& view, std::optional<std::size_t> line, bool scroll) {
  auto buffer = view.get_buffer();
  auto pc_line = tag(view, PC_LINE_TAG);
  remove_from(buffer, pc_line, PC_LINE_MARK, true);
  if (!line) return;
  std::optional<LineStart> at = line_start(view, *line);
  if (!at) return;
  Gtk::TextIter from = buffer->get_iter_at_line(at->line);
  from.set_line_offset(at->offset);
  Gtk::TextIter to = from;
  if (!to.ends_line()) to.forward_to_line_end();
  buffer->apply_tag(pc_line, from, to);
  place_mark(buffer, PC_LINE_MARK, from);
  if (scroll) scroll_to_line_later(view);
}
