// A search bar over a text view: every match highlighted, one of them the current.
//   FindBar(view)      the bar for view; hidden until open()
//   open()             shown, its entry focused with its text selected, the matches of that text
//                      found again (the view's text may have grown)
//   close()            hidden, the highlights gone, the focus back in the view (Escape)
//   next() / previous()  the current match moves on or back, round the ends (Enter, Shift+Enter)
//   search()           a search for the entry's text anew: what typing in the entry does
//   matches(), current()  for the tests and the count it shows ("3 of 12", "No match")
// The search covers the view's whole text (core/text_find.h: letters of either case) and is made
// again whenever the entry changes, the bar opens, or a move finds the view's text changed.
#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/text_find.h"

inline constexpr const char* FIND_MATCH_TAG = "trelliq-find-match";
inline constexpr const char* FIND_CURRENT_TAG = "trelliq-find-current";

class FindBar : public Gtk::SearchBar {
 public:
  explicit FindBar(Gtk::TextView& view);
  ~FindBar() override { changed_.disconnect(); }

  void open();
  void close();
  void next() { move(1); }
  void previous() { move(-1); }
  void search();

  Gtk::SearchEntry& entry() { return entry_; }
  [[nodiscard]] std::size_t matches() const { return matches_.size(); }
  [[nodiscard]] std::optional<std::size_t> current() const { return current_; }
  [[nodiscard]] Glib::ustring count_text() const { return count_.get_text(); }

 private:
  void find_again();
  void move(int step);
  void show_current(bool scroll);
  void clear_highlights();
  bool on_entry_key(GdkEventKey* event);

  Gtk::TextView& view_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::SearchEntry entry_;
  Gtk::Button previous_;
  Gtk::Button next_;
  Gtk::Label count_;
  std::vector<TextMatch> matches_;
  std::optional<std::size_t> current_;
  bool stale_ = true;  // the view's text changed since matches_ was found
  sigc::connection changed_;
  Glib::RefPtr<Gtk::TextTag> match_tag_;
  Glib::RefPtr<Gtk::TextTag> current_tag_;
};
