// The client's socket exchanges against scripted peers on 127.0.0.1: what it
// sends, and how it ends on refusal, wrong echo, truncation and silence.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tests/tools/ListingFixture.h"
#include "tools/UClientSocket.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Binds to the loopback address with port zero, so the kernel picks a free port, and getsockname
// reads that port back into *port. The caller owns the returned descriptor and must close it. A
// failed bind is only reported as a test failure, and the descriptor is still returned.
int BoundSocket(int type, uint16_t* port) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  *port = ntohs(a.sin_port);
  return fd;
}

// True only when poll reports the one descriptor ready within ms milliseconds. A timeout (0) or an
// error (-1) both give false. POLLIN also fires on a listener with a pending connection and on a
// socket at end of stream, so the same check works before accept and before recv.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// Accepts one connection, reads the 6-byte handshake, writes its reply and
// then either closes or waits (bounded) for the client to hang up.
class CScriptedPeer {
 public:
  // The listener is bound and listening before the thread starts, so a client may connect as soon
  // as Port() is known. Until the thread accepts it, the connection waits in the backlog of 4.
  CScriptedPeer(Bytes reply, bool holdOpen) {
    mListener = BoundSocket(SOCK_STREAM, &mPort);
    listen(mListener, 4);
    mThread = std::thread([this, reply = std::move(reply), holdOpen] {
      // If no client connects within 10 s, the thread ends without accepting, and mReceived stays
      // empty.
      if (!Readable(mListener, 10000)) return;
      int c = accept(mListener, nullptr, nullptr);
      uint8_t byte;
      // Reads one byte at a time so it stops at exactly six bytes and leaves anything sent after
      // the handshake unread. It also stops early on 10 s of silence, end of stream or an error.
      while (mReceived.size() < 6 && Readable(c, 10000) && recv(c, &byte, 1, 0) == 1)
        mReceived.push_back(byte);
      // An empty reply sends nothing, so with holdOpen false the peer closes right after the
      // handshake. MSG_NOSIGNAL turns a write to an already-closed client into an error return
      // instead of SIGPIPE, which would end the whole test process.
      if (!reply.empty()) send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      // With holdOpen, drains and discards bytes until the client closes (recv returns 0) or stays
      // silent for 10 s. The client therefore has to end the exchange itself.
      while (holdOpen && Readable(c, 10000) && recv(c, &byte, 1, 0) == 1) {
      }
      close(c);
    });
  }
  ~CScriptedPeer() {
    // The thread may still be polling or accepting on mListener, so it is joined before the
    // listener is closed.
    Join();
    close(mListener);
  }
  void Join() {
    if (mThread.joinable()) mThread.join();
  }
  uint16_t Port() const { return mPort; }
  const Bytes& Received() {  // what the client sent, once the exchange is over
    // Joining first means mReceived is read only after the thread's last write to it. This can
    // block for as long as the peer's 10 s waits.
    Join();
    return mReceived;
  }

 private:
  int mListener = -1;
  uint16_t mPort = 0;
  Bytes mReceived;
  std::thread mThread;
};

// Each record is 12 + 200 + 100 = 312 bytes, so (8192 - 8) / 312 gives 26 per batch. For example,
// 100 servers arrive as batches of 26, 26, 26 and 22.
Bytes Listing(size_t count) {
  std::vector<UClientWire::SListedServer> servers;
  for (uint32_t i = 0; i < count; ++i) servers.push_back(ListingFixture::Server(i, 200, 100));
  return ListingFixture::Build(servers);
}

TEST(ListingFetch, SendsTheHandshakeAndReadsEveryBatch) {
  const Bytes handshake(UClientWire::kHandshake.begin(), UClientWire::kHandshake.end());
  struct SCase {
    size_t servers;
    bool holdOpen;  // the tracker keeps listing connections open
  };
  // Four batches whether the peer holds the connection open or closes it, plus a single
  // header-only batch held open. In the held-open cases the client must see the end from the
  // counts, not from end of stream.
  for (SCase c : {SCase{100, true}, SCase{100, false}, SCase{0, true}}) {
    CScriptedPeer peer(Listing(c.servers), c.holdOpen);
    auto servers = UClientSocket::FetchListing("127.0.0.1", peer.Port(), 10000);
    EXPECT_EQ(servers.size(), c.servers);
    // Received() joins the peer thread, so in the held-open cases this also waits for the client
    // to hang up.
    EXPECT_EQ(peer.Received(), handshake);
  }
}

TEST(ListingFetch, FailuresAreReportedNotSwallowed) {
  // 30 records of 312 bytes give batches of 26 and 4. The 5000-byte cut (6 echo + 8 header + 4986
  // record bytes) lands inside the first batch.
  Bytes full = Listing(30);
  struct SCase {
    const char* label;
    Bytes reply;
    bool holdOpen;
    const char* message;
    int timeoutMs;  // short only where the time-out itself is the point
  };
  const SCase cases[] = {
      {"peer closes without an echo", {}, false, "before the handshake echo", 10000},
      {"wrong echo", {'T', 'S', 'Y', 'Q', 0, 2}, true, "wrong handshake echo", 10000},
      {"cut inside a batch", Bytes(full.begin(), full.begin() + 5000), false, "truncated listing",
       10000},
      {"echo only, then closed", Bytes(full.begin(), full.begin() + 6), false, "truncated listing",
       10000},
      {"echo only, then silence", Bytes(full.begin(), full.begin() + 6), true, "timed out", 300},
  };
  for (const auto& c : cases) {
    CScriptedPeer peer(c.reply, c.holdOpen);
    // FetchListing must throw for every case; returning normally is recorded as a failure. The
    // check is on a substring of what(), whatever the exception type.
    try {
      UClientSocket::FetchListing("127.0.0.1", peer.Port(), c.timeoutMs);
      ADD_FAILURE() << c.label << ": no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.label << ": " << e.what();
    }
  }
}

TEST(ListingFetch, RefusedConnectionIsAnError) {
  uint16_t port;
  int fd = BoundSocket(SOCK_STREAM, &port);  // bound, never listening: connections are refused
  try {
    UClientSocket::FetchListing("127.0.0.1", port, 2000);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("connection refused"), std::string::npos) << e.what();
  }
  close(fd);
}

TEST(AnnouncementSending, EachDatagramArrivesWhole) {
  uint16_t port;
  int fd = BoundSocket(SOCK_DGRAM, &port);
  // The smallest datagram (one-character name, empty description and password) and the largest, 12
  // + 3 * 256 = 780 bytes.
  const std::vector<Bytes> datagrams = {
      UClientWire::EncodeAnnouncement({1, 2, 3, 4, "a", "", ""}),
      UClientWire::EncodeAnnouncement(
          {5, 6, 7, 8, std::string(255, 'n'), std::string(255, 'd'), std::string(255, 'p')}),
  };
  UClientSocket::SendDatagrams("127.0.0.1", port, datagrams);
  for (const auto& expected : datagrams) {
    // ASSERT ends the test if a datagram never arrives, instead of letting recv block.
    ASSERT_TRUE(Readable(fd, 5000));
    // 2048 bytes exceeds the 780-byte largest datagram, so a whole datagram always fits and the
    // resized length is its true size. Datagrams are compared in the order they were sent.
    Bytes got(2048);
    got.resize(static_cast<size_t>(recv(fd, got.data(), got.size(), 0)));
    EXPECT_EQ(got, expected);
  }
  close(fd);
}

}  // namespace
