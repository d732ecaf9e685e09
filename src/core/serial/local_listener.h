// Whether a server on this machine listens, seen in the kernel's socket tables without connecting.
// A connection, even one reset at once, is a new client to a server: one that hands its line to
// the newest client (kickolduser) would take it from whoever holds it. Only a server on a local
// address can be looked at this way; for any other nothing can be told without connecting.
//   local_address(addr)              a loopback address or an address of one of this machine's
//                                    interfaces (an IPv4-mapped IPv6 address counts as its IPv4 one)
//   listens_in(tcp, tcp6, addr)      the tables' text (/proc/net/tcp, /proc/net/tcp6) hold a socket
//                                    listening on addr's port, bound to addr or to the wildcard
//   local_server_listens(addr)       nullopt for an address that is not local; else whether a socket
//                                    of this machine listens there now
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string_view>

bool local_address(const sockaddr* addr);
bool listens_in(std::string_view tcp, std::string_view tcp6, const sockaddr* addr);
std::optional<bool> local_server_listens(const sockaddr* addr);
