// The socket transport's operations for the tunnel: threshold reads,
// take-all receive, owned-buffer sends, close-when-sent, unsent-data salvage.
#include "LoopbackFixture.h"
#include "foundation/CPtrList.h"
#include "foundation/UMemory.h"

namespace {

using namespace loopback;

using TunnelSupport = StreamFixture;

// With a threshold of 6, the first 3 bytes are stored, so the receive size shows 3, yet no notice
// is posted; the next 3 bytes post exactly one, and Receive then returns all 6, including the zero
// byte.
TEST_F(TunnelSupport, ThresholdHoldsTheNoticeBackUntilEnoughIsStored) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  URegularTransport::SetReceiveThreshold(Regular(c), 6);
  SendAll(client, "TSY", 3);
  ASSERT_TRUE(PumpUntil([&] { return UTransport::GetReceiveSize(c) == 3; }));
  // The settling time gives a wrongly posted notice the chance to arrive, so the zero count that
  // follows means something.
  Settle();
  EXPECT_EQ(recorder.Count(c, msgTransportDataArrived), 0);
  SendAll(client, "Q\0\1", 3);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDataArrived) == 1; }));
  uint8_t got[8];
  ASSERT_EQ(UTransport::Receive(c, got, sizeof got), 6u);
  EXPECT_EQ(std::memcmp(got, "TSYQ\0\1", 6), 0);
}

// Once the threshold notice is out, "abcd" is held as read-ahead while 10 more bytes wait on the
// socket, so the receive size is 4 + 10 = 14; a 6-byte Receive drains the read-ahead first
// ("abcd"), then "01" from the socket, leaving 8.
TEST_F(TunnelSupport, ReceiveTakesReadAheadBytesFirstThenTheSocket) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  URegularTransport::SetReceiveThreshold(Regular(c), 4);
  SendAll(client, "abcd", 4);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDataArrived) == 1; }));
  SendAll(client, "0123456789", 10);
  ASSERT_TRUE(PumpUntil([&] { return UTransport::GetReceiveSize(c) == 14; }));

  uint8_t got[6];
  ASSERT_EQ(UTransport::Receive(c, got, 6), 6u);
  EXPECT_EQ(std::memcmp(got, "abcd01", 6), 0);
  EXPECT_EQ(UTransport::GetReceiveSize(c), 8u);
}

// ReceiveAll joins the 5 read-ahead bytes and the 7 waiting ones into one 12-byte transport
// buffer, which the caller frees with DisposeBuffer; called again with nothing stored, it returns
// false and sets the outputs to null and 0.
TEST_F(TunnelSupport, ReceiveAllJoinsReadAheadAndWaitingBytes) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  URegularTransport::SetReceiveThreshold(Regular(c), 5);
  SendAll(client, "hello", 5);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDataArrived) == 1; }));
  SendAll(client, " world!", 7);
  ASSERT_TRUE(PumpUntil([&] { return UTransport::GetReceiveSize(c) == 12; }));

  void* all = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(URegularTransport::ReceiveAll(Regular(c), &all, &size));
  ASSERT_EQ(size, 12u);
  EXPECT_EQ(URegularTransport::GetBufferSize(all), 12u);
  EXPECT_EQ(std::memcmp(all, "hello world!", 12), 0);
  URegularTransport::DisposeBuffer(all);

  EXPECT_FALSE(URegularTransport::ReceiveAll(Regular(c), &all, &size));
  EXPECT_EQ(all, nullptr);
  EXPECT_EQ(size, 0u);
}

// The client's 4096-byte receive buffer keeps a 200000-byte send from draining at once, so part of
// it stays queued; the owned tail is queued after it, CloseWhenSent marks the transport as
// disconnecting, and the client must read exactly data then tail before the stream ends.
TEST_F(TunnelSupport, CloseWhenSentDeliversEverythingQueuedThenCloses) {
  int client;
  TTransport c = ConnectAndAccept(&client, 4096);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> data = Pattern(200000, 9), tail = Pattern(5000, 42);
  UTransport::Send(c, data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_GT(URegularTransport::GetUnsentSize(Regular(c)), 0u);
  void* owned = URegularTransport::NewBuffer(static_cast<uint32_t>(tail.size()));
  std::memcpy(owned, tail.data(), tail.size());
  URegularTransport::SendBuffer(Regular(c), owned);  // queued without a copy
  URegularTransport::CloseWhenSent(Regular(c));
  EXPECT_TRUE(UTransport::IsDisconnecting(c));

  std::vector<uint8_t> received;
  bool open = true;
  // Each pass reads what the client has; open turns false at end of stream, which is the condition
  // being waited for.
  ASSERT_TRUE(PumpUntil([&] { return !open; }, [&] { open = ReadSome(client, received); }, 2000));
  std::vector<uint8_t> expected = data;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_TRUE(received == expected);
}

// With nothing queued, CloseWhenSent closes at once: the transport is not left disconnecting, and
// the client sees end of stream with no bytes.
TEST_F(TunnelSupport, CloseWhenSentWithNothingQueuedClosesAtOnce) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  URegularTransport::CloseWhenSent(Regular(c));
  EXPECT_FALSE(UTransport::IsDisconnecting(c));
  std::vector<uint8_t> received;
  bool open = true;
  ASSERT_TRUE(PumpUntil([&] { return !open; }, [&] { open = ReadSome(client, received); }));
  EXPECT_TRUE(received.empty());
}

// A 1000000-byte head against a small client buffer stays partly queued; after the client reads
// some, the unsent size shrinks, which shows the head has started going out.
TEST_F(TunnelSupport, TakeUnsentDataKeepsOnlyUntouchedBuffersInOrder) {
  int client;
  TTransport c = ConnectAndAccept(&client, 4096);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> head = Pattern(1000000, 1), second = Pattern(100, 2), third = Pattern(50, 3);
  UTransport::Send(c, head.data(), static_cast<uint32_t>(head.size()));
  uint32_t unsent = URegularTransport::GetUnsentSize(Regular(c));
  ASSERT_GT(unsent, 0u);
  // Let the client take a little, so the queued head is partly written.
  std::vector<uint8_t> received;
  ReadSome(client, received);
  ASSERT_TRUE(PumpUntil([&] { return URegularTransport::GetUnsentSize(Regular(c)) < unsent; }));
  uint32_t headLeft = URegularTransport::GetUnsentSize(Regular(c));
  ASSERT_GT(headLeft, 0u);
  // Of the two later sends, the owned buffer is queued without a copy and the plain Send is queued
  // after it.
  void* owned = URegularTransport::NewBuffer(static_cast<uint32_t>(second.size()));
  std::memcpy(owned, second.data(), second.size());
  URegularTransport::SendBuffer(Regular(c), owned);
  UTransport::Send(c, third.data(), static_cast<uint32_t>(third.size()));

  CPtrList list;
  // Taking the unsent data empties the queue: the partly written head is dropped and only the
  // untouched sends come back, in queue order.
  URegularTransport::TakeUnsentData(Regular(c), list);
  EXPECT_EQ(URegularTransport::GetUnsentSize(Regular(c)), 0u);
  // The partly written head is dropped whole; the untouched buffers follow.
  ASSERT_EQ(list.GetCount(), 2u);
  const std::vector<uint8_t>* expected[] = {&second, &third};
  // List items are indexed from 1; each holds a transport buffer whose recorded size matches
  // GetBufferSize, so the test frees the data with DisposeBuffer and the item itself with
  // UMemory::Dispose.
  for (uint32_t i = 1; i <= 2; i++) {
    auto item = static_cast<SSavedSend*>(list.GetItem(i));
    EXPECT_FALSE(item->isCopy);
    ASSERT_EQ(item->size, expected[i - 1]->size()) << "item " << i;
    EXPECT_EQ(URegularTransport::GetBufferSize(item->data), item->size);
    EXPECT_EQ(std::memcmp(item->data, expected[i - 1]->data(), item->size), 0) << "item " << i;
    URegularTransport::DisposeBuffer(item->data);
    UMemory::Dispose(item);
  }
}

}  // namespace
