// The GTK front end with a user in front of it, for window tests: the real message boxes and
// file dialogs open, and the user answers them.
//   message_box       recorded (boxes()); the user presses OK once the box is on screen, unless
//                     answer_boxes(false) leaves the box to the test
//   file_dialog       the user names file_answer (or cancels when it is empty) and presses the
//                     dialog's button; last_file_dialog() is what the dialog offered
//   confirm_replace   recorded (questions()); the user answers with replace_answer once the
//                     question is on screen
//   ask_append        recorded (questions()); the user answers with append_answer (Append,
//                     Replace, or Cancel when empty) once the question is on screen
//   answering_frontend()  the one instance; gui_support puts it in the program's place
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/gtk_frontend.h"

class AnsweringFrontend : public GtkFrontend {
 public:
  struct Box {
    Win parent;
    std::string title;
    std::string text;
  };
  struct FileDialogSeen {
    std::string title;
    bool open = false;  // the open dialog, not the save dialog
    std::vector<std::string> filters;
    std::string selected_filter;
    bool transient = false;
    std::string folder;  // the folder it opened in ("" on Recent, which has none)
  };

  void message_box(Win parent, std::string_view title, std::string_view text) override;
  std::optional<std::string> file_dialog(Win parent, FileDialogMode mode) override;
  bool confirm_replace(Win parent, std::string_view title, std::string_view text) override;
  std::optional<LogMode> ask_append(Win parent, std::string_view title, std::string_view text) override;

  void answer_boxes(bool on) { answer_boxes_ = on; }
  const std::vector<Box>& boxes() const { return boxes_; }
  void clear_boxes() { boxes_.clear(); }
  const FileDialogSeen& last_file_dialog() const { return last_file_dialog_; }
  const std::vector<Box>& questions() const { return questions_; }
  void clear_questions() { questions_.clear(); }

  // The path the user names in the next file dialogs; empty: the user cancels.
  std::optional<std::string> file_answer;
  // What the user answers the next "replace it?" questions.
  bool replace_answer = false;
  std::optional<LogMode> append_answer = LogMode::Append;

 private:
  bool answer_boxes_ = true;
  std::vector<Box> boxes_;
  std::vector<Box> questions_;
  FileDialogSeen last_file_dialog_;
};

AnsweringFrontend& answering_frontend();
