// Network port names (socket://, tcp://, rfc2217://).
// Properties: a parsed name has a host and a port from 1 to 65535 and, written out again, parses
// to the same name; the scheme is read without regard to case; a bad name says why and quotes
// what was typed; device paths never count as network names.
#include "core/serial/network_name.h"
#include "fuzz_check.h"

namespace {

bool same(const NetworkNameParse& a, const NetworkNameParse& b) {
  return a.status == b.status && a.error.empty() == b.error.empty() && a.name.kind == b.name.kind &&
         a.name.host == b.name.host && a.name.port == b.name.port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string text(in.rest());
  const NetworkNameParse p = parse_network_name(text);

  switch (p.status) {
    case NetworkNameParse::Status::NotNetwork:
      FUZZ_CHECK(p.error.empty(), "a device path is no error");
      break;
    case NetworkNameParse::Status::Bad:
      FUZZ_CHECK(!p.error.empty() && p.error.find("\"" + text + "\"") != std::string::npos,
                 "a bad name says why and quotes the name");
      break;
    case NetworkNameParse::Status::Ok: {
      FUZZ_CHECK(!p.name.host.empty() && p.name.port >= 1, "a host and a port");
      const bool v6 = p.name.host.find(':') != std::string::npos;
      const std::string written = std::string(p.name.kind == NetworkName::Kind::Raw ? "socket" : "rfc2217") +
                                  "://" + (v6 ? "[" + p.name.host + "]" : p.name.host) + ":" +
                                  std::to_string(p.name.port);
      FUZZ_CHECK(same(parse_network_name(written), p), "written out, it parses to the same name");
      break;
    }
  }

  const std::size_t sep = text.find("://");
  if (sep != std::string::npos) {
    std::string shouted = text;
    for (std::size_t i = 0; i < sep; ++i)
      if (shouted[i] >= 'a' && shouted[i] <= 'z') shouted[i] = static_cast<char>(shouted[i] - 'a' + 'A');
    const NetworkNameParse q = parse_network_name(shouted);
    FUZZ_CHECK(q.status == p.status && q.name.host == p.name.host && q.name.port == p.name.port,
               "the scheme's case does not matter");
  }
  for (const char* dir : {"/", "./", "../"}) {
    FUZZ_CHECK(parse_network_name(dir + text).status == NetworkNameParse::Status::NotNetwork,
               "a path is never a network name");
  }
  return 0;
}
