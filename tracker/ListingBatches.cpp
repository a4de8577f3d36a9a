// Listing encoder: records are appended to a fixed batch buffer whose header
// is filled in when the batch is handed on.
#include "tracker/ListingBatches.h"

#include <cstring>

namespace {

void PutU16(Uint8* p, Uint32 v) {
  p[0] = static_cast<Uint8>(v >> 8);
  p[1] = static_cast<Uint8>(v);
}

void FinishBatch(Uint8* batch, Uint32 used, Uint32 total, Uint32 records) {
  PutU16(batch, 1);
  // The length excludes the type and length words: one 16-byte record gives used 24 and length 20.
  PutU16(batch + 2, used - 4);
  PutU16(batch + 4, total);
  PutU16(batch + 6, records);
}

}  // namespace

void EncodeListing(const CMyServerStore& store, TBatchSink sink, void* context) {
  // The sink gets this stack buffer, and the next record overwrites it.
  Uint8 batch[kMaxBatchSize];
  const Uint32 count = store.GetCount();
  // The header's total field is 16 bits, so 70000 servers report 4464.
  const Uint32 total = count & 0xFFFF;
  Uint32 used = kBatchHeaderSize;
  Uint32 records = 0;
  for (Uint32 i = 0; i < count; ++i) {
    const SMyServerInfo* s = store.GetAt(i);
    const Uint8* name = s->Name();
    const Uint8* description = s->Description();
    // Ten fixed bytes plus two length bytes and the characters: name 4 and description 0 give 16.
    const Uint32 need = 12 + name[0] + description[0];
    // Compared as a subtraction so used + need never wraps; the largest record, 12 + 255 + 255 =
    // 522 bytes, fits any fresh batch.
    if (need > kMaxBatchSize - used) {
      FinishBatch(batch, used, total, records);
      sink(context, batch, used);
      used = kBatchHeaderSize;
      records = 0;
    }
    Uint8* p = batch + used;
    std::memcpy(p, &s->mIP, 4);  // already in network order
    PutU16(p + 4, s->mPort);
    PutU16(p + 6, s->mUsers);
    PutU16(p + 8, s->mReserved);
    std::memcpy(p + 10, name, 1u + name[0]);
    std::memcpy(p + 11 + name[0], description, 1u + description[0]);
    used += need;
    ++records;
  }
  FinishBatch(batch, used, total, records);
  sink(context, batch, used);
}

void BuildListing(const CMyServerStore& store, SMyListing& out) {
  out.bytes.clear();
  out.batchEnds.clear();
  EncodeListing(
      store,
      [](void* context, const Uint8* batch, Uint32 size) {
        auto* listing = static_cast<SMyListing*>(context);
        listing->bytes.insert(listing->bytes.end(), batch, batch + size);
        // Each end is taken after appending, so batch k spans batchEnds[k-1] (0 for the first) to
        // batchEnds[k].
        listing->batchEnds.push_back(static_cast<Uint32>(listing->bytes.size()));
      },
      &out);
}
