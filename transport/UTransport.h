// UTransport: the one entry point through which the program uses the network.
// A transport is a handle over one of two implementations, fixed at creation:
// the socket transport (URegularTransport, TCP or UDP) or the HTTP tunnel
// (UHttpTransport). Every operation checks the handle and forwards.
//
// Contract: nothing here blocks and nothing calls the owner back directly.
// Every network event is posted (priority 0, no data, object = the handle) to
// the handler the owner registered; events are turned into messages only while
// the event loop runs, and the handler is read at that moment, so an event that
// happens while a transport has no handler is dropped, not queued.
// Failure is an SError; "nothing there" is nil, 0 or false, never an error.
// A nil handle raises (errorType_Misc, 2) naming this module, except Dispose.
#pragma once
#include <cstdint>

#include "shell/UMessageSys.h"

// Protocol numbers for UTransport::New.
constexpr uint32_t kTCPProtocol = 1;  // stream; the only protocol of the tunnel
constexpr uint32_t kUDPProtocol = 2;  // datagram; socket transport only

constexpr uint16_t kIPAddressType = 2;  // the only address kind accepted

// Transport message codes (100..106 are reserved for transports; these three
// are the ones posted in this program).
constexpr uint32_t msgTransportDataArrived = 100;
constexpr uint32_t msgTransportDisconnected = 103;
constexpr uint32_t msgTransportConnectRequest = 104;

// An IPv4 transport address, 12 bytes. host holds the four octets in network
// order (first octet at the lowest address), the representation of an IPv4
// address everywhere in the program; port is a plain number (5499 is 5499).
struct SIPAddress {
  uint16_t type;  // kIPAddressType
  uint16_t port;
  uint32_t host;  // 0 = any interface
  uint32_t reserved;
};
static_assert(sizeof(SIPAddress) == 12, "SIPAddress is 12 bytes");

// The handle the owner holds. Made by New or Accept, freed only by Dispose.
struct STransport {
  void* implementation;  // SRegularTransport* or SHttpTunnel*
  bool isRegular;        // true: socket transport; false: HTTP tunnel
};
using TTransport = STransport*;

namespace UTransport {

// Once at start-up, before any other call: starts the socket layer and the
// tunnel's housekeeping.
void Init();
bool IsAvailable();  // always true here

// options is reserved: pass 0. Unknown protocol: (errorType_Transport, 107).
TTransport New(uint32_t protocol, bool isRegular, uint32_t options = 0);
// Closes everything, drops this transport's queued messages, frees the handle.
// Nil is ignored.
void Dispose(TTransport t);

// A nil proc silences the transport.
void SetMessageHandler(TTransport t, TMessageProc proc, void* context);
// Interface to bind to (octets in network order, 0 = any); takes effect at
// the next bind, so call it before Listen.
void SetLocalIP(TTransport t, uint32_t host);
// size < 12 or type != kIPAddressType: (errorType_Transport, 101). A refused
// bind or listen raises the translated socket error (address in use: 8/112).
void Listen(TTransport t, const SIPAddress* address, uint32_t size);
// One pending incoming connection as a new connected handle without a handler,
// or nil. outAddress/ioSize: see SIPAddress capacity rules (12 or 0).
TTransport Accept(TTransport t, SIPAddress* outAddress, uint32_t* ioSize);

bool IsConnected(TTransport t);
void Disconnect(TTransport t);  // safe to call more than once
bool IsDisconnecting(TTransport t);

// Takes a copy of all size bytes; what the connection cannot take now is
// queued and written later, in order.
void Send(TTransport t, const void* data, uint32_t size);
uint32_t Receive(TTransport t, void* buffer, uint32_t maxSize);
uint32_t GetReceiveSize(TTransport t);
// One waiting datagram. ioSize in: capacity, out: bytes stored (a longer
// datagram is cut to the capacity and the rest lost). ioAddressSize in:
// capacity, out: 12 or 0. False with both sizes 0 when nothing waits.
bool ReceiveFrom(TTransport t, SIPAddress* outAddress, uint32_t* ioAddressSize, void* buffer,
                 uint32_t* ioSize);

// "%d.%d.%d.%d" cut at bufferSize, no terminator; returns characters written.
uint32_t IPAddressToText(uint32_t host, char* buffer, uint32_t bufferSize);
// text is a length-prefixed string. *outHost is set to 0 first.
bool TextToIPAddress(const uint8_t* text, uint32_t* outHost);
// Whether text is a URL, and where its host part lies.
bool SplitURL(const char* text, uint32_t size, uint32_t* outHostOffset, uint32_t* outHostSize);

}  // namespace UTransport
