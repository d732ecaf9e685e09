// The board's end of the line: a pseudo-terminal, and the links that name its slave.
//   open_board_pty(pty, error)      master (non-blocking) and a held slave, the slave set raw
//   close_board_pty(pty)            close both ends
//   ensure_runtime_dir(dir, error)  create the runtime directory 0700, refuse one not ours
//   publish_link(path, target, error)   point path at target; an old link there is replaced,
//                                       anything else is refused
//   staging_link_path(path)         the name a link is made under before it is renamed to path;
//                                   never of the NAME.PID form the loader lists
//   unpublish_link(path, target)    remove path if it still points at target
//   valid_board_name(name)          letters, digits, "-" and "_" (the name becomes a file name)
#pragma once

#include <string>
#include <string_view>

struct BoardPty {
  int master = -1;
  int slave_hold = -1;  // keeps the slave's settings and spares the master EIO between loaders
  std::string slave_path;
};

bool open_board_pty(BoardPty& pty, std::string& error);
void close_board_pty(BoardPty& pty);
bool ensure_runtime_dir(const std::string& dir, std::string& error);
bool publish_link(const std::string& path, const std::string& target, std::string& error);
std::string staging_link_path(const std::string& path);
void unpublish_link(const std::string& path, const std::string& target);
bool valid_board_name(std::string_view name);
