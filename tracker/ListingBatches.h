// Encoding of a listing: the registry in order as batches of at most
// kMaxBatchSize bytes (all integers big-endian):
//   batch:  0 type (1)  2 length (batch size - 4)  4 total servers (low 16 bits)
//           6 servers in this batch  8 records back to back
//   record: 0 IPv4 (first octet first)  4 port  6 users  8 reserved
//           10 name (length byte + N)  11+N description (length byte + D)
// A batch is closed as soon as the next record would not fit; the last batch
// is always present, so an empty registry gives one 8-byte batch.
//
// The encoder streams: one kMaxBatchSize buffer, handed to the sink batch by
// batch, so a listing of any size allocates nothing and the registry is not
// held twice in memory (the records are read in order from the compact store).
#pragma once

#include <vector>

#include "foundation/Types.h"
#include "tracker/ServerStore.h"

inline constexpr Uint32 kMaxBatchSize = 8192;
inline constexpr Uint32 kBatchHeaderSize = 8;

// Receives each finished batch; the bytes are valid only during the call.
using TBatchSink = void (*)(void* context, const Uint8* batch, Uint32 size);

void EncodeListing(const CMyServerStore& store, TBatchSink sink, void* context);

// The whole listing in one buffer, for tests and tools.
struct SMyListing {
  std::vector<Uint8> bytes;       // every batch, back to back
  std::vector<Uint32> batchEnds;  // end offset of each batch in bytes
};
void BuildListing(const CMyServerStore& store, SMyListing& out);
