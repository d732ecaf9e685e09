// The one road by which text reaches a widget. Board bytes may be any value, and GTK refuses or
// misreads what is not UTF-8 (Glib::ustring(ptr, n) even counts n in characters), so every text
// an entry, label, frame, title or view shows goes through the core's cleaner first.
//   widget_text(bytes)          the bytes as valid UTF-8 (core/view_text.h), ready for a widget
//   show_text(entry, bytes)     an entry's whole text
//   show_text(label, bytes)     a label's whole text
//   show_line(label, bytes, width, where)  one line of any length in a label that keeps its
//                               width: at most width characters wide when it has the room, cut
//                               with "…" (at where) when it has less, and then the text as its
//                               tooltip; what no screen can show (LINE_TEXT_MAX characters on)
//                               is left out
//   append_at_end(view, bytes)  bytes after the last character of a text view, wherever its
//                               cursor is
//   view_tag(view, name)        the view's text tag of that name, made (without properties) when
//                               its buffer has none yet; fresh: whether it was made now
#pragma once

#include <gtkmm.h>

#include <string_view>

Glib::ustring widget_text(std::string_view bytes);
void show_text(Gtk::Entry& entry, std::string_view bytes);
void show_text(Gtk::Label& label, std::string_view bytes);
inline constexpr int LINE_TEXT_MAX = 4096;
// A tooltip wraps at about 70 characters: this many keep it a few lines high.
inline constexpr int LINE_TOOLTIP_MAX = 700;
void show_line(Gtk::Label& label, std::string_view bytes, int width_chars,
               Pango::EllipsizeMode where = Pango::ELLIPSIZE_END);
void append_at_end(Gtk::TextView& view, std::string_view bytes);
Glib::RefPtr<Gtk::TextTag> view_tag(Gtk::TextView& view, const char* name, bool* fresh = nullptr);
