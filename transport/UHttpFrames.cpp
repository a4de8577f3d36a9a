// UHttpFrames: the frame reader and the salvage walk of a broken body.
#include "transport/UHttpFrames.h"

#include <algorithm>
#include <cstring>

namespace UHttpFrames {

using namespace UHttpWire;

// Ended always wins; a frame with payload left asks for data or a skip of exactly that payload,
// and otherwise the rest of the header is wanted.
SFrameStep Next(const SFrameReader& r) {
  if (r.ended) return {kWantEnd, 0};
  if (r.headerBytes == 0 && r.frameRemaining > 0)
    return {r.frameType == kFrameData ? kWantData : kWantSkip, r.frameRemaining};
  return {kWantHeader, kFrameHeaderSize - r.headerBytes};
}

void TakeHeader(SFrameReader& r, const uint8_t* bytes, uint32_t count) {
  // The clamp keeps bytes beyond the header out of frameHeader, so the caller must advance only by
  // what Next asked for.
  count = std::min(count, kFrameHeaderSize - r.headerBytes);
  std::memcpy(r.frameHeader + r.headerBytes, bytes, count);
  r.headerBytes += count;
  if (r.headerBytes < kFrameHeaderSize) return;
  r.headerBytes = 0;
  r.frameType = GetFrameType(r.frameHeader);
  r.frameRemaining = GetFrameLength(r.frameHeader);
  // Any other type ends the reader for good, so Next keeps answering kWantEnd.
  if (r.frameType != kFrameData && r.frameType != kFramePadding) {
    r.ended = true;
    r.frameRemaining = 0;
  }
}

void Consume(SFrameReader& r, uint32_t count) {
  // An overlong count leaves frameRemaining at 0 instead of wrapping below zero.
  r.frameRemaining -= std::min(count, r.frameRemaining);
}

bool IsDataUnderWay(const SFrameReader& r) {
  return !r.ended && r.headerBytes == 0 && r.frameRemaining > 0 && r.frameType == kFrameData;
}

static bool Walk(SFrameReader& r, const uint8_t* bytes, uint32_t count,
                 std::vector<uint8_t>& kept) {
  uint32_t pos = 0;
  for (;;) {
    const SFrameStep step = Next(r);
    const uint32_t left = count - pos;
    switch (step.want) {
      case kWantEnd:
        return false;
      case kWantData:
      case kWantSkip:
        // A break inside padding can be carried on, but a break inside a data frame cannot, and
        // that frame's partial payload is not kept.
        if (left < step.count) return step.want == kWantSkip;
        if (step.want == kWantData) kept.insert(kept.end(), bytes + pos, bytes + pos + step.count);
        pos += step.count;
        Consume(r, step.count);
        break;
      case kWantHeader:
        if (left < step.count) return true;
        TakeHeader(r, bytes + pos, step.count);
        pos += step.count;
        break;
    }
  }
}

bool Salvage(SFrameReader& r, const uint8_t* bytes, uint32_t count, std::vector<uint8_t>& kept) {
  const bool bridgeable = Walk(r, bytes, count, kept);
  // The reset makes the replacement connection start at a fresh frame header, whatever state the
  // walk stopped in.
  r = SFrameReader{};
  return bridgeable;
}

}  // namespace UHttpFrames
