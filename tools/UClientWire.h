// UClientWire: the bytes the client speaks to a tracker, built and read without
// any of the tracker's own code. Announcements are encoded field by field in
// big-endian; listings are decoded incrementally, as they arrive off a stream.
//
// Invariants: the encoder never produces a datagram the tracker would refuse
// for its shape (empty name, strings over 255 bytes are rejected up front);
// the decoder never reads past what it was fed and reports a malformed stream
// as CWireError, never as a shorter listing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace UClientWire {

constexpr uint16_t kAnnounceType = 1;
constexpr uint16_t kBatchType = 1;
constexpr std::array<uint8_t, 6> kHandshake = {'T', 'S', 'Y', 'Q', 0x00, 0x01};
constexpr size_t kMaxBatchSize = 8192;
constexpr size_t kBatchHeaderSize = 8;
constexpr size_t kMaxRecordSize = 12 + 255 + 255;
constexpr uint16_t kAnnouncePort = 5499;
constexpr uint16_t kListingPort = 5498;

struct SAnnouncement {
  uint16_t mPort = 0;
  uint16_t mUsers = 0;
  uint16_t mReserved = 0;
  uint32_t mServerID = 0;
  std::string mName;  // 1..255 bytes
  std::string mDescription;
  std::string mPassword;
};

struct SListedServer {
  std::array<uint8_t, 4> mIP{};  // first octet first
  uint16_t mPort = 0;
  uint16_t mUsers = 0;
  uint16_t mReserved = 0;
  std::string mName;
  std::string mDescription;

  bool operator==(const SListedServer&) const = default;
};

class CWireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws std::invalid_argument for an empty name or a string over 255 bytes.
std::vector<uint8_t> EncodeAnnouncement(const SAnnouncement& announcement);

// Reads the handshake echo and then listing batches.
//
// The batch header carries only the low 16 bits of the server count, so the
// end of a listing is certain only when the records seen match that count and
// the last batch still had room for a record of the largest size (a batch is
// cut only when the next record does not fit). When the count matches but the
// batch was full, more may follow: the state is kMaybeComplete and the caller
// decides how long to wait for further bytes.
class CListingDecoder {
 public:
  enum class EProgress { kIncomplete, kMaybeComplete, kComplete };

  // Throws CWireError on a wrong echo or a malformed batch. Bytes after a
  // complete listing are ignored.
  void Feed(const uint8_t* bytes, size_t size);

  EProgress Progress() const { return mProgress; }
  bool EchoSeen() const { return mEchoSeen; }
  size_t BytesFed() const { return mBytesFed; }
  size_t BatchCount() const { return mBatchCount; }
  const std::vector<SListedServer>& Servers() const { return mServers; }

 private:
  // Returns the bytes consumed, 0 when a whole unit has not arrived yet.
  size_t ParseOne(const uint8_t* p, size_t avail);
  void ParseBatch(const uint8_t* batch, size_t size);

  std::vector<uint8_t> mPending;
  std::vector<SListedServer> mServers;
  EProgress mProgress = EProgress::kIncomplete;
  bool mEchoSeen = false;
  bool mTotalKnown = false;
  uint16_t mTotal = 0;
  size_t mBytesFed = 0;
  size_t mBatchCount = 0;
};

}  // namespace UClientWire
