// Staying connected: after a lost line the loader watches for the same port to come back and
// reopens it without sending anything; the connection field says where the loader is.
//   start_line_watch(server_closed)   the line was lost: watch app().portname from now on;
//                        server_closed: a network server ended the connection, so the first try
//                        only looks whether the server still listens (see below)
//   stop_line_watch()    a port was chosen, or the program ends
//   line_watch_tick()    about twice a second while the watch runs (the session's LineWatch
//                        timer): one try to open the name again
//   try_line_back()      one try now (also what an operation started while waiting, or after the
//                        line was taken, does); true when the port is open again, state "Connected"
//   line_taken()         true while another client has the line: the server that closed it
//                        still listens, so it handed the line over (kickolduser). No watch then: a
//                        connection would take the board back from that client. The next
//                        operation the user starts connects again; finding the server gone, it
//                        starts the watch
//   server_back(name)    for a network name: one step of the watch's probe (ServerProbe), true once
//                        the server accepts again; never blocks
//   watch_candidate(n)   the name a try opens for n: for a published board a live link of the
//                        same NAME, else n itself ("" while nothing of that name is there)
//   connection_text()    "PORT 38400 8N2", "offline", "lost, waiting for it to come back",
//                        "taken by another client of PORT"
//   show_connection()    the connection field updated through the front end
// The watch never sends and never blocks: a try is an open of the name, nothing more. A network
// name is opened only once the watch's own probe (ServerProbe) has seen its server accept. Whether
// a server still listens is seen without connecting, in this machine's socket tables; a server
// elsewhere cannot be seen so, and one that closed the line is taken as having handed it over.
#pragma once

#include <chrono>
#include <string>

inline constexpr auto LINE_WATCH_INTERVAL = std::chrono::milliseconds(500);
inline constexpr const char* LINE_LOST_TEXT = "lost, waiting for it to come back";
inline constexpr const char* LINE_TAKEN_TEXT = "taken by another client of ";  // + the port's name
inline constexpr const char* LINE_TAKEN_REASON = "another client of the server took the board";

void start_line_watch(bool server_closed = false);
void stop_line_watch();
bool line_watch_active();
bool line_taken();
void line_watch_tick();
bool try_line_back();
bool server_back(const std::string& name);
std::string watch_candidate(const std::string& name);
std::string connection_text();
void show_connection();
