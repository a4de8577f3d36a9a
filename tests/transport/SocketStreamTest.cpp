// Stream transports over 127.0.0.1: connection requests, the send queue,
// closing, read notices, and peers that vanish.
#include <sys/socket.h>

#include "LoopbackFixture.h"
#include "shell/UMessageSys.h"

namespace {

using namespace loopback;

using SocketStream = StreamFixture;

// With no connection pending, Accept returns null both with an address buffer and with null
// address pointers.
TEST_F(SocketStream, AcceptWithNothingPendingIsNil) {
  SIPAddress peer{};
  uint32_t size = sizeof peer;
  EXPECT_EQ(UTransport::Accept(listener, &peer, &size), nullptr);
  EXPECT_EQ(UTransport::Accept(listener, nullptr, nullptr), nullptr);
}

TEST_F(SocketStream, ConnectionRequestIsAnnouncedAndAcceptedOnce) {
  int client = Connect(port);
  ASSERT_GE(client, 0);
  clients.push_back(client);
  // The request is announced on the listener before anything is accepted.
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(listener, msgTransportConnectRequest) > 0; }));

  struct {
    uint32_t capacity;
    uint32_t expectedSize;
  } cases[] = {{12, 12}, {8, 0}};
  // Two connections, one per capacity case.
  int second = Connect(port);
  ASSERT_GE(second, 0);
  clients.push_back(second);
  // Only the first case checks the peer port, against the first client, so accepts are expected in
  // the order of the connects.
  std::vector<uint16_t> clientPorts = {LocalPort(client), LocalPort(second)};
  for (const auto& c : cases) {
    SIPAddress peer{};
    uint32_t size = c.capacity;
    TTransport t = nullptr;
    PumpUntil([&] { return (t = UTransport::Accept(listener, &peer, &size)) != nullptr; });
    ASSERT_NE(t, nullptr);
    // Each accepted transport is recorded so that TearDown disposes it.
    accepted.push_back(t);
    EXPECT_TRUE(UTransport::IsConnected(t));
    EXPECT_FALSE(UTransport::IsDisconnecting(t));
    EXPECT_EQ(size, c.expectedSize);
    if (c.expectedSize == 12) {
      EXPECT_EQ(peer.type, kIPAddressType);
      EXPECT_EQ(peer.host, kLoopback);
      EXPECT_EQ(peer.port, clientPorts[0]);
      EXPECT_EQ(peer.reserved, 0u);
    }
  }
  // Both requests are used up, and a listener never counts as connected.
  EXPECT_EQ(UTransport::Accept(listener, nullptr, nullptr), nullptr);
  EXPECT_FALSE(UTransport::IsConnected(listener));
}

TEST_F(SocketStream, LargeSendArrivesCompleteAndInOrderBeforeALaterSend) {
  int client;
  TTransport c = ConnectAndAccept(&client, 4096);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> first = Pattern(200000, 1), second = Pattern(1000, 99);

  UTransport::Send(c, first.data(), static_cast<uint32_t>(first.size()));
  // A 200000-byte send into a client with a 4096-byte receive buffer leaves part of it queued.
  // Without that, the ordering below would not be tested.
  uint32_t unsent = URegularTransport::GetUnsentSize(Regular(c));
  ASSERT_GT(unsent, 0u) << "the socket must not take everything at once for this test";
  UTransport::Send(c, second.data(), static_cast<uint32_t>(second.size()));
  // The queue grows by exactly the second send, U to U + 1000, so none of it went out ahead of the
  // queued bytes.
  EXPECT_EQ(URegularTransport::GetUnsentSize(Regular(c)), unsent + second.size())
      << "nothing is written past a non-empty queue";

  std::vector<uint8_t> received;
  // Each turn lets the transport drain its queue as the client reads, and the limit is 2000 turns
  // for 201000 bytes.
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= first.size() + second.size(); },
                        [&] { ReadSome(client, received); }, 2000));
  std::vector<uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_TRUE(received == expected);
  // Once the client has everything, nothing is left queued.
  EXPECT_EQ(URegularTransport::GetUnsentSize(Regular(c)), 0u);
}

// One shared block queued on two connections: each peer gets all of it, in
// order with what is sent after it, although its creator let go of it at
// once and the other connection dropped its queued part.
TEST_F(SocketStream, SharedBufferOutlivesItsCreatorOnEveryQueue) {
  int client1, client2;
  TTransport c1 = ConnectAndAccept(&client1, 4096);
  TTransport c2 = ConnectAndAccept(&client2, 4096);
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c2, nullptr);
  std::vector<uint8_t> data = Pattern(200000, 3), after = Pattern(500, 42);
  // One buffer from the transport's allocator is filled once and queued on both connections
  // without being copied here.
  void* shared = URegularTransport::NewSharedBuffer(static_cast<uint32_t>(data.size()));
  std::memcpy(shared, data.data(), data.size());

  URegularTransport::SendShared(Regular(c1), shared, static_cast<uint32_t>(data.size()));
  URegularTransport::SendShared(Regular(c2), shared, static_cast<uint32_t>(data.size()));
  ASSERT_GT(URegularTransport::GetUnsentSize(Regular(c1)), 0u);
  UTransport::Send(c1, after.data(), static_cast<uint32_t>(after.size()));
  // The creator lets go while both queues still hold parts of the buffer, so each queue must keep
  // it alive on its own.
  URegularTransport::ReleaseSharedBuffer(shared);
  // Disconnecting c2 drops its queued share, which must not free or cut what c1 still has to send.
  UTransport::Disconnect(c2);

  std::vector<uint8_t> received;
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= data.size() + after.size(); },
                        [&] { ReadSome(client1, received); }, 2000));
  data.insert(data.end(), after.begin(), after.end());
  EXPECT_TRUE(received == data);
}

TEST_F(SocketStream, DisconnectNeverWritesQueuedData) {
  int client;
  TTransport c = ConnectAndAccept(&client, 4096);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> data = Pattern(200000, 5);
  UTransport::Send(c, data.data(), static_cast<uint32_t>(data.size()));
  uint32_t unsent = URegularTransport::GetUnsentSize(Regular(c));
  ASSERT_GT(unsent, 0u);

  UTransport::Disconnect(c);
  UTransport::Disconnect(c);  // twice is harmless
  // Disconnect discards the queue at once instead of flushing it.
  EXPECT_EQ(URegularTransport::GetUnsentSize(Regular(c)), 0u);

  std::vector<uint8_t> received;
  bool open = true;
  // ReadSome returns true while the non-blocking client merely has nothing to read, and false only
  // at end of stream, so this reads until the server's close arrives.
  ASSERT_TRUE(PumpUntil([&] { return !open; }, [&] { open = ReadSome(client, received); }, 2000));
  // The client gets exactly what was written before Disconnect, as a prefix of data. For example,
  // with 150000 bytes unsent it gets the first 50000.
  ASSERT_EQ(received.size(), data.size() - unsent);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));

  // Connected until the peer's side of the close arrives, then 103 once.
  Settle();
  EXPECT_TRUE(UTransport::IsConnected(c));
  EXPECT_EQ(recorder.Count(c, msgTransportDisconnected), 0);
  close(client);
  // Cleared so that TearDown does not close the descriptor a second time.
  clients.clear();
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDisconnected) > 0; }));
  EXPECT_FALSE(UTransport::IsConnected(c));
  Settle();
  // Further turns do not repeat the notice.
  EXPECT_EQ(recorder.Count(c, msgTransportDisconnected), 1);
}

TEST_F(SocketStream, ReadNoticeComesOnceForUnreadDataAndAgainAfterAPartialReceive) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  const uint8_t sent[10] = {'T', 'S', 'Y', 'Q', 0, 1, 2, 3, 4, 5};
  SendAll(client, sent, sizeof sent);

  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDataArrived) == 1; }));
  Settle();
  EXPECT_EQ(recorder.Count(c, msgTransportDataArrived), 1) << "unread data is announced once";
  // GetReceiveSize reports the readable bytes without consuming them.
  EXPECT_EQ(UTransport::GetReceiveSize(c), 10u);

  uint8_t got[16];
  // Reading 4 of the 10 bytes leaves 6 unread, and those must produce a second notice.
  ASSERT_EQ(UTransport::Receive(c, got, 4), 4u);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDataArrived) == 2; }))
      << "bytes left behind by a read are announced again";
  EXPECT_EQ(UTransport::GetReceiveSize(c), 6u);
  ASSERT_EQ(UTransport::Receive(c, got + 4, sizeof got - 4), 6u);
  EXPECT_EQ(std::memcmp(got, sent, sizeof sent), 0);
  Settle();
  // Once the bytes are drained no further notice comes, and Receive on an empty connection returns
  // 0.
  EXPECT_EQ(recorder.Count(c, msgTransportDataArrived), 2);
  EXPECT_EQ(UTransport::Receive(c, got, sizeof got), 0u);
}

TEST_F(SocketStream, EventWithoutHandlerIsDroppedAndDataStaysReadable) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  // With no handler, the notices for the three arriving bytes have nowhere to go.
  UTransport::SetMessageHandler(c, nullptr, nullptr);
  const uint8_t sent[3] = {'T', 'S', 'Y'};  // half a handshake, then silence
  SendAll(client, sent, sizeof sent);
  // Arrival is watched through GetReceiveSize, because the recorder sees nothing for now.
  ASSERT_TRUE(PumpUntil([&] { return UTransport::GetReceiveSize(c) == 3; }));
  Settle();
  // Installing the handler again does not replay the dropped notice, and no new bytes arrive to
  // raise another.
  UTransport::SetMessageHandler(c, SRecorder::Proc, &recorder);
  Settle();
  EXPECT_EQ(recorder.Count(c, msgTransportDataArrived), 0) << "the event was not kept for later";
  uint8_t got[3];
  EXPECT_EQ(UTransport::Receive(c, got, 3), 3u);
  EXPECT_EQ(std::memcmp(got, sent, 3), 0);
}

TEST_F(SocketStream, PeerResetMidTransferIsReportedOnce) {
  int client;
  TTransport c = ConnectAndAccept(&client, 4096);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> data = Pattern(300000, 3);
  UTransport::Send(c, data.data(), static_cast<uint32_t>(data.size()));
  // The reset reaches the server while part of the send is still queued, so the failure surfaces
  // during sending.
  ASSERT_GT(URegularTransport::GetUnsentSize(Regular(c)), 0u);

  linger abort{1, 0};  // close with a reset
  setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(client);
  // Cleared because the client descriptor is already closed.
  clients.clear();
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDisconnected) > 0; }));
  EXPECT_FALSE(UTransport::IsConnected(c));

  // Writing into the dead connection neither raises nor reports again.
  UTransport::Send(c, data.data(), 1000);
  // A reset connection yields no bytes.
  uint8_t got[16];
  EXPECT_EQ(UTransport::Receive(c, got, sizeof got), 0u);
  Settle();
  EXPECT_EQ(recorder.Count(c, msgTransportDisconnected), 1);
}

TEST_F(SocketStream, DisposeDropsItsQueuedMessages) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  const uint8_t byte = 7;
  SendAll(client, &byte, 1);
  // The framework queue is read through the message count to confirm that a notice is waiting
  // before Dispose.
  TMessageSys sys = UApplication::GetMessageSys();
  // Let the socket's notice reach the framework queue without running it.
  for (int i = 0; i < 500 && UMessageSys::Count(sys) == 0; i++) {
    pollfd p{UPlatformQueue::GetPollFD(), POLLIN, 0};
    poll(&p, 1, 20);
    UPlatformQueue::DispatchReady();
  }
  // At least one message for the connection is queued but not yet run.
  ASSERT_GT(UMessageSys::Count(sys), 0u);
  // Dispose comes while that message is queued, so running the queue afterwards must deliver
  // nothing for c.
  UTransport::Dispose(c);
  // The fixture's entry is cleared so that TearDown does not dispose c again.
  Forget(c);
  UApplication::ProcessMessages();
  EXPECT_EQ(recorder.Count(c, msgTransportDataArrived), 0);
}

TEST_F(SocketStream, RestartedListenerIsNotRefusedByClosedConnections) {
  int client;
  TTransport c = ConnectAndAccept(&client);
  ASSERT_NE(c, nullptr);
  // The server closes first, so its side of the connection lingers on the
  // port in TIME_WAIT.
  UTransport::Disconnect(c);
  std::vector<uint8_t> ignored;
  bool open = true;
  // The client reads until end of stream, which confirms the server closed its side first.
  ASSERT_TRUE(PumpUntil([&] { return !open; }, [&] { open = ReadSome(client, ignored); }));
  // Closing the client now completes the close, so the disconnect notice arrives.
  close(client);
  clients.clear();
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(c, msgTransportDisconnected) > 0; }));
  UTransport::Dispose(c);
  Forget(c);
  UTransport::Dispose(listener);

  // A new listener on the same port, which the closed connection still occupies. Listen reports
  // failure by throwing, so no exception means the bind succeeded.
  listener = UTransport::New(kTCPProtocol, true, 0);
  UTransport::SetLocalIP(listener, kLoopback);
  SIPAddress a = Address(port);
  EXPECT_NO_THROW(UTransport::Listen(listener, &a, sizeof a));
}

}  // namespace
