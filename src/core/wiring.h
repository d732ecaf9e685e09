// What the core's layers tell each other through the session, connected once per session (at
// start-up, and by tests after they reset it). Each lower layer only tells: the higher one
// listens.
//   wire_session()   the poll reads whenever the line is readable; a lost line reaches run
//                    control; a register dump or memory display the board sends by itself
//                    reaches the inspectors
#pragma once

void wire_session();
