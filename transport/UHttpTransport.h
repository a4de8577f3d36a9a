// UHttpTransport: the HTTP tunnel, a byte stream carried over two HTTP/1.0
// connections. To its owner a tunnel is an ordinary stream transport; each
// operation is the namesake of a UTransport operation on the tunnel record.
// All operations except Dispose raise (errorType_Misc, 2) for a nil record.
//
// One tunnel is a GET connection (server to client) and a POST connection
// (client to server), paired by the identifier in their request lines. Either
// half may break and be replaced by the client within 30 s without the owner
// noticing; idle tunnels are kept alive with padding. Timing comes from the
// shell's clock and timers, so a substituted clock drives it in tests.
#pragma once
#include <cstdint>

#include "shell/UMessageSys.h"
#include "transport/UTransport.h"

struct SHttpTunnel;

namespace UHttpTransport {

void Init();  // starts the tunnel housekeeping; part of UTransport::Init

SHttpTunnel* New(uint32_t protocol, uint32_t options);
void Dispose(SHttpTunnel* t);
// object: what the owner's messages carry (the UTransport handle).
void SetMessageHandler(SHttpTunnel* t, TMessageProc proc, void* context, void* object);
void SetLocalIP(SHttpTunnel* t, uint32_t host);
void Listen(SHttpTunnel* t, const SIPAddress* address, uint32_t size);
SHttpTunnel* Accept(SHttpTunnel* t, SIPAddress* outAddress, uint32_t* ioSize);
bool IsConnected(SHttpTunnel* t);
void Disconnect(SHttpTunnel* t);
bool IsDisconnecting(SHttpTunnel* t);
void Send(SHttpTunnel* t, const void* data, uint32_t size);
uint32_t Receive(SHttpTunnel* t, void* buffer, uint32_t maxSize);
uint32_t GetReceiveSize(SHttpTunnel* t);
bool ReceiveFrom(SHttpTunnel* t, SIPAddress* outAddress, uint32_t* ioAddressSize, void* buffer,
                 uint32_t* ioSize);

// Diagnostics: accepted connections not yet part of a tunnel, connections
// still closing, and whether a tunnel waits for a replacement half.
uint32_t GetPendingCount();
uint32_t GetClosingCount();
bool IsAwaitingReplacement(SHttpTunnel* t);

}  // namespace UHttpTransport
