// URegularTransport: the socket transport's records, send queue, receive paths
// and the turning of socket readiness into owner messages. The socket calls
// themselves live in the platform half, URegularTransport(P).cpp.
//
// Invariants: sendQueue..sendTail is the ordered list of bytes the socket has
// not taken; only its head may be partly written. receiveBuffer holds
// read-ahead bytes [receiveOffset, receiveEnd) and exists only while bytes
// are stored. A queue entry of a shared block holds one reference to it, and
// the block lives while any reference does. A datagram transport's
// read-ahead batch hands out datagrams [next, count) in arrival order before
// the socket is read again. A record is found from its socket's readiness
// report directly
// (the platform queue carries the record), so an event costs O(1) whatever
// the number of open transports.
#include "transport/URegularTransport.h"

#include <cstring>

#include "foundation/CPtrList.h"
#include "foundation/UDebug.h"
#include "foundation/UError.h"
#include "foundation/UMemory.h"
#include "shell/UApplication.h"
#include "transport/URegularTransport(P).h"

namespace OS = URegularTransport::Platform;

namespace {

const char kModule[] = "URegularTransport";
constexpr int kListenBacklog = 10;
constexpr Uint32 kBufferTag = 0x53656E64;  // marks a live transport buffer

// A block of bytes that many send queues refer to without copying it; freed
// when the last reference goes.
struct SSharedBlock {
  Uint32 refs;
  Uint32 size;
  Uint32 tag;
  Uint32 unused;
  Uint8* Data() { return reinterpret_cast<Uint8*>(this + 1); }
};
static_assert(sizeof(SSharedBlock) % 8 == 0, "shared buffer data stays aligned");
constexpr Uint32 kSharedTag = 0x53686172;

// One queued piece of outgoing data. Its bytes follow the header in the same
// block, or, when shared is set, lie in that shared block (one reference).
struct SSendBuffer {
  SSendBuffer* next;
  SSharedBlock* shared;
  const Uint8* external;  // the bytes inside the shared block
  Uint32 sentOffset;
  Uint32 size;
  Uint32 tag;
  Uint8* Data() { return reinterpret_cast<Uint8*>(this + 1); }
  const Uint8* Bytes() { return shared != nullptr ? external : Data(); }
};
static_assert(sizeof(SSendBuffer) % 8 == 0, "transport buffer data stays aligned");

// Datagrams read ahead in one system call and handed out one per ReceiveFrom.
constexpr Uint32 kBatchCount = 32;
constexpr Uint32 kBatchSlot = 1024;  // the largest capacity served from a batch
struct SDatagramBatch {
  Uint32 next;   // first datagram not handed out
  Uint32 count;  // datagrams stored
  bool wasFull;  // the last read filled every slot: the socket may hold more
  Uint32 sizes[kBatchCount];
  SIPAddress peers[kBatchCount];
  Uint8 slots[kBatchCount * kBatchSlot];
};

}  // namespace

struct SRegularTransport {
  int socket;
  SSendBuffer* sendQueue;
  SSendBuffer* sendTail;
  TMessageProc proc;
  void* context;
  void* object;
  Uint32 localIP;
  Uint8* receiveBuffer;
  Uint32 receiveCapacity;
  Uint32 receiveEnd;
  Uint32 receiveOffset;
  Uint32 receiveThreshold;
  bool isBound;
  bool isConnected;
  bool closeWhenSent;
  bool isStream;
  bool isListening;
  bool isSendingShut;         // our side has sent its close
  bool sendErrorReported;     // a failing socket is reported once, not per event
  SDatagramBatch* datagrams;  // read-ahead of a datagram transport, or nil
};

namespace {

void RaiseSocketError(long negativeErrno, Uint32 line) {
  UError::RaiseOSCode(UError::TranslateErrno(static_cast<int>(-negativeErrno)), kModule, line);
}

void CheckRecord(const SRegularTransport* t, Uint32 line) {
  if (t == nullptr) UError::Raise(errorType_Misc, 2, kModule, line);
}

SSendBuffer* HeaderOf(const void* data) {
  return reinterpret_cast<SSendBuffer*>(const_cast<Uint8*>(static_cast<const Uint8*>(data)) -
                                        sizeof(SSendBuffer));
}

SSharedBlock* SharedOf(const void* data) {
  return reinterpret_cast<SSharedBlock*>(const_cast<Uint8*>(static_cast<const Uint8*>(data)) -
                                         sizeof(SSharedBlock));
}

void ReleaseShared(SSharedBlock* s) {
  if (--s->refs > 0) return;
  s->tag = 0;
  UMemory::Dispose(s);
}

void FreeSendBuffer(SSendBuffer* b) {
  b->tag = 0;
  if (b->shared != nullptr) ReleaseShared(b->shared);
  UMemory::Dispose(b);
}

// Frees the whole queue. A buffer without its tag means the chain is damaged;
// it is reported and the rest is left alone rather than freeing garbage.
void FreeSendQueue(SRegularTransport* t) {
  SSendBuffer* b = t->sendQueue;
  t->sendQueue = t->sendTail = nullptr;
  while (b != nullptr) {
    if (b->tag != kBufferTag) {
      UDebug::Alert("URegularTransport::Dispose - bad send buffers!");
      return;
    }
    SSendBuffer* next = b->next;
    FreeSendBuffer(b);
    b = next;
  }
}

void FreeReceiveBuffer(SRegularTransport* t) {
  if (t->receiveBuffer != nullptr) UMemory::Dispose(t->receiveBuffer);
  t->receiveBuffer = nullptr;
  t->receiveCapacity = t->receiveEnd = t->receiveOffset = 0;
}

Uint32 Stored(const SRegularTransport* t) {
  return t->receiveEnd - t->receiveOffset;
}

void Post(SRegularTransport* t, Uint32 code) {
  if (t->proc != nullptr)
    UApplication::PostMessage(code, nullptr, 0, 0, t->proc, t->context, t->object);
}

void Enqueue(SRegularTransport* t, SSendBuffer* b) {
  b->next = nullptr;
  if (t->sendTail != nullptr)
    t->sendTail->next = b;
  else
    t->sendQueue = b;
  t->sendTail = b;
}

// Writes what the socket takes at once; only for an empty queue.
Uint32 WriteNow(SRegularTransport* t, const void* data, Uint32 size) {
  long n = OS::Send(t->socket, data, size);
  return n > 0 ? static_cast<Uint32>(n) : 0;
}

void ShutSending(SRegularTransport* t) {
  if (t->isSendingShut) return;
  t->isSendingShut = true;
  OS::ShutdownSending(t->socket);
}

void DrainSendQueue(SRegularTransport* t) {
  while (SSendBuffer* b = t->sendQueue) {
    Uint32 left = b->size - b->sentOffset;
    long n = OS::Send(t->socket, b->Bytes() + b->sentOffset, left);
    if (n == static_cast<long>(left)) {
      t->sendQueue = b->next;
      if (t->sendQueue == nullptr) t->sendTail = nullptr;
      FreeSendBuffer(b);
      continue;
    }
    if (n > 0) {
      b->sentOffset += static_cast<Uint32>(n);
      break;
    }
    if (n < 0 && !OS::IsWouldBlock(n) && !OS::IsConnectionGone(n) && !t->sendErrorReported) {
      t->sendErrorReported = true;
      UDebug::Alert("Winsock error attempting to send data:  %d\rSize of data:  %lu",
                    int(UError::TranslateErrno(static_cast<int>(-n))),
                    unsigned(URegularTransport::GetUnsentSize(t)));  // the formatter reads 32 bits
    }
    break;
  }
  if (t->sendQueue == nullptr && t->closeWhenSent) ShutSending(t);
}

// Reads ahead toward the threshold and announces data once it is reached.
void ThresholdRead(SRegularTransport* t, Uint32 waiting) {
  if (Stored(t) < t->receiveThreshold && waiting > 0) {
    Uint32 want = t->receiveThreshold - Stored(t);
    if (want > waiting) want = waiting;
    if (t->receiveOffset > 0) {  // keep stored bytes at the front
      std::memmove(t->receiveBuffer, t->receiveBuffer + t->receiveOffset, Stored(t));
      t->receiveEnd -= t->receiveOffset;
      t->receiveOffset = 0;
    }
    if (t->receiveEnd + want > t->receiveCapacity) {
      Uint32 capacity = t->receiveEnd + want;
      t->receiveBuffer = static_cast<Uint8*>(t->receiveBuffer == nullptr
                                                 ? UMemory::New(capacity)
                                                 : UMemory::Reallocate(t->receiveBuffer, capacity));
      t->receiveCapacity = capacity;
    }
    long n = OS::Receive(t->socket, t->receiveBuffer + t->receiveEnd, want);
    if (n > 0) t->receiveEnd += static_cast<Uint32>(n);
    if (t->receiveEnd == 0) FreeReceiveBuffer(t);
  }
  if (Stored(t) >= t->receiveThreshold) {
    t->receiveThreshold = 0;
    Post(t, msgTransportDataArrived);
  }
}

void OnReadable(SRegularTransport* t) {
  if (t->proc == nullptr) return;
  if (!t->isStream) {
    Post(t, msgTransportDataArrived);
    return;
  }
  if (!t->isConnected) return;
  long waiting = OS::BytesWaiting(t->socket);
  if (waiting <= 0) return;  // nothing new (already taken, or end of stream)
  if (t->receiveThreshold == 0)
    Post(t, msgTransportDataArrived);
  else
    ThresholdRead(t, static_cast<Uint32>(waiting));
}

SRegularTransport* NewRecord(int fd, bool isStream) {
  SRegularTransport* t;
  try {
    t = static_cast<SRegularTransport*>(UMemory::NewClear(sizeof(SRegularTransport)));
  } catch (...) {
    OS::Close(fd);
    throw;
  }
  t->socket = fd;
  t->isStream = isStream;
  return t;
}

}  // namespace

void URegularTransport::Platform::HandleEvents(SRegularTransport* t, unsigned events) {
  try {
    if (t->isListening) {
      if (events & kEventRead) Post(t, msgTransportConnectRequest);
      return;
    }
    if (events & kEventWrite) DrainSendQueue(t);
    if (events & kEventRead) OnReadable(t);
    if ((events & kEventClose) && t->isStream && t->isConnected) {
      t->isConnected = false;
      Post(t, msgTransportDisconnected);
    }
  } catch (const SError&) {
    // Only an exhausted heap gets here; the notice is lost, the loop goes on.
  }
}

namespace URegularTransport {

void Init() {
  Platform::Init();
}

SRegularTransport* New(uint32_t protocol) {
  if (protocol != kTCPProtocol && protocol != kUDPProtocol)
    UError::Raise(errorType_Transport, 107, kModule, __LINE__);
  bool isStream = protocol == kTCPProtocol;
  int fd = OS::OpenSocket(isStream);
  if (fd < 0) RaiseSocketError(fd, __LINE__);
  SRegularTransport* t = NewRecord(fd, isStream);
  try {
    OS::Register(fd, t);
  } catch (...) {
    OS::Close(fd);
    UMemory::Dispose(t);
    throw;
  }
  return t;
}

void Dispose(SRegularTransport* t) {
  if (t == nullptr) return;
  OS::Close(t->socket);
  FreeReceiveBuffer(t);
  if (t->datagrams != nullptr) UMemory::Dispose(t->datagrams);
  FreeSendQueue(t);
  if (t->proc != nullptr && t->object != nullptr)
    UApplication::FlushMessages(t->proc, t->context, t->object);
  UMemory::Dispose(t);
}

void SetMessageHandler(SRegularTransport* t, TMessageProc proc, void* context, void* object) {
  CheckRecord(t, __LINE__);
  t->proc = proc;
  t->context = context;
  t->object = object;
}

void SetLocalIP(SRegularTransport* t, uint32_t host) {
  CheckRecord(t, __LINE__);
  if (host != t->localIP) {
    t->localIP = host;
    t->isBound = false;
  }
}

void Listen(SRegularTransport* t, const SIPAddress* address, uint32_t size) {
  CheckRecord(t, __LINE__);
  if (address == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  if (size < sizeof(SIPAddress) || address->type != kIPAddressType)
    UError::Raise(errorType_Transport, 101, kModule, __LINE__);
  int r = OS::Bind(t->socket, t->localIP, address->port, t->isStream);
  if (r < 0) RaiseSocketError(r, __LINE__);
  t->isBound = true;
  if (t->isStream) {
    r = OS::Listen(t->socket, kListenBacklog);
    if (r < 0) RaiseSocketError(r, __LINE__);
    t->isListening = true;
  }
}

SRegularTransport* Accept(SRegularTransport* t, SIPAddress* outAddress, uint32_t* ioSize) {
  if (t == nullptr) return nullptr;
  SIPAddress peer;
  int fd = OS::Accept(t->socket, &peer);
  if (fd < 0) return nullptr;
  OS::Rearm(t->socket);  // announce the next pending connection, if any
  if (outAddress != nullptr && ioSize != nullptr) {
    if (*ioSize >= sizeof(SIPAddress)) {
      *outAddress = peer;
      *ioSize = sizeof(SIPAddress);
    } else {
      *ioSize = 0;
    }
  }
  SRegularTransport* c = NewRecord(fd, t->isStream);
  c->isConnected = true;
  try {
    OS::Register(fd, c);
  } catch (...) {
    OS::Close(fd);
    UMemory::Dispose(c);
    throw;
  }
  return c;
}

bool IsConnected(SRegularTransport* t) {
  return t != nullptr && t->isConnected;
}

void Disconnect(SRegularTransport* t) {
  if (t == nullptr) return;
  ShutSending(t);
  FreeSendQueue(t);
}

bool IsDisconnecting(SRegularTransport* t) {
  return t != nullptr && t->closeWhenSent;
}

void Send(SRegularTransport* t, const void* data, uint32_t size) {
  CheckRecord(t, __LINE__);
  if (size == 0) return;
  if (data == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  Uint32 written = t->sendQueue == nullptr ? WriteNow(t, data, size) : 0;
  if (written == size) return;
  Uint32 rest = size - written;
  void* copy = NewBuffer(rest);
  std::memcpy(copy, static_cast<const Uint8*>(data) + written, rest);
  Enqueue(t, HeaderOf(copy));
}

void SendBuffer(SRegularTransport* t, void* buffer) {
  CheckRecord(t, __LINE__);
  if (buffer == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  SSendBuffer* b = HeaderOf(buffer);
  if (t->sendQueue == nullptr) {
    b->sentOffset = b->size == 0 ? 0 : WriteNow(t, buffer, b->size);
    if (b->sentOffset == b->size) {
      FreeSendBuffer(b);
      return;
    }
  }
  Enqueue(t, b);
}

void CloseWhenSent(SRegularTransport* t) {
  if (t == nullptr) return;
  if (t->sendQueue == nullptr)
    Disconnect(t);
  else
    t->closeWhenSent = true;
}

uint32_t GetUnsentSize(SRegularTransport* t) {
  Uint32 total = 0;
  if (t == nullptr) return 0;
  for (SSendBuffer* b = t->sendQueue; b != nullptr; b = b->next) total += b->size - b->sentOffset;
  return total;
}

void TakeUnsentData(SRegularTransport* t, CPtrList& list) {
  CheckRecord(t, __LINE__);
  while (SSendBuffer* b = t->sendQueue) {
    // The written part of a partly written buffer went down with the old
    // connection, and a tunnel's replacement starts at a frame boundary: its
    // rest would arrive as half a frame, so it is dropped whole.
    if (b->sentOffset > 0) {
      t->sendQueue = b->next;
      FreeSendBuffer(b);
      continue;
    }
    if (b->shared != nullptr) {
      // The salvaged bytes must be the list's own: copy them out of the
      // shared block into a plain buffer that takes this entry's place.
      Uint32 left = b->size - b->sentOffset;
      SSendBuffer* copy = HeaderOf(NewBuffer(left));
      std::memcpy(copy->Data(), b->external + b->sentOffset, left);
      copy->next = b->next;
      if (t->sendTail == b) t->sendTail = copy;
      t->sendQueue = copy;
      FreeSendBuffer(b);
      b = copy;
    }
    // The item is made before the buffer leaves the queue: if it cannot be
    // made, nothing is lost or leaked.
    auto item = static_cast<SSavedSend*>(UMemory::New(sizeof(SSavedSend)));
    item->data = b->Data();
    item->size = b->size;
    item->isCopy = false;
    try {
      list.AddItem(item);
    } catch (...) {
      UMemory::Dispose(item);
      throw;
    }
    t->sendQueue = b->next;
    b->next = nullptr;
  }
  t->sendTail = nullptr;
}

uint32_t Receive(SRegularTransport* t, void* buffer, uint32_t maxSize) {
  if (t == nullptr || buffer == nullptr || maxSize == 0) return 0;
  Uint8* out = static_cast<Uint8*>(buffer);
  Uint32 copied = Stored(t) < maxSize ? Stored(t) : maxSize;
  if (copied > 0) {
    std::memcpy(out, t->receiveBuffer + t->receiveOffset, copied);
    t->receiveOffset += copied;
    if (Stored(t) == 0) FreeReceiveBuffer(t);
  }
  Uint32 asked = maxSize - copied;
  Uint32 got = 0;
  if (asked > 0) {
    long n = OS::Receive(t->socket, out + copied, asked);
    got = n > 0 ? static_cast<Uint32>(n) : 0;
    // A read that filled the request may have left bytes behind; they get a
    // fresh notice, as the data that nobody has looked at yet.
    if (got == asked && OS::BytesWaiting(t->socket) > 0) OS::Rearm(t->socket);
  }
  if (copied + got == 0) return 0;
  t->receiveThreshold = 0;
  return copied + got;
}

uint32_t GetReceiveSize(SRegularTransport* t) {
  if (t == nullptr) return 0;
  long waiting = OS::BytesWaiting(t->socket);
  return Stored(t) + (waiting > 0 ? static_cast<Uint32>(waiting) : 0);
}

// Datagrams are read ahead a batch at a time when the capacity allows (one
// system call instead of one per datagram). A read-ahead datagram was cut at
// kBatchSlot bytes, which is exact for every capacity up to that.
bool ReceiveFrom(SRegularTransport* t, SIPAddress* outAddress, uint32_t* ioAddressSize,
                 void* buffer, uint32_t* ioSize) {
  long n = -1;
  SIPAddress peer;
  SDatagramBatch* batch = t != nullptr ? t->datagrams : nullptr;
  const bool usable = t != nullptr && ioSize != nullptr && (buffer != nullptr || *ioSize == 0);
  if (usable && *ioSize <= kBatchSlot && !t->isStream) {
    if (batch == nullptr || batch->next == batch->count) {
      if (batch == nullptr) {
        batch = t->datagrams = static_cast<SDatagramBatch*>(UMemory::New(sizeof(SDatagramBatch)));
        batch->next = batch->count = 0;
      }
      long got = OS::ReceiveMany(t->socket, batch->slots, kBatchSlot, kBatchCount, batch->sizes,
                                 batch->peers);
      batch->next = 0;
      batch->count = got > 0 ? static_cast<Uint32>(got) : 0;
      batch->wasFull = batch->count == kBatchCount;
    }
    if (batch->next < batch->count) {
      const Uint32 i = batch->next++;
      n = batch->sizes[i] < *ioSize ? batch->sizes[i] : *ioSize;
      if (n > 0) std::memcpy(buffer, batch->slots + i * kBatchSlot, static_cast<size_t>(n));
      peer = batch->peers[i];
    }
  } else if (usable && batch != nullptr && batch->next < batch->count) {
    // A larger capacity than before: what was read ahead goes out first.
    const Uint32 i = batch->next++;
    n = batch->sizes[i];
    std::memcpy(buffer, batch->slots + i * kBatchSlot, static_cast<size_t>(n));
    peer = batch->peers[i];
  } else if (usable) {
    n = OS::ReceiveFrom(t->socket, buffer, *ioSize, &peer);
  }
  if (n < 0) {
    if (ioSize != nullptr) *ioSize = 0;
    if (ioAddressSize != nullptr) *ioAddressSize = 0;
    return false;
  }
  *ioSize = static_cast<Uint32>(n);  // a longer datagram was cut to the capacity
  if (ioAddressSize != nullptr) {
    if (outAddress != nullptr && *ioAddressSize >= sizeof(SIPAddress)) {
      *outAddress = peer;
      *ioAddressSize = sizeof(SIPAddress);
    } else {
      *ioAddressSize = 0;
    }
  }
  // What is left gets a notice of its own: read-ahead datagrams by a message
  // (one queued notice stands for all of them), the socket by a fresh
  // readiness report once a batch was used up.
  if (batch != nullptr && batch->next < batch->count) {
    if (t->proc != nullptr && t->object != nullptr)
      UApplication::ReplaceMessage(msgTransportDataArrived, nullptr, 0, 0, t->proc, t->context,
                                   t->object);
    else
      Post(t, msgTransportDataArrived);
  } else if (batch == nullptr || batch->wasFull) {
    OS::Rearm(t->socket);
  }
  return true;
}

void SetReceiveThreshold(SRegularTransport* t, uint32_t count) {
  CheckRecord(t, __LINE__);
  t->receiveThreshold = count;
  if (count == 0) return;
  long waiting = OS::BytesWaiting(t->socket);
  if (waiting > 0) ThresholdRead(t, static_cast<Uint32>(waiting));
}

bool ReceiveAll(SRegularTransport* t, void** outBuffer, uint32_t* outSize) {
  if (outBuffer != nullptr) *outBuffer = nullptr;
  if (outSize != nullptr) *outSize = 0;
  if (t == nullptr || outBuffer == nullptr || outSize == nullptr) return false;
  Uint32 stored = Stored(t);
  long w = OS::BytesWaiting(t->socket);
  Uint32 waiting = w > 0 ? static_cast<Uint32>(w) : 0;
  if (stored + waiting == 0) return false;
  Uint8* all = static_cast<Uint8*>(NewBuffer(stored + waiting));
  if (stored > 0) std::memcpy(all, t->receiveBuffer + t->receiveOffset, stored);
  FreeReceiveBuffer(t);
  Uint32 got = 0;
  if (waiting > 0) {
    long n = OS::Receive(t->socket, all + stored, waiting);
    got = n > 0 ? static_cast<Uint32>(n) : 0;
  }
  if (stored + got == 0) {
    DisposeBuffer(all);
    return false;
  }
  HeaderOf(all)->size = stored + got;
  *outBuffer = all;
  *outSize = stored + got;
  t->receiveThreshold = 0;
  return true;
}

void* NewBuffer(uint32_t size) {
  if (size > UINT32_MAX - sizeof(SSendBuffer))
    UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  auto b = static_cast<SSendBuffer*>(UMemory::New(Uint32(sizeof(SSendBuffer) + size)));
  b->next = nullptr;
  b->shared = nullptr;
  b->external = nullptr;
  b->sentOffset = 0;
  b->size = size;
  b->tag = kBufferTag;
  return b->Data();
}

void SendShared(SRegularTransport* t, const void* data, uint32_t size) {
  CheckRecord(t, __LINE__);
  if (data == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  SSharedBlock* s = SharedOf(data);
  if (s->tag != kSharedTag || size > s->size) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  if (size == 0) return;
  Uint32 written = t->sendQueue == nullptr ? WriteNow(t, data, size) : 0;
  if (written == size) return;
  auto b = static_cast<SSendBuffer*>(UMemory::New(sizeof(SSendBuffer)));
  b->shared = s;
  b->external = static_cast<const Uint8*>(data) + written;
  b->sentOffset = 0;
  b->size = size - written;
  b->tag = kBufferTag;
  ++s->refs;
  Enqueue(t, b);
}

void* NewSharedBuffer(uint32_t size) {
  if (size > UINT32_MAX - sizeof(SSharedBlock))
    UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  auto s = static_cast<SSharedBlock*>(UMemory::New(Uint32(sizeof(SSharedBlock) + size)));
  s->refs = 1;
  s->size = size;
  s->tag = kSharedTag;
  s->unused = 0;
  return s->Data();
}

void ReleaseSharedBuffer(void* buffer) {
  if (buffer != nullptr) ReleaseShared(SharedOf(buffer));
}

uint32_t GetBufferSize(const void* buffer) {
  return buffer == nullptr ? 0 : HeaderOf(buffer)->size;
}

void DisposeBuffer(void* buffer) {
  if (buffer != nullptr) FreeSendBuffer(HeaderOf(buffer));
}

}  // namespace URegularTransport
