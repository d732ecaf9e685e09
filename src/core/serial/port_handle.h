// Port handle values held in AppState::hport.
//   INVALID_PORT  no port open (open failed, or none tried)
//   OFFLINE_PORT  offline mode; names no device
//   a device      an open port returned by open_port
// The kind is kept apart from the descriptor, so a descriptor numbered 100 is
// never mistaken for offline mode; trace_value() is what the debug trace shows.
#pragma once

#include <cstdint>

struct PortHandle {
  enum class Kind : std::uint8_t { Invalid, Offline, Device };
  Kind kind = Kind::Invalid;
  int id = -1;  // descriptor of a device; -1 and 100 for the other kinds

  [[nodiscard]] constexpr bool is_device() const { return kind == Kind::Device; }
  [[nodiscard]] constexpr int trace_value() const { return id; }
  friend constexpr bool operator==(const PortHandle&, const PortHandle&) = default;
};

inline constexpr PortHandle INVALID_PORT{PortHandle::Kind::Invalid, -1};
inline constexpr PortHandle OFFLINE_PORT{PortHandle::Kind::Offline, 100};
