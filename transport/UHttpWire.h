// UHttpWire: the bytes of the HTTP tunnel, as pure functions over buffers.
// Owns the frame header layout (type and length, both big-endian u32), the
// padding rule that makes every write 14336 bytes long, the 36-character
// tunnel identifier text, and the exact request and response texts.
//
// Invariants: nothing here touches a socket or allocates beyond the returned
// vectors; every multi-byte number is written and read byte by byte, so the
// layout never depends on the host.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace UHttpWire {

constexpr uint32_t kFrameEnd = 0;
constexpr uint32_t kFrameData = 1;
constexpr uint32_t kFramePadding = 2;

constexpr uint32_t kFrameHeaderSize = 8;
constexpr uint32_t kPaddingTarget = 14336;  // bytes per padded write
constexpr uint32_t kMaxHeaderLine = 256;    // longest request header line, line end included
constexpr uint32_t kIDTextSize = 36;        // 8-4-4-4-12 hex digits with dashes
constexpr uint32_t kMinPadding = 9;         // a padding frame carries at least one filler byte

using TTunnelID = std::array<uint8_t, 16>;

void PutFrameHeader(uint8_t* out, uint32_t type, uint32_t length);
uint32_t GetFrameType(const uint8_t* header);
uint32_t GetFrameLength(const uint8_t* header);

// Total size of the padding frame to write after n bytes (0: write none).
// After a frame of n payload bytes (n > 0) its own 8-byte header counts too,
// so frame plus padding is exactly kPaddingTarget when n <= 14319.
uint32_t PaddingSize(uint32_t n);
// The padding frame itself (header and zero filler); empty when none is due.
std::vector<uint8_t> PadTo(uint32_t n);

// Reads the 36 characters at text; false unless they are a well-formed
// identifier (dashes at offsets 8, 13, 18, 23, hex digits elsewhere, either case).
bool ParseTunnelID(const char* text, TTunnelID& outID);
std::string FormatTunnelID(const TTunnelID& id);  // upper case

// What the listener writes.
std::vector<uint8_t> OkResponse();     // 200 header, padded to 14336, then two 14336-byte paddings
std::vector<uint8_t> FoundResponse();  // 302 header and an end frame
std::vector<uint8_t> EndFrame();       // 8 zero bytes

// What a peer writes (host: "a.b.c.d:port" or a name and port).
std::string GetRequest(const std::string& host, const TTunnelID& id);
std::string PostRequest(const std::string& host, const TTunnelID& id);
// The POST body's opening: a padding frame completing the first 14336 bytes
// after a request header of headerSize bytes, then three 14336-byte paddings.
std::vector<uint8_t> PostBodyStart(uint32_t headerSize);
// A data frame: header and payload.
std::vector<uint8_t> DataFrame(const uint8_t* data, uint32_t size);

}  // namespace UHttpWire
