// UClientWire: announcement encoder and incremental listing decoder.
#include "tools/UClientWire.h"

#include <algorithm>
#include <cstring>

namespace UClientWire {

// Big-endian: high byte first.
static void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

static void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// One length byte, then the raw bytes, so 255 is the most a length byte can state. An empty string
// is the single byte 0.
static void PutString(std::vector<uint8_t>& out, const std::string& text, const char* what) {
  if (text.size() > 255) throw std::invalid_argument(std::string(what) + " longer than 255 bytes");
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

static uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// A 12-byte fixed part (type, port, users and reserved as 16-bit values, then the 32-bit ID)
// followed by three length-prefixed strings. The reserve is the exact size, e.g. name "ab" with no
// description or password gives 12 + 3 + 2 = 17 bytes.
std::vector<uint8_t> EncodeAnnouncement(const SAnnouncement& a) {
  if (a.mName.empty()) throw std::invalid_argument("name must not be empty");
  std::vector<uint8_t> out;
  out.reserve(12 + 3 + a.mName.size() + a.mDescription.size() + a.mPassword.size());
  PutU16(out, kAnnounceType);
  PutU16(out, a.mPort);
  PutU16(out, a.mUsers);
  PutU16(out, a.mReserved);
  PutU32(out, a.mServerID);
  // A throw here discards the partly built vector.
  PutString(out, a.mName, "name");
  PutString(out, a.mDescription, "description");
  PutString(out, a.mPassword, "password");
  return out;
}

// BytesFed counts every byte, even after completion. Whole units are parsed from the front of
// mPending, and the consumed prefix is then erased, so a partial unit waits for the next Feed.
void CListingDecoder::Feed(const uint8_t* bytes, size_t size) {
  mBytesFed += size;
  if (mProgress == EProgress::kComplete) return;
  mPending.insert(mPending.end(), bytes, bytes + size);
  size_t offset = 0;
  while (mProgress != EProgress::kComplete) {
    size_t used = ParseOne(mPending.data() + offset, mPending.size() - offset);
    if (used == 0) break;
    offset += used;
  }
  mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(offset));
}

size_t CListingDecoder::ParseOne(const uint8_t* p, size_t avail) {
  if (!mEchoSeen) {
    // Only the bytes received so far are compared, so a wrong echo fails on its first differing
    // byte rather than after all six arrive.
    size_t have = std::min(avail, kHandshake.size());
    if (!std::equal(p, p + have, kHandshake.begin())) throw CWireError("wrong handshake echo");
    if (have < kHandshake.size()) return 0;
    mEchoSeen = true;
    return kHandshake.size();
  }
  // The message header is the type and a length counting the bytes after these 4.
  if (avail < 4) return 0;
  uint16_t type = GetU16(p);
  if (type != kBatchType) throw CWireError("unexpected message type " + std::to_string(type));
  size_t length = GetU16(p + 2);
  // The length must cover at least the rest of the batch header, the total and count fields.
  if (length < kBatchHeaderSize - 4) throw CWireError("batch too short for its header");
  size_t size = length + 4;
  // Example: length 4, an empty batch, gives size 8; fewer buffered bytes wait for more.
  if (avail < size) return 0;
  ParseBatch(p, size);
  return size;
}

void CListingDecoder::ParseBatch(const uint8_t* batch, size_t size) {
  // Every batch repeats the same total, which is the low 16 bits of the server count.
  uint16_t total = GetU16(batch + 4);
  uint16_t count = GetU16(batch + 6);
  if (mTotalKnown && total != mTotal)
    throw CWireError("server total changed within one listing (" + std::to_string(mTotal) +
                     " then " + std::to_string(total) + ")");
  mTotalKnown = true;
  mTotal = total;

  size_t at = kBatchHeaderSize;
  for (uint16_t i = 0; i < count; ++i) {
    // A record needs at least 12 bytes: 10 fixed bytes plus the two string length bytes.
    if (size - at < 12) throw CWireError("server record cut short in batch");
    SListedServer server;
    std::memcpy(server.mIP.data(), batch + at, 4);
    server.mPort = GetU16(batch + at + 4);
    server.mUsers = GetU16(batch + at + 6);
    server.mReserved = GetU16(batch + at + 8);
    at += 10;
    for (std::string* text : {&server.mName, &server.mDescription}) {
      if (at >= size) throw CWireError("server record cut short in batch");
      size_t n = batch[at++];
      if (size - at < n) throw CWireError("server record cut short in batch");
      text->assign(reinterpret_cast<const char*>(batch + at), n);
      at += n;
    }
    mServers.push_back(std::move(server));
  }
  // Bytes left over after the counted records make the batch malformed.
  if (at != size) throw CWireError("batch length does not match its records");
  ++mBatchCount;

  // Compare modulo 2^16, as the header's total is.
  if (static_cast<uint16_t>(mServers.size()) != mTotal) {
    // Fewer records than the total (modulo 2^16) means more batches must follow.
    mProgress = EProgress::kIncomplete;
  } else if (size + kMaxRecordSize <= kMaxBatchSize) {
    mProgress = EProgress::kComplete;
  } else {
    mProgress = EProgress::kMaybeComplete;
  }
}

}  // namespace UClientWire
