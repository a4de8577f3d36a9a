// UClientSocket: the client's two network exchanges over plain IPv4 sockets.
// Every wait is bounded by a deadline, so a silent or stalled tracker ends in
// an error, never a hang. Failures are std::runtime_error whose text names the
// peer and what went wrong; a malformed listing is UClientWire::CWireError.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/UClientWire.h"

namespace UClientSocket {

// Connects by TCP, sends the handshake and reads the echo and every batch.
// timeoutMs bounds the whole exchange. settleMs is how long to wait for more
// bytes when the listing may be complete but the count alone cannot tell.
std::vector<UClientWire::SListedServer> FetchListing(const std::string& host, uint16_t port,
                                                     int timeoutMs, int settleMs = 300);

// Sends each datagram once, in order, from one UDP socket.
void SendDatagrams(const std::string& host, uint16_t port,
                   const std::vector<std::vector<uint8_t>>& datagrams);

}  // namespace UClientSocket
