// Port names of boards on another machine, served over the network.
//   socket://HOST:PORT    raw TCP: the bytes of the line and nothing else (tcp:// is the same)
//   rfc2217://HOST:PORT   telnet with the COM-PORT-OPTION, which sets the line of the server
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]); PORT is 1..65535.
//   parse_network_name(name)   what kind of name it is and, for a network name, its parts or
//                              why it does not parse
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct NetworkName {
  enum class Kind : std::uint8_t { Raw, Rfc2217 };
  Kind kind = Kind::Raw;
  std::string host;  // without brackets
  std::uint16_t port = 0;
};

struct NetworkNameParse {
  enum class Status : std::uint8_t {
    NotNetwork,  // no "scheme://": a device path
    Ok,
    Bad,  // looks like a URL but is not one we can open; error says why
  };
  Status status = Status::NotNetwork;
  NetworkName name;
  std::string error;
};

NetworkNameParse parse_network_name(std::string_view text);
