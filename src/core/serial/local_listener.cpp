#include "core/serial/local_listener.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// An address as the tables print it: IPv4 as one 32-bit word, IPv6 as four, each the bytes of the
// address read as a host-order word (so the comparison holds on either byte order).
using Words = std::array<std::uint32_t, 4>;

struct Target {
  bool v4 = true;
  std::uint32_t a4 = 0;
  Words a6{};
  unsigned port = 0;
};

Words words_of(const in6_addr& a) {
  Words w{};
  std::memcpy(w.data(), a.s6_addr, sizeof a.s6_addr);
  return w;
}

std::optional<Target> target_of(const sockaddr* addr) {
  Target t;
  if (!addr) return std::nullopt;
  if (addr->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(addr);
    t.a4 = a->sin_addr.s_addr;
    t.port = ntohs(a->sin_port);
    return t;
  }
  if (addr->sa_family != AF_INET6) return std::nullopt;
  const auto* a = reinterpret_cast<const sockaddr_in6*>(addr);
  t.port = ntohs(a->sin6_port);
  if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
    std::memcpy(&t.a4, a->sin6_addr.s6_addr + 12, sizeof t.a4);
    return t;
  }
  t.v4 = false;
  t.a6 = words_of(a->sin6_addr);
  return t;
}

bool parse_hex(std::string_view s, std::uint32_t& out) {
  if (s.empty() || s.size() > 8) return false;
  out = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else
      return false;
    out = (out << 4) | d;
  }
  return true;
}

// One row of a table: its local address (one word for tcp, four for tcp6), its port, and whether
// it listens (state 0A). False for the heading and anything that does not read as a row.
bool parse_row(std::string_view line, std::size_t words, Words& addr, unsigned& port, bool& listening) {
  std::string_view fields[4];
  std::size_t n = 0;
  std::size_t i = 0;
  while (n < 4 && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields[n++] = line.substr(start, i - start);
  }
  if (n < 4 || fields[0].empty() || fields[0].back() != ':') return false;
  const std::string_view local = fields[1];
  const std::size_t colon = local.find(':');
  if (colon != words * 8) return false;
  for (std::size_t w = 0; w < words; ++w)
    if (!parse_hex(local.substr(w * 8, 8), addr[w])) return false;
  std::uint32_t p = 0;
  std::uint32_t state = 0;
  if (!parse_hex(local.substr(colon + 1), p) || !parse_hex(fields[3], state)) return false;
  port = p;
  listening = state == 0x0A;
  return true;
}

template <typename Match>
bool any_listener(std::string_view table, std::size_t words, unsigned port, Match match) {
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    Words addr{};
    unsigned p = 0;
    bool listening = false;
    if (parse_row(line, words, addr, p, listening) && listening && p == port && match(addr)) return true;
  }
  return false;
}

std::string file_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool local_address(const sockaddr* addr) {
  const std::optional<Target> t = target_of(addr);
  if (!t) return false;
  if (t->v4 && (ntohl(t->a4) >> 24) == 127) return true;
  if (!t->v4 && t->a6 == words_of(in6addr_loopback)) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    if (t->v4 && i->ifa_addr->sa_family == AF_INET)
      found = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == t->a4;
    else if (!t->v4 && i->ifa_addr->sa_family == AF_INET6)
      found = words_of(reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr) == t->a6;
  }
  freeifaddrs(list);
  return found;
}

bool listens_in(std::string_view tcp, std::string_view tcp6, const sockaddr* addr) {
  const std::optional<Target> t = target_of(addr);
  if (!t) return false;
  const Words any6{};
  if (!t->v4) return any_listener(tcp6, 4, t->port, [&](const Words& a) { return a == t->a6 || a == any6; });
  // An IPv6 socket on the wildcard or on the mapped address takes IPv4 connections too.
  in6_addr mapped{};
  mapped.s6_addr[10] = 0xff;
  mapped.s6_addr[11] = 0xff;
  std::memcpy(mapped.s6_addr + 12, &t->a4, sizeof t->a4);
  const Words mapped_words = words_of(mapped);
  return any_listener(tcp, 1, t->port, [&](const Words& a) { return a[0] == t->a4 || a[0] == 0; }) ||
         any_listener(tcp6, 4, t->port, [&](const Words& a) { return a == mapped_words || a == any6; });
}

std::optional<bool> local_server_listens(const sockaddr* addr) {
  if (!local_address(addr)) return std::nullopt;
  const std::string tcp = file_text("/proc/self/net/tcp");
  if (tcp.empty()) return std::nullopt;  // no table to look at: as little known as for a remote server
  return listens_in(tcp, file_text("/proc/self/net/tcp6"), addr);
}
