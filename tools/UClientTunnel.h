// UClientTunnel: the client's side of the tracker's HTTP tunnel, for clients
// that can only reach the tracker through an HTTP proxy. A tunnel is a GET
// whose endless response body carries the tracker's bytes and a POST whose
// endless request body carries ours, both naming the same random identifier;
// inside both bodies the bytes travel in frames (type, length, payload; big-
// endian), padded so that every write is 14336 bytes. Every wait is bounded
// by the caller's deadline. Failures are std::runtime_error.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/UClientWire.h"

namespace UClientTunnel {

struct SRoute {
  std::string host;  // the tracker
  uint16_t port = 5497;
  std::string proxyHost;  // empty: connect to the tracker directly
  uint16_t proxyPort = 0;
};

class CTunnel {
 public:
  using TDeadline = std::chrono::steady_clock::time_point;

  // Opens both halves and reads the GET's response header.
  CTunnel(const SRoute& route, TDeadline deadline);
  ~CTunnel();  // ends the stream with an end frame, then closes both halves
  CTunnel(const CTunnel&) = delete;
  CTunnel& operator=(const CTunnel&) = delete;

  void Send(const uint8_t* data, size_t size);
  // Stream bytes that arrive before `until`: appended to out. False when the
  // tracker ended the tunnel (end frame or closed GET) and nothing came.
  bool Receive(std::vector<uint8_t>& out, TDeadline until);

 private:
  int mGet = -1, mPost = -1;
  TDeadline mDeadline;
  std::string mPeer;
  std::vector<uint8_t> mPending;  // GET body bytes not yet taken as frames
  uint32_t mType = 0;             // frame under way
  uint32_t mLeft = 0;             // its payload bytes still to come
  bool mEnded = false;
};

// The listing of the tracker through a tunnel; settleMs as for the direct
// listing.
std::vector<UClientWire::SListedServer> FetchListing(const SRoute& route, int timeoutMs,
                                                     int settleMs = 300);

}  // namespace UClientTunnel
