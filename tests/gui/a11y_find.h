// The accessibility tree the toolkit builds for assistive technology (ATK), as a screen reader
// walks it: the window tests find the windows' parts and read what they say through it.
//   accessible(widget)                 the widget's accessible object
//   children(obj)                      its children, in order
//   find_accessible(root, role, name)  the first descendant (depth first, root included) with that
//                                      role and name (any name when name is empty), or nullptr
//   field_description(root, frame)     the accessible description of the text field inside the panel
//                                      named frame ("<none>" when there is no such field)
//   text_attributes(obj, offset)       an accessible text's attributes at offset, name to value
//   role_name(obj), name_of(obj)       for messages
#pragma once

#include <atk/atk.h>
#include <gtkmm.h>

#include <map>
#include <string>
#include <vector>

inline AtkObject* accessible(Gtk::Widget& widget) { return gtk_widget_get_accessible(widget.gobj()); }

inline std::string name_of(AtkObject* obj) {
  const char* n = obj ? atk_object_get_name(obj) : nullptr;
  return n ? n : "";
}

inline std::string description_of(AtkObject* obj) {
  const char* d = obj ? atk_object_get_description(obj) : nullptr;
  return d ? d : "";
}

inline std::string role_name(AtkObject* obj) { return obj ? atk_role_get_name(atk_object_get_role(obj)) : "none"; }

// The tree holds the children; the references taken here are given back at once.
inline std::vector<AtkObject*> children(AtkObject* obj) {
  std::vector<AtkObject*> out;
  const int n = obj ? atk_object_get_n_accessible_children(obj) : 0;
  for (int i = 0; i < n; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(obj, i);
    if (!child) continue;
    out.push_back(child);
    g_object_unref(child);
  }
  return out;
}

inline AtkObject* find_accessible(AtkObject* root, AtkRole role, const std::string& name = "") {
  if (!root) return nullptr;
  if (atk_object_get_role(root) == role && (name.empty() || name_of(root) == name)) return root;
  for (AtkObject* child : children(root))
    if (AtkObject* hit = find_accessible(child, role, name)) return hit;
  return nullptr;
}

inline std::string field_description(Gtk::Widget& window, const std::string& frame) {
  AtkObject* panel = find_accessible(accessible(window), ATK_ROLE_PANEL, frame);
  AtkObject* field = panel ? find_accessible(panel, ATK_ROLE_TEXT) : nullptr;
  return field ? description_of(field) : "<none>";
}

inline std::map<std::string, std::string> text_attributes(AtkObject* obj, int offset) {
  std::map<std::string, std::string> out;
  if (!obj || !ATK_IS_TEXT(obj)) return out;
  int start = 0, end = 0;
  AtkAttributeSet* set = atk_text_get_run_attributes(ATK_TEXT(obj), offset, &start, &end);
  for (GSList* l = set; l; l = l->next) {
    auto* a = static_cast<AtkAttribute*>(l->data);
    out[a->name ? a->name : ""] = a->value ? a->value : "";
  }
  atk_attribute_set_free(set);
  return out;
}
