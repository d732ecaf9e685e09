// The telnet side of rfc2217:// ports: line bytes through the IAC escape both ways, the option
// negotiation, and the COM-PORT-OPTION answers of the server.
#include "core/serial/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;

// Copies by range, so zero bytes in the middle survive.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Makes binary strings readable in a failure message. The loop variable is unsigned, because a
// negative char would be widened and 0xFF would print as more than two digits; the buffer holds
// two digits, a blank and the closing NUL.
std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    out += buf;
  }
  return out;
}

struct Decoded {
  std::string data;
  std::string replies;
};

// Fed in pieces of `piece` bytes (0: all at once).
Decoded decode(Codec& codec, const Bytes& in, std::size_t piece = 0) {
  Decoded d;
  // With empty input the step falls back to 1, so it is never zero.
  if (piece == 0) piece = in.size() ? in.size() : 1;
  for (std::size_t at = 0; at < in.size(); at += piece) {
    // The last piece may be short: seven bytes in pieces of three go in as 3, 3 and 1.
    const std::size_t n = std::min(piece, in.size() - at);
    std::string out;
    codec.decode(in.data() + at, n, out);
    EXPECT_LE(out.size(), n) << "never more line bytes than socket bytes";
    d.data += out;
  }
  // Replies pile up inside the codec over all the pieces and are fetched once, so the expected
  // reply does not depend on how the input was cut.
  d.replies = codec.take_replies();
  return d;
}

struct Case {
  const char* what;
  Bytes in;
  Bytes data;     // line bytes out
  Bytes replies;  // what the codec answers the server
};

// One, two and three byte pieces cut the IAC sequences at different points, which proves that the
// codec carries its state from one decode() call to the next. The result must be the same as with
// everything at once.
TEST(TelnetCodec, DecodeTableInEveryPieceSize) {
  const Case cases[] = {
      {"plain bytes pass", {'a', 0, 0x7F, 0x80, 0xFE, '\r', '\n'}, {'a', 0, 0x7F, 0x80, 0xFE, '\r', '\n'}, {}},
      {"doubled IAC is one 0xFF", {'a', IAC, IAC, 'b'}, {'a', 0xFF, 'b'}, {}},
      {"two doubled IACs", {IAC, IAC, IAC, IAC}, {0xFF, 0xFF}, {}},
      {"NOP, data mark, go ahead carry nothing", {'x', IAC, 241, IAC, 242, IAC, 249, 'y'}, {'x', 'y'}, {}},
      {"DO BINARY asked by the server is agreed", {IAC, DO, OPT_BINARY}, {}, {IAC, WILL, OPT_BINARY}},
      {"WILL SGA offered by the server is agreed", {IAC, WILL, OPT_SGA}, {}, {IAC, DO, OPT_SGA}},
      {"DO ECHO is refused", {IAC, DO, OPT_ECHO}, {}, {IAC, WONT, OPT_ECHO}},
      {"WILL ECHO is refused", {IAC, WILL, OPT_ECHO}, {}, {IAC, DONT, OPT_ECHO}},
      {"DO terminal type is refused", {IAC, DO, 24}, {}, {IAC, WONT, 24}},
      {"an agreed option asked again gets no reply", {IAC, DO, OPT_SGA, IAC, DO, OPT_SGA}, {}, {IAC, WILL, OPT_SGA}},
      {"DONT for what we never did gets no reply", {IAC, DONT, OPT_ECHO}, {}, {}},
      {"WONT for what he never did gets no reply", {IAC, WONT, OPT_ECHO}, {}, {}},
      {"DONT after agreement is confirmed once",
       {IAC, DO, OPT_BINARY, IAC, DONT, OPT_BINARY, IAC, DONT, OPT_BINARY},
       {},
       {IAC, WILL, OPT_BINARY, IAC, WONT, OPT_BINARY}},
      {"a subnegotiation is not line data",
       {'a', IAC, SB, OPT_COM_PORT, 107, 0x30, IAC, SE, 'b'},
       {'a', 'b'},
       {}},
      {"a command breaks into a subnegotiation and still counts",
       {IAC, SB, OPT_COM_PORT, 101, 1, IAC, DO, OPT_ECHO, 'z'},
       {'z'},
       {IAC, WONT, OPT_ECHO}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      // A new codec for each run, because agreed options are remembered: on a used one, the DO SGA
      // row would find the option already on and get no reply.
      Codec codec;
      const Decoded d = decode(codec, c.in, piece);
      EXPECT_EQ(hex(d.data), hex(str(c.data)));
      EXPECT_EQ(hex(d.replies), hex(str(c.replies)));
      // Each row ends outside any command or subnegotiation, so the next byte would be line data
      // again.
      EXPECT_TRUE(codec.at_data());
    }
  }
}

TEST(TelnetCodec, EncodeDoublesEveryIacAndRoundTripsAllByteValues) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // A second 0xFF right behind the one that ends the loop, so that two escaped pairs stand next to
  // each other.
  all.push_back(0xFF);
  std::string wire;
  Codec::encode(all.data(), all.size(), wire);
  // 257 bytes go in and two of them are 0xFF, so 259 come out and the last four are all ff.
  EXPECT_EQ(wire.size(), all.size() + 2);
  EXPECT_EQ(hex(wire.substr(wire.size() - 4)), "ff ff ff ff ");
  Codec codec;
  // Single bytes split each doubled IAC between two calls.
  const Decoded d = decode(codec, Bytes(wire.begin(), wire.end()), 1);
  EXPECT_EQ(d.data, str(all));
  EXPECT_TRUE(d.replies.empty());
}

TEST(TelnetCodec, OpeningAndTheServersAgreement) {
  Codec codec;
  EXPECT_EQ(hex(codec.opening()), hex(str({IAC, WILL, OPT_COM_PORT, IAC, WILL, OPT_BINARY, IAC, WILL, OPT_SGA,
                                           IAC, DO, OPT_BINARY, IAC, DO, OPT_SGA})));
  // Asked for but not yet answered; the server's DO below turns it into Yes.
  EXPECT_EQ(codec.com_port(), Codec::Side::WantYes);
  EXPECT_FALSE(codec.heard_telnet());
  // The server's answers to our own requests are not answered again.
  const Decoded d = decode(codec, {IAC, DO, OPT_COM_PORT, IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO,
                                   OPT_SGA, IAC, WILL, OPT_SGA});
  // Answering an answer could keep both ends confirming to each other without end.
  EXPECT_EQ(hex(d.replies), "");
  EXPECT_EQ(codec.com_port(), Codec::Side::Yes);
  EXPECT_TRUE(codec.heard_telnet());
  EXPECT_FALSE(codec.com_port_refused());
  // Asked twice, the opening says nothing new.
  EXPECT_EQ(codec.opening(), "");
}

TEST(TelnetCodec, ServerRefusingTheComPortOption) {
  Codec codec;
  // Sends the offer first, so that the DONT is an answer to it and counts as a refusal.
  codec.opening();
  const Decoded d = decode(codec, {IAC, DONT, OPT_COM_PORT});
  EXPECT_EQ(hex(d.replies), "");
  EXPECT_EQ(codec.com_port(), Codec::Side::No);
  EXPECT_TRUE(codec.com_port_refused());
}

TEST(TelnetCodec, ComPortAnswersAreKeptWithEscapedValues) {
  Codec codec;
  codec.opening();
  const Decoded d = decode(codec, {IAC, SB, OPT_COM_PORT, 101, 0, 0, 0x96, 0, IAC, SE,  // 38400 baud
                                   IAC, SB, OPT_COM_PORT, 102, 8, IAC, SE,              // 8 data bits
                                   IAC, SB, OPT_COM_PORT, 105, IAC, IAC, IAC, SE,       // a 0xFF value
                                   IAC, SB, 24, 1, IAC, SE,                             // not ours
                                   IAC, SB, OPT_COM_PORT, 5, 1, IAC, SE},               // a client code
                           1);
  EXPECT_TRUE(d.data.empty());
  // Five subnegotiations go in and three are kept: the one for option 24 and the one with a
  // client's command code are passed over.
  ASSERT_EQ(codec.answers().size(), 3u);
  EXPECT_EQ(codec.answers()[0].command, 101);
  // The rate comes high byte first: 0x96 times 256 is 38400.
  EXPECT_EQ(codec.answers()[0].value, (Bytes{0, 0, 0x96, 0}));
  EXPECT_EQ(codec.answers()[1].value, (Bytes{8}));
  // The doubled IAC inside the value becomes one 0xFF, and only the IAC SE after it ends the
  // subnegotiation.
  EXPECT_EQ(codec.answers()[2].value, (Bytes{0xFF}));
}

TEST(TelnetCodec, RequestsEscapeTheirValues) {
  EXPECT_EQ(hex(Codec::com_port_request(CPO_SET_BAUDRATE, {0x00, 0x00, 0x96, 0x00})),
            hex(str({IAC, SB, OPT_COM_PORT, 1, 0, 0, 0x96, 0, IAC, SE})));
  // Each 0xFF of the value is doubled; sent singly, it would be read as the start of a command.
  EXPECT_EQ(hex(Codec::com_port_request(CPO_SET_BAUDRATE, {0x00, 0x01, 0xFF, 0xFF})),
            hex(str({IAC, SB, OPT_COM_PORT, 1, 0, 1, IAC, IAC, IAC, IAC, IAC, SE})));
}

TEST(TelnetCodec, AServerFlippingAnOptionGetsABoundedNumberOfReplies) {
  Codec codec;
  Bytes flips;
  for (int i = 0; i < 1000; ++i) {
    // BINARY is switched on and off in each round, so without a limit it alone would draw 2000
    // replies of three bytes.
    for (std::uint8_t b : {IAC, DO, OPT_BINARY, IAC, DONT, OPT_BINARY, IAC, DO, OPT_ECHO}) flips.push_back(b);
  }
  // Rounds are nine bytes long and pieces seven, so the cuts move through the sequence.
  const Decoded d = decode(codec, flips, 7);
  EXPECT_LE(d.replies.size(), 2u * 3 * 2 * Codec::ANSWERS_PER_OPTION);
  EXPECT_GT(d.replies.size(), 0u);
}

TEST(TelnetCodec, AnUnendedSubnegotiationIsDroppedAndLineBytesFlowAgain) {
  Codec codec;
  Bytes in{IAC, SB, OPT_COM_PORT, 101};
  // No IAC SE ever comes, so the limit alone must bring the codec back to line data. The q that
  // goes over it is dropped as well, since only "ok" may come out.
  in.insert(in.end(), Codec::SB_LIMIT, 'q');  // with the command byte, one past the limit
  in.insert(in.end(), {'o', 'k'});
  const Decoded d = decode(codec, in, 5);
  EXPECT_EQ(d.data, "ok");
  EXPECT_TRUE(codec.at_data());
  EXPECT_TRUE(codec.answers().empty());
}

}  // namespace
