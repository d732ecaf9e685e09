/*
 * Cleans bytes with to_view_text before they reach an entry, label or text view, so later cuts
 * count characters, not bytes. show_line stores the shortened text, and a size-allocate handler
 * then decides from the label's layout whether it needs a tooltip. Tags are found by name in the
 * buffer's table, so views sharing a buffer share them.
 */
#include "gui/widget_text.h"

#include "core/view_text.h"

Glib::ustring widget_text(std::string_view bytes) { return Glib::ustring(to_view_text(bytes)); }

void show_text(Gtk::Entry& entry, std::string_view bytes) { entry.set_text(widget_text(bytes)); }

void show_text(Gtk::Label& label, std::string_view bytes) { label.set_text(widget_text(bytes)); }

namespace {

Glib::ustring cut(const Glib::ustring& text, int max_chars) {
  // max_chars must be at least 1. With 700, a text of 700 characters stays whole, while 701 become
  // 699 plus the ellipsis, again 700.
  if (text.size() <= static_cast<Glib::ustring::size_type>(max_chars)) return text;
  return text.substr(0, static_cast<Glib::ustring::size_type>(max_chars - 1)) + "\u2026";
}

// The tooltip follows the layout: only a line that had to be cut shows one.
void tooltip_when_cut(Gtk::Label& label) {
  static const Glib::Quark watched("trelliq-line-tooltip");
  // show_line may run repeatedly on one label; without this mark each call would connect another
  // handler.
  if (label.get_data(watched) != nullptr) return;
  label.set_data(watched, &label);
  label.signal_size_allocate().connect([&label](Gtk::Allocation&) {
    const bool is_cut = label.get_layout() && label.get_layout()->is_ellipsized();
    const Glib::ustring tip = is_cut ? cut(label.get_text(), LINE_TOOLTIP_MAX) : Glib::ustring();
    if (label.get_tooltip_text() != tip) label.set_tooltip_text(tip);
  });
}

}  // namespace

void show_line(Gtk::Label& label, std::string_view bytes, int width_chars, Pango::EllipsizeMode where) {
  label.set_ellipsize(where);
  // An ellipsized label asks for this width when it may have it, and takes less when it must.
  label.set_max_width_chars(width_chars);
  tooltip_when_cut(label);
  label.set_text(cut(widget_text(bytes), LINE_TEXT_MAX));
}

void append_at_end(Gtk::TextView& view, std::string_view bytes) {
  auto buffer = view.get_buffer();
  buffer->insert(buffer->end(), widget_text(bytes));
}

Glib::RefPtr<Gtk::TextTag> view_tag(Gtk::TextView& view, const char* name, bool* fresh) {
  auto buffer = view.get_buffer();
  auto tag = buffer->get_tag_table()->lookup(name);
  // Read before the tag is created, as afterwards it would be false every time.
  if (fresh != nullptr) *fresh = !tag;
  if (!tag) tag = buffer->create_tag(name);
  return tag;
}
