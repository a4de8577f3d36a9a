// Listing connections: accepting, the 6-byte handshake ("TSYQ", version 1),
// the echo and the listing batches, removal once a connection reports itself
// closed. A connection is never closed by the tracker except after a wrong
// handshake; a second handshake on the same connection gets a second listing.
// Socket connections get the echo and every batch from one shared block that
// is encoded once per registry generation; tunnel connections get the same
// bytes as one echo and one send per batch.
#include <cstring>

#include "foundation/UMemory.h"
#include "tracker/TrackerServ.h"
#include "transport/URegularTransport.h"

namespace {

constexpr Uint8 kHandshake[6] = {'T', 'S', 'Y', 'Q', 0x00, 0x01};

// A shared listing larger than this is let go when a client leaves: queues
// still sending it keep it alive, and encoding it again costs little next to
// sending it, while an idle tracker then holds only its records.
constexpr Uint32 kKeptListingBytes = 256 * 1024;

}  // namespace

void CMyApplication::HandleClients() {
  AcceptClients(false);
  for (Uint32 i = 1; i <= mClientList.mCount;) {
    if (ServeClient(i)) ++i;  // a removed client's successor moved into i
  }
}

// Accepts every pending connection of both listeners. serveNew: look at each
// new connection at once (its data may have arrived with it).
void CMyApplication::AcceptClients(bool serveNew) {
  for (;;) {
    TTransport conn = nullptr;
    if (mTcpListener) conn = UTransport::Accept(mTcpListener, nullptr, nullptr);
    if (!conn && mHttpListener) conn = UTransport::Accept(mHttpListener, nullptr, nullptr);
    if (!conn) return;
    SMyClient* client = nullptr;
    try {
      UTransport::SetMessageHandler(conn, CApplication::MessageProc, this);
      client = static_cast<SMyClient*>(UMemory::NewClear(sizeof(SMyClient)));
      client->mConnection = conn;
      client->mSerial = ++mNextClientSerial;
      mClientIndex.emplace(conn, client);
      mClientList.AddItem(client);
    } catch (...) {
      mClientIndex.erase(conn);
      if (client) mClientList.RemoveItem(client);
      UMemory::Dispose(client);
      UTransport::Dispose(conn);
      throw;
    }
    // Client activity clears the error policy.
    mResetCount = 0;
    mErrorCount = 0;
    if (serveNew) ServeClient(mClientList.mCount);
  }
}

SMyClient* CMyApplication::FindClient(TTransport connection) const {
  auto it = mClientIndex.find(connection);
  return it == mClientIndex.end() ? nullptr : it->second;
}

bool CMyApplication::ServeClient(Uint32 index) {
  auto* client = static_cast<SMyClient*>(mClientList.GetItem(index));
  return client && ServeClient(client, index);
}

// The list is in order of acceptance, so a client's place is found by a binary
// search on its serial number: removing one connection costs no scan of the
// thousands that may sit idle before it.
Uint32 CMyApplication::FindClientIndex(const SMyClient* client) const {
  Uint32 low = 1, high = mClientList.mCount;
  while (low <= high) {
    const Uint32 mid = low + (high - low) / 2;
    const auto* item = static_cast<const SMyClient*>(mClientList.GetItem(mid));
    if (item->mSerial == client->mSerial) return mid;
    if (item->mSerial < client->mSerial) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return 0;
}

// index: the client's place in mClientList, or 0 when the caller does not
// know it; it is looked up only when the client must be removed, so an event
// on one connection costs the same however many are open.
bool CMyApplication::ServeClient(SMyClient* client, Uint32 index) {
  TTransport conn = client->mConnection;
  if (!UTransport::IsConnected(conn)) {
    if (index == 0) index = FindClientIndex(client);
    mClientList.RemoveItemAt(index);
    mClientIndex.erase(conn);
    UMemory::Dispose(client);
    UTransport::Dispose(conn);
    if (mListingCacheSize > kKeptListingBytes) DropListingCache();
    return false;
  }
  if (UTransport::IsDisconnecting(conn)) return true;
  if (UTransport::GetReceiveSize(conn) < sizeof(kHandshake)) return true;
  Uint8 handshake[sizeof(kHandshake)];
  Uint32 got = UTransport::Receive(conn, handshake, sizeof(handshake));
  if (got == sizeof(kHandshake) && std::memcmp(handshake, kHandshake, got) == 0) {
    if (conn->isRegular) {
      // Echo and batches in one write, from the listing shared by everyone.
      Uint32 size = 0;
      const void* listing = CurrentListing(&size);
      URegularTransport::SendShared(static_cast<SRegularTransport*>(conn->implementation), listing,
                                    size);
    } else {
      UTransport::Send(conn, handshake, got);
      SendServerList(conn);
    }
    ++mListingCount;
    UpdateStats();
  } else {
    UTransport::Disconnect(conn);
  }
  return true;
}

void CMyApplication::SendServerList(TTransport connection) {
  EncodeListing(
      mServerList,
      [](void* context, const Uint8* batch, Uint32 size) {
        UTransport::Send(static_cast<TTransport>(context), batch, size);
      },
      connection);
}

// The echo is the one valid handshake, so it belongs to the shared bytes.
const void* CMyApplication::CurrentListing(Uint32* outSize) {
  if (mListingCache && mListingGeneration == mServerList.GetGeneration()) {
    *outSize = mListingCacheSize;
    return mListingCache;
  }
  DropListingCache();
  struct SFill {
    Uint8* out;
    Uint32 used;
  } fill{nullptr, sizeof(kHandshake)};
  auto sink = [](void* context, const Uint8* batch, Uint32 size) {
    auto* f = static_cast<SFill*>(context);
    if (f->out) std::memcpy(f->out + f->used, batch, size);
    f->used += size;
  };
  EncodeListing(mServerList, sink, &fill);  // measures
  const Uint32 size = fill.used;
  auto* bytes = static_cast<Uint8*>(URegularTransport::NewSharedBuffer(size));
  std::memcpy(bytes, kHandshake, sizeof(kHandshake));
  fill = {bytes, sizeof(kHandshake)};
  EncodeListing(mServerList, sink, &fill);
  mListingCache = bytes;
  mListingCacheSize = size;
  mListingGeneration = mServerList.GetGeneration();
  *outSize = size;
  return bytes;
}

void CMyApplication::DropListingCache() {
  URegularTransport::ReleaseSharedBuffer(mListingCache);
  mListingCache = nullptr;
  mListingCacheSize = 0;
}

void CMyApplication::DisposeClients() {
  // Each record leaves the list before its connection is disposed, so an
  // error while disposing never leaves a freed record behind in the list.
  mClientIndex.clear();
  while (mClientList.mCount > 0) {
    auto* client = static_cast<SMyClient*>(mClientList.RemoveItemAt(mClientList.mCount));
    TTransport conn = client->mConnection;
    UMemory::Dispose(client);
    UTransport::Dispose(conn);
  }
  mClientList.Clear();
}
