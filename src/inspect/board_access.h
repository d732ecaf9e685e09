// What the inspectors' board exchanges share.
//   board_ready()        the connect rule: connect when not connected; true when a board (or
//                        offline mode) is there to ask
//   read_answer_tail()   read the end of an answer (an empty line and the prompt) up to the prompt
#pragma once

#include "app/app_state.h"
#include "app/handlers.h"
#include "monitor/channel.h"

inline bool board_ready() {
  if (static_cast<int>(app().board_state) <= 0) do_connect();
  return static_cast<int>(app().board_state) > 0;
}

// Left unread, the tail would open the next exchange whenever that one came before the poll:
// its skipped lines would end a line early and every value would be taken from the wrong line.
// The reading stops at the prompt, at silence and on a failed read.
inline void read_answer_tail() {
  for (int i = 0; i < 3; ++i)
    if (read_answer_line(ANSWER_LINE_MAX).status != LineStatus::Line) return;
}
