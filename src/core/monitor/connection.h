// The port the user chose, opened and kept: the reset that follows an open, and what happens
// when the line is lost.
//   open_and_reset(name)    open a port and reset the board; offline only the offline state.
//                           True when a port (the offline one included) is open afterwards
//   install_connection()    the session tells run control when its line is lost: "Not
//                           connected", the watch for the port to come back (or, for a server
//                           that handed the line to another client, the note that it did), and
//                           "[line lost: REASON]" in the terminal when it is open
#pragma once

#include <string>

bool open_and_reset(const std::string& name);
void install_connection();
