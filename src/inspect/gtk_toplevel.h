// Top-level windows of the inspectors, which keep their handle until they close.
//   dispose_window(w)              hide now; free once the signal that closed it has returned
//   forget_when_destroyed<Fn>(w)   Fn(widget) when GTK destroys w itself (with its parent)
//   place_on_parent(w, parent)     transient for parent, centred on it, destroyed with it
// GTK code only: included by the *_window.cpp files of this directory.
#pragma once

#include <gtkmm.h>

// A handler may close its own window; deleting it there would free the signal's own slot.
inline void dispose_window(Gtk::Window* w) {
  if (!w) return;
  w->hide();
  Glib::signal_idle().connect_once([w] { delete w; });
}

template <void (*Fn)(GtkWidget*)>
void forget_when_destroyed(Gtk::Window& w) {
  g_signal_connect(w.gobj(), "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) { Fn(widget); }),
                   nullptr);
}

inline void place_on_parent(Gtk::Window& w, Gtk::Window* parent) {
  w.property_destroy_with_parent() = true;
  if (parent) w.set_transient_for(*parent);
  w.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
}
