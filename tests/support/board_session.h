// The one board fixture of the tests: a test's virtual boards, its runtime directory and files.
//   BoardSession(prefix)      a private directory, made the runtime directory (XDG_RUNTIME_DIR)
//   ready()                   the directory could be made
//   unpublished()             board options that publish no link (the default of start/connect)
//   start(options)            an in-process board, started; a test may start several
//   connect(options, state)   start(options), its slave opened as the session's port, board_state = state
//   board(), board(i)         the first board started, the i-th
//   dir()                     the private directory
//   write_file(name, text)    a file in it, byte for byte; its path
//   expect_nothing_sent(n, b) no port_write since session().writes() read n, and the board behind the
//                             loader's port (b, else the one connect() started) got nothing
//   close()                   closes the session's port (connect()'s, or one a test moved to), stops the
//                             boards (also on destruction)
//   ram_data_bytes(text)      the data bytes of a .ram text, by address
//   example_programs()        the .ram files of examples/
//   file_text(path)           a whole file, byte for byte
//   logged_received(log)      every byte a board's log (--log) shows it received, in order
//   logged_sent(log)          every byte it shows the board sent, in order
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core_reset.h"
#include "temp_dir.h"
#include "virtual_board.h"

class BoardSession {
 public:
  explicit BoardSession(const std::string& prefix);
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  static BoardOptions unpublished();
  bool ready() const { return !dir_.empty(); }
  VirtualBoard& start(BoardOptions options = unpublished());
  VirtualBoard& connect(BoardOptions options = unpublished(), BoardState state = BoardState::Reset);
  VirtualBoard& board(std::size_t i = 0) { return *boards_.at(i); }
  const std::filesystem::path& dir() const { return dir_; }
  std::string write_file(const std::string& name, const std::string& text) const;
  // A line written after the operation is the barrier: the board takes bytes in order, so once it
  // has that line, anything the operation wrote would have arrived before it.
  void expect_nothing_sent(unsigned long writes_before, VirtualBoard* behind_port = nullptr);
  void close();

 private:
  test_support::ScopedRuntimeDir runtime_;
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<VirtualBoard>> boards_;
};

std::map<unsigned, unsigned> ram_data_bytes(const std::string& text);
std::vector<std::filesystem::path> example_programs(const std::filesystem::path& source_dir);
std::string file_text(const std::filesystem::path& path);
std::string logged_received(const std::filesystem::path& log);
std::string logged_sent(const std::filesystem::path& log);
