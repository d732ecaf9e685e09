// Top-level windows of the inspectors, which keep their handle until they close.
//   dispose_window(w)                     hide now; free once the signal that closed it has returned
//   place_on_parent(w, parent)            transient for parent and centred on it
//   new_toplevel<Close>(title, parent)    a new window with the inspectors' border, placed on
//                                         parent, whose close request runs Close()
//   close_with_parent<Close>(parent, tag) Close() when parent is destroyed (connected once per tag)
// GTK code only: included by the *_window.cpp files of this directory.
#pragma once

#include <gtkmm.h>

// A handler may close its own window; deleting it there would free the signal's own slot.
inline void dispose_window(Gtk::Window* w) {
  if (!w) return;
  w->hide();
  Glib::signal_idle().connect_once([w] { delete w; });
}

inline void place_on_parent(Gtk::Window& w, Gtk::Window* parent) {
  if (parent) w.set_transient_for(*parent);
  w.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
}

// GTK's destroy-with-parent does not reach a window whose C++ wrapper owns it (gtkmm keeps
// such a window alive), so the window goes through its own close when its parent goes.
template <void (*Close)()>
void close_with_parent(Gtk::Window* parent, void* tag) {
  if (!parent) return;
  GtkWidget* p = GTK_WIDGET(parent->gobj());
  if (g_signal_handler_find(p, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, tag) != 0) return;
  g_signal_connect(p, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { Close(); }), tag);
}

// Close() frees the window itself, so the close request does not go on to the default handler.
template <void (*Close)()>
Gtk::Window* new_toplevel(const Glib::ustring& title, Gtk::Window* parent) {
  auto* w = new Gtk::Window();
  w->set_title(title);
  w->set_border_width(10);
  place_on_parent(*w, parent);
  w->signal_delete_event().connect([](GdkEventAny*) {
    Close();
    return true;
  });
  return w;
}
