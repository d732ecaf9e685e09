// Network port names: socket://, tcp:// and rfc2217:// with a host and a port.
#include "core/serial/network_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Status = NetworkNameParse::Status;
using Kind = NetworkName::Kind;

// kind, host and port are compared only for Ok, and error_part only for Bad; in the other rows
// they just fill the columns.
struct Case {
  const char* text;
  Status status;
  Kind kind;
  const char* host;
  int port;
  const char* error_part;  // for Bad: a part of the reason
};

// Each row goes through parse_network_name once; rows that are NotNetwork are checked for their
// status alone.
TEST(NetworkName, Parse) {
  const Case cases[] = {
      {"socket://127.0.0.1:2000", Status::Ok, Kind::Raw, "127.0.0.1", 2000, ""},
      {"tcp://labhost:2000", Status::Ok, Kind::Raw, "labhost", 2000, ""},
      {"rfc2217://lab-host.example.org:4001", Status::Ok, Kind::Rfc2217, "lab-host.example.org", 4001, ""},
      {"RFC2217://LabHost:1", Status::Ok, Kind::Rfc2217, "LabHost", 1, ""},
      {"socket://[::1]:65535", Status::Ok, Kind::Raw, "::1", 65535, ""},
      {"rfc2217://[fe80::1%eth0]:2000", Status::Ok, Kind::Rfc2217, "fe80::1%eth0", 2000, ""},
      {"socket://[::ffff:10.0.0.1]:2000", Status::Ok, Kind::Raw, "::ffff:10.0.0.1", 2000, ""},
      // device paths and other names are not network names
      {"/dev/ttyUSB0", Status::NotNetwork, Kind::Raw, "", 0, ""},
      {"/tmp/a://b", Status::NotNetwork, Kind::Raw, "", 0, ""},
      {"./socket://x:1", Status::NotNetwork, Kind::Raw, "", 0, ""},
      {"://x:1", Status::NotNetwork, Kind::Raw, "", 0, ""},
      {"COM3", Status::NotNetwork, Kind::Raw, "", 0, ""},
      {"", Status::NotNetwork, Kind::Raw, "", 0, ""},
      // URL-like but not ours
      {"telnet://labhost:23", Status::Bad, Kind::Raw, "", 0, "use socket://"},
      {"socket://labhost", Status::Bad, Kind::Raw, "", 0, "port number is missing"},
      {"socket://labhost:", Status::Bad, Kind::Raw, "", 0, "port number is missing"},
      {"socket://:2000", Status::Bad, Kind::Raw, "", 0, "host is missing"},
      {"socket://labhost:0", Status::Bad, Kind::Raw, "", 0, "1 to 65535"},
      {"socket://labhost:65536", Status::Bad, Kind::Raw, "", 0, "1 to 65535"},
      {"socket://labhost:99999999999999999999", Status::Bad, Kind::Raw, "", 0, "1 to 65535"},
      {"socket://labhost:20x", Status::Bad, Kind::Raw, "", 0, "1 to 65535"},
      {"socket://labhost:2000/path", Status::Bad, Kind::Raw, "", 0, "1 to 65535"},
      {"socket://labhost:-1", Status::Bad, Kind::Raw, "", 0, "1 to 65535"},
      {"socket://::1:2000", Status::Bad, Kind::Raw, "", 0, "in brackets"},
      {"socket://[::1:2000", Status::Bad, Kind::Raw, "", 0, "no closing ']'"},
      {"socket://[::1]2000", Status::Bad, Kind::Raw, "", 0, "port number is missing"},
      {"socket://[labhost]:2000", Status::Bad, Kind::Raw, "", 0, "not an IPv6 address"},
      {"socket://user@labhost:2000", Status::Bad, Kind::Raw, "", 0, "not a host name"},
      {"socket://lab host:2000", Status::Bad, Kind::Raw, "", 0, "not a host name"},
  };
  for (const Case& c : cases) {
    // Adds the row's text to the failures below, which would otherwise not tell which name was
    // parsed.
    SCOPED_TRACE(c.text);
    const NetworkNameParse r = parse_network_name(c.text);
    // A wrong status ends the whole test, because the fields compared below have meaning only for
    // the expected status.
    ASSERT_EQ(r.status, c.status) << r.error;
    if (c.status == Status::Ok) {
      EXPECT_EQ(r.name.kind, c.kind);
      EXPECT_EQ(r.name.host, c.host);
      EXPECT_EQ(r.name.port, c.port);
      EXPECT_TRUE(r.error.empty());
    }
    // A Bad result must contain both the expected part of the reason and the complete text as
    // typed, so the message can stand alone.
    if (c.status == Status::Bad) {
      EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
      EXPECT_NE(r.error.find(c.text), std::string::npos) << "the reason names what was typed";
    }
  }
}

}  // namespace
