// UHttpRequest: request line, header block and first POST frame.
//
// The header block is scanned as a stream, so a block split across reads is
// still found; a line longer than 256 bytes (line end included) refuses the
// request, since no peer writes one and a client that does would otherwise
// keep the listener reading forever.
#include "transport/UHttpRequest.h"

#include <algorithm>
#include <cstring>

namespace UHttpRequest {

using namespace UHttpWire;

static const char kVersion[] = "HTTP/1.0";
static constexpr uint32_t kVersionSize = sizeof(kVersion) - 1;
static constexpr uint32_t kIDBeforeVersion = kIDTextSize + 1;  // identifier, then one character

uint32_t NextRead(const SRequestReader& r, uint32_t waiting, uint32_t* outThreshold) {
  *outThreshold = 0;
  if (waiting == 0) return 0;
  switch (r.state) {
    case kRequestHeader:
      if (!r.hasID && waiting < kRequestThreshold) {
        *outThreshold = kRequestThreshold;
        return 0;
      }
      return std::min(waiting, kMaxRead);
    case kRequestSkipping:
      if (r.headerBytes < kFrameHeaderSize) {
        const uint32_t missing = kFrameHeaderSize - r.headerBytes;
        if (waiting < missing) {
          *outThreshold = missing;
          return 0;
        }
        return missing;
      }
      return std::min({waiting, r.skipRemaining, kMaxRead});
    default:
      return 0;
  }
}

// Finds "HTTP/1.0" in the first read and takes the identifier before it.
static bool ReadRequestLine(SRequestReader& r, const uint8_t* bytes, uint32_t count) {
  const char* text = reinterpret_cast<const char*>(bytes);
  if (count >= 3 && std::memcmp(text, "GET", 3) == 0) {
    r.isGet = true;
  } else if (count >= 4 && std::memcmp(text, "POST", 4) == 0) {
    r.isGet = false;
  } else {
    return false;
  }
  const char* end = text + count;
  const char* version = std::search(text, end, kVersion, kVersion + kVersionSize);
  if (version == end || version - text < static_cast<long>(kIDBeforeVersion)) return false;
  if (!ParseTunnelID(version - kIDBeforeVersion, r.tunnelID)) return false;
  r.hasID = true;
  return true;
}

static constexpr long kScanMore = -1;
static constexpr long kScanRefused = -2;

// Scans header bytes; returns how many were consumed up to the empty line
// that ends the block, kScanMore when it is not among them, or kScanRefused.
static long ScanHeader(SRequestReader& r, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (r.lastWasCR && c == '\n') {
      const bool emptyLine = r.lineLength == 1;
      r.lineLength = 0;
      r.lastWasCR = false;
      if (emptyLine) return static_cast<long>(i) + 1;
      continue;
    }
    r.lastWasCR = c == '\r';
    // lineLength counts the carriage return too; with the line feed the line
    // must stay within kMaxHeaderLine bytes.
    if (++r.lineLength + 1 > kMaxHeaderLine) return kScanRefused;
  }
  return kScanMore;
}

static void SkipFirstFrame(SRequestReader& r, const uint8_t* bytes, uint32_t count) {
  while (count > 0 && r.state == kRequestSkipping) {
    if (r.headerBytes < kFrameHeaderSize) {
      const uint32_t n = std::min(count, kFrameHeaderSize - r.headerBytes);
      std::memcpy(r.frameHeader + r.headerBytes, bytes, n);
      r.headerBytes += n;
      bytes += n;
      count -= n;
      if (r.headerBytes == kFrameHeaderSize) r.skipRemaining = GetFrameLength(r.frameHeader);
    } else {
      const uint32_t n = std::min(count, r.skipRemaining);
      r.skipRemaining -= n;
      count -= n;  // whatever follows the first frame in this read is dropped
      bytes += n;
      if (r.skipRemaining == 0) count = 0;
    }
    if (r.headerBytes == kFrameHeaderSize && r.skipRemaining == 0) r.state = kRequestComplete;
  }
}

void Feed(SRequestReader& r, const uint8_t* bytes, uint32_t count) {
  if (count == 0) return;
  if (r.state == kRequestHeader) {
    if (!r.hasID && !ReadRequestLine(r, bytes, count)) {
      r.state = kRequestRefused;
      return;
    }
    const long used = ScanHeader(r, bytes, count);
    if (used == kScanRefused) {
      r.state = kRequestRefused;
      return;
    }
    if (used == kScanMore) return;
    r.state = r.isGet ? kRequestComplete : kRequestSkipping;
    bytes += used;
    count -= static_cast<uint32_t>(used);
  }
  if (r.state == kRequestSkipping) SkipFirstFrame(r, bytes, count);
}

}  // namespace UHttpRequest
