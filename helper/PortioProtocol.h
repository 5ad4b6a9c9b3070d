// SPDX-License-Identifier: GPL-3.0-or-later
// The port helper's messages, shared by varno-portio and the program's side of its socket.
//
// The socket is a SOCK_SEQPACKET pair, so every message arrives whole or not at all. After the
// helper has opened the device and given up its privileges it sends one ready message; then it
// answers each request with one reply, in order, until the program closes its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace portio {

// The helper's end of the socket pair is always this descriptor.
inline constexpr int kSocketDescriptor = 3;

// Request: category, function, the 6-byte parameter packet, the 1-byte data packet.
inline constexpr std::size_t kRequestSize = 9;
inline constexpr std::size_t kRequestCategory = 0;
inline constexpr std::size_t kRequestFunction = 1;
inline constexpr std::size_t kRequestParameters = 2;
inline constexpr std::size_t kRequestData = 8;

// Reply: status (0 or an errno value), the data byte (the byte read; for a write, the byte sent).
inline constexpr std::size_t kReplySize = 2;

// Ready: status of the device's open (0 or its errno value), then the protocol version.
inline constexpr std::size_t kReadySize = 2;
inline constexpr std::uint8_t kProtocolVersion = 1;

}  // namespace portio
