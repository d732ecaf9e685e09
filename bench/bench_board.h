// What the benchmarks of board transfers share.
//   fill_memory(board)      the whole 64 KiB of a virtual board with a fixed pseudo-random pattern
//   answer_bytes(request)   writes request to the open port and reads its whole answer, up to and
//                           including the prompt: how many bytes it had
//   start_board(board, who) starts an unpublished board; false, with the reason on stderr, if not
//   open_board(board, who)  opens the board's port as the loader's, at the prompt ("Reset")
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core_reset.h"
#include "core/serial/port.h"
#include "virtual_board.h"

inline void fill_memory(VirtualBoard& board) {
  std::uint32_t x = 2463534242u;
  for (unsigned a = 0; a < 0x10000; ++a) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    board.poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(x));
  }
}

inline std::size_t answer_bytes(const std::string& request) {
  test_write(request.data(), request.size());
  std::string got;
  char buf[4096];
  while (session().wait_readable(2000) == 1) {
    long n = session().read(buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    if (got.size() >= 2 && got.compare(got.size() - 2, 2, "# ") == 0) break;
  }
  return got.size();
}

inline BoardOptions unpublished_board() {
  BoardOptions options;
  options.publish = false;
  return options;
}

inline bool start_board(VirtualBoard& board, const char* who) {
  if (board.start()) return true;
  std::fprintf(stderr, "%s: virtual board: %s\n", who, board.last_error().c_str());
  return false;
}

inline bool open_board(VirtualBoard& board, const char* who) {
  open_port(board.slave_path());
  if (!session().connected()) {
    std::fprintf(stderr, "%s: %s\n", who, last_open_error().c_str());
    return false;
  }
  app().board_state = BoardState::Reset;
  return true;
}
