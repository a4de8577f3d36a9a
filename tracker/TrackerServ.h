// CMyApplication: the tracker. One object owns every piece of tracker state:
// the settings read from the four files beside the executable, the registry of
// announced servers, the three network endpoints, the open listing
// connections, the expiry timer, the statistics window and its counters.
//
// Invariants: one thread (the event loop's). mServerCount == the registry's
// entry count; mUserCount == the sum of the listed servers' user counts;
// registry entries are sorted by key, equal keys adjacent, no two equal
// names; per-address counters exist only while mMaxServersPerIP != 0 and then
// count exactly the entries of each address. Every operation either completes
// or raises before it changed anything it cannot restore.
//
// The operations are spread over one file per concern: TrackerApp.cpp
// (life cycle, dispatch), TrackerRegistry.cpp, TrackerAnnounce.cpp,
// TrackerListing.cpp, TrackerSettings.cpp, TrackerErrors.cpp and
// TrackerWindows.cpp (everything that touches a window or an alert).
#pragma once

#include <unordered_map>

#include "foundation/CPtrList.h"
#include "foundation/Types.h"
#include "shell/CApplication.h"
#include "shell/UTimer.h"
#include "tracker/ListingBatches.h"
#include "tracker/ServerStore.h"
#include "tracker/SettingsText.h"
#include "tracker/TrackerTypes.h"
#include "transport/UTransport.h"

class CMyStatsWin;

class CMyApplication : public CApplication {
 public:
  CMyApplication();
  ~CMyApplication() override;

  // Start-up: settings, the three endpoints (an alert and no more endpoints
  // after the first that fails), the statistics window, the expiry timer.
  void StartTracker();

  void HandleError(const SError& err) override;
  void HandleTimer(TTimer timer) override;
  void HandleWindowCommand(void* window, const void* hit) override;
  void HandleMessage(void* object, uint32_t code, const void* data, uint32_t size) override;

  // Windows (TrackerWindows.cpp).
  void OpenOptions();
  void UpdateStats();

  // Registry.
  void RegisterServer(const SIPAddress& address, Uint16 users, Uint16 reserved, Uint32 serverID,
                      TPString name, TPString description);
  bool FindServerByKey(Uint32 key, Uint32* outPos) const;
  bool FindServerByAddress(const SIPAddress& address, Uint32* outPos) const;
  bool RemoveServerAt(Uint32 pos);
  void ExpireServers();
  bool AdmitIP(Uint32 ip);
  bool ReleaseIP(Uint32 ip);
  void ClearIPCounts();
  void ApplyServersPerIP();
  void DisposeServers();
  const CMyServerStore& GetServers() const { return mServerList; }

  // Announcements.
  void HandleDatagrams();
  void AnnounceServer(const SIPAddress& address, Uint16 users, Uint16 reserved, Uint32 serverID,
                      TPString name, TPString description, TPString password);
  bool IsPasswordAccepted(TPString password) const;
  bool IsBanned(const SIPAddress& address) const;

  // Listing connections.
  void HandleClients();
  void SendServerList(TTransport connection);
  void DisposeClients();

  // Settings files. The save operations replace the file whole (or remove
  // it when there is nothing to store); on failure the old file stays, the
  // setting in memory is read back from it, and the error is raised.
  void LoadBanList();
  void LoadPasswordList();
  void LoadTrackerIP();
  void LoadServersPerIP();
  void GetPasswordList(CPtrList& list);
  void GetBanList(CPtrList& list);
  void SavePasswordList(CPtrList& list);  // takes the items (SMyLoginInfo)
  void SaveBanList(CPtrList& list);       // takes the items (SMyPermBanInfo)
  void SaveTrackerIP();
  void SaveServersPerIP();
  // What the options window's Save does with the edited values: both lists
  // rewritten and reloaded; the limit saved and re-applied when it changed;
  // the address saved (and the restart notice posted) when it changed.
  void ApplyOptions(Uint32 trackerIP, Uint32 maxServersPerIP, CPtrList& passwords, CPtrList& bans);

  // Error policy.
  void Reset();

  // Fields, in the order of the original design.
  Uint16 mErrorCount = 0;
  Uint16 mResetCount = 0;
  CMyStatsWin* mStatsWin = nullptr;
  Uint32 mTrackerIP = 0;
  TTransport mUdpTransport = nullptr;
  TTransport mTcpListener = nullptr;
  TTransport mHttpListener = nullptr;
  TTimer mTimer = nullptr;
  CMyServerStore mServerList;
  Uint32 mServerCount = 0;
  CPtrList mIPCountList;  // SMyIPCount, sorted by mIP
  CPtrList mClientList;   // SMyClient, in order of acceptance
  Uint32* mBanTable = nullptr;
  Uint32* mPasswordTable = nullptr;  // CRC-32 of each password line
  Uint32 mBanCount = 0;
  Uint32 mPasswordCount = 0;
  Uint32 mMaxServersPerIP = 0;
  Uint32 mListingCount = 0;
  Uint32 mUserCount = 0;

 private:
  // Listing connections (TrackerListing.cpp).
  void AcceptClients(bool serveNew);
  // Serves the client at 1-based index; false when it was removed.
  bool ServeClient(Uint32 index);
  bool ServeClient(SMyClient* client, Uint32 index);
  SMyClient* FindClient(TTransport connection) const;
  Uint32 FindClientIndex(const SMyClient* client) const;

  // Registry helpers (TrackerRegistry.cpp).
  void RemoveEntry(Uint32 pos, bool release);

  // Settings helpers (TrackerSettings.cpp).
  void ClearPasswordTable();
  void ClearBanTable();

  // Windows (TrackerWindows.cpp).
  void CreateStatsWindow();
  void DestroyStatsWindow();
  void ShowBindFailure();
  void ShowRestartNotice();
  void HandleReportTimer(TTimer timer);
  void WriteReport();

  // Password lines as read, so a CRC match can be confirmed byte for byte.
  Uint8* mPasswordText = nullptr;
  SMyTextSpan* mPasswordLines = nullptr;

  // The bytes every served socket connection receives (echo and batches),
  // encoded once per registry generation and queued on each connection as a
  // reference, not a copy (TrackerListing.cpp).
  const void* CurrentListing(Uint32* outSize);
  void DropListingCache();
  void* mListingCache = nullptr;  // a shared transport buffer, or null
  Uint32 mListingCacheSize = 0;
  Uint64 mListingGeneration = 0;

  // connection -> its record, so an event serves exactly its connection.
  std::unordered_map<TTransport, SMyClient*> mClientIndex;
  Uint64 mNextClientSerial = 0;

  // Headless statistics report: what was last written and when.
  TTimer mReportTimer = nullptr;
  bool mReported = false;
  Uint32 mReportedServers = 0;
  Uint32 mReportedUsers = 0;
  Uint32 mReportedListings = 0;
  Uint64 mReportedAt = 0;
};
