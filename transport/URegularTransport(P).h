// The socket transport's platform half: POSIX IPv4 sockets and their
// registration with the shell's platform queue. Nothing here raises or
// allocates; failures come back as negative errno values (-EAGAIN ...), which
// the portable half translates and decides about.
//
// Invariants: every socket is non-blocking and close-on-exec; sends never
// raise SIGPIPE; a registered socket is edge-triggered, so readiness is
// reported once per change, and Rearm asks for a fresh report of what is
// ready now (the way a socket layer re-announces data left after a read).
#pragma once
#include <cstdint>

#include "transport/UTransport.h"

struct SRegularTransport;

namespace URegularTransport::Platform {

enum : unsigned { kEventRead = 1, kEventWrite = 2, kEventClose = 4 };

// Called for every readiness report of a registered socket.
void HandleEvents(SRegularTransport* t, unsigned events);  // portable half

void Init();

// Socket with a 65536-byte send buffer; the descriptor or -errno.
int OpenSocket(bool isStream);
// reuseAddress: TCP listeners only (a restart is not refused by old
// connections in TIME_WAIT; a second listener is still refused).
int Bind(int fd, uint32_t host, uint16_t port, bool reuseAddress);
int Listen(int fd, int backlog);
// The accepted descriptor (non-blocking, close-on-exec, no send coalescing
// delay) or -errno.
int Accept(int fd, SIPAddress* outPeer);
long Send(int fd, const void* data, uint32_t size);
long Receive(int fd, void* buffer, uint32_t size);  // 0 = end of stream
// A datagram longer than size is cut to size (the rest is lost).
long ReceiveFrom(int fd, void* buffer, uint32_t size, SIPAddress* outPeer);
// Up to count datagrams in one call into count slots of slotSize bytes each
// (longer ones cut to slotSize); sizes and senders per slot. The number
// received or -errno.
long ReceiveMany(int fd, uint8_t* slots, uint32_t slotSize, uint32_t count, uint32_t* outSizes,
                 SIPAddress* outPeers);
long BytesWaiting(int fd);
void ShutdownSending(int fd);
void Close(int fd);  // unregisters first when registered

void Register(int fd, SRegularTransport* t);
void Rearm(int fd);

bool IsWouldBlock(long error);      // nothing can be done now
bool IsConnectionGone(long error);  // the peer reset or vanished

}  // namespace URegularTransport::Platform
