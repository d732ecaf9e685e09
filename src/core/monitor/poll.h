// The poll: what the board sends between the host's exchanges.
//   install_poll()          the poll reads whenever the session's line is readable or hangs up;
//                           while the open terminal's frame has not ended, it rests until it does
//   poll_port()             one read of up to 200 waiting bytes: into the open terminal, or else
//                           scanned for the monitor's announcements; always true
//   poll_drop_tail()        forget the text kept from the previous read (terminal opened or closed)
//   feed_terminal(bytes)    bytes of the line for the open terminal: time-stamped when the
//                           terminal's Timestamps are on, appended to its log when one runs,
//                           and shown at once after a quiet frame, else at the end of the frame
//                           (TerminalFeed)
//   show_terminal_feed()    what the terminal may take now
//   flush_terminal_feed()   everything kept goes to the view now, for a host text that must follow
//                           it; the host's text that ends a line makes the board's next byte begin one
//   show_feed_text(text)    a feed's text in the terminal, its stamps apart (Frontend::append_feed)
// The announcements ("register dump", "Continuing"/"Starting", "ROM monitor", "Memory display")
// set the state here; showing a register dump or the memory walker is the inspectors' business,
// which they install in the session (PollState::register_dump, PollState::memory_display).
// The poll never sends.
#pragma once

#include <string>
#include <string_view>

#include "core/term_feed.h"

void install_poll();
bool poll_port();
void poll_drop_tail();
void feed_terminal(std::string_view text);
void show_terminal_feed();
void flush_terminal_feed();
void show_feed_text(const FeedText& text);
