// UTransport: checks the handle and forwards to the implementation it was
// made with. Owns only the handle block; the implementation record belongs to
// URegularTransport or UHttpTransport. Also the IPv4 text conversions and the
// URL recogniser, which need no transport at all.
#include "transport/UTransport.h"

#include <cstring>

#include "foundation/UError.h"
#include "foundation/UMemory.h"
#include "foundation/UText.h"
#include "transport/UHttpTransport.h"
#include "transport/URegularTransport.h"

namespace {

// Module name passed with every error this file raises, so the error shows it came from the
// transport front end.
const char kModule[] = "UTransport";

// Valid only when t->isRegular is true; the flag set by NewHandle at creation is the only thing
// that tells the two record types apart.
SRegularTransport* Regular(TTransport t) {
  return static_cast<SRegularTransport*>(t->implementation);
}
SHttpTunnel* Tunnel(TTransport t) {
  return static_cast<SHttpTunnel*>(t->implementation);
}

// Every forwarding call passes its own __LINE__, so a nil-handle error names the entry point that
// got it.
void Check(TTransport t, Uint32 line) {
  if (t == nullptr) UError::Raise(errorType_Misc, 2, kModule, line);
}

// The block comes from NewClear and is filled only with the record and its kind; Dispose frees it
// with UMemory::Dispose.
TTransport NewHandle(void* implementation, bool isRegular) {
  auto t = static_cast<TTransport>(UMemory::NewClear(sizeof(STransport)));
  t->implementation = implementation;
  t->isRegular = isRegular;
  return t;
}

}  // namespace

namespace UTransport {

void Init() {
  URegularTransport::Init();
  UHttpTransport::Init();
}

bool IsAvailable() {
  return true;
}

// The protocol is checked before either implementation is created, so an unknown protocol
// allocates nothing.
TTransport New(uint32_t protocol, bool isRegular, uint32_t options) {
  if (protocol != kTCPProtocol && protocol != kUDPProtocol)
    UError::Raise(errorType_Transport, 107, kModule, __LINE__);
  if (isRegular) {
    SRegularTransport* r = URegularTransport::New(protocol);
    // If the handle cannot be allocated, the record just made is disposed before the exception
    // moves on, so the record is not left with no owner.
    try {
      return NewHandle(r, true);
    } catch (...) {
      URegularTransport::Dispose(r);
      throw;
    }
  }
  SHttpTunnel* h = UHttpTransport::New(protocol, options);
  try {
    return NewHandle(h, false);
  } catch (...) {
    UHttpTransport::Dispose(h);
    throw;
  }
}

// The record is freed by the module that made it, chosen by the same flag as every call, and only
// then is the handle block freed.
void Dispose(TTransport t) {
  if (t == nullptr) return;
  if (t->isRegular)
    URegularTransport::Dispose(Regular(t));
  else
    UHttpTransport::Dispose(Tunnel(t));
  UMemory::Dispose(t);
}

void SetMessageHandler(TTransport t, TMessageProc proc, void* context) {
  Check(t, __LINE__);
  if (t->isRegular)
    URegularTransport::SetMessageHandler(Regular(t), proc, context, t);
  else
    UHttpTransport::SetMessageHandler(Tunnel(t), proc, context, t);
}

void SetLocalIP(TTransport t, uint32_t host) {
  Check(t, __LINE__);
  if (t->isRegular)
    URegularTransport::SetLocalIP(Regular(t), host);
  else
    UHttpTransport::SetLocalIP(Tunnel(t), host);
}

void Listen(TTransport t, const SIPAddress* address, uint32_t size) {
  Check(t, __LINE__);
  if (t->isRegular)
    URegularTransport::Listen(Regular(t), address, size);
  else
    UHttpTransport::Listen(Tunnel(t), address, size);
}

// A nil result from the implementation means no connection is pending; it is passed through as
// nil, not raised. A record that was accepted gets the same rollback as in New if wrapping it
// fails.
TTransport Accept(TTransport t, SIPAddress* outAddress, uint32_t* ioSize) {
  Check(t, __LINE__);
  if (t->isRegular) {
    SRegularTransport* r = URegularTransport::Accept(Regular(t), outAddress, ioSize);
    if (r == nullptr) return nullptr;
    try {
      return NewHandle(r, true);
    } catch (...) {
      URegularTransport::Dispose(r);
      throw;
    }
  }
  SHttpTunnel* h = UHttpTransport::Accept(Tunnel(t), outAddress, ioSize);
  if (h == nullptr) return nullptr;
  try {
    return NewHandle(h, false);
  } catch (...) {
    UHttpTransport::Dispose(h);
    throw;
  }
}

bool IsConnected(TTransport t) {
  Check(t, __LINE__);
  return t->isRegular ? URegularTransport::IsConnected(Regular(t))
                      : UHttpTransport::IsConnected(Tunnel(t));
}

void Disconnect(TTransport t) {
  Check(t, __LINE__);
  if (t->isRegular)
    URegularTransport::Disconnect(Regular(t));
  else
    UHttpTransport::Disconnect(Tunnel(t));
}

bool IsDisconnecting(TTransport t) {
  Check(t, __LINE__);
  return t->isRegular ? URegularTransport::IsDisconnecting(Regular(t))
                      : UHttpTransport::IsDisconnecting(Tunnel(t));
}

void Send(TTransport t, const void* data, uint32_t size) {
  Check(t, __LINE__);
  if (t->isRegular)
    URegularTransport::Send(Regular(t), data, size);
  else
    UHttpTransport::Send(Tunnel(t), data, size);
}

uint32_t Receive(TTransport t, void* buffer, uint32_t maxSize) {
  Check(t, __LINE__);
  return t->isRegular ? URegularTransport::Receive(Regular(t), buffer, maxSize)
                      : UHttpTransport::Receive(Tunnel(t), buffer, maxSize);
}

uint32_t GetReceiveSize(TTransport t) {
  Check(t, __LINE__);
  return t->isRegular ? URegularTransport::GetReceiveSize(Regular(t))
                      : UHttpTransport::GetReceiveSize(Tunnel(t));
}

bool ReceiveFrom(TTransport t, SIPAddress* outAddress, uint32_t* ioAddressSize, void* buffer,
                 uint32_t* ioSize) {
  Check(t, __LINE__);
  return t->isRegular
             ? URegularTransport::ReceiveFrom(Regular(t), outAddress, ioAddressSize, buffer, ioSize)
             : UHttpTransport::ReceiveFrom(Tunnel(t), outAddress, ioAddressSize, buffer, ioSize);
}

uint32_t IPAddressToText(uint32_t host, char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return 0;
  Uint8 octet[4];
  std::memcpy(octet, &host, sizeof octet);  // memory order: first octet first
  return UText::Format(buffer, bufferSize, "%d.%d.%d.%d", int(octet[0]), int(octet[1]),
                       int(octet[2]), int(octet[3]));
}

// Each of the first three parts ends at a "." among its next three characters;
// the fourth is whatever is left, cut to three characters, so "1.2.3.1000"
// reads as 1.2.3.100. Characters past the text are never looked at.
bool TextToIPAddress(const uint8_t* text, uint32_t* outHost) {
  // Cleared before any check, so every false return leaves *outHost at 0, not at a partly parsed
  // address.
  if (outHost != nullptr) *outHost = 0;
  if (text == nullptr || text[0] < 7) return false;
  const Uint8* chars = text + 1;
  const Uint32 length = text[0];
  Uint8 octet[4];
  Uint32 pos = 0;
  for (int part = 0; part < 4; part++) {
    if (pos >= length) return false;
    Uint32 partLength = 0;
    if (part < 3) {
      for (Uint32 n = 1; n <= 3; n++) {
        if (pos + n < length && chars[pos + n] == '.') {
          partLength = n;
          break;
        }
      }
      if (partLength == 0) return false;
    } else {
      partLength = length - pos < 3 ? length - pos : 3;
    }
    Uint32 start = pos;
    Uint32 digits = partLength;
    // Leading zeros are skipped but one digit is always kept, so "010" reads as 10 and "000" as 0.
    while (digits > 1 && chars[start] == '0') {
      start++;
      digits--;
    }
    // Each kept character must be a digit, so a separator at the part's start, as in "1..2.3",
    // makes the whole parse fail.
    for (Uint32 i = 0; i < digits; i++)
      if (!UText::IsDigit(chars[start + i])) return false;
    Int32 value = UText::TextToInteger(chars + start, digits, 0, 10);
    if (value < 0 || value > 255) return false;
    octet[part] = static_cast<Uint8>(value);
    pos += partLength + 1;  // past the separator
  }
  // Octets are stored first at the lowest address, the same order IPAddressToText reads back.
  if (outHost != nullptr) std::memcpy(outHost, octet, sizeof octet);
  return true;
}

bool SplitURL(const char* text, uint32_t size, uint32_t* outHostOffset, uint32_t* outHostSize) {
  if (text == nullptr) return false;
  // The first ':' decides. Text with no colon at all is not a URL.
  const void* colonAt = UMemory::SearchByte(':', text, size);
  if (colonAt == nullptr) return false;
  Uint32 pos = static_cast<Uint32>(static_cast<const char*>(colonAt) - text) + 1;
  // At least two characters must follow the colon. Example: in "a:b" only one does, so it is
  // refused.
  if (size - pos < 2) return false;
  if (text[pos] == '\\') return false;  // "C:\..." is a path, not a URL
  if (text[pos] == '/') {
    pos++;
    if (pos < size && text[pos] == '/') pos++;
  }
  Uint32 end = pos;
  while (end < size && text[end] != '/') end++;
  if (outHostOffset != nullptr) *outHostOffset = pos;
  if (outHostSize != nullptr) *outHostSize = end - pos;
  return true;
}

}  // namespace UTransport
