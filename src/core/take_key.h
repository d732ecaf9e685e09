// The terminal's take-back: which key the user's last edit stands for.
//   take_key(len, last, take_back)  len: characters in the view now; last: code of its last
//                                   character; take_back: len at the previous key event
// The view is the user's keyboard: every edit is taken back and sent as one byte, and a
// view that got shorter means the user deleted text, which the board hears as backspace.
#pragma once

#include <cstdint>

struct TakenKey {
  std::uint8_t key = 0;      // the byte to send; 0 when the view is empty
  bool delete_last = false;  // remove the view's last character
  int take_back = 0;         // the take-back length for the next event
};

TakenKey take_key(int len, std::uint32_t last, int take_back);
