// One test's virtual board and files, for the tests of loading, flash saving and the port dialog.
//   BoardSession(prefix)      a private directory, made the runtime directory (XDG_RUNTIME_DIR)
//   connect()                 an unpublished in-process board, opened as app().hport, state Reset
//   board()                   the board connect() started
//   dir()                     the private directory
//   write_file(name, text)    a file in it, byte for byte; its path
//   expect_nothing_sent(n, b) no port_write since port_writes() read n, and the board behind the
//                             loader's port (b, else the one connect() started) got nothing
//   close()                   closes the loader's port and stops the board (also on destruction)
//   ram_data_bytes(text)      the data bytes of a .ram text, by address
//   example_programs()        the .ram files of examples/
//   file_text(path)           a whole file, byte for byte
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "virtual_board.h"

class BoardSession {
 public:
  explicit BoardSession(const std::string& prefix);
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  VirtualBoard& connect();
  VirtualBoard& board() { return *board_; }
  const std::filesystem::path& dir() const { return dir_; }
  std::string write_file(const std::string& name, const std::string& text) const;
  // A line written after the operation is the barrier: the board takes bytes in order, so once it
  // has that line, anything the operation wrote would have arrived before it.
  void expect_nothing_sent(unsigned long writes_before, VirtualBoard* behind_port = nullptr);
  void close();

 private:
  test_support::ScopedRuntimeDir runtime_;
  std::filesystem::path dir_;
  std::unique_ptr<VirtualBoard> board_;
};

std::map<unsigned, unsigned> ram_data_bytes(const std::string& text);
std::vector<std::filesystem::path> example_programs(const std::filesystem::path& source_dir);
std::string file_text(const std::filesystem::path& path);
