// UHttpWire: frame, padding, identifier and HTTP texts of the tunnel.
#include "transport/UHttpWire.h"

namespace UHttpWire {

static const char kCRLF[] = "\r\n";

// Both numbers go most significant byte first: type 1 and length 300 give 00 00 00 01 00 00 01 2C.
void PutFrameHeader(uint8_t* out, uint32_t type, uint32_t length) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(type >> (24 - 8 * i));
    out[4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }
}

static uint32_t GetU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t GetFrameType(const uint8_t* header) {
  return GetU32(header);
}
uint32_t GetFrameLength(const uint8_t* header) {
  return GetU32(header + 4);
}

// n 0 gives a whole 14336-byte padding write; n 100 gives 14336 - 100 - 8 = 14228; n 14320 leaves
// room 16, minus 8 is 8, under kMinPadding, so 0.
uint32_t PaddingSize(uint32_t n) {
  if (n >= kPaddingTarget) return 0;
  uint32_t room = kPaddingTarget - n;
  if (n > 0) {
    // Checked before subtracting the header, so room cannot wrap below zero.
    if (room < kMinPadding) return 0;
    room -= kFrameHeaderSize;
  }
  return room < kMinPadding ? 0 : room;
}

std::vector<uint8_t> PadTo(uint32_t n) {
  const uint32_t size = PaddingSize(n);
  std::vector<uint8_t> out(size, 0);
  // The header's length counts only the filler, the size minus the 8-byte header.
  if (size > 0) PutFrameHeader(out.data(), kFramePadding, size - kFrameHeaderSize);
  return out;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

static bool IsDashOffset(uint32_t i) {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

bool ParseTunnelID(const char* text, TTunnelID& outID) {
  TTunnelID id{};
  uint32_t digit = 0;
  // Exactly kIDTextSize characters are read, so text must hold at least 36; each pair of hex
  // digits fills one byte, high half first, and outID changes only on success.
  for (uint32_t i = 0; i < kIDTextSize; ++i) {
    if (IsDashOffset(i)) {
      if (text[i] != '-') return false;
      continue;
    }
    const int v = HexValue(text[i]);
    if (v < 0) return false;
    id[digit / 2] = static_cast<uint8_t>(id[digit / 2] | (digit % 2 == 0 ? v << 4 : v));
    ++digit;
  }
  outID = id;
  return true;
}

std::string FormatTunnelID(const TTunnelID& id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint32_t i = 0; i < id.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 land at text offsets 8, 13, 18 and 23, the ones
    // ParseTunnelID demands.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 15];
  }
  return text;
}

static void Append(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

static void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

static std::string Line(const std::string& name, const std::string& value) {
  return name + value + kCRLF;
}

std::vector<uint8_t> OkResponse() {
  const std::string header =
      Line("HTTP/1.0 ", "200 OK") + Line("Proxy-Connection: ", "Keep-Alive") +
      Line("Content-Length: ", "999999999") + Line("Content-Type: ", "tessaly/protocol") + kCRLF;
  std::vector<uint8_t> out;
  Append(out, header);
  // PadTo counts its 8-byte header for n > 0, so passing the header size minus 8 pads the header
  // to 14336: a 120-byte header gets 14216 bytes of padding.
  Append(out, PadTo(static_cast<uint32_t>(header.size()) - kFrameHeaderSize));
  Append(out, PadTo(0));
  Append(out, PadTo(0));
  return out;
}

std::vector<uint8_t> EndFrame() {
  return std::vector<uint8_t>(kFrameHeaderSize, 0);
}

std::vector<uint8_t> FoundResponse() {
  std::vector<uint8_t> out;
  Append(out, Line("HTTP/1.0 ", "302 Found") + Line("Connection: ", "close") +
                  Line("Content-Length: ", "8") + Line("Content-Type: ", "tessaly/protocol") +
                  kCRLF);
  Append(out, EndFrame());
  return out;
}

static std::string RequestLine(const char* method, const std::string& host, const TTunnelID& id) {
  return Line(std::string(method) + " ",
              "http://" + host + "/" + FormatTunnelID(id) + " HTTP/1.0") +
         Line("Proxy-Connection: ", "Keep-Alive") + Line("Pragma: ", "no-cache") +
         Line("Host: ", host);
}

std::string GetRequest(const std::string& host, const TTunnelID& id) {
  return RequestLine("GET", host, id) + Line("Accept: ", "tessaly/protocol") + kCRLF;
}

std::string PostRequest(const std::string& host, const TTunnelID& id) {
  return RequestLine("POST", host, id) + Line("Content-Length: ", "999999999") +
         Line("Content-Type: ", "tessaly/protocol") + kCRLF;
}

std::vector<uint8_t> PostBodyStart(uint32_t headerSize) {
  // Same arithmetic as OkResponse; headerSize must be at least kFrameHeaderSize, or the
  // subtraction wraps.
  std::vector<uint8_t> out = PadTo(headerSize - kFrameHeaderSize);
  for (int i = 0; i < 3; ++i) Append(out, PadTo(0));
  return out;
}

// Unlike Send, no padding is added.
std::vector<uint8_t> DataFrame(const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> out(kFrameHeaderSize + size);
  PutFrameHeader(out.data(), kFrameData, size);
  std::copy(data, data + size, out.begin() + kFrameHeaderSize);
  return out;
}

}  // namespace UHttpWire
