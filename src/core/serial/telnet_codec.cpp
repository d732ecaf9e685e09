#include "core/serial/telnet_codec.h"

namespace telnet {

namespace {

// What we agree to: binary transmission and suppress-go-ahead both ways, and the COM-PORT-OPTION
// on our side. Anything else (echo, terminal type, line mode) is refused.
bool we_will(std::uint8_t option) { return option == OPT_BINARY || option == OPT_SGA || option == OPT_COM_PORT; }
bool he_may(std::uint8_t option) { return option == OPT_BINARY || option == OPT_SGA || option == OPT_COM_PORT; }

void put(std::string& out, std::uint8_t b) { out.push_back(static_cast<char>(b)); }

}  // namespace

void Codec::encode(const std::uint8_t* data, std::size_t n, std::string& out) {
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    put(out, data[i]);
    if (data[i] == IAC) put(out, IAC);
  }
}

std::string Codec::opening() {
  std::string out;
  const std::uint8_t ours[] = {OPT_COM_PORT, OPT_BINARY, OPT_SGA};
  for (std::uint8_t o : ours) {
    if (us_[o] != Side::No) continue;
    us_[o] = Side::WantYes;
    put(out, IAC), put(out, WILL), put(out, o);
  }
  const std::uint8_t his[] = {OPT_BINARY, OPT_SGA};
  for (std::uint8_t o : his) {
    if (him_[o] != Side::No) continue;
    him_[o] = Side::WantYes;
    put(out, IAC), put(out, DO), put(out, o);
  }
  return out;
}

std::string Codec::com_port_request(std::uint8_t command, const std::vector<std::uint8_t>& value) {
  std::string out;
  put(out, IAC), put(out, SB), put(out, OPT_COM_PORT), put(out, command);
  encode(value.data(), value.size(), out);
  put(out, IAC), put(out, SE);
  return out;
}

void Codec::reply(std::uint8_t verb, std::uint8_t option) {
  // A server that keeps flipping an option gets a few answers, then silence.
  if (answered_[option] >= 2 * ANSWERS_PER_OPTION) return;
  if (replies_.size() + 3 > REPLY_LIMIT) return;
  ++answered_[option];
  put(replies_, IAC), put(replies_, verb), put(replies_, option);
}

// The states of each side follow the Q method of RFC 1143 without its queue: a request that
// confirms the state we are in, or answers our own, gets no reply, so agreement never loops.
void Codec::command(std::uint8_t verb, std::uint8_t option) {
  switch (verb) {
    case WILL:
      if (him_[option] == Side::WantYes) {
        him_[option] = he_may(option) ? Side::Yes : Side::No;
      } else if (him_[option] == Side::No) {
        if (he_may(option)) {
          him_[option] = Side::Yes;
          reply(DO, option);
        } else {
          reply(DONT, option);
        }
      }
      break;
    case WONT:
      if (him_[option] == Side::Yes) reply(DONT, option);
      him_[option] = Side::No;
      break;
    case DO:
      if (us_[option] == Side::WantYes) {
        us_[option] = Side::Yes;
      } else if (us_[option] == Side::No) {
        if (we_will(option)) {
          us_[option] = Side::Yes;
          reply(WILL, option);
        } else {
          reply(WONT, option);
        }
      }
      break;
    case DONT:
      if (us_[option] == Side::Yes) reply(WONT, option);
      if (option == OPT_COM_PORT && us_[option] != Side::No) com_port_refused_ = true;
      us_[option] = Side::No;
      break;
    default:
      break;
  }
}

void Codec::end_subnegotiation() {
  if (!sb_overflow_ && sb_option_ == OPT_COM_PORT && !sb_.empty() && sb_[0] >= CPO_SERVER &&
      answers_.size() < ANSWERS_KEPT) {
    answers_.push_back(ComPortAnswer{sb_[0], std::vector<std::uint8_t>(sb_.begin() + 1, sb_.end())});
  }
  sb_.clear();
  sb_overflow_ = false;
}

void Codec::decode(const std::uint8_t* in, std::size_t n, std::string& data) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = in[i];
    switch (state_) {
      case State::Data:
        if (b == IAC)
          state_ = State::Iac;
        else
          put(data, b);
        break;
      case State::Iac:
        heard_telnet_ = true;
        state_ = State::Data;
        if (b == IAC)
          put(data, IAC);
        else if (b == WILL)
          state_ = State::Will;
        else if (b == WONT)
          state_ = State::Wont;
        else if (b == DO)
          state_ = State::Do;
        else if (b == DONT)
          state_ = State::Dont;
        else if (b == SB)
          state_ = State::SbOption;
        // NOP, data mark, break, go ahead and the rest carry nothing for a serial line.
        break;
      case State::Will:
      case State::Wont:
      case State::Do:
      case State::Dont: {
        const std::uint8_t verb = state_ == State::Will   ? WILL
                                  : state_ == State::Wont ? WONT
                                  : state_ == State::Do   ? DO
                                                          : DONT;
        state_ = State::Data;
        command(verb, b);
        break;
      }
      case State::SbOption:
        sb_option_ = b;
        sb_.clear();
        sb_overflow_ = false;
        state_ = State::SbData;
        break;
      case State::SbData:
        if (b == IAC) {
          state_ = State::SbIac;
        } else if (sb_.size() < SB_LIMIT) {
          sb_.push_back(b);
        } else {
          // Never closed within the limit: a broken server. Drop it and read line bytes again.
          sb_.clear();
          sb_overflow_ = false;
          state_ = State::Data;
        }
        break;
      case State::SbIac:
        if (b == IAC) {
          if (sb_.size() < SB_LIMIT)
            sb_.push_back(IAC);
          else
            sb_overflow_ = true;
          state_ = State::SbData;
        } else if (b == SE) {
          end_subnegotiation();
          state_ = State::Data;
        } else {
          // A command inside a subnegotiation ends it; the command itself still counts.
          sb_.clear();
          sb_overflow_ = false;
          state_ = State::Iac;
          --i;
        }
        break;
    }
  }
}

std::string Codec::take_replies() {
  std::string out;
  out.swap(replies_);
  return out;
}

}  // namespace telnet
