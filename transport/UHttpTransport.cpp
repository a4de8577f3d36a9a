// UHttpTransport: the tunnel operations an owner sees (send, receive,
// disconnect, dispose), the frame reading on the POST connection, the idle
// keep-alive and the bridging of a broken half. The listener, the request
// reading and the pairing live in UHttpListener.cpp.
//
// Every data frame is queued as one transport buffer (header, payload and
// padding together), so when a GET connection breaks the socket transport can
// tell a frame that was not written at all (kept for the replacement) from
// one of which a part went out (dropped whole): the replacement never
// receives half a frame.
#include <algorithm>
#include <cstring>

#include "foundation/UError.h"
#include "foundation/UMemory.h"
#include "shell/UApplication.h"
#include "transport/UHttpTunnel.h"

using namespace UHttpTunnel;
using namespace UHttpFrames;

namespace {

const char kModule[] = "UHttpTransport";
// Size of the stack buffer that padding is read into and thrown away, so each discarding Receive
// in ReadFrames takes at most this many bytes.
constexpr uint32_t kSkipChunk = 4096;
// Once this many padding bytes have been discarded in one call, ReadFrames posts a data notice to
// itself and returns, leaving the rest of the padding for a later turn.
constexpr uint32_t kMaxSkipPerNotice = 65536;  // one busy peer cannot hold the loop

// Raises (errorType_Misc, 2) with the caller's line for a nil record; every public operation here
// except Dispose calls it first.
void Check(const SHttpTunnel* t, uint32_t line) {
  if (t == nullptr) UError::Raise(errorType_Misc, 2, kModule, line);
}

// Declared ahead because NewTunnel and StartIdle, further down, name it as the timer's handler.
void IdleProc(void* context, void* object, uint32_t code, const void*, uint32_t);

// Ends the tunnel because the peer said so (end frame or unknown frame type).
void PeerEnded(SHttpTunnel* t) {
  // The flag makes a second end a no-op, so the owner hears of the disconnection once.
  if (t->isDisconnected) return;
  t->isDisconnected = true;
  // Stopping the idle timer keeps IdleProc from sending keep-alives or calling Disconnect on a
  // tunnel that has already ended.
  UTimer::Stop(t->timer);
  // The peer ended the stream, so the GET side is dropped without an end frame of its own.
  if (URegularTransport::IsConnected(t->writeConnection))
    URegularTransport::Disconnect(t->writeConnection);
  // The POST side still gets the 302 and end frame and goes to the closing list; nulling the
  // pointer makes later notices for it stale in TunnelProc.
  if (URegularTransport::IsConnected(t->readConnection)) {
    CloseWithFound(t, t->readConnection);
    t->readConnection = nullptr;
  }
  PostToOwner(t, msgTransportDisconnected);
}

// Reads frame headers and discards padding on the POST connection; true when
// the payload of a data frame is ready to be handed out.
bool ReadFrames(SHttpTunnel* t) {
  // Each pass asks the frame reader what it wants next: a header is read whole, padding is
  // discarded, and the loop stops at a data payload, at a lack of bytes, or at the end of the
  // stream.
  SRegularTransport* c = t->readConnection;
  uint32_t skipped = 0;
  for (;;) {
    const uint32_t waiting = URegularTransport::GetReceiveSize(c);
    const SFrameStep step = Next(t->frames);
    // Checked before the byte count, so an end frame or unknown frame type already taken ends the
    // tunnel even with nothing left waiting.
    if (step.want == kWantEnd) {
      PeerEnded(t);
      return false;
    }
    // No bytes waiting: the next data notice for the POST connection restarts the loop.
    if (waiting == 0) return false;
    if (step.want == kWantData) return true;
    if (step.want == kWantHeader) {
      // With too few bytes for a header, the threshold is set to the header size so the header is
      // read in one Receive on a later notice, never in pieces.
      if (waiting < step.count) {
        URegularTransport::SetReceiveThreshold(c, step.count);
        return false;
      }
      uint8_t header[UHttpWire::kFrameHeaderSize];
      const uint32_t got = URegularTransport::Receive(c, header, step.count);
      TakeHeader(t->frames, header, got);
      continue;
    }
    // Any other want is padding to discard.
    if (skipped >= kMaxSkipPerNotice) {
      PostToTunnel(t, c, msgTransportDataArrived);  // the rest on a later turn
      return false;
    }
    uint8_t scratch[kSkipChunk];
    // Example: 20000 bytes waiting and 14328 padding bytes left in the frame gives a read of 4096.
    const uint32_t got =
        URegularTransport::Receive(c, scratch, std::min({waiting, step.count, kSkipChunk}));
    // Nothing read means nothing to consume; stopping here keeps the loop from spinning.
    if (got == 0) return false;
    Consume(t->frames, got);
    skipped += got;
  }
}

// Compacts away the bytes already handed out before appending, so keptData holds only undelivered
// bytes: 100 kept with offset 60, plus 50 salvaged, leaves 90 bytes at offset 0.
void TakeKept(SHttpTunnel* t, std::vector<uint8_t>& salvaged) {
  if (salvaged.empty()) return;
  if (t->keptOffset > 0) {
    t->keptData.erase(t->keptData.begin(), t->keptData.begin() + t->keptOffset);
    t->keptOffset = 0;
  }
  t->keptData.insert(t->keptData.end(), salvaged.begin(), salvaged.end());
  PostToOwner(t, msgTransportDataArrived);
}

// A connection of an accepted tunnel is gone. Returns whether a replacement
// may carry on.
bool Bridge(SHttpTunnel* t) {
  // The GET half is checked first: its unwritten frames move to savedSends, and the idle timer
  // becomes the deadline for a replacement, since IdleProc disconnects when it expires while a
  // half is still awaited.
  if (!t->writeAwaitingReplacement && !URegularTransport::IsConnected(t->writeConnection)) {
    URegularTransport::TakeUnsentData(t->writeConnection, t->savedSends);
    StartIdle(t, kReplaceMs);
    t->writeAwaitingReplacement = true;
    return true;
  }
  // The POST half keeps its complete frames for the owner; when salvage says the stream cannot go
  // on, false makes the caller disconnect.
  if (!t->readAwaitingReplacement && !URegularTransport::IsConnected(t->readConnection)) {
    if (!SalvageReadConnection(t)) return false;
    StartIdle(t, kReplaceMs);
    t->readAwaitingReplacement = true;
    return true;
  }
  // Neither half is newly broken, so there is nothing to bridge.
  return false;
}

// An expiry while a half awaits replacement means none came within kReplaceMs; otherwise the
// tunnel was idle and one full padding write goes out on GET before the timer is re-armed for
// kKeepAliveMs.
void IdleProc(void* context, void*, uint32_t code, const void*, uint32_t) {
  auto t = static_cast<SHttpTunnel*>(context);
  if (code != msgTimer || t->isDisconnected) return;
  if (t->writeAwaitingReplacement || t->readAwaitingReplacement) {
    UHttpTransport::Disconnect(t);
  } else if (URegularTransport::IsConnected(t->writeConnection)) {
    SendBytes(t->writeConnection, UHttpWire::PadTo(0));
    StartIdle(t, kKeepAliveMs);
  }
}

// A live connection of a live tunnel is closed politely (end frame on GET, 302 and end frame on
// POST) through the closing list; otherwise it is disposed at once; nil is ignored.
void DisposeConnection(SHttpTunnel* t, SRegularTransport* c, bool isWrite) {
  if (c == nullptr) return;
  if (!t->isDisconnected && URegularTransport::IsConnected(c)) {
    if (isWrite)
      CloseWithEnd(t, c);
    else
      CloseWithFound(t, c);
  } else {
    URegularTransport::Dispose(c);
  }
}

}  // namespace

void* SHttpRecord::operator new(size_t size) {
  return UMemory::New(static_cast<Uint32>(size));
}
void SHttpRecord::operator delete(void* p) {
  UMemory::Dispose(p);
}

namespace UHttpTunnel {

// A function-local static, so the list exists on first use by either half of the module.
CPtrList& Tunnels() {
  static CPtrList sTunnels;
  return sTunnels;
}

// If creating the timer or adding to the list throws, the timer and the record are released before
// the exception goes on.
SHttpTunnel* NewTunnel() {
  auto t = new SHttpTunnel;
  try {
    t->timer = UTimer::New(IdleProc, t);
    Tunnels().AddItem(t);
  } catch (...) {
    UTimer::Dispose(t->timer);
    delete t;
    throw;
  }
  return t;
}

// Nothing is posted until the owner has set a handler; the message carries the owner's own context
// and object.
void PostToOwner(SHttpTunnel* t, uint32_t code) {
  if (t->proc != nullptr)
    UApplication::PostMessage(code, nullptr, 0, kPriorityNormal, t->proc, t->context, t->object);
}

// The notice has the same shape as the transport's own, naming the connection, so it passes
// TunnelProc's stale check only while that connection still belongs to the tunnel.
void PostToTunnel(SHttpTunnel* t, SRegularTransport* connection, uint32_t code) {
  UApplication::PostMessage(code, nullptr, 0, kPriorityNormal, TunnelProc, t, connection);
}

void Adopt(SHttpTunnel* t, SRegularTransport* connection) {
  URegularTransport::SetMessageHandler(connection, TunnelProc, t, connection);
  if (!URegularTransport::IsConnected(connection))
    PostToTunnel(t, connection, msgTransportDisconnected);
}

// One transport buffer per call, so the bytes are queued as a whole; an empty vector, such as
// PadTo when no padding is due, sends nothing.
void SendBytes(SRegularTransport* connection, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  void* buffer = URegularTransport::NewBuffer(static_cast<uint32_t>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  URegularTransport::SendBuffer(connection, buffer);
}

// A copy owns a UMemory block, any other item a transport buffer; the item itself is always
// UMemory.
static void FreeSaved(SSavedSend* item) {
  if (item->isCopy)
    UMemory::Dispose(item->data);
  else
    URegularTransport::DisposeBuffer(item->data);
  UMemory::Dispose(item);
}

// CPtrList indices run from 1 to GetCount.
void FreeSavedSends(CPtrList& list) {
  for (uint32_t i = 1; i <= list.GetCount(); ++i)
    FreeSaved(static_cast<SSavedSend*>(list.GetItem(i)));
  list.Clear();
}

// Items are taken from the front, so frames reach the replacement GET in the order Send saved
// them; the list ends empty.
bool WriteSavedSends(SHttpTunnel* t) {
  const bool any = t->savedSends.GetCount() > 0;
  while (t->savedSends.GetCount() > 0) {
    auto item = static_cast<SSavedSend*>(t->savedSends.RemoveItemAt(1));
    if (item->isCopy) {
      URegularTransport::Send(t->writeConnection, item->data, item->size);
      UMemory::Dispose(item->data);
    } else {
      URegularTransport::SendBuffer(t->writeConnection, item->data);
    }
    UMemory::Dispose(item);
  }
  return any;
}

// Everything still buffered on the broken POST is taken in one block, the frame reader pulls out
// complete data payloads, and those join the kept data handed out before anything from a
// replacement.
bool SalvageReadConnection(SHttpTunnel* t) {
  void* buffer = nullptr;
  uint32_t size = 0;
  URegularTransport::ReceiveAll(t->readConnection, &buffer, &size);
  std::vector<uint8_t> salvaged;
  const bool bridgeable = Salvage(t->frames, static_cast<const uint8_t*>(buffer), size, salvaged);
  URegularTransport::DisposeBuffer(buffer);
  TakeKept(t, salvaged);
  return bridgeable;
}

// The handler is removed and queued notices for this connection flushed first, so nothing about it
// reaches TunnelProc once it is being closed; then the last bytes are queued and it closes when
// they are sent.
static void Close(SHttpTunnel* t, SRegularTransport* c, const std::vector<uint8_t>& last) {
  URegularTransport::SetMessageHandler(c, nullptr, nullptr, nullptr);
  UApplication::FlushMessages(TunnelProc, t, c);
  SendBytes(c, last);
  AddClosing(c);
  URegularTransport::CloseWhenSent(c);
}

void CloseWithEnd(SHttpTunnel* t, SRegularTransport* c) {
  Close(t, c, UHttpWire::EndFrame());
}
void CloseWithFound(SHttpTunnel* t, SRegularTransport* c) {
  Close(t, c, UHttpWire::FoundResponse());
}

// A timer notice already queued from the previous period is flushed, so it cannot act on the new
// one.
void StartIdle(SHttpTunnel* t, uint32_t periodMs) {
  UApplication::FlushMessages(IdleProc, t, t->timer);
  UTimer::Start(t->timer, periodMs, false);
}

void TunnelProc(void* context, void* object, uint32_t code, const void* data, uint32_t size) {
  auto t = static_cast<SHttpTunnel*>(context);
  auto c = static_cast<SRegularTransport*>(object);
  // A listener record: only connect requests on its own listening socket matter, and each becomes
  // a pending connection.
  if (!t->isConnected) {  // a listener: only its socket speaks
    if (code == msgTransportConnectRequest && c == t->readConnection) MakePending(t);
    return;
  }
  // Notices for a replaced or closed connection no longer match either half and are dropped.
  if (c == nullptr || (c != t->writeConnection && c != t->readConnection)) return;  // stale
  switch (code) {
    case msgTransportDataArrived:
      // The owner is told only when a data payload is ready; headers and padding are taken here
      // silently.
      if (c == t->readConnection && !t->readAwaitingReplacement && !t->isDisconnected &&
          ReadFrames(t))
        PostToOwner(t, msgTransportDataArrived);
      break;
    case msgTransportDisconnected:
      if (t->isDisconnected) break;
      // A half already awaiting replacement was handled by its first break notice.
      if ((c == t->writeConnection && t->writeAwaitingReplacement) ||
          (c == t->readConnection && t->readAwaitingReplacement))
        break;  // already being bridged
      if (!Bridge(t)) UHttpTransport::Disconnect(t);
      break;
    // Any other notice goes to the owner with its data.
    default:
      if (t->proc != nullptr)
        UApplication::PostMessage(code, data, size, kPriorityNormal, t->proc, t->context,
                                  t->object);
  }
}

}  // namespace UHttpTunnel

namespace UHttpTransport {

// A new record is a listener: its socket is kept as readConnection and writeConnection stays nil
// until Accept.
SHttpTunnel* New(uint32_t protocol, uint32_t) {
  SHttpTunnel* t = NewTunnel();
  try {
    t->readConnection = URegularTransport::New(protocol);
    URegularTransport::SetMessageHandler(t->readConnection, TunnelProc, t, t->readConnection);
  } catch (...) {
    Dispose(t);
    throw;
  }
  return t;
}

// Queued notices for the tunnel and for the owner's object are flushed before the record is freed,
// and connections are closed or disposed by DisposeConnection.
void Dispose(SHttpTunnel* t) {
  if (t == nullptr) return;
  Tunnels().RemoveItem(t);
  if (!t->isConnected) DisposePendingOf(t);
  UApplication::FlushMessages(TunnelProc, t, nullptr);
  if (t->proc != nullptr && t->object != nullptr)
    UApplication::FlushMessages(t->proc, t->context, t->object);
  UTimer::Dispose(t->timer);
  DisposeConnection(t, t->writeConnection, true);
  DisposeConnection(t, t->readConnection, false);
  FreeSavedSends(t->savedSends);
  delete t;
}

void SetMessageHandler(SHttpTunnel* t, TMessageProc proc, void* context, void* object) {
  Check(t, __LINE__);
  t->proc = proc;
  t->context = context;
  t->object = object;
}

void SetLocalIP(SHttpTunnel* t, uint32_t host) {
  Check(t, __LINE__);
  if (t->readConnection != nullptr) URegularTransport::SetLocalIP(t->readConnection, host);
  if (t->writeConnection != nullptr) URegularTransport::SetLocalIP(t->writeConnection, host);
}

// Only a record that is not yet an accepted tunnel and still has its socket can listen; otherwise
// (errorType_Misc, 3) is raised.
void Listen(SHttpTunnel* t, const SIPAddress* address, uint32_t size) {
  Check(t, __LINE__);
  if (t->isConnected || t->readConnection == nullptr)
    UError::Raise(errorType_Misc, 3, kModule, __LINE__);
  URegularTransport::Listen(t->readConnection, address, size);
}

bool IsConnected(SHttpTunnel* t) {
  Check(t, __LINE__);
  return t->isConnected && !t->isDisconnected;
}

bool IsDisconnecting(SHttpTunnel* t) {
  Check(t, __LINE__);
  return t->isDisconnected;
}

// A no-op on a listener or on a tunnel already ended; both pointers are nulled so later notices
// for the old connections are stale.
void Disconnect(SHttpTunnel* t) {
  Check(t, __LINE__);
  if (t->isDisconnected || !t->isConnected) return;
  t->isDisconnected = true;
  UTimer::Stop(t->timer);
  if (URegularTransport::IsConnected(t->writeConnection)) {
    CloseWithEnd(t, t->writeConnection);
    t->writeConnection = nullptr;
  }
  if (URegularTransport::IsConnected(t->readConnection)) {
    CloseWithFound(t, t->readConnection);
    t->readConnection = nullptr;
  }
  PostToOwner(t, msgTransportDisconnected);
}

// Each call makes one data frame with its padding in one buffer: 100 bytes gives padding 14228, so
// header, payload and padding total 14336.
void Send(SHttpTunnel* t, const void* data, uint32_t size) {
  Check(t, __LINE__);
  if (t->writeConnection == nullptr || t->isDisconnected || data == nullptr || size == 0) return;
  // While GET awaits a replacement no padding is added and the frame is saved for the replacement
  // instead of sent.
  const uint32_t padding = t->writeAwaitingReplacement ? 0 : UHttpWire::PaddingSize(size);
  const uint64_t total = uint64_t{UHttpWire::kFrameHeaderSize} + size + padding;
  // A frame whose size would not fit a 32-bit count raises before any buffer is made.
  if (total > UINT32_MAX - 64) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  auto frame = static_cast<uint8_t*>(URegularTransport::NewBuffer(static_cast<uint32_t>(total)));
  UHttpWire::PutFrameHeader(frame, UHttpWire::kFrameData, size);
  std::memcpy(frame + UHttpWire::kFrameHeaderSize, data, size);
  if (padding > 0) {
    const std::vector<uint8_t> pad = UHttpWire::PadTo(size);
    std::memcpy(frame + UHttpWire::kFrameHeaderSize + size, pad.data(), padding);
  }
  // The saved item owns the frame buffer (not a copy); if adding it throws, FreeSaved releases
  // both.
  if (t->writeAwaitingReplacement) {
    auto item = static_cast<SSavedSend*>(UMemory::New(sizeof(SSavedSend)));
    *item = SSavedSend{frame, static_cast<uint32_t>(total), false};
    try {
      t->savedSends.AddItem(item);
    } catch (...) {
      FreeSaved(item);
      throw;
    }
    return;
  }
  URegularTransport::SendBuffer(t->writeConnection, frame);
  // Each sent frame restarts the idle timer, so the first keep-alive follows kDataIdleMs after the
  // last send.
  StartIdle(t, kDataIdleMs);
}

uint32_t Receive(SHttpTunnel* t, void* buffer, uint32_t maxSize) {
  Check(t, __LINE__);
  if (buffer == nullptr || maxSize == 0) return 0;
  // Kept data goes out before anything on the live POST connection, keeping the stream in order.
  if (t->keptOffset < t->keptData.size()) {
    const uint32_t n = std::min(maxSize, static_cast<uint32_t>(t->keptData.size() - t->keptOffset));
    std::memcpy(buffer, t->keptData.data() + t->keptOffset, n);
    t->keptOffset += n;
    if (t->keptOffset < t->keptData.size()) {
      // Part of the kept data remains, so the owner is prompted to come back for it.
      PostToOwner(t, msgTransportDataArrived);
    } else {
      t->keptData.clear();
      t->keptData.shrink_to_fit();
      t->keptOffset = 0;
      // Frames may have arrived on a replacement meanwhile.
      if (t->readConnection != nullptr && !t->readAwaitingReplacement)
        PostToTunnel(t, t->readConnection, msgTransportDataArrived);
    }
    return n;
  }
  // Past the kept data, only a live, accepted POST connection supplies bytes.
  if (t->readConnection == nullptr || t->readAwaitingReplacement || !t->isConnected) return 0;
  // Outside a data payload, headers and padding are read first; 0 when no payload is ready.
  if (!IsDataUnderWay(t->frames) && !ReadFrames(t)) return 0;
  // Never past the current frame, so the next frame's header is not handed out as data: 5000
  // waiting, 300 left in the frame and maxSize 1024 give 300.
  const uint32_t n = std::min(
      {URegularTransport::GetReceiveSize(t->readConnection), t->frames.frameRemaining, maxSize});
  if (n == 0) return 0;
  const uint32_t got = URegularTransport::Receive(t->readConnection, buffer, n);
  Consume(t->frames, got);
  // A self-notice, so the following frames are processed even if no new bytes arrive on the
  // connection.
  PostToTunnel(t, t->readConnection, msgTransportDataArrived);
  return got;
}

// Like Receive, kept data first, then at most the rest of the current frame; reading to a payload
// here also prompts the owner to receive.
uint32_t GetReceiveSize(SHttpTunnel* t) {
  Check(t, __LINE__);
  if (t->keptOffset < t->keptData.size())
    return static_cast<uint32_t>(t->keptData.size() - t->keptOffset);
  if (t->readConnection == nullptr || t->readAwaitingReplacement || !t->isConnected) return 0;
  if (!IsDataUnderWay(t->frames)) {
    if (!ReadFrames(t)) return 0;
    PostToOwner(t, msgTransportDataArrived);
  }
  return std::min(URegularTransport::GetReceiveSize(t->readConnection), t->frames.frameRemaining);
}

// Passed straight to the POST connection.
bool ReceiveFrom(SHttpTunnel* t, SIPAddress* outAddress, uint32_t* ioAddressSize, void* buffer,
                 uint32_t* ioSize) {
  Check(t, __LINE__);
  return URegularTransport::ReceiveFrom(t->readConnection, outAddress, ioAddressSize, buffer,
                                        ioSize);
}

bool IsAwaitingReplacement(SHttpTunnel* t) {
  Check(t, __LINE__);
  return t->writeAwaitingReplacement || t->readAwaitingReplacement;
}

}  // namespace UHttpTransport
