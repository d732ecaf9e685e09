/*
 * Builds a menu bar from a table and keeps its items in one map, keyed by path without mnemonics.
 * The constructor and append() both pass entries to Impl::create, which looks up the parent in
 * that map, so a branch must come before the entries under it. find(), remove() and
 * set_active_silently() strip their path the same way before the lookup, so a caller may write the
 * underscores or leave them out.
 */
#include "gui/gtk_menu.h"

#include <cctype>

namespace {

// The widgets belong to their GTK parents, so dropping a Node frees none of them; remove() deletes
// the item itself.
struct Node {
  Gtk::MenuItem* item = nullptr;
  Gtk::Menu* submenu = nullptr;      // branches only
  Gtk::MenuShell* parent = nullptr;  // the bar or a branch's menu
  sigc::connection handler;          // blocked by set_active_silently
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Reads left to right and takes underscores in pairs: "a___b" gives "a_b", the first two making
// one and the third dropped.
std::string strip_mnemonics(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '_') {
      out += path[i];
    } else if (i + 1 < path.size() && path[i + 1] == '_') {
      out += '_';
      ++i;
    }
  }
  return out;
}

// Rewrites the leading "<...>" groups one by one, then adds the key: "<CTRL><shift>F5" gives
// "<Control><Shift>F5". A modifier not in the table passes through as written, and a "<" without
// its ">" ends the loop, the rest being taken as the key.
std::string gtk_accelerator_text(std::string_view accel) {
  struct Modifier {
    const char* written;
    const char* gtk;
  };
  static constexpr Modifier MODIFIERS[] = {
      {"ALT", "<Alt>"}, {"CTRL", "<Control>"}, {"CONTROL", "<Control>"}, {"SHIFT", "<Shift>"}};

  std::string out;
  while (!accel.empty() && accel.front() == '<') {
    std::size_t close = accel.find('>');
    if (close == std::string_view::npos) break;
    std::string name = upper(accel.substr(1, close - 1));
    std::string gtk = "<" + std::string(accel.substr(1, close - 1)) + ">";
    for (const Modifier& m : MODIFIERS) {
      if (name == m.written) gtk = m.gtk;
    }
    out += gtk;
    accel.remove_prefix(close + 1);
  }
  // GTK binds letters by their lower-case key value; "V" alone would mean Shift+v to it.
  if (accel.size() == 1) {
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(accel.front())));
  } else {
    out += accel;
  }
  return out;
}

struct MenuFactory::Impl {
  Gtk::MenuBar bar;
  Glib::RefPtr<Gtk::AccelGroup> accel;
  std::map<std::string, Node, std::less<>> nodes;  // by path without mnemonics
  // Keyed by the path of the group's first item; a lookup in create() makes an empty group when
  // there is none yet.
  std::map<std::string, Gtk::RadioMenuItem::Group, std::less<>> groups;

  // "/File/Connect" looks up "/File", and "/File" itself goes on the bar. A path without a slash,
  // an unknown parent or a parent that is not a branch gives nullptr.
  Gtk::MenuShell* parent_shell(std::string_view key) {
    std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos) return nullptr;
    if (slash == 0) return &bar;
    auto it = nodes.find(key.substr(0, slash));
    if (it == nodes.end() || it->second.submenu == nullptr) return nullptr;
    return it->second.submenu;
  }

  // Returns nullptr and adds nothing when the path is taken or has no parent menu. Separators are
  // keyed too, so two in one menu need different paths.
  Gtk::MenuItem* create(const MenuEntry& e) {
    std::string_view raw = e.path ? e.path : "";
    std::string key = strip_mnemonics(raw);
    if (nodes.count(key)) return nullptr;
    Gtk::MenuShell* parent = parent_shell(key);
    if (parent == nullptr) return nullptr;
    // Cut from the raw path, not the key, because GTK needs the underscore to set the mnemonic:
    // "/File/_Connect" gives "_Connect".
    Glib::ustring label(std::string(raw.substr(raw.rfind('/') + 1)));

    Node node;
    node.parent = parent;
    switch (e.kind) {
      case MenuKind::Branch:
      case MenuKind::LastBranch: {
        node.item = Gtk::manage(new Gtk::MenuItem(label, true));
        node.submenu = Gtk::manage(new Gtk::Menu);
        node.submenu->set_accel_group(accel);
        node.item->set_submenu(*node.submenu);
        // GtkMenuBar still packs a right-justified item at its far end; expanding or aligning
        // the item (what GTK suggests instead) has no effect inside a menu bar.
        if (e.kind == MenuKind::LastBranch) node.item->set_right_justified(true);
        break;
      }
      case MenuKind::Item:
        node.item = Gtk::manage(new Gtk::MenuItem(label, true));
        break;
      case MenuKind::CheckItem:
        node.item = Gtk::manage(new Gtk::CheckMenuItem(label, true));
        break;
      case MenuKind::RadioItem:
      case MenuKind::RadioSibling: {
        std::string group_key = e.kind == MenuKind::RadioItem ? key : strip_mnemonics(e.group ? e.group : "");
        // A reference, since the radio item's constructor adds itself to the group it is given;
        // with a copy the next sibling would not join it.
        Gtk::RadioMenuItem::Group& group = groups[group_key];
        node.item = Gtk::manage(new Gtk::RadioMenuItem(group, label, true));
        break;
      }
      case MenuKind::Separator:
        node.item = Gtk::manage(new Gtk::SeparatorMenuItem);
        break;
    }

    if (e.callback != nullptr && node.submenu == nullptr && e.kind != MenuKind::Separator) {
      MenuCallback cb = e.callback;
      int action = e.action;
      Gtk::MenuItem* item = node.item;
      // Captures copies, because the entry is only borrowed for this call while the handler lives
      // as long as the item.
      auto run = [cb, action, item] { cb(action, item); };
      // Check and radio items report every change of their mark, so a radio pair calls back
      // for the item switched on and for the one switched off.
      if (auto* check = dynamic_cast<Gtk::CheckMenuItem*>(item)) {
        node.handler = check->signal_toggled().connect(run);
      } else {
        node.handler = item->signal_activate().connect(run);
      }
    }

    std::string accel_text = gtk_accelerator_text(e.accelerator ? e.accelerator : "");
    if (!accel_text.empty() && e.kind != MenuKind::Separator) {
      guint key_value = 0;
      Gdk::ModifierType mods{};
      Gtk::AccelGroup::parse(accel_text, key_value, mods);
      // The key stays 0 when GTK cannot parse the text, and the item then simply has no shortcut.
      if (key_value != 0) node.item->add_accelerator("activate", accel, key_value, mods, Gtk::ACCEL_VISIBLE);
    }

    parent->append(*node.item);
    node.item->show_all();
    Gtk::MenuItem* made = node.item;
    nodes.emplace(std::move(key), std::move(node));
    return made;
  }
};

MenuFactory::MenuFactory(const std::vector<MenuEntry>& entries, const Glib::RefPtr<Gtk::AccelGroup>& accel)
    : impl_(std::make_unique<Impl>()) {
  impl_->accel = accel ? accel : Gtk::AccelGroup::create();
  for (const MenuEntry& e : entries) impl_->create(e);
  impl_->bar.show();
}

MenuFactory::~MenuFactory() {
  // Done before impl_ is freed, so tearing down the widgets cannot run a callback.
  for (auto& [key, node] : impl_->nodes) node.handler.disconnect();
}

Gtk::MenuBar& MenuFactory::bar() { return impl_->bar; }

Gtk::MenuItem* MenuFactory::find(std::string_view path) const {
  auto it = impl_->nodes.find(strip_mnemonics(path));
  return it == impl_->nodes.end() ? nullptr : it->second.item;
}

bool MenuFactory::remove(std::string_view path) {
  std::string key = strip_mnemonics(path);
  auto it = impl_->nodes.find(key);
  if (it == impl_->nodes.end()) return false;
  // A branch takes its whole subtree with it; forget those entries before the widgets go.
  std::string prefix = key + "/";
  for (auto sub = impl_->nodes.begin(); sub != impl_->nodes.end();) {
    if (sub->first.compare(0, prefix.size(), prefix) == 0) {
      sub->second.handler.disconnect();
      impl_->groups.erase(sub->first);
      sub = impl_->nodes.erase(sub);
    } else {
      ++sub;
    }
  }
  it = impl_->nodes.find(key);
  // Copied out first, as erasing the entry destroys the Node that the lines below still need.
  Node node = it->second;
  impl_->nodes.erase(it);
  impl_->groups.erase(key);
  node.handler.disconnect();
  delete node.item;  // destroys the widget (and a branch's menu) and takes it out of its parent
  return true;
}

Gtk::MenuItem* MenuFactory::append(const MenuEntry& entry) { return impl_->create(entry); }

// Setting the mark emits "toggled" as a click would, so the handler is blocked around it. Only
// this item's handler is: switching on a radio item still calls back for the one it switches off.
void MenuFactory::set_active_silently(std::string_view path, bool on) {
  auto it = impl_->nodes.find(strip_mnemonics(path));
  if (it == impl_->nodes.end()) return;
  auto* check = dynamic_cast<Gtk::CheckMenuItem*>(it->second.item);
  if (check == nullptr) return;
  it->second.handler.block();
  check->set_active(on);
  it->second.handler.unblock();
}
