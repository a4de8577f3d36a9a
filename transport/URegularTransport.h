// URegularTransport: the socket transport. Every UTransport operation over
// non-blocking IPv4 sockets, plus the extra operations the HTTP tunnel builds
// its connections from (threshold reads, take-all receive, owned-buffer send,
// close-when-sent, unsent-data salvage).
//
// Readiness comes from the shell's platform queue (edge-triggered): a socket's
// event touches only that socket's record, never a scan of all transports.
// Notices match what owners rely on:
//   100 data arrived (stream bytes or a datagram); repeated after a Receive or
//       ReceiveFrom that leaves data waiting, never repeated for data nobody
//       reads, so a peer that sends half a request and stops costs no CPU;
//   103 the connection ended (peer closed, reset or failed), posted once;
//   104 a listener has a pending connection (repeated after an Accept).
// Notices are posted only when the platform queue dispatches, to the handler
// set at that moment; with no handler the event is dropped.
//
// Invariants: the send queue holds only bytes the socket has not taken, in
// order; a Send never writes while the queue is non-empty. Running-connection
// errors never raise: failed reads count as no data, failed writes leave data
// queued, a dead connection shows as 103.
#pragma once
#include <cstdint>

#include "shell/UMessageSys.h"
#include "transport/UTransport.h"

class CPtrList;
struct SRegularTransport;  // opaque outside this module

// An item that TakeUnsentData appends to a list (allocated with UMemory::New,
// owned by the list's owner): a pointer, its size, and whether the pointer is
// a plain copy (free it with UMemory::Dispose) or a transport buffer (free it
// with URegularTransport::DisposeBuffer). TakeUnsentData always gives
// transport buffers (isCopy false).
struct SSavedSend {
  void* data;
  uint32_t size;
  bool isCopy;
};

namespace URegularTransport {

// Starts the socket layer (idempotent). Part of UTransport::Init.
void Init();

// protocol: kTCPProtocol or kUDPProtocol, else (errorType_Transport, 107).
// Socket set-up failures raise the translated socket error.
SRegularTransport* New(uint32_t protocol);
// Closes the socket, frees everything, and flushes this transport's queued
// messages when it has a handler and a non-nil object. Nil is ignored.
void Dispose(SRegularTransport* t);

// object is what the messages carry (the UTransport handle). A tunnel may pass
// nil; its queued messages then cannot be told apart from those of its other
// connections, so Dispose leaves them to the tunnel. Nil t raises.
void SetMessageHandler(SRegularTransport* t, TMessageProc proc, void* context, void* object);
void SetLocalIP(SRegularTransport* t, uint32_t host);  // nil raises
// Binds (TCP listeners with SO_REUSEADDR) and, for TCP, listens with a
// backlog of 10. Nil raises; bad size/type raises (errorType_Transport, 101).
void Listen(SRegularTransport* t, const SIPAddress* address, uint32_t size);
// Nil when nothing is pending (or t is nil). The new record has no handler.
SRegularTransport* Accept(SRegularTransport* t, SIPAddress* outAddress, uint32_t* ioSize);

bool IsConnected(SRegularTransport* t);
// Shuts the sending side (the peer sees the close) and drops queued data.
void Disconnect(SRegularTransport* t);
bool IsDisconnecting(SRegularTransport* t);  // a close waits for the queue

void Send(SRegularTransport* t, const void* data, uint32_t size);  // nil raises
uint32_t Receive(SRegularTransport* t, void* buffer, uint32_t maxSize);
uint32_t GetReceiveSize(SRegularTransport* t);
bool ReceiveFrom(SRegularTransport* t, SIPAddress* outAddress, uint32_t* ioAddressSize,
                 void* buffer, uint32_t* ioSize);

// Tunnel operations.
// Holds notice 100 back until count bytes are stored ahead; 0 turns it off.
void SetReceiveThreshold(SRegularTransport* t, uint32_t count);  // nil raises
// Everything available, read-ahead bytes first, as one new transport buffer
// owned by the caller. False (nil, 0) when there is nothing.
bool ReceiveAll(SRegularTransport* t, void** outBuffer, uint32_t* outSize);
// Queues a transport buffer without a copy; takes ownership. Nil t or buffer
// raises (errorType_Misc, 2).
void SendBuffer(SRegularTransport* t, void* buffer);
void CloseWhenSent(SRegularTransport* t);  // nil ignored
uint32_t GetUnsentSize(SRegularTransport* t);
// Moves the queued buffers of which nothing has been written into list as
// SSavedSend items, in order; a partly written buffer is dropped whole (its
// rest would reach a replacement connection as half a frame). The queue is
// empty afterwards.
void TakeUnsentData(SRegularTransport* t, CPtrList& list);

// Shared buffers: one block of bytes (a listing, say) queued on many
// connections without a copy. NewSharedBuffer gives the caller one reference;
// each queue entry that still holds unsent bytes of it holds another, and
// the block is freed when the last reference is released.
void* NewSharedBuffer(uint32_t size);
void ReleaseSharedBuffer(void* buffer);  // nil ignored
// Sends the first size bytes of a shared buffer (sharedBuffer must be what
// NewSharedBuffer returned) exactly as Send would, but what the socket does
// not take at once is queued as a reference, not a copy. Nil t or data, a
// damaged block or a size beyond it raises (errorType_Misc, 2).
void SendShared(SRegularTransport* t, const void* sharedBuffer, uint32_t size);

// Transport buffers: a block whose data can be queued without a copy.
void* NewBuffer(uint32_t size);
uint32_t GetBufferSize(const void* buffer);  // 0 for nil
void DisposeBuffer(void* buffer);            // nil ignored

}  // namespace URegularTransport
