// "Save As..." in the right-click menu of the terminal view and of the memory view: what the
// view shows, kept in a file (a session log, a dump, a listing).
//   offer_save_as(view, which)  the view's popup menu ends with "Save As..." for View which
//   save_view_as(which)         the save dialog, then the view's whole text into the chosen file;
//                               an existing file only after the user agreed, failures in a box
// The file is written by the core (core/save_text.h): a failed save leaves an old file whole.
#pragma once

#include <gtkmm.h>

#include "core/monitor/frontend.h"

inline constexpr const char* SAVE_AS_LABEL = "Save As...";

void offer_save_as(Gtk::TextView& view, View which);
void save_view_as(View which);
