#include "core/take_key.h"

TakenKey take_key(int len, std::uint32_t last, int take_back) {
  TakenKey t;
  t.take_back = len;
  if (len < take_back) {
    t.key = 8;  // the deletion stays in the view
  } else if (len > 0) {
    t.key = static_cast<std::uint8_t>(last & 0xFF);
    t.delete_last = true;
  }
  return t;
}
