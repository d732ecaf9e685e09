// Whether a server on this machine listens, read from the kernel's socket tables: the rows that
// count, the addresses that count as this machine's, and a real listener seen and then gone.
#include "core/serial/local_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The column line that precedes the rows. It holds no socket, so a table made of it alone must
// give false.
const char* const HEADING =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

sockaddr_storage address(const char* text, unsigned port) {
  sockaddr_storage ss{};
  if (std::strchr(text, ':')) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(inet_pton(AF_INET6, text, &a->sin6_addr), 1) << text;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(inet_pton(AF_INET, text, &a->sin_addr), 1) << text;
  }
  return ss;
}

// The result points into the caller's storage, so that storage must outlive the use of the
// pointer.
const sockaddr* as_sockaddr(const sockaddr_storage& ss) { return reinterpret_cast<const sockaddr*>(&ss); }

// A row as the kernel prints it: each 32-bit word of the address as it lies in memory, in %08X,
// then the port in %04X, then the remote end and the state.
std::string row(const char* local, unsigned port, const char* state) {
  char out[200];
  // An IPv6 address takes 32 hex digits plus the terminator, which fits in 40.
  char addr[40] = "";
  if (std::strchr(local, ':')) {
    in6_addr a{};
    inet_pton(AF_INET6, local, &a);
    std::uint32_t w[4];
    // Copying the bytes unswapped keeps the kernel's form: on a little-endian machine ::1 ends in
    // the word 01000000.
    std::memcpy(w, a.s6_addr, sizeof w);
    std::snprintf(addr, sizeof addr, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
    std::snprintf(out, sizeof out,
                  "   0: %s:%04X 00000000000000000000000000000000:0000 %s 00000000:00000000 00:00000000 "
                  "00000000  1000        0 4242 1\n",
                  addr, port, state);
  } else {
    in_addr a{};
    inet_pton(AF_INET, local, &a);
    std::snprintf(addr, sizeof addr, "%08X", a.s_addr);
    std::snprintf(
        out, sizeof out,
        "   7: %s:%04X 0100007F:A1B2 %s 00000000:00000000 00:00000000 00000000  1000        0 4242 1\n", addr,
        port, state);
  }
  return out;
}

// Passes table text straight to listens_in, so no case depends on which sockets this machine has
// open.
TEST(LocalListener, TheRowsThatShowAServerListening) {
  struct Case {
    const char* what;
    const char* target;
    std::string tcp;
    std::string tcp6;
    bool listens;
  };
  // Some tcp6 texts below are a row with no heading before it and still expect true, so a parser
  // that always dropped the first line would fail here.
  const std::string in4 = std::string(HEADING);
  const Case cases[] = {
      {"bound to the address", "127.0.0.1", in4 + row("127.0.0.1", 2000, "0A"), "", true},
      {"bound to the wildcard", "127.0.0.1", in4 + row("0.0.0.0", 2000, "0A"), "", true},
      {"another port", "127.0.0.1", in4 + row("127.0.0.1", 2001, "0A"), "", false},
      // The server's end of an accepted connection has the server's address and port too.
      {"a connection, not a listener", "127.0.0.1", in4 + row("127.0.0.1", 2000, "01"), "", false},
      {"closing, not listening", "127.0.0.1", in4 + row("127.0.0.1", 2000, "08"), "", false},
      {"another address", "127.0.0.1", in4 + row("10.1.2.3", 2000, "0A"), "", false},
      {"an IPv6 wildcard takes IPv4 too", "127.0.0.1", in4, row("::", 2000, "0A"), true},
      {"an IPv6 socket on the mapped address", "127.0.0.1", in4, row("::ffff:127.0.0.1", 2000, "0A"), true},
      {"IPv6 loopback is not 127.0.0.1", "127.0.0.1", in4, row("::1", 2000, "0A"), false},
      {"the heading alone", "127.0.0.1", in4, HEADING, false},
      {"nothing to read", "127.0.0.1", "", "", false},
      {"a row cut short", "127.0.0.1", in4 + "   0: 0100007F:07D0 00000000:0000\n", "", false},
      {"not hex", "127.0.0.1", in4 + "   0: 0100007G:07D0 00000000:0000 0A 0\n", "", false},
      {"IPv6 on its address", "::1", "", row("::1", 2000, "0A"), true},
      {"IPv6 on the wildcard", "::1", "", row("::", 2000, "0A"), true},
      {"an IPv4 socket does not take IPv6", "::1", in4 + row("0.0.0.0", 2000, "0A"), "", false},
      {"a mapped target is its IPv4 address", "::ffff:127.0.0.1", in4 + row("127.0.0.1", 2000, "0A"), "",
       true},
      {"last of several rows", "127.0.0.1",
       in4 + row("127.0.0.1", 22, "0A") + row("127.0.0.1", 2000, "01") + row("127.0.0.1", 2000, "0A"), "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each target has port 2000, the 07D0 of the handwritten rows, so a case differs from a match
    // only in what its label says.
    const sockaddr_storage target = address(c.target, 2000);
    EXPECT_EQ(listens_in(c.tcp, c.tcp6, as_sockaddr(target)), c.listens);
  }
}

TEST(LocalListener, LoopbackAndThisMachinesAddressesAreLocal) {
  for (const char* a : {"127.0.0.1", "127.3.4.5", "::1", "::ffff:127.0.0.1"}) {
    SCOPED_TRACE(a);
    const sockaddr_storage ss = address(a, 2000);
    EXPECT_TRUE(local_address(as_sockaddr(ss)));
  }
  // Documentation addresses are nobody's.
  for (const char* a : {"192.0.2.1", "2001:db8::7"}) {
    SCOPED_TRACE(a);
    const sockaddr_storage ss = address(a, 2000);
    EXPECT_FALSE(local_address(as_sockaddr(ss)));
    // An empty optional means no answer, which is different from false, the answer that nothing
    // listens.
    EXPECT_FALSE(local_server_listens(as_sockaddr(ss)).has_value()) << "cannot be seen from here";
  }
  // An address of one of this machine's interfaces.
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs may give an entry with a null address, and other families do not have the
    // sockaddr_in layout copied below.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in a{};
    // Works on a copy, so the port can be set without changing the list.
    std::memcpy(&a, i->ifa_addr, sizeof a);
    a.sin_port = htons(2000);
    EXPECT_TRUE(local_address(reinterpret_cast<const sockaddr*>(&a))) << i->ifa_name;
  }
  // The loop uses EXPECT rather than ASSERT, so a failed check does not return early and skip this
  // call.
  freeifaddrs(list);
}

TEST(LocalListener, ARealListenerIsSeenWhileItListensAndNotAfter) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    const bool v6 = std::strchr(host, ':') != nullptr;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Port 0 lets the kernel pick a free port, so the test cannot collide with a running server.
    sockaddr_storage ss = address(host, 0);
    // The length must suit the family, not the larger sockaddr_storage. getsockname also reads it
    // as the room available and writes back the size used.
    socklen_t len = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
      // Closed before the ASSERT, which returns from the test when it fails.
      close(fd);
      ASSERT_TRUE(v6) << "cannot bind 127.0.0.1";
      continue;  // a machine without IPv6
    }
    // Replaces port 0 in ss with the port the kernel chose; the three checks below all ask about
    // that address.
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len), 0);
    // Bound but not listening yet: nobody could connect.
    EXPECT_EQ(local_server_listens(as_sockaddr(ss)), std::optional<bool>(false));
    ASSERT_EQ(listen(fd, 4), 0);
    EXPECT_EQ(local_server_listens(as_sockaddr(ss)), std::optional<bool>(true));
    close(fd);
    // ss still holds the old address and port after the close. Comparing with an optional holding
    // false also rejects an empty result, so the lookup must really have read the tables.
    EXPECT_EQ(local_server_listens(as_sockaddr(ss)), std::optional<bool>(false));
  }
}

}  // namespace
