// The telnet decoder of rfc2217:// ports, fed any byte stream from a server. Input: a flag byte
// (send the opening first), read lengths up to a NUL, then the stream.
// Properties: how the stream is cut into reads changes nothing; no more line bytes come out
// than went in; replies are whole option commands; whatever the stream, a bounded run of bytes
// brings the decoder back to line data and encoded line bytes then pass unchanged; a server that
// answers every reply with a reversal gets a bounded number of replies, so the negotiation ends.
#include <vector>

#include "core/serial/telnet_codec.h"
#include "fuzz_check.h"

namespace {

using telnet::Codec;

const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Replies are IAC, a verb, an option: three bytes each.
void check_replies(const std::string& r) {
  FUZZ_CHECK(r.size() % 3 == 0, "replies are whole commands");
  for (std::size_t i = 0; i < r.size(); i += 3) {
    const auto verb = static_cast<std::uint8_t>(r[i + 1]);
    FUZZ_CHECK(static_cast<std::uint8_t>(r[i]) == telnet::IAC, "a reply starts with IAC");
    FUZZ_CHECK(verb == telnet::WILL || verb == telnet::WONT || verb == telnet::DO || verb == telnet::DONT,
               "a reply is WILL, WONT, DO or DONT");
  }
}

// A hostile server: each of our replies comes back reversed (DO for WONT, DONT for WILL, ...).
std::string reversed(const std::string& replies, std::uint8_t twist) {
  std::string out;
  for (std::size_t i = 0; i + 2 < replies.size(); i += 3) {
    const auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    std::uint8_t back = verb == telnet::WILL   ? telnet::DONT
                        : verb == telnet::WONT ? telnet::DO
                        : verb == telnet::DO   ? telnet::WONT
                                               : telnet::WILL;
    // Now and then agree instead, so the states go round rather than settle.
    if ((twist + i) % 3 == 0) back = back == telnet::DONT ? telnet::DO : back == telnet::DO ? telnet::DONT
                                    : back == telnet::WONT ? telnet::WILL : telnet::WONT;
    out += static_cast<char>(telnet::IAC);
    out += static_cast<char>(back);
    out += replies[i + 2];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.u8();
  const std::string_view cuts = in.field();
  const std::string_view stream = in.rest();

  Codec whole, pieces;
  if (flags & 1) {
    FUZZ_CHECK(whole.opening() == pieces.opening(), "the opening is fixed");
  }
  std::string data_whole, data_pieces;
  whole.decode(bytes(stream), stream.size(), data_whole);
  std::string replies_pieces;
  std::size_t pos = 0;
  for (std::size_t k = 0; pos < stream.size(); ++k) {
    const std::size_t len = k < cuts.size() ? static_cast<std::uint8_t>(cuts[k]) % 32 : stream.size();
    const std::string_view piece = stream.substr(pos, len);
    pieces.decode(bytes(piece), piece.size(), data_pieces);
    replies_pieces += pieces.take_replies();
    pos += piece.size();
  }
  const std::string replies_whole = whole.take_replies();
  FUZZ_CHECK(data_whole == data_pieces, "the cuts between reads change no line byte");
  FUZZ_CHECK(replies_whole.size() <= Codec::REPLY_LIMIT, "replies held are bounded");
  if (replies_pieces.size() <= Codec::REPLY_LIMIT)
    FUZZ_CHECK(replies_whole == replies_pieces, "the cuts between reads change no reply");
  FUZZ_CHECK(whole.at_data() == pieces.at_data() && whole.com_port() == pieces.com_port() &&
                 whole.heard_telnet() == pieces.heard_telnet() &&
                 whole.answers().size() == pieces.answers().size(),
             "the cuts between reads change no state");
  FUZZ_CHECK(data_whole.size() <= stream.size(), "no more line bytes than came");
  check_replies(replies_whole);
  FUZZ_CHECK(whole.answers().size() <= Codec::ANSWERS_KEPT, "answers kept are bounded");
  for (const telnet::ComPortAnswer& a : whole.answers())
    FUZZ_CHECK(a.command >= telnet::CPO_SERVER && a.value.size() < Codec::SB_LIMIT, "an answer is a server's");

  // Back to line data within a bounded run of bytes, whatever was open.
  const std::string quiet(Codec::SB_LIMIT + 3, '\0');
  std::string drained;
  whole.decode(bytes(quiet), quiet.size(), drained);
  FUZZ_CHECK(whole.at_data(), "a bounded run of bytes closes whatever was open");
  whole.take_replies();
  std::string line;
  Codec::encode(bytes(stream), stream.size(), line);
  std::string out;
  whole.decode(bytes(line), line.size(), out);
  FUZZ_CHECK(out == stream && whole.take_replies().empty(), "encoded line bytes pass unchanged");

  // The negotiation ends however the server answers (from between commands, as a server
  // answers).
  std::string settle;
  pieces.decode(bytes(quiet), quiet.size(), settle);
  std::size_t total = 0;
  std::string replies = replies_pieces + pieces.take_replies();
  for (int round = 0; !replies.empty(); ++round) {
    FUZZ_CHECK(round < 4096, "the negotiation ends");
    check_replies(replies);
    total += replies.size();
    FUZZ_CHECK(total <= 256 * 2 * Codec::ANSWERS_PER_OPTION * 3, "replies per option are bounded");
    const std::string back = reversed(replies, flags);
    std::string ignored;
    pieces.decode(bytes(back), back.size(), ignored);
    FUZZ_CHECK(ignored.empty(), "commands carry no line bytes");
    replies = pieces.take_replies();
  }
  return 0;
}
