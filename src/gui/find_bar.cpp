#include "gui/find_bar.h"

#include "gui/widget_text.h"

FindBar::FindBar(Gtk::TextView& view) : view_(view) {
  previous_.set_image_from_icon_name("go-up-symbolic");
  previous_.set_tooltip_text("Previous match (Shift+Enter)");
  previous_.get_accessible()->set_name("Previous match");
  next_.set_image_from_icon_name("go-down-symbolic");
  next_.set_tooltip_text("Next match (Enter)");
  next_.get_accessible()->set_name("Next match");
  entry_.set_width_chars(30);
  entry_.get_accessible()->set_name("Find");
  count_.set_width_chars(12);
  row_.pack_start(entry_, Gtk::PACK_EXPAND_WIDGET);
  row_.pack_start(previous_, Gtk::PACK_SHRINK);
  row_.pack_start(next_, Gtk::PACK_SHRINK);
  row_.pack_start(count_, Gtk::PACK_SHRINK);
  add(row_);
  connect_entry(entry_);
  set_show_close_button(true);

  // Highlights from the theme's selection colours would vanish into a selection: a marker's
  // yellow for every match, and the current one also underlined, so colour is not all. Neither
  // changes the text's size (no bold): a tag that does makes the view lay out again every line
  // it is taken from, and over a long history that was most of a find's time.
  match_tag_ = view_tag(view_, FIND_MATCH_TAG);
  match_tag_->property_background() = "#fce94f";
  match_tag_->property_foreground() = "#000000";
  current_tag_ = view_tag(view_, FIND_CURRENT_TAG);
  current_tag_->property_background() = "#f57900";
  current_tag_->property_foreground() = "#000000";
  current_tag_->property_underline() = Pango::UNDERLINE_SINGLE;

  entry_.signal_search_changed().connect([this] { search(); });
  entry_.signal_activate().connect([this] { next(); });
  entry_.signal_key_press_event().connect(sigc::mem_fun(*this, &FindBar::on_entry_key), false);
  entry_.signal_stop_search().connect([this] { close(); });
  previous_.signal_clicked().connect([this] { previous(); });
  next_.signal_clicked().connect([this] { next(); });
  changed_ = view_.get_buffer()->signal_changed().connect([this] { stale_ = true; });
  property_search_mode_enabled().signal_changed().connect([this] {
    if (!get_search_mode()) close();
  });
}

void FindBar::open() {
  show_all();
  set_search_mode(true);
  entry_.grab_focus();
  entry_.select_region(0, -1);
  find_again();
}

void FindBar::close() {
  if (get_search_mode()) set_search_mode(false);  // calls close() again through the property
  clear_highlights();
  matches_.clear();
  current_.reset();
  stale_ = true;
  view_.grab_focus();
}

void FindBar::search() {
  current_.reset();
  find_again();
}

void FindBar::clear_highlights() {
  auto buffer = view_.get_buffer();
  buffer->remove_tag(match_tag_, buffer->begin(), buffer->end());
  buffer->remove_tag(current_tag_, buffer->begin(), buffer->end());
}

// The current match stays the one nearest the end of the text (where a terminal's user looks)
// until the user moves it.
void FindBar::find_again() {
  auto buffer = view_.get_buffer();
  clear_highlights();
  const std::string needle = entry_.get_text();
  matches_ = find_all(buffer->get_text(true).raw(), needle);
  stale_ = false;
  for (const TextMatch& m : matches_) {
    buffer->apply_tag(match_tag_, buffer->get_iter_at_offset(static_cast<int>(m.offset)),
                      buffer->get_iter_at_offset(static_cast<int>(m.offset + m.length)));
  }
  if (matches_.empty()) {
    current_.reset();
  } else if (!current_ || *current_ >= matches_.size()) {
    current_ = matches_.size() - 1;
  }
  show_current(true);
}

void FindBar::move(int step) {
  // Text that arrived or was dropped since: the matches are found again first.
  if (stale_) find_again();
  if (matches_.empty()) {
    entry_.error_bell();
    return;
  }
  const std::size_t n = matches_.size();
  current_ = (*current_ + n + static_cast<std::size_t>(step < 0 ? n - 1 : 1)) % n;
  show_current(true);
}

void FindBar::show_current(bool scroll) {
  auto buffer = view_.get_buffer();
  buffer->remove_tag(current_tag_, buffer->begin(), buffer->end());
  if (entry_.get_text().empty()) {
    count_.set_text("");
    return;
  }
  if (!current_) {
    count_.set_text("No match");
    return;
  }
  const TextMatch& m = matches_[*current_];
  auto from = buffer->get_iter_at_offset(static_cast<int>(m.offset));
  auto to = buffer->get_iter_at_offset(static_cast<int>(m.offset + m.length));
  buffer->apply_tag(current_tag_, from, to);
  count_.set_text(std::to_string(*current_ + 1) + " of " + std::to_string(matches_.size()));
  if (scroll) view_.scroll_to(from, 0.1);
}

bool FindBar::on_entry_key(GdkEventKey* event) {
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                     event->keyval == GDK_KEY_ISO_Enter;
  if (enter && (event->state & GDK_SHIFT_MASK)) {
    previous();
    return true;
  }
  if (event->keyval == GDK_KEY_Escape) {
    close();
    return true;
  }
  return false;
}
