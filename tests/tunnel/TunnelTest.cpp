// The tunnel as its owner and its client see it: pairing, frames and padding,
// keep-alives, replacement of a broken half, and the ways a tunnel ends.
#include "TunnelFixture.h"

using namespace tunnel;
using UHttpWire::kPaddingTarget;

namespace {

// Reads one frame from the GET side: header then payload.
std::pair<uint32_t, Bytes> ReadFrame(int fd) {
  // A frame header is 8 bytes, type then length; a short read returns type 0xFFFFFFFF with an
  // empty payload, so the caller's type check fails.
  Bytes h = TunnelTest::Read(fd, 8);
  if (h.size() < 8) return {0xFFFFFFFF, {}};
  return {UHttpWire::GetFrameType(h.data()),
          TunnelTest::Read(fd, UHttpWire::GetFrameLength(h.data()))};
}

}  // namespace

// Expected padding makes each write total 14336 bytes: 8 + 5 + 14323, and 8 + 14319 + 9; at 14320
// only 8 bytes remain, too few for a padding frame with filler, so there is none, and 20000 is
// already past the target.
TEST_F(TunnelTest, SendIsOneFramePaddedTo14336ThenKeepAlives) {
  struct {
    uint32_t size;
    uint32_t padding;
  } cases[] = {{5, 14323}, {14319, 9}, {14320, 0}, {20000, 0}};
  // Each case opens its own tunnel, told apart by seed.
  uint8_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    STunnel s = Open(seed++);
    Bytes data(c.size);
    // The i*7 pattern makes any reordered or shifted byte show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    UTransport::Send(s.t, data.data(), c.size);
    EXPECT_EQ(Frame(UHttpWire::kFrameData, data), Read(s.get, 8 + c.size));
    if (c.padding > 0) {
      auto [type, filler] = ReadFrame(s.get);
      EXPECT_EQ(UHttpWire::kFramePadding, type);
      EXPECT_EQ(c.padding - 8, filler.size());
    }
    EXPECT_TRUE(NothingWaiting(s.get));
    // Advance moves the fixture's clock; stopping at 1999 ms shows that the first keep-alive is
    // not early.
    Advance(1999);
    EXPECT_TRUE(NothingWaiting(s.get));
    Advance(1);  // 2000 ms after the data
    // A keep-alive is PadTo(0), one full 14336-byte padding frame.
    EXPECT_EQ(UHttpWire::PadTo(0), Read(s.get, kPaddingTarget));
    Advance(39999);
    EXPECT_TRUE(NothingWaiting(s.get));
    Advance(1);  // then every 40000 ms while idle
    EXPECT_EQ(UHttpWire::PadTo(0), Read(s.get, kPaddingTarget));
  }
}

// A POST alone raises a connect request, but Accept returns nothing until a GET with the same
// identifier arrives, here 10000 ms later.
TEST_F(TunnelTest, PostFirstAndGetTenSecondsLater) {
  const int post = OpenPost(ID(7));
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(listener, msgTransportConnectRequest) == 1; }));
  EXPECT_EQ(nullptr, UTransport::Accept(listener, nullptr, nullptr));
  Advance(10000);
  const int get = OpenGet(ID(7));
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(listener, msgTransportConnectRequest) == 2; }));
  SIPAddress peer{};
  uint32_t size = 12;
  TTransport t = UTransport::Accept(listener, &peer, &size);
  ASSERT_NE(nullptr, t);
  accepted.push_back(t);
  EXPECT_EQ(12u, size);
  EXPECT_EQ(kIPAddressType, peer.type);
  EXPECT_EQ(0x0100007Fu, peer.host);
  EXPECT_TRUE(UTransport::IsConnected(t));
  // Once the two halves are paired, neither one counts as pending.
  EXPECT_EQ(0u, UHttpTransport::GetPendingCount());
  // The GET side gets the OK response: the padded header plus two keep-alives, three targets in
  // all.
  EXPECT_EQ(UHttpWire::OkResponse(), Read(get, 3 * kPaddingTarget));
  (void)post;
}

TEST_F(TunnelTest, HalvesThatNeverPairAreDroppedByHousekeeping) {
  // Same length as a valid identifier, but with no dashes, so parsing fails.
  std::string noDashes = UHttpWire::FormatTunnelID(ID(3));
  for (char& ch : noDashes)
    if (ch == '-') ch = 'A';
  struct {
    const char* name;
    Bytes request;
  } cases[] = {
      {"GET of another tunnel", ToBytes(UHttpWire::GetRequest(Host(), ID(1)))},
      {"identifier without dashes",
       ToBytes("GET http://" + Host() + "/" + noDashes + " HTTP/1.0\r\nHost: x\r\n\r\n")},
      {"half a request", ToBytes(UHttpWire::GetRequest(Host(), ID(4)).substr(0, 60))},
      {"garbage", Bytes(3000, 0xFF)},
      {"a few bytes", ToBytes("GET")},
  };
  const int post = OpenPost(ID(2));
  std::vector<int> fds;
  for (const auto& c : cases) {
    fds.push_back(Connect());
    Write(fds.back(), c.request);
  }
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(listener, msgTransportConnectRequest) == 2; }));
  Settle();
  // Nothing pairs: the one valid GET is for ID 1, and the POST is for ID 2.
  EXPECT_EQ(nullptr, UTransport::Accept(listener, nullptr, nullptr));
  // Six pending halves: the POST plus the five cases.
  EXPECT_EQ(6u, UHttpTransport::GetPendingCount());
  Advance(120000);  // the first housekeeping pass: all are older than 30000 ms
  EXPECT_EQ(0u, UHttpTransport::GetPendingCount());
  const Bytes ok = UHttpWire::OkResponse();
  for (size_t i = 0; i < fds.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Only the well-formed GET got its response; all are closed.
    EXPECT_EQ(i == 0 ? ok : Bytes{}, ReadToEnd(fds[i]));
  }
  // The POST half gets no response at all before it is closed.
  EXPECT_EQ(Bytes{}, ReadToEnd(post));
}

// The POST arrives at t, the GET at t + 90000, and the pass runs at t + 120000: the POST is 120000
// ms old and dropped, and the GET is exactly 30000 ms old and kept, so only halves strictly older
// than 30000 ms go.
TEST_F(TunnelTest, YoungPendingHalvesSurviveHousekeeping) {
  OpenPost(ID(5));
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(listener, msgTransportConnectRequest) == 1; }));
  Advance(120000 - 30000);
  const int get = OpenGet(ID(5));  // accepted 30000 ms before the pass
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(listener, msgTransportConnectRequest) == 2; }));
  Advance(30000);  // housekeeping: the POST is too old, the GET is not
  EXPECT_EQ(1u, UHttpTransport::GetPendingCount());
  EXPECT_EQ(nullptr, UTransport::Accept(listener, nullptr, nullptr));
  // A well-formed GET gets its OK response even while its POST half is missing.
  EXPECT_EQ(UHttpWire::OkResponse(), Read(get, 3 * kPaddingTarget));
}

TEST_F(TunnelTest, FramesAreHandedOutOneAtATime) {
  STunnel s = Open(8);
  // One write carries data "abc", a 1000-byte padding frame and data "defg"; the padding must
  // never reach the owner.
  Bytes frames = Frame(UHttpWire::kFrameData, ToBytes("abc"));
  const Bytes second = Frame(UHttpWire::kFrameData, ToBytes("defg"));
  const Bytes pad = Frame(UHttpWire::kFramePadding, Bytes(1000, 0x55));
  frames.insert(frames.end(), pad.begin(), pad.end());
  frames.insert(frames.end(), second.begin(), second.end());
  Write(s.post, frames);
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(s.t, msgTransportDataArrived) >= 1; }));
  Settle();
  // Only the first frame's payload is offered, not everything that has arrived.
  EXPECT_EQ(3u, UTransport::GetReceiveSize(s.t));
  char buf[10];
  ASSERT_EQ(3u, UTransport::Receive(s.t, buf, sizeof buf));
  EXPECT_EQ("abc", std::string(buf, 3));
  const int before = owner.Count(s.t, msgTransportDataArrived);
  // The second data frame is announced by a new DataArrived message only after the first one was
  // consumed.
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(s.t, msgTransportDataArrived) > before; }));
  ASSERT_EQ(4u, UTransport::Receive(s.t, buf, sizeof buf));
  EXPECT_EQ("defg", std::string(buf, 4));
  // Nothing is left: the padding frame was skipped.
  EXPECT_EQ(0u, UTransport::Receive(s.t, buf, sizeof buf));
}

TEST_F(TunnelTest, ReplacedGetReceivesTheUnwrittenFramesInOrder) {
  // Twenty 50000-byte frames, each filled with its index; the small window keeps more than ten of
  // them unwritten.
  STunnel s = Open(9, 4096);  // a small window, so frames stay queued
  const uint32_t kFrame = 50000;
  for (uint8_t i = 0; i < 20; ++i) {
    Bytes data(kFrame, i);
    UTransport::Send(s.t, data.data(), kFrame);
  }
  // writeConnection holds the GET connection's unsent bytes.
  ASSERT_GT(URegularTransport::GetUnsentSize(Tunnel(s.t)->writeConnection), 10 * kFrame);
  close(s.get);  // unread data: the client's close resets the connection
  ASSERT_TRUE(PumpUntil([&] { return UHttpTransport::IsAwaitingReplacement(Tunnel(s.t)); }));
  Bytes last(10, 20);
  UTransport::Send(s.t, last.data(), 10);  // saved until the replacement comes
  // 5000 ms is well inside the 30000 ms that a broken half may wait for its replacement.
  Advance(5000);
  const int get = OpenGet(ID(9));
  EXPECT_EQ(UHttpWire::OkResponse(), Read(get, 3 * kPaddingTarget));
  // Whole frames, consecutive, ending with the one sent during the break.
  int expected = -1;
  // The first frame may have any index, since earlier ones already left on the old GET; after it,
  // the indexes must be consecutive, ending with the 10-byte frame 20.
  for (;;) {
    auto [type, payload] = ReadFrame(get);
    ASSERT_EQ(UHttpWire::kFrameData, type);
    ASSERT_FALSE(payload.empty());
    if (expected >= 0) {
      ASSERT_EQ(expected, payload[0]);
    }
    ASSERT_EQ(payload[0] == 20 ? 10u : kFrame, payload.size());
    EXPECT_EQ(Bytes(payload.size(), payload[0]), payload);
    if (payload[0] == 20) break;
    expected = payload[0] + 1;
  }
  EXPECT_GE(expected, 1);  // at least one frame came from the old queue
  EXPECT_TRUE(UTransport::IsConnected(s.t));
  EXPECT_EQ(0, owner.Count(s.t, msgTransportDisconnected));
  EXPECT_TRUE(NothingWaiting(get));
  Advance(2000);  // the idle timer runs again
  EXPECT_EQ(UHttpWire::PadTo(0), Read(get, kPaddingTarget));
}

// A closed POST puts the tunnel into waiting; exactly 30000 ms later it ends with one Disconnected
// message, and the GET gets the end frame and is closed.
TEST_F(TunnelTest, BrokenPostNotReplacedEndsTheTunnelAfter30000Ms) {
  STunnel s = Open(10);
  close(s.post);
  ASSERT_TRUE(PumpUntil([&] { return UHttpTransport::IsAwaitingReplacement(Tunnel(s.t)); }));
  Advance(29999);
  EXPECT_TRUE(UTransport::IsConnected(s.t));
  EXPECT_EQ(0, owner.Count(s.t, msgTransportDisconnected));
  Advance(1);
  EXPECT_EQ(1, owner.Count(s.t, msgTransportDisconnected));
  EXPECT_FALSE(UTransport::IsConnected(s.t));
  EXPECT_TRUE(UTransport::IsDisconnecting(s.t));
  EXPECT_EQ(UHttpWire::EndFrame(), ReadToEnd(s.get));
}

// Frames that were read before the break are kept, and the replacement POST continues the same
// byte stream, so the reader sees "kept" followed by "new".
TEST_F(TunnelTest, ReplacedPostGoesOnAfterTheKeptFrames) {
  STunnel s = Open(11);
  Write(s.post, Frame(UHttpWire::kFrameData, ToBytes("kept")));
  close(s.post);
  ASSERT_TRUE(PumpUntil([&] { return UHttpTransport::IsAwaitingReplacement(Tunnel(s.t)); }));
  const int post = OpenPost(ID(11));
  Write(post, Frame(UHttpWire::kFrameData, ToBytes("new")));
  ASSERT_TRUE(PumpUntil([&] { return !UHttpTransport::IsAwaitingReplacement(Tunnel(s.t)); }));
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    char buf[16];
    // Receive returns the number of bytes copied, which may be 0 while nothing has arrived yet.
    got.append(buf, UTransport::Receive(s.t, buf, sizeof buf));
    return got.size() >= 7;
  }));
  EXPECT_EQ("keptnew", got);
  EXPECT_EQ(0, owner.Count(s.t, msgTransportDisconnected));
}

// Unlike a clean break, a POST that closes inside a frame ends the tunnel at once, yet the
// complete frame before it is still delivered.
TEST_F(TunnelTest, PostBrokenInsideADataFrameEndsTheTunnelButKeepsWholeFrames) {
  STunnel s = Open(12);
  Bytes b = Frame(UHttpWire::kFrameData, ToBytes("whole"));
  const Bytes cut = Frame(UHttpWire::kFrameData, ToBytes("cut short"));
  // Drops the last 3 payload bytes of the second frame.
  b.insert(b.end(), cut.begin(), cut.end() - 3);
  Write(s.post, b);
  Settle();
  close(s.post);
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(s.t, msgTransportDisconnected) == 1; }));
  char buf[16];
  ASSERT_EQ(5u, UTransport::Receive(s.t, buf, sizeof buf));
  EXPECT_EQ("whole", std::string(buf, 5));
  EXPECT_EQ(0u, UTransport::Receive(s.t, buf, sizeof buf));
}

// On the GET: data frame "bye", PadTo(3) completing 14336 bytes, then the end frame; the POST gets
// the 302 Found response, and only one Disconnected message is posted.
TEST_F(TunnelTest, DisconnectAfterSendDeliversDataThenEndFrame) {
  STunnel s = Open(13);
  UTransport::Send(s.t, "bye", 3);
  UTransport::Disconnect(s.t);
  UTransport::Disconnect(s.t);  // harmless twice
  EXPECT_FALSE(UTransport::IsConnected(s.t));
  EXPECT_TRUE(UTransport::IsDisconnecting(s.t));
  Bytes expected = Frame(UHttpWire::kFrameData, ToBytes("bye"));
  const Bytes pad = UHttpWire::PadTo(3), end = UHttpWire::EndFrame();
  expected.insert(expected.end(), pad.begin(), pad.end());
  expected.insert(expected.end(), end.begin(), end.end());
  EXPECT_EQ(expected, ReadToEnd(s.get));
  EXPECT_EQ(UHttpWire::FoundResponse(), ReadToEnd(s.post));
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(s.t, msgTransportDisconnected) == 1; }));
  Settle();
  EXPECT_EQ(1, owner.Count(s.t, msgTransportDisconnected));
  // The housekeeping pass removes the finished connections from the closing list.
  Advance(120000);  // the closed connections leave the closing list
  EXPECT_EQ(0u, UHttpTransport::GetClosingCount());
}

TEST_F(TunnelTest, EndFrameFromThePeerEndsTheTunnel) {
  // Both the end frame and the unknown type 9 end the tunnel; the seed differs per type so each
  // case gets its own tunnel.
  for (uint32_t type : {UHttpWire::kFrameEnd, 9u}) {
    SCOPED_TRACE(type);
    STunnel s = Open(static_cast<uint8_t>(14 + type));
    Write(s.post, Frame(type, {}));
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(s.t, msgTransportDisconnected) == 1; }));
    EXPECT_FALSE(UTransport::IsConnected(s.t));
    EXPECT_EQ(UHttpWire::FoundResponse(), ReadToEnd(s.post));
    // An ending started by the peer sends nothing back on the GET, unlike a local Disconnect,
    // which writes an end frame.
    EXPECT_EQ(Bytes{}, ReadToEnd(s.get));
  }
}

TEST_F(TunnelTest, DisposeSaysGoodbyeAndDropsQueuedMessages) {
  STunnel s = Open(16);
  Write(s.post, Frame(UHttpWire::kFrameData, ToBytes("x")));
  ASSERT_TRUE(PumpUntil([&] { return owner.Count(s.t, msgTransportDataArrived) >= 1; }));
  UTransport::Receive(s.t, nullptr, 0);
  const size_t before = owner.messages.size();
  char c;
  // This work is queued before Dispose; the unchanged message count after Settle shows that
  // Dispose dropped it.
  UTransport::Receive(s.t, &c, 1);  // posts more work for the tunnel and the owner
  accepted.clear();
  UTransport::Dispose(s.t);
  Settle();
  EXPECT_EQ(before, owner.messages.size());
  EXPECT_EQ(UHttpWire::EndFrame(), ReadToEnd(s.get));
  EXPECT_EQ(UHttpWire::FoundResponse(), ReadToEnd(s.post));
}

TEST_F(TunnelTest, FloodOfUnfinishedRequestsDoesNotStallATunnel) {
  // A valid request line for ID 30 whose headers never end.
  const Bytes endless =
      ToBytes("GET http://" + Host() + "/" + UHttpWire::FormatTunnelID(ID(30)) + " HTTP/1.0\r\n");
  std::vector<int> flood;
  for (int i = 0; i < 200; ++i) {
    flood.push_back(Connect());
    // Odd connections get the unfinished request, even ones 41 bytes of 'G'.
    Write(flood.back(), i % 2 ? endless : Bytes(41, 'G'));
    Pump();  // accepts them, as a running tracker would, so the backlog never fills
  }
  STunnel s = Open(31);
  for (int i = 0; i < 50; ++i)
    Write(flood[2 * i + 1], Bytes(20000, 'a'));  // an endless header line
  UTransport::Send(s.t, "ok", 2);
  // 10 bytes: an 8-byte header plus "ok", sent at once despite the flood.
  EXPECT_EQ(Frame(UHttpWire::kFrameData, ToBytes("ok")), Read(s.get, 10));
  Settle();
  // All 200 unfinished requests are still pending until the housekeeping pass clears them.
  EXPECT_EQ(200u, UHttpTransport::GetPendingCount());
  Advance(120000);
  EXPECT_EQ(0u, UHttpTransport::GetPendingCount());
  EXPECT_TRUE(UTransport::IsConnected(s.t));
}

TEST_F(TunnelTest, QuitFlushesClosingConnections) {
  // With a 4096-byte window, most of the 300000 bytes are still queued when Disconnect moves the
  // tunnel to the closing list.
  STunnel s = Open(17, 4096);
  Bytes big(300000, 0x42);
  UTransport::Send(s.t, big.data(), static_cast<uint32_t>(big.size()));
  UTransport::Disconnect(s.t);
  ASSERT_GT(UHttpTransport::GetClosingCount(), 0u);
  size_t received = 0;
  std::thread reader([&] {
    uint8_t buf[65536];
    ssize_t n;
    while ((n = recv(s.get, buf, sizeof buf, 0)) > 0) received += static_cast<size_t>(n);
  });
  // With no clock source, the flush runs on the real clock while the reader thread drains the GET
  // side.
  UClock::SetSource(nullptr);  // the flush waits in real time
  UApplication::Quit();
  reader.join();
  // Clears the quit state so later tests can run the event loop again.
  UApplication::ResetQuit();
  // 300000 is over the padding target, so no padding frame: an 8-byte header, the data, and the
  // 8-byte end frame.
  EXPECT_EQ(8 + big.size() + 8, received);  // data frame and end frame, nothing lost
  EXPECT_EQ(0u, UHttpTransport::GetClosingCount());
}
