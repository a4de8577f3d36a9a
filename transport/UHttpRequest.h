// UHttpRequest: reads the request of a connection accepted by the tunnel
// listener, as a state machine fed with the bytes read from the connection.
// It finds the half (GET or POST) and the identifier in the request line,
// the end of the header block, and for a POST skips the body's first frame.
//
// Invariants: the reader keeps no request bytes, only counters, a flag and
// the first frame's header, so a connection that never finishes its request
// costs a fixed few dozen bytes however much it sends. Every call of NextRead
// asks for at most kMaxRead bytes. Once refused, a reader wants nothing more.
#pragma once
#include <cstdint>

#include "transport/UHttpWire.h"

namespace UHttpRequest {

constexpr uint32_t kMaxRead = 7168;         // most bytes read at once for the header
constexpr uint32_t kRequestThreshold = 42;  // bytes waiting before a request is looked at

enum ERequestState : uint8_t {
  kRequestComplete = 0,
  kRequestSkipping = 1,  // POST: header read, skipping the body's first frame
  kRequestHeader = 2,    // waiting for the header block
  kRequestRefused = 3,   // not a tunnel request; stays so
};

struct SRequestReader {
  uint8_t state = kRequestHeader;
  bool hasID = false;
  bool isGet = false;
  UHttpWire::TTunnelID tunnelID{};
  uint32_t lineLength = 0;  // bytes of the header line under way, line end excluded
  bool lastWasCR = false;   // previous header byte was a carriage return
  uint8_t frameHeader[UHttpWire::kFrameHeaderSize] = {};
  uint32_t headerBytes = 0;
  uint32_t skipRemaining = 0;  // payload bytes of the first POST frame still to skip
};

// How many bytes to read now, given how many wait on the connection. 0 means
// read nothing; then *outThreshold is the count to wait for (0: just wait for
// more data).
uint32_t NextRead(const SRequestReader& r, uint32_t waiting, uint32_t* outThreshold);

// Feeds bytes read as NextRead asked (count no more than it returned). Bytes
// past the first POST frame within the same read are dropped.
void Feed(SRequestReader& r, const uint8_t* bytes, uint32_t count);

}  // namespace UHttpRequest
