#include "core/serial/network_name.h"

#include <array>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

struct Scheme {
  std::string_view word;
  NetworkName::Kind kind;
};
constexpr std::array<Scheme, 3> schemes = {{
    {"socket", NetworkName::Kind::Raw},
    {"tcp", NetworkName::Kind::Raw},
    {"rfc2217", NetworkName::Kind::Rfc2217},
}};

// A host name or an IPv4 address: letters, digits, '-', '_' and dots, as resolvers take them.
bool plain_host(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

// An IPv6 address as written between brackets, with an optional zone (fe80::1%eth0).
bool ipv6_host(std::string_view h) {
  std::size_t zone = h.find('%');
  std::string_view addr = h.substr(0, zone);
  if (addr.find(':') == std::string_view::npos) return false;
  for (char c : addr)
    if (!is_hex(c) && c != ':' && c != '.') return false;
  if (zone == std::string_view::npos) return true;
  std::string_view z = h.substr(zone + 1);
  if (z.empty()) return false;
  for (char c : z)
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

NetworkNameParse bad(std::string_view text, const std::string& why) {
  NetworkNameParse r;
  r.status = NetworkNameParse::Status::Bad;
  r.error = "\"" + std::string(text) + "\" is not a network port name: " + why;
  return r;
}

}  // namespace

NetworkNameParse parse_network_name(std::string_view text) {
  const std::size_t sep = text.find("://");
  // An empty word is turned away here, which makes reading word[0] below valid.
  if (sep == std::string_view::npos || sep == 0) return {};
  const std::string_view word = text.substr(0, sep);
  // Only a URL-like word before "://" makes it a URL; a path such as ./a://b stays a path.
  for (char c : word)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
  if (!is_alpha(word[0])) return {};

  const Scheme* scheme = nullptr;
  for (const Scheme& s : schemes)
    if (equals_ignoring_case(word, s.word)) scheme = &s;
  if (!scheme) return bad(text, "use socket://HOST:PORT, tcp://HOST:PORT or rfc2217://HOST:PORT");

  std::string_view rest = text.substr(sep + 3);
  std::string_view host;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return bad(text, "the IPv6 address has no closing ']'");
    // For "[::1]:4000" close is 4, so the host is the 3 characters "::1" and ":4000" remains.
    host = rest.substr(1, close - 1);
    if (!ipv6_host(host)) return bad(text, "\"" + std::string(host) + "\" is not an IPv6 address");
    rest.remove_prefix(close + 1);
    if (rest.empty() || rest[0] != ':') return bad(text, "the port number is missing (HOST:PORT)");
  } else {
    // Splitting at the last colon leaves "::1" as the host of an unbracketed "::1:4000"; the colon
    // still in it brings up the hint about brackets.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return bad(text, "the port number is missing (HOST:PORT)");
    host = rest.substr(0, colon);
    if (host.empty()) return bad(text, "the host is missing (HOST:PORT)");
    if (host.find(':') != std::string_view::npos)
      return bad(text, "an IPv6 address goes in brackets ([::1]:PORT)");
    if (!plain_host(host)) return bad(text, "\"" + std::string(host) + "\" is not a host name or address");
    rest.remove_prefix(colon);
  }
  // Both branches leave rest starting at the colon before the port.
  rest.remove_prefix(1);  // the ':'
  if (rest.empty()) return bad(text, "the port number is missing (HOST:PORT)");
  unsigned long port = 0;
  for (char c : rest) {
    if (!is_digit(c)) return bad(text, "the port must be a number from 1 to 65535");
    port = port * 10 + static_cast<unsigned long>(c - '0');
    // Checked after each digit, so a long run of digits cannot overflow: 65536 is refused at its
    // fifth digit. Leading zeros pass, and 0080 reads as 80.
    if (port > 65535) return bad(text, "the port must be a number from 1 to 65535");
  }
  if (port == 0) return bad(text, "the port must be a number from 1 to 65535");

  NetworkNameParse r;
  r.status = NetworkNameParse::Status::Ok;
  r.name.kind = scheme->kind;
  r.name.host = std::string(host);
  // The checks above keep port within 1 to 65535, so the cast loses nothing.
  r.name.port = static_cast<std::uint16_t>(port);
  return r;
}
