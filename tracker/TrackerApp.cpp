// CMyApplication life cycle and dispatch: construction, start-up in its fixed
// order, the routing of transport and timer messages, destruction.
//
// Transport events are routed to exactly the endpoint or connection they are
// about; only an event without an object (the error handler's follow-up)
// polls every listener and connection. Each connection posts its own events,
// so the result is the same as polling everything on every event, at a cost
// that does not grow with the number of idle connections.
#include "tracker/TrackerServ.h"

#include "foundation/UError.h"
#include "foundation/UMemory.h"
#include "shell/UApplication.h"

CMyApplication::CMyApplication() {
  mTimer = UTimer::New(CApplication::MessageProc, this);
}

CMyApplication::~CMyApplication() {
  DisposeClients();
  UTransport::Dispose(mUdpTransport);
  UTransport::Dispose(mTcpListener);
  UTransport::Dispose(mHttpListener);
  mUdpTransport = mTcpListener = mHttpListener = nullptr;
  DisposeServers();
  DropListingCache();
  ClearIPCounts();
  UTimer::Dispose(mTimer);
  mTimer = nullptr;
  ClearBanTable();
  ClearPasswordTable();
  DestroyStatsWindow();
}

namespace {

// New, SetLocalIP, Listen, SetMessageHandler, in that order. The handle is
// stored before binding so that a failed endpoint stays as far as it got and
// is disposed with the others.
void OpenEndpoint(TTransport& slot, CMyApplication* app, Uint32 protocol, bool isRegular,
                  Uint16 port, Uint32 localIP) {
  SIPAddress address{kIPAddressType, port, 0, 0};
  slot = UTransport::New(protocol, isRegular, 0);
  UTransport::SetLocalIP(slot, localIP);
  UTransport::Listen(slot, &address, sizeof(address));
  UTransport::SetMessageHandler(slot, CApplication::MessageProc, app);
}

}  // namespace

void CMyApplication::StartTracker() {
  LoadBanList();
  LoadPasswordList();
  LoadTrackerIP();
  LoadServersPerIP();

  bool bound = false;
  try {
    OpenEndpoint(mUdpTransport, this, kUDPProtocol, true, kAnnouncePort, mTrackerIP);
    OpenEndpoint(mTcpListener, this, kTCPProtocol, true, kListingPort, mTrackerIP);
    OpenEndpoint(mHttpListener, this, kTCPProtocol, false, kTunnelPort, mTrackerIP);
    bound = true;
  } catch (const SError&) {
    // The endpoints opened so far keep serving; the operator is told.
  }
  if (!bound) ShowBindFailure();

  CreateStatsWindow();
  UTimer::Start(mTimer, kExpiryPeriodMs, true);
}

void CMyApplication::HandleMessage(void* object, uint32_t code, const void* data, uint32_t size) {
  if (code >= 100 && code <= 106) {
    if (object == nullptr) {
      HandleClients();
    } else if (object == mUdpTransport) {
      HandleDatagrams();
    } else if (object == mTcpListener || object == mHttpListener) {
      AcceptClients(true);
    } else if (SMyClient* client = FindClient(static_cast<TTransport>(object))) {
      ServeClient(client, 0);
    }
    return;
  }
  if (code == msgRestartNotice) {
    ShowRestartNotice();
    return;
  }
  CApplication::HandleMessage(object, code, data, size);
}

void CMyApplication::HandleTimer(TTimer timer) {
  if (timer == mTimer) {
    ExpireServers();
  } else {
    HandleReportTimer(timer);
  }
}
