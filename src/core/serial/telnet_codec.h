// The telnet side of an rfc2217:// port: line bytes in and out of the telnet stream, the option
// negotiation, and the COM-PORT-OPTION answers of the server. Pure: no I/O.
//   encode(data, out)        line bytes for the socket: every 0xFF doubled
//   opening()                what the client says first: WILL COM-PORT-OPTION, BINARY both ways
//   com_port_request(c, v)   one COM-PORT-OPTION subnegotiation (IAC SB 44 c v IAC SE, v escaped)
//   decode(in, n, data)      the server's bytes: line bytes appended to data (never more than n),
//                            commands handled; replies to send collect in replies()
//   take_replies()           the replies decided so far, removed
// Any byte stream ends in a known state: a subnegotiation longer than SB_LIMIT is dropped, a
// command that breaks into a subnegotiation ends it, and each option is answered a bounded number
// of times, so a server can never drive an endless negotiation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telnet {

inline constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr std::uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_COM_PORT = 44;

// COM-PORT-OPTION commands, client to server; the server answers with the same code plus 100.
inline constexpr std::uint8_t CPO_SIGNATURE = 0, CPO_SET_BAUDRATE = 1, CPO_SET_DATASIZE = 2,
                              CPO_SET_PARITY = 3, CPO_SET_STOPSIZE = 4, CPO_SET_CONTROL = 5;
inline constexpr std::uint8_t CPO_SERVER = 100;
inline constexpr std::uint8_t PARITY_NONE = 1, STOPSIZE_2 = 2;
inline constexpr std::uint8_t CONTROL_NO_FLOW = 1, CONTROL_DTR_ON = 8, CONTROL_DTR_OFF = 9, CONTROL_RTS_ON = 11,
                              CONTROL_RTS_OFF = 12;

// A subnegotiation the server sent for the COM-PORT-OPTION.
struct ComPortAnswer {
  std::uint8_t command = 0;  // as sent, 100 and up
  std::vector<std::uint8_t> value;
};

class Codec {
 public:
  static constexpr std::size_t SB_LIMIT = 256;        // longest subnegotiation kept
  static constexpr int ANSWERS_PER_OPTION = 4;        // replies per option and side, at most
  static constexpr std::size_t ANSWERS_KEPT = 64;     // COM-PORT answers kept
  static constexpr std::size_t REPLY_LIMIT = 4096;    // reply bytes held before they are taken

  enum class Side : std::uint8_t { No, Yes, WantYes };

  static void encode(const std::uint8_t* data, std::size_t n, std::string& out);
  std::string opening();
  static std::string com_port_request(std::uint8_t command, const std::vector<std::uint8_t>& value);

  void decode(const std::uint8_t* in, std::size_t n, std::string& data);
  std::string take_replies();

  // What the server said of the COM-PORT-OPTION: Yes once it agreed (DO), No once it refused.
  Side com_port() const { return us_[OPT_COM_PORT]; }
  bool com_port_refused() const { return com_port_refused_; }
  // Whether the server has sent any telnet command at all (a raw port never does).
  bool heard_telnet() const { return heard_telnet_; }
  const std::vector<ComPortAnswer>& answers() const { return answers_; }
  // True between whole commands: no IAC sequence or subnegotiation is open.
  bool at_data() const { return state_ == State::Data; }

 private:
  enum class State : std::uint8_t { Data, Iac, Will, Wont, Do, Dont, SbOption, SbData, SbIac };

  void command(std::uint8_t verb, std::uint8_t option);
  void end_subnegotiation();
  void reply(std::uint8_t verb, std::uint8_t option);

  State state_ = State::Data;
  std::array<Side, 256> us_{};   // options we perform (WILL/WONT from us)
  std::array<Side, 256> him_{};  // options the server performs (DO/DONT from us)
  std::array<std::uint8_t, 256> answered_{};
  bool com_port_refused_ = false;
  bool heard_telnet_ = false;
  std::uint8_t sb_option_ = 0;
  bool sb_overflow_ = false;
  std::vector<std::uint8_t> sb_;
  std::vector<ComPortAnswer> answers_;
  std::string replies_;
};

}  // namespace telnet
