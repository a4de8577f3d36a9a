// UClientCommand: the client's command line and the two commands it runs.
// Parsing is separate from running so that a bad command line is refused
// before anything touches the network.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/UClientWire.h"

namespace UClientCommand {

class CUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class EVerb { kList, kAnnounce, kHelp };

struct SCommand {
  EVerb mVerb = EVerb::kHelp;
  std::string mHost = "127.0.0.1";
  uint16_t mPort = 0;  // tracker port; 0 until defaulted per verb
  int mTimeoutMs = 5000;
  bool mJson = false;
  bool mTunnel = false;    // list through the HTTP tunnel (default port 5497)
  std::string mProxyHost;  // with mProxyPort: an HTTP proxy to tunnel through
  uint16_t mProxyPort = 0;
  UClientWire::SAnnouncement mAnnouncement;
  uint32_t mCount = 1;
};

extern const char* const kUsage;

// args excludes the program name. Throws CUsageError.
SCommand Parse(const std::vector<std::string>& args);

// With mCount > 1 the servers are distinct: name "<name>-<i>", port and ID
// counted up from the given ones, so a tracker lists all of them.
std::vector<std::vector<uint8_t>> BuildAnnouncements(const SCommand& command);

// Runs the command; throws on failure. Returns the exit code.
int Run(const SCommand& command, std::ostream& out);

}  // namespace UClientCommand
