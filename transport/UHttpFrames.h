// UHttpFrames: reads the frames of a tunnel body (the POST connection) as a
// state machine. The caller reads from its connection what Next asks for and
// reports it back, so data-frame payloads can go straight into the owner's
// buffer and padding is discarded as it arrives.
//
// Invariants: frame boundaries are never shown to the owner; a data frame of
// length 0 is passed over like padding; once an end frame (any type other
// than data or padding) has been read the reader stays ended.
#pragma once
#include <cstdint>
#include <vector>

#include "transport/UHttpWire.h"

namespace UHttpFrames {

struct SFrameReader {
  uint32_t frameType = 0;
  uint32_t frameRemaining = 0;  // payload of the current frame not yet handed out or skipped
  uint8_t frameHeader[UHttpWire::kFrameHeaderSize] = {};
  uint32_t headerBytes = 0;  // bytes of frameHeader assembled so far
  bool ended = false;
};

enum EFrameWant : uint8_t {
  kWantHeader,  // count more header bytes
  kWantData,    // a data frame with count payload bytes to hand out
  kWantSkip,    // a padding frame with count bytes to discard
  kWantEnd,     // the peer ended the stream
};

struct SFrameStep {
  EFrameWant want;
  uint32_t count;
};

SFrameStep Next(const SFrameReader& r);
// Header bytes, count no more than Next asked for.
void TakeHeader(SFrameReader& r, const uint8_t* bytes, uint32_t count);
// count payload bytes handed out (data) or discarded (padding).
void Consume(SFrameReader& r, uint32_t count);
bool IsDataUnderWay(const SFrameReader& r);

// The bytes still readable from a broken POST connection, walked as frames
// from where the reader stood: complete data payloads are appended to kept.
// Returns whether a replacement connection can carry on (the break did not
// fall inside a data frame and no end frame was met). The reader is left at
// a frame boundary.
bool Salvage(SFrameReader& r, const uint8_t* bytes, uint32_t count, std::vector<uint8_t>& kept);

}  // namespace UHttpFrames
