// Server announcements: the reading loop of the UDP endpoint, the checks of
// one decoded announcement (completeness, password, ban) and the hand-over to
// the registry. Refused datagrams are dropped silently: no reply, no log.
#include <cstring>

#include "foundation/UMemory.h"
#include "shell/UApplication.h"
#include "tracker/AnnounceDatagram.h"
#include "tracker/TrackerServ.h"

namespace {

// Datagrams handled per event, so that a flood on the UDP port cannot starve
// the listing clients; the rest are read at a message posted for later.
constexpr int kDatagramsPerTurn = 256;

}  // namespace

void CMyApplication::HandleDatagrams() {
  if (!mUdpTransport) return;
  Uint8 buffer[kMaxDatagramSize];
  for (int n = 0; n < kDatagramsPerTurn; ++n) {
    SIPAddress address{};
    Uint32 addressSize = sizeof(address);
    Uint32 size = sizeof(buffer);
    if (!UTransport::ReceiveFrom(mUdpTransport, &address, &addressSize, buffer, &size)) return;
    SMyAnnouncement a;
    if (addressSize < sizeof(SIPAddress) || !DecodeAnnouncement(buffer, size, &a)) continue;
    address.port = a.port;
    AnnounceServer(address, a.users, a.reserved, a.serverID, a.name, a.description, a.password);
  }
  UApplication::PostMessage(msgTransportDataArrived, nullptr, 0, kPriorityNormal,
                            CApplication::MessageProc, this, mUdpTransport);
}

void CMyApplication::AnnounceServer(const SIPAddress& address, Uint16 users, Uint16 reserved,
                                    Uint32 serverID, TPString name, TPString description,
                                    TPString password) {
  if (!name || name[0] == 0 || !description || !password) return;
  if (!IsPasswordAccepted(password)) return;
  if (IsBanned(address)) return;
  RegisterServer(address, users, reserved, serverID, name, description);
}

// The CRC finds candidates quickly; the bytes decide, so a different
// password that happens to share a line's CRC is refused.
bool CMyApplication::IsPasswordAccepted(TPString password) const {
  if (!mPasswordTable) return true;
  if (!password || password[0] == 0) return false;
  const Uint32 crc = UMemory::Checksum(password + 1, password[0], 0xFFFFFFFF);
  for (Uint32 i = 0; i < mPasswordCount; ++i) {
    if (mPasswordTable[i] != crc) continue;
    const SMyTextSpan& line = mPasswordLines[i];
    if (line.length == password[0] &&
        std::memcmp(mPasswordText + line.offset, password + 1, line.length) == 0) {
      return true;
    }
  }
  return false;
}

bool CMyApplication::IsBanned(const SIPAddress& address) const {
  if (!mBanTable || mBanCount == 0) return false;
  return UMemory::SearchLongArray(address.host, mBanTable, mBanCount) != nullptr;
}
