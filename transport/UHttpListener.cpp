// UHttpListener: the listening side of the HTTP tunnel. Accepted connections
// wait in the pending list until their request has been read; a complete
// half either rejoins the tunnel whose broken half it replaces or waits for
// its partner, and UHttpTransport::Accept pairs a GET with a POST of the same
// identifier. Housekeeping drops what never completes; the shutdown gives
// closing connections a last moment to send.
//
// Invariants: a pending record costs its socket, the record and at most 42
// read-ahead bytes, whatever the client sends; each notice reads a bounded
// amount; pending records never outlive their listener.
#include <cstring>

#include "foundation/UError.h"
#include "foundation/UMemory.h"
#include "shell/UApplication.h"
#include "shell/UPlatformQueue.h"
#include "transport/UHttpTunnel.h"

using namespace UHttpTunnel;
using namespace UHttpRequest;

namespace {

constexpr uint32_t kReadsPerNotice = 3;
constexpr uint32_t kFlushPollMs = 20;

struct SClosing : SHttpRecord {
  SRegularTransport* connection = nullptr;
  uint32_t closeTime = 0;
};

CPtrList sPending;  // SHttpPending, oldest first
CPtrList sClosing;  // SClosing
TTimer sHousekeeping = nullptr;

uint32_t Age(uint32_t since) {
  return UClock::TickCount() - since;
}

void PendingProc(void* context, void* object, uint32_t code, const void*, uint32_t);

void FreePending(SHttpPending* p, bool closeConnection) {
  sPending.RemoveItem(p);
  UApplication::FlushMessages(PendingProc, p, nullptr);
  if (closeConnection) URegularTransport::Dispose(p->connection);
  delete p;
}

bool SameID(const SHttpPending* p, const SHttpTunnel* t) {
  return std::memcmp(p->reader.tunnelID.data(), t->tunnelID.data(), t->tunnelID.size()) == 0;
}

// A complete half whose identifier belongs to a running tunnel replaces that
// tunnel's connection; the owner sees nothing of it.
bool Rejoin(SHttpPending* p) {
  SHttpTunnel* t = nullptr;
  for (uint32_t i = 1; i <= Tunnels().GetCount() && t == nullptr; ++i) {
    auto candidate = static_cast<SHttpTunnel*>(Tunnels().GetItem(i));
    if (candidate->isConnected && !candidate->isDisconnected && SameID(p, candidate)) t = candidate;
  }
  if (t == nullptr) return false;
  SRegularTransport* c = p->connection;
  const bool isGet = p->reader.isGet;
  FreePending(p, false);
  if (isGet) {
    if (t->writeConnection != nullptr) {
      if (!t->writeAwaitingReplacement)
        URegularTransport::TakeUnsentData(t->writeConnection, t->savedSends);
      URegularTransport::Dispose(t->writeConnection);
    }
    t->writeConnection = c;
    t->writeAwaitingReplacement = false;
    Adopt(t, c);
    StartIdle(t, WriteSavedSends(t) ? kDataIdleMs : kKeepAliveMs);
  } else {
    if (t->readConnection != nullptr) {
      // A client may replace a POST before its break has reached us: the
      // complete frames still in the old connection are not lost.
      if (!t->readAwaitingReplacement) SalvageReadConnection(t);
      URegularTransport::Dispose(t->readConnection);
    }
    t->frames = UHttpFrames::SFrameReader{};
    t->readConnection = c;
    t->readAwaitingReplacement = false;
    Adopt(t, c);
    PostToTunnel(t, c, msgTransportDataArrived);
  }
  return true;
}

// Reads what the request reader asks for; true when the request completed
// during this call.
bool ReadRequest(SHttpPending* p) {
  SRequestReader& r = p->reader;
  for (uint32_t reads = 0; reads < kReadsPerNotice; ++reads) {
    if (r.state == kRequestComplete || r.state == kRequestRefused) return false;
    uint32_t threshold = 0;
    const uint32_t want = NextRead(r, URegularTransport::GetReceiveSize(p->connection), &threshold);
    if (want == 0) {
      if (threshold != 0) URegularTransport::SetReceiveThreshold(p->connection, threshold);
      return false;
    }
    uint8_t buffer[kMaxRead];
    const uint32_t got = URegularTransport::Receive(p->connection, buffer, want);
    if (got == 0) return false;
    Feed(r, buffer, got);
    if (r.state == kRequestComplete) {
      if (r.isGet) SendBytes(p->connection, UHttpWire::OkResponse());
      return true;
    }
  }
  return false;
}

void PendingProc(void* context, void*, uint32_t code, const void*, uint32_t) {
  auto p = static_cast<SHttpPending*>(context);
  if (code != msgTransportDataArrived || !ReadRequest(p) || Rejoin(p)) return;
  SHttpTunnel* listener = p->listener;
  if (listener->proc != nullptr)
    UApplication::PostMessage(msgTransportConnectRequest, nullptr, 0, kPriorityNormal,
                              listener->proc, listener->context, listener->object);
}

void Housekeep(void*, void*, uint32_t code, const void*, uint32_t) {
  if (code != msgTimer) return;
  for (uint32_t i = sPending.GetCount(); i >= 1; --i) {
    auto p = static_cast<SHttpPending*>(sPending.GetItem(i));
    if (Age(p->acceptTime) > kReplaceMs) FreePending(p, true);
  }
  // A peer that ignores our close would otherwise keep its socket forever.
  for (uint32_t i = sClosing.GetCount(); i >= 1; --i) {
    auto c = static_cast<SClosing*>(sClosing.GetItem(i));
    if (!URegularTransport::IsConnected(c->connection) || Age(c->closeTime) > kReplaceMs) {
      URegularTransport::Dispose(c->connection);
      sClosing.RemoveItemAt(i);
      delete c;
    }
  }
}

void NoTick(uint32_t) {}

// At quit: no new halves, no tunnels to rejoin, and at most kShutdownFlushMs
// in all for closing connections to send what they hold.
void Shutdown() {
  UTimer::Dispose(sHousekeeping);
  sHousekeeping = nullptr;
  while (sPending.GetCount() > 0)
    FreePending(static_cast<SHttpPending*>(sPending.GetItem(1)), true);
  Tunnels().Clear();
  const uint64_t start = UClock::Milliseconds();
  const uint32_t poll = UPlatformQueue::SetTimer(kFlushPollMs, NoTick);
  for (;;) {
    bool sending = false;
    for (uint32_t i = 1; i <= sClosing.GetCount(); ++i) {
      auto c = static_cast<SClosing*>(sClosing.GetItem(i));
      if (URegularTransport::IsConnected(c->connection) &&
          URegularTransport::GetUnsentSize(c->connection) > 0)
        sending = true;
    }
    if (!sending || UClock::Milliseconds() - start >= kShutdownFlushMs || poll == 0) break;
    UApplication::ProcessAndWait();
  }
  UPlatformQueue::KillTimer(poll);
  while (sClosing.GetCount() > 0) {
    auto c = static_cast<SClosing*>(sClosing.RemoveItemAt(1));
    URegularTransport::Dispose(c->connection);
    delete c;
  }
}

}  // namespace

namespace UHttpTunnel {

void MakePending(SHttpTunnel* listener) {
  SIPAddress peer{};
  uint32_t peerSize = sizeof(peer);
  SRegularTransport* c = URegularTransport::Accept(listener->readConnection, &peer, &peerSize);
  if (c == nullptr) return;
  SHttpPending* p;
  try {
    p = new SHttpPending;
    p->connection = c;
    p->listener = listener;
    p->peerAddress = peer;
    p->acceptTime = UClock::TickCount();
    sPending.AddItem(p);
  } catch (...) {
    URegularTransport::Dispose(c);
    throw;
  }
  URegularTransport::SetMessageHandler(c, PendingProc, p, c);
  // Bytes that came with the connection may already wait: look at them now.
  UApplication::PostMessage(msgTransportDataArrived, nullptr, 0, kPriorityNormal, PendingProc, p,
                            c);
}

void DisposePendingOf(SHttpTunnel* listener) {
  for (uint32_t i = sPending.GetCount(); i >= 1; --i) {
    auto p = static_cast<SHttpPending*>(sPending.GetItem(i));
    if (p->listener == listener) FreePending(p, true);
  }
}

void AddClosing(SRegularTransport* connection) {
  auto c = new SClosing;
  c->connection = connection;
  c->closeTime = UClock::TickCount();
  try {
    sClosing.AddItem(c);
  } catch (...) {
    delete c;
    URegularTransport::Disconnect(connection);
    URegularTransport::Dispose(connection);
    throw;
  }
}

}  // namespace UHttpTunnel

namespace UHttpTransport {

void Init() {
  if (sHousekeeping != nullptr) return;
  sHousekeeping = UTimer::StartNew(Housekeep, nullptr, kHousekeepingMs, true);
  UApplication::AddQuitAction(Shutdown);
}

SHttpTunnel* Accept(SHttpTunnel* t, SIPAddress* outAddress, uint32_t* ioSize) {
  if (t == nullptr) UError::Raise(errorType_Misc, 2, "UHttpTransport", __LINE__);
  auto complete = [t](const SHttpPending* p, bool isGet) {
    return p->listener == t && p->reader.state == kRequestComplete && p->reader.isGet == isGet;
  };
  for (uint32_t g = 1; g <= sPending.GetCount(); ++g) {
    auto get = static_cast<SHttpPending*>(sPending.GetItem(g));
    if (!complete(get, true)) continue;
    for (uint32_t q = 1; q <= sPending.GetCount(); ++q) {
      auto post = static_cast<SHttpPending*>(sPending.GetItem(q));
      if (!complete(post, false) || post->reader.tunnelID != get->reader.tunnelID) continue;
      SHttpTunnel* tunnel = NewTunnel();
      if (outAddress != nullptr && ioSize != nullptr && *ioSize >= sizeof(SIPAddress)) {
        *outAddress = get->peerAddress;
        *ioSize = sizeof(SIPAddress);
      }
      tunnel->writeConnection = get->connection;
      tunnel->readConnection = post->connection;
      tunnel->tunnelID = get->reader.tunnelID;
      tunnel->isConnected = true;
      FreePending(get, false);
      FreePending(post, false);
      Adopt(tunnel, tunnel->writeConnection);
      Adopt(tunnel, tunnel->readConnection);
      StartIdle(tunnel, kKeepAliveMs);
      PostToTunnel(tunnel, tunnel->readConnection, msgTransportDataArrived);
      return tunnel;
    }
  }
  return nullptr;
}

uint32_t GetPendingCount() {
  return sPending.GetCount();
}
uint32_t GetClosingCount() {
  return sClosing.GetCount();
}

}  // namespace UHttpTransport
