// UHttpTunnel: the records shared by the two halves of the HTTP tunnel, the
// tunnel operations (UHttpTransport.cpp) and the listener (UHttpListener.cpp).
// Not for use outside the tunnel.
//
// Invariants: every connection owned by a tunnel has the handler (TunnelProc,
// tunnel, the connection itself), every pending connection (PendingProc,
// record, the connection), so a queued notice always names its connection
// and stale notices of a replaced or closed connection are recognised and
// dropped. Connections in the closing list have no handler and no owner but
// the module; housekeeping frees them.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/CPtrList.h"
#include "shell/UClock.h"
#include "shell/UTimer.h"
#include "transport/UHttpFrames.h"
#include "transport/UHttpRequest.h"
#include "transport/UHttpTransport.h"
#include "transport/URegularTransport.h"

// Records come from UMemory so that exhaustion raises 3/101 like everywhere.
struct SHttpRecord {
  static void* operator new(size_t size);
  static void operator delete(void* p);
};

struct SHttpTunnel : SHttpRecord {
  SRegularTransport* writeConnection = nullptr;  // GET; nil in a listener
  SRegularTransport* readConnection = nullptr;   // POST; a listener's socket
  bool writeAwaitingReplacement = false;
  bool readAwaitingReplacement = false;
  bool isConnected = false;  // made by Accept
  bool isDisconnected = false;
  TMessageProc proc = nullptr;
  void* context = nullptr;
  void* object = nullptr;
  TTimer timer = nullptr;  // idle timer, one-shot
  UHttpWire::TTunnelID tunnelID{};
  UHttpFrames::SFrameReader frames;
  std::vector<uint8_t> keptData;  // data salvaged from a broken POST, handed out first
  uint32_t keptOffset = 0;
  CPtrList savedSends;  // SSavedSend items to write on a replacement GET
};

struct SHttpPending : SHttpRecord {
  SRegularTransport* connection = nullptr;
  SHttpTunnel* listener = nullptr;
  SIPAddress peerAddress{};
  uint32_t acceptTime = 0;  // UClock::TickCount when accepted
  UHttpRequest::SRequestReader reader;
};

namespace UHttpTunnel {

constexpr uint32_t kDataIdleMs = 2000;
constexpr uint32_t kKeepAliveMs = 40000;
constexpr uint32_t kReplaceMs = 30000;  // also the age limit of pending and closing connections
constexpr uint32_t kHousekeepingMs = 120000;
constexpr uint32_t kShutdownFlushMs = 2000;

CPtrList& Tunnels();
// A zeroed tunnel with its idle timer, in the tunnel list.
SHttpTunnel* NewTunnel();

void TunnelProc(void* context, void* object, uint32_t code, const void* data, uint32_t size);
// Gives a connection to a tunnel and announces a connection that is already
// gone, so a break during the request is not missed.
void Adopt(SHttpTunnel* t, SRegularTransport* connection);
void PostToOwner(SHttpTunnel* t, uint32_t code);
void PostToTunnel(SHttpTunnel* t, SRegularTransport* connection, uint32_t code);
void SendBytes(SRegularTransport* connection, const std::vector<uint8_t>& bytes);
bool WriteSavedSends(SHttpTunnel* t);  // true when anything was written
void FreeSavedSends(CPtrList& list);
// The POST connection of a tunnel is about to be replaced: whatever complete
// data frames it still holds are kept for the owner; the reader restarts at a
// frame boundary. Returns whether the stream can go on.
bool SalvageReadConnection(SHttpTunnel* t);
void CloseWithEnd(SHttpTunnel* t, SRegularTransport* connection);
void CloseWithFound(SHttpTunnel* t, SRegularTransport* connection);
void StartIdle(SHttpTunnel* t, uint32_t periodMs);

// The listener half.
void MakePending(SHttpTunnel* listener);
void DisposePendingOf(SHttpTunnel* listener);
void AddClosing(SRegularTransport* connection);

}  // namespace UHttpTunnel
