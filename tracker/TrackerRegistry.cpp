// The registry of announced servers: lookup by the CRC-32 of the name
// (binary search), identity rules, rename, the per-address limit, expiry and
// the user total. All storage is reserved before anything changes, so an
// allocation failure leaves the registry as it was.
#include <cstring>

#include "foundation/UMemory.h"
#include "shell/UClock.h"
#include "tracker/TrackerServ.h"

namespace {

bool SameName(const SMyServerInfo* s, TPString name) {
  const Uint8* stored = s->Name();
  return stored[0] == name[0] && std::memcmp(stored + 1, name + 1, name[0]) == 0;
}

// Binary search of the 1-based counter list; *outIndex is the counter's index
// or the index at which one for ip keeps the order.
bool FindIPCount(const CPtrList& list, Uint32 ip, Uint32* outIndex) {
  Uint32 low = 1, high = list.mCount;
  while (low <= high) {
    Uint32 middle = low + (high - low) / 2;
    Uint32 value = static_cast<const SMyIPCount*>(list.mItems[middle - 1])->mIP;
    if (value == ip) {
      *outIndex = middle;
      return true;
    }
    if (ip < value) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  *outIndex = low;
  return false;
}

}  // namespace

bool CMyApplication::FindServerByKey(Uint32 key, Uint32* outPos) const {
  // Lower bound: the first entry whose key is not below key.
  Uint32 low = 0, high = mServerList.GetCount();
  while (low < high) {
    Uint32 middle = low + (high - low) / 2;
    if (mServerList.GetAt(middle)->mKey < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  *outPos = low;
  return low < mServerList.GetCount() && mServerList.GetAt(low)->mKey == key;
}

bool CMyApplication::FindServerByAddress(const SIPAddress& address, Uint32* outPos) const {
  return mServerList.FindByAddress(address.host, address.port, outPos);
}

void CMyApplication::RegisterServer(const SIPAddress& address, Uint16 users, Uint16 reserved,
                                    Uint32 serverID, TPString name, TPString description) {
  if (!name || name[0] == 0 || !description) return;
  mServerList.Reserve(SMyServerInfo::SizeFor(name[0], description[0]));
  const Uint32 key = UMemory::Checksum(name + 1, name[0], 0xFFFFFFFF);

  Uint32 insertPos = 0;
  Uint32 matchPos = 0;
  bool matched = false;
  if (FindServerByKey(key, &insertPos)) {
    // insertPos is the first entry bearing the key; a new name with this key
    // goes ahead of the others.
    for (Uint32 p = insertPos; p < mServerList.GetCount() && mServerList.GetAt(p)->mKey == key;
         ++p) {
      const SMyServerInfo* s = mServerList.GetAt(p);
      if (!SameName(s, name)) continue;
      if ((s->mIP == address.host && s->mPort == address.port) || s->mServerID == serverID) {
        matched = true;
        matchPos = p;
        break;
      }
      return;  // the name belongs to another server
    }
  } else {
    matched = FindServerByAddress(address, &matchPos);  // a server that changed its name
  }

  const SMyServerInfo fixed{key,   UClock::Seconds(), address.host, serverID, address.port,
                            users, reserved};
  if (matched) {
    const SMyServerInfo* old = mServerList.GetAt(matchPos);
    const Uint16 oldUsers = old->mUsers;
    const Uint32 oldKey = old->mKey;
    const Uint32 oldIP = old->mIP;
    if (oldIP != address.host) {
      if (!AdmitIP(address.host)) {
        RemoveServerAt(matchPos);
        return;
      }
      ReleaseIP(oldIP);
    }
    mServerList.RewriteAt(matchPos, fixed, name, description);
    mUserCount += Uint32(users) - Uint32(oldUsers);
    if (key != oldKey) {
      if (insertPos > matchPos) --insertPos;
      mServerList.Move(matchPos, insertPos);
    }
  } else {
    if (!AdmitIP(address.host)) return;
    mServerList.InsertAt(insertPos, fixed, name, description);
    ++mServerCount;
    mUserCount += users;
  }
  UpdateStats();
}

// Takes the entry at pos out of the registry and the totals; release says
// whether its address was counted.
void CMyApplication::RemoveEntry(Uint32 pos, bool release) {
  const SMyServerInfo* s = mServerList.GetAt(pos);
  mUserCount -= s->mUsers;
  if (release) ReleaseIP(s->mIP);
  mServerList.RemoveAt(pos);
  --mServerCount;
}

bool CMyApplication::RemoveServerAt(Uint32 pos) {
  if (mServerList.GetCount() == 0 || pos > mServerList.GetCount() - 1) return false;
  RemoveEntry(pos, true);
  UpdateStats();
  return true;
}

void CMyApplication::ExpireServers() {
  if (mServerList.GetCount() == 0) return;
  const Uint32 now = UClock::Seconds();
  for (Uint32 pos = mServerList.GetCount(); pos-- > 0;) {
    if (now - mServerList.GetAt(pos)->mLastSeen > kMaxServerAge) RemoveEntry(pos, true);
  }
  UpdateStats();
}

bool CMyApplication::AdmitIP(Uint32 ip) {
  if (mMaxServersPerIP == 0) return true;
  Uint32 index;
  if (FindIPCount(mIPCountList, ip, &index)) {
    auto* counter = static_cast<SMyIPCount*>(mIPCountList.GetItem(index));
    if (counter->mCount >= mMaxServersPerIP) return false;
    ++counter->mCount;
    return true;
  }
  auto* counter = static_cast<SMyIPCount*>(UMemory::New(sizeof(SMyIPCount)));
  counter->mIP = ip;
  counter->mCount = 1;
  try {
    mIPCountList.InsertItem(index, counter);
  } catch (...) {
    UMemory::Dispose(counter);
    throw;
  }
  return true;
}

bool CMyApplication::ReleaseIP(Uint32 ip) {
  Uint32 index;
  if (!FindIPCount(mIPCountList, ip, &index)) return false;
  auto* counter = static_cast<SMyIPCount*>(mIPCountList.GetItem(index));
  if (--counter->mCount == 0) {
    mIPCountList.RemoveItemAt(index);
    UMemory::Dispose(counter);
  }
  return true;
}

void CMyApplication::ClearIPCounts() {
  for (Uint32 i = 1; i <= mIPCountList.mCount; ++i) UMemory::Dispose(mIPCountList.GetItem(i));
  mIPCountList.Clear();
}

void CMyApplication::ApplyServersPerIP() {
  ClearIPCounts();
  if (mMaxServersPerIP == 0 || mServerList.GetCount() == 0) return;
  // From the highest key down, so of the servers sharing an address the ones
  // with the highest keys stay listed.
  for (Uint32 pos = mServerList.GetCount(); pos-- > 0;) {
    if (!AdmitIP(mServerList.GetAt(pos)->mIP)) RemoveEntry(pos, false);
  }
  UpdateStats();
}

void CMyApplication::DisposeServers() {
  mServerList.Clear();
  mServerCount = 0;
}
