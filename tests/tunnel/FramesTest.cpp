// The POST body's frame reader and the salvage of a broken body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/UHttpFrames.h"

using namespace UHttpFrames;
using namespace UHttpWire;

namespace {

// An 8-byte header from PutFrameHeader carrying the type and payload length, followed by the
// payload.
std::vector<uint8_t> Frame(uint32_t type, const std::string& payload) {
  std::vector<uint8_t> f(8);
  PutFrameHeader(f.data(), type, static_cast<uint32_t>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Runs the reader over a stream; data payload pieces are collected as the
// owner would see them (one piece per data frame here).
struct SRun {
  // One string per data frame that handed out bytes; empty data frames add none.
  std::vector<std::string> pieces;
  bool ended = false;
  // Bytes of the stream the reader never asked for.
  size_t unread = 0;
};

// Drives the reader as an owner would: Next says what is wanted and how many bytes; header bytes
// go to TakeHeader, data and padding bytes to Consume, and only data bytes are kept as pieces.
SRun Read(const std::vector<uint8_t>& stream) {
  SRun run;
  SFrameReader r;
  size_t pos = 0;
  for (;;) {
    const SFrameStep step = Next(r);
    if (step.want == kWantEnd) {
      run.ended = true;
      break;
    }
    // The amount is capped at what is left, so running out of input (n = 0) ends the loop without
    // the stream being marked ended.
    const size_t n = std::min<size_t>(step.count, stream.size() - pos);
    if (n == 0) break;
    if (step.want == kWantHeader) {
      TakeHeader(r, &stream[pos], static_cast<uint32_t>(n));
    } else {
      if (step.want == kWantData)
        run.pieces.emplace_back(stream.begin() + pos, stream.begin() + pos + n);
      Consume(r, static_cast<uint32_t>(n));
    }
    pos += n;
  }
  run.unread = stream.size() - pos;
  return run;
}

}  // namespace

// Padding of any length and an empty data frame hand out nothing; the stream runs out without an
// end frame, so ended stays false.
TEST(HttpFrames, DataIsHandedOutAndPaddingDropped) {
  const SRun run =
      Read(Join({Frame(kFramePadding, std::string(100, 'p')), Frame(kFrameData, "abc"),
                 Frame(kFrameData, ""), Frame(kFrameData, "defg"), Frame(kFramePadding, "")}));
  EXPECT_EQ((std::vector<std::string>{"abc", "defg"}), run.pieces);
  EXPECT_FALSE(run.ended);
}

// Types 0, 3 and 0xFFFFFFFF all end the stream after "ab"; the 9 unread bytes are the final
// frame's 8-byte header plus "z".
TEST(HttpFrames, AnyOtherTypeEndsTheStream) {
  for (uint32_t type : {0u, 3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    const SRun run = Read(Join({Frame(kFrameData, "ab"), Frame(type, ""), Frame(kFrameData, "z")}));
    EXPECT_EQ((std::vector<std::string>{"ab"}), run.pieces);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(9u, run.unread);  // nothing after the end is read
  }
}

// After 3 of the 8 header bytes, Next still wants a header but only the 5 still missing; once the
// header is whole, it wants the 3 payload bytes, and a data frame counts as under way.
TEST(HttpFrames, HeaderAssembledAcrossPieces) {
  SFrameReader r;
  const std::vector<uint8_t> f = Frame(kFrameData, "xyz");
  TakeHeader(r, f.data(), 3);
  EXPECT_EQ(kWantHeader, Next(r).want);
  EXPECT_EQ(5u, Next(r).count);
  TakeHeader(r, f.data() + 3, 5);
  EXPECT_EQ(kWantData, Next(r).want);
  EXPECT_EQ(3u, Next(r).count);
  EXPECT_TRUE(IsDataUnderWay(r));
}

// Salvage keeps the payloads of whole data frames from the rest of a broken body and says whether
// the stream can be bridged: a cut inside a header or padding still can, but a cut inside data, or
// an end frame, cannot, though "one" is kept before either.
TEST(HttpFrames, SalvageOfABrokenBody) {
  const std::vector<uint8_t> a = Frame(kFrameData, "one"), b = Frame(kFrameData, "two!");
  const std::vector<uint8_t> pad = Frame(kFramePadding, std::string(20, 'p'));
  struct {
    const char* name;
    std::vector<uint8_t> rest;
    bool bridgeable;
    std::string kept;
  } cases[] = {
      {"nothing left", {}, true, ""},
      {"whole frames", Join({a, pad, b}), true, "onetwo!"},
      {"broken in a header", Join({a, std::vector<uint8_t>(b.begin(), b.begin() + 5)}), true,
       "one"},
      {"broken in padding", Join({a, std::vector<uint8_t>(pad.begin(), pad.end() - 1)}), true,
       "one"},
      {"broken in data", Join({a, std::vector<uint8_t>(b.begin(), b.end() - 1)}), false, "one"},
      {"end frame", Join({a, Frame(kFrameEnd, ""), b}), false, "one"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SFrameReader r;
    std::vector<uint8_t> kept;
    EXPECT_EQ(c.bridgeable, Salvage(r, c.rest.data(), static_cast<uint32_t>(c.rest.size()), kept));
    EXPECT_EQ(c.kept, std::string(kept.begin(), kept.end()));
    // Whatever the outcome, the reader is left at a frame boundary, wanting a full 8-byte header.
    EXPECT_EQ(kWantHeader, Next(r).want);  // the replacement starts at a frame boundary
    EXPECT_EQ(8u, Next(r).count);
  }
}

// With 2 of "hello" already handed out, salvage with no rest fails because the frame's other 3
// bytes are lost; given those 3 bytes (offsets 10 to 12 of the frame), it keeps "llo" and
// succeeds.
TEST(HttpFrames, SalvageContinuesTheFrameUnderWay) {
  const std::vector<uint8_t> f = Frame(kFrameData, "hello");
  SFrameReader r;
  TakeHeader(r, f.data(), 8);
  Consume(r, 2);  // "he" already handed out
  std::vector<uint8_t> kept;
  EXPECT_FALSE(Salvage(r, nullptr, 0, kept));  // the rest of a data frame is lost
  r = SFrameReader{};
  TakeHeader(r, f.data(), 8);
  Consume(r, 2);
  EXPECT_TRUE(Salvage(r, f.data() + 10, 3, kept));
  EXPECT_EQ("llo", std::string(kept.begin(), kept.end()));
}
