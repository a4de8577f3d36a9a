// Datagram transports over 127.0.0.1: notices, cut datagrams, senders.
#include "LoopbackFixture.h"

namespace {

using namespace loopback;

class SocketDatagram : public ::testing::Test {
 protected:
  void SetUp() override {
    UApplication::Init();
    UTransport::Init();
    port = FreePort(SOCK_DGRAM);
    udp = UTransport::New(kUDPProtocol, true, 0);
    UTransport::SetLocalIP(udp, kLoopback);
    SIPAddress a = Address(port);
    UTransport::Listen(udp, &a, sizeof a);
    UTransport::SetMessageHandler(udp, SRecorder::Proc, &recorder);
    sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sender, reinterpret_cast<sockaddr*>(&in), sizeof in);
  }
  void TearDown() override {
    close(sender);
    UTransport::Dispose(udp);
    UApplication::ProcessMessages();
  }
  // The ASSERT_EQ inside this void helper ends only the helper on a short send, not the calling
  // test.
  void SendDatagram(const std::vector<uint8_t>& d) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(sender, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(d.size()));
  }

  uint16_t port = 0;
  TTransport udp = nullptr;
  int sender = -1;
  SRecorder recorder;
};

// One notice is enough to start, since both datagrams are already sent and each read below pumps
// until its datagram arrives.
TEST_F(SocketDatagram, LongDatagramIsCutToTheCapacityAndTheNextOneFollows) {
  std::vector<uint8_t> big = Pattern(1500, 11), small = Pattern(20, 77);
  SendDatagram(big);
  SendDatagram(small);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(udp, msgTransportDataArrived) > 0; }));

  struct {
    const std::vector<uint8_t>* expected;
    uint32_t capacity;
    uint32_t addressCapacity;
  } cases[] = {{&big, 1024, 12}, {&small, 1024, 8}};
  for (const auto& c : cases) {
    // There are 16 guard bytes beyond the largest capacity, all 0xEE, so a write past the returned
    // size shows at buffer[expectedSize].
    uint8_t buffer[1024 + 16];
    std::memset(buffer, 0xEE, sizeof buffer);
    SIPAddress from{};
    // Both sizes go in as capacities and come back as the lengths actually written.
    uint32_t addressSize = c.addressCapacity, size = c.capacity;
    bool got = false;
    PumpUntil(
        [&] { return got = UTransport::ReceiveFrom(udp, &from, &addressSize, buffer, &size); });
    ASSERT_TRUE(got);
    uint32_t expectedSize = std::min<uint32_t>(c.capacity, c.expected->size());
    ASSERT_EQ(size, expectedSize);
    EXPECT_EQ(std::memcmp(buffer, c.expected->data(), expectedSize), 0);
    EXPECT_EQ(buffer[expectedSize], 0xEE) << "nothing is written past the datagram";
    if (c.addressCapacity >= 12) {
      EXPECT_EQ(addressSize, 12u);
      EXPECT_EQ(from.type, kIPAddressType);
      EXPECT_EQ(from.host, kLoopback);
      EXPECT_EQ(from.port, LocalPort(sender));
    } else {
      EXPECT_EQ(addressSize, 0u);
    }
  }
  // With both datagrams read, the socket is empty, so ReceiveFrom fails and zeroes both sizes.
  uint8_t buffer[16];
  SIPAddress from{};
  uint32_t addressSize = 12, size = sizeof buffer;
  EXPECT_FALSE(UTransport::ReceiveFrom(udp, &from, &addressSize, buffer, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(addressSize, 0u);
}

TEST_F(SocketDatagram, ADatagramLeftWaitingIsAnnouncedAgain) {
  SendDatagram(Pattern(10, 1));
  SendDatagram(Pattern(10, 2));
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(udp, msgTransportDataArrived) >= 1; }));
  // The count is taken only after settling, so notices for the two arrivals cannot raise it later
  // and be mistaken for the re-announcement.
  Settle();  // every arrival has been announced by now
  int before = recorder.Count(udp, msgTransportDataArrived);
  uint8_t buffer[64];
  SIPAddress from{};
  uint32_t addressSize = 12, size = sizeof buffer;
  // Datagrams come out in the order they were sent, so this is the first one.
  ASSERT_TRUE(UTransport::ReceiveFrom(udp, &from, &addressSize, buffer, &size));
  EXPECT_EQ(buffer[0], Pattern(10, 1)[0]);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(udp, msgTransportDataArrived) > before; }))
      << "the datagram still waiting is announced again";
  size = sizeof buffer;
  addressSize = 12;
  ASSERT_TRUE(UTransport::ReceiveFrom(udp, &from, &addressSize, buffer, &size));
  EXPECT_EQ(buffer[0], Pattern(10, 2)[0]);
  // The count is taken after one settle and compared after another, so only a notice raised for
  // the now empty socket would change it.
  Settle();
  int after = recorder.Count(udp, msgTransportDataArrived);
  Settle();
  EXPECT_EQ(recorder.Count(udp, msgTransportDataArrived), after)
      << "an empty socket is not announced";
}

}  // namespace
