// How the windows show what the core found changed, and the line at the program counter.
//   show_changed(entry, changed)   bold in the theme's accent colour, and "changed" as the entry's
//                                  accessible description; plain again when it did not change
//   is_marked_changed(entry)       the entry shows the mark
//   note_append(view)              where the next text appended to view begins (the spans and the
//                                  line below count from there)
//   mark_spans(view, spans)        those characters of the last appended text bold in the accent
//                                  colour, in place of the ones marked before
//   highlight_line(view, line, scroll)  that line of the last appended text on the accent's tint,
//                                  in place of the one before (none: no line); scroll brings it into
//                                  view once the text is laid out
// Only text tags and style classes change: the characters stay as they are.
// GTK code only: included by the window files of this directory.
#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "core/monitor/frontend.h"

void show_changed(Gtk::Entry& entry, bool changed);
bool is_marked_changed(Gtk::Entry& entry);

void note_append(Gtk::TextView& view);
void mark_spans(Gtk::TextView& view, const std::vector<ViewSpan>& spans);
void highlight_line(Gtk::TextView& view, std::optional<std::size_t> line, bool scroll);

inline constexpr const char* CHANGED_CLASS = "trelliq-changed";
inline constexpr const char* CHANGED_TAG = "trelliq-changed";
inline constexpr const char* PC_LINE_TAG = "trelliq-pc-line";
inline constexpr const char* CHANGED_DESCRIPTION = "changed";
