// Listing encoder: writes straight into the output vector, batch by batch,
// and fills each batch's header once the batch is closed.
#include "tracker/ListingBatches.h"

#include <cstring>

namespace {

void PutU16(Uint8* p, Uint32 v) {
  p[0] = static_cast<Uint8>(v >> 8);
  p[1] = static_cast<Uint8>(v);
}

void StartBatch(SMyListing& out) {
  out.bytes.resize(out.bytes.size() + kBatchHeaderSize, 0);
}

void CloseBatch(SMyListing& out, Uint32 start, Uint32 total, Uint32 records) {
  Uint32 end = static_cast<Uint32>(out.bytes.size());
  Uint8* header = out.bytes.data() + start;
  PutU16(header, 1);
  PutU16(header + 2, end - start - 4);
  PutU16(header + 4, total);
  PutU16(header + 6, records);
  out.batchEnds.push_back(end);
}

}  // namespace

void BuildListing(const CMyServerStore& store, SMyListing& out) {
  out.bytes.clear();
  out.batchEnds.clear();
  const Uint32 count = store.GetCount();
  const Uint32 total = count & 0xFFFF;
  Uint32 start = 0;
  Uint32 records = 0;
  StartBatch(out);
  for (Uint32 i = 0; i < count; ++i) {
    const SMyServerInfo* s = store.GetAt(i);
    const Uint8* name = s->Name();
    const Uint8* description = s->Description();
    const Uint32 need = 12 + name[0] + description[0];
    const Uint32 used = static_cast<Uint32>(out.bytes.size()) - start;
    if (need > kMaxBatchSize - used) {
      CloseBatch(out, start, total, records);
      start = static_cast<Uint32>(out.bytes.size());
      records = 0;
      StartBatch(out);
    }
    size_t at = out.bytes.size();
    out.bytes.resize(at + need);
    Uint8* p = out.bytes.data() + at;
    std::memcpy(p, &s->mIP, 4);  // already in network order
    PutU16(p + 4, s->mPort);
    PutU16(p + 6, s->mUsers);
    PutU16(p + 8, s->mReserved);
    std::memcpy(p + 10, name, 1u + name[0]);
    std::memcpy(p + 11 + name[0], description, 1u + description[0]);
    ++records;
  }
  CloseBatch(out, start, total, records);
}
