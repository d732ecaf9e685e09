#include "gui/widget_text.h"

#include "core/view_text.h"

Glib::ustring widget_text(std::string_view bytes) { return Glib::ustring(to_view_text(bytes)); }

void show_text(Gtk::Entry& entry, std::string_view bytes) { entry.set_text(widget_text(bytes)); }

void show_text(Gtk::Label& label, std::string_view bytes) { label.set_text(widget_text(bytes)); }

void append_at_end(Gtk::TextView& view, std::string_view bytes) {
  auto buffer = view.get_buffer();
  buffer->insert(buffer->end(), widget_text(bytes));
}
