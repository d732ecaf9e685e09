// Finding widgets inside a window, for the dialog tests.
//   all_of<W>(root)          every widget of type W below root (root included), in packing order
//   first_of<W>(root)        the first of them, or null
//   button(root, label)      the button with that label, or null
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

namespace widget_find_detail {
template <class W>
void collect(Gtk::Widget* w, std::vector<W*>& out) {
  if (auto* hit = dynamic_cast<W*>(w)) out.push_back(hit);
  if (auto* c = dynamic_cast<Gtk::Container*>(w))
    for (Gtk::Widget* child : c->get_children()) collect(child, out);
}
}  // namespace widget_find_detail

template <class W>
std::vector<W*> all_of(Gtk::Widget* root) {
  std::vector<W*> out;
  if (root) widget_find_detail::collect(root, out);
  return out;
}

template <class W>
W* first_of(Gtk::Widget* root) {
  const auto found = all_of<W>(root);
  return found.empty() ? nullptr : found.front();
}

inline Gtk::Button* button(Gtk::Widget* root, const std::string& label) {
  for (auto* b : all_of<Gtk::Button>(root))
    if (b->get_label() == label) return b;
  return nullptr;
}
