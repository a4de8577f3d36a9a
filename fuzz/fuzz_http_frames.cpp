// Fuzz target: the tunnel's frame reader and the salvage of a broken body.
// The first input byte picks how the rest arrives and where the connection
// breaks. What the reader hands out must equal what a plain walk over the
// whole stream finds, and after a break the bytes handed out plus the bytes
// kept must be a prefix of it, complete when the break fell between frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "transport/UHttpFrames.h"

using namespace UHttpFrames;
using namespace UHttpWire;

struct SWalk {
  std::vector<uint8_t> data;  // payload bytes of data frames, cut at the end of the input
  bool ended = false;
};

static SWalk Reference(const uint8_t* p, size_t size) {
  SWalk w;
  size_t pos = 0;
  while (size - pos >= kFrameHeaderSize) {
    const uint32_t type = GetFrameType(p + pos), length = GetFrameLength(p + pos);
    pos += kFrameHeaderSize;
    if (type != kFrameData && type != kFramePadding) {
      w.ended = true;
      break;
    }
    const size_t n = std::min<size_t>(length, size - pos);
    if (type == kFrameData) w.data.insert(w.data.end(), p + pos, p + pos + n);
    pos += n;
  }
  return w;
}

// Reads up to size bytes as the tunnel does, in pieces; returns bytes taken.
static size_t Read(SFrameReader& r, const uint8_t* p, size_t size, uint32_t& rng,
                   std::vector<uint8_t>& out) {
  size_t pos = 0;
  while (pos < size) {
    const SFrameStep step = Next(r);
    if (step.want == kWantEnd) break;
    rng = rng * 1103515245u + 12345u;
    const size_t n = std::min<size_t>({step.count, size - pos, 1 + rng % 20000});
    if (step.want == kWantHeader) {
      TakeHeader(r, p + pos, static_cast<uint32_t>(n));
    } else {
      if (step.want == kWantData) out.insert(out.end(), p + pos, p + pos + n);
      Consume(r, static_cast<uint32_t>(n));
    }
    pos += n;
  }
  return pos;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  uint32_t rng = data[0] | 1;
  const size_t breakAt = size <= 1 ? 0 : (data[0] * 7919u) % size;
  ++data, --size;
  const SWalk ref = Reference(data, size);

  SFrameReader whole;
  std::vector<uint8_t> handed;
  Read(whole, data, size, rng, handed);
  FUZZ_CHECK(handed == ref.data);
  FUZZ_CHECK((Next(whole).want == kWantEnd) == ref.ended);

  SFrameReader broken;
  std::vector<uint8_t> out;
  const size_t cut = std::min(breakAt, size);
  const size_t taken = Read(broken, data, cut, rng, out);
  const bool dataUnderWay = IsDataUnderWay(broken);
  const bool bridgeable = Salvage(broken, data + taken, static_cast<uint32_t>(size - taken), out);
  FUZZ_CHECK(out.size() <= ref.data.size());
  FUZZ_CHECK(std::equal(out.begin(), out.end(), ref.data.begin()));
  FUZZ_CHECK(Next(broken).want == kWantHeader && Next(broken).count == kFrameHeaderSize);
  if (ref.ended) FUZZ_CHECK(!bridgeable);
  if (taken == size && size > 0 && dataUnderWay) FUZZ_CHECK(!bridgeable);
  if (bridgeable) FUZZ_CHECK(out == ref.data);
  return 0;
}
