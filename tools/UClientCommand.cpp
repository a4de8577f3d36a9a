// UClientCommand: command-line parsing and the list/announce commands.
#include "tools/UClientCommand.h"

#include <charconv>
#include <limits>
#include <ostream>

#include "tools/UClientFormat.h"
#include "tools/UClientSocket.h"
#include "tools/UClientTunnel.h"

namespace UClientCommand {

// This port is used for list with --tunnel or --proxy when --port is not given.
constexpr uint16_t kTunnelPort = 5497;

const char* const kUsage =
    "usage:\n"
    "  tessaly-client list [--host H] [--port P] [--json] [--timeout MS]\n"
    "                 [--tunnel] [--proxy PROXYHOST:PORT]\n"
    "  tessaly-client announce [--host H] [--port P] --port-of-server N --name S\n"
    "                 [--users N] [--id N] [--desc S] [--password S] [--reserved N]\n"
    "                 [--count K]\n"
    "list: fetch the tracker's servers by TCP (default port 5498) and print them;\n"
    "  --tunnel fetches them through the HTTP tunnel (default port 5497), --proxy\n"
    "  through the tunnel by way of an HTTP proxy.\n"
    "announce: send announcement datagrams by UDP (default port 5499); with\n"
    "  --count K, K distinct servers NAME-1..NAME-K on consecutive ports and IDs.\n";

// The whole text must be a decimal number. Empty text, a sign, spaces or trailing characters are
// rejected, so "12x", "-1" and "+5" all fail. The range is checked before the cast, so the cast
// never truncates; for example, "70000" for a port reports the 1 to 65535 range.
template <typename T>
static T Number(const std::string& option, const std::string& text, uint64_t min, uint64_t max) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
    throw CUsageError(option + " needs a number from " + std::to_string(min) + " to " +
                      std::to_string(max) + ", not \"" + text + "\"");
  return static_cast<T>(value);
}

SCommand Parse(const std::vector<std::string>& args) {
  SCommand command;
  // No arguments, or a help word first, returns the command without parsing any options.
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") return command;
  if (args[0] == "list") {
    command.mVerb = EVerb::kList;
  } else if (args[0] == "announce") {
    command.mVerb = EVerb::kAnnounce;
  } else {
    throw CUsageError("unknown command \"" + args[0] + "\"");
  }
  const bool announce = command.mVerb == EVerb::kAnnounce;
  bool haveServerPort = false, haveName = false;
  auto& a = command.mAnnouncement;

  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    // --json and --tunnel take no value only for list. With announce they fall through, consume
    // the next argument as a value and end in "unknown option".
    if (option == "--json" && !announce) {
      command.mJson = true;
      continue;
    }
    if (option == "--tunnel" && !announce) {
      command.mTunnel = true;
      continue;
    }
    if (i + 1 >= args.size()) throw CUsageError("unknown option or missing value: " + option);
    // The next argument is taken as the value even if it looks like an option: "--host --json"
    // sets the host to "--json".
    const std::string& value = args[++i];
    if (option == "--host") {
      command.mHost = value;
    } else if (option == "--port") {
      command.mPort = Number<uint16_t>(option, value, 1, 65535);
    } else if (!announce && option == "--proxy") {
      // The last colon is used, so a host may itself contain colons: "::1:8080" gives host "::1"
      // and port 8080. ":8080" is rejected here, and "host:" fails in Number.
      const size_t colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0)
        throw CUsageError("--proxy needs HOST:PORT, not \"" + value + "\"");
      command.mProxyHost = value.substr(0, colon);
      command.mProxyPort = Number<uint16_t>(option, value.substr(colon + 1), 1, 65535);
      // A proxy implies the tunnel, which also selects the tunnel's default port below.
      command.mTunnel = true;
    } else if (option == "--timeout") {
      command.mTimeoutMs = Number<int>(option, value, 1, 3600000);
    } else if (announce && option == "--port-of-server") {
      a.mPort = Number<uint16_t>(option, value, 0, 65535);
      haveServerPort = true;
    } else if (announce && option == "--users") {
      a.mUsers = Number<uint16_t>(option, value, 0, 65535);
    } else if (announce && option == "--reserved") {
      a.mReserved = Number<uint16_t>(option, value, 0, 65535);
    } else if (announce && option == "--id") {
      a.mServerID = Number<uint32_t>(option, value, 0, std::numeric_limits<uint32_t>::max());
    } else if (announce && option == "--name") {
      a.mName = value;
      haveName = true;
    } else if (announce && option == "--desc") {
      a.mDescription = value;
    } else if (announce && option == "--password") {
      a.mPassword = value;
    } else if (announce && option == "--count") {
      command.mCount = Number<uint32_t>(option, value, 1, 65536);
    } else {
      throw CUsageError("unknown option " + option);
    }
  }

  // --port never accepts 0, so a 0 here means no port was given. The default then comes from the
  // verb, and for list from whether the tunnel is used.
  if (command.mPort == 0)
    command.mPort = announce          ? UClientWire::kAnnouncePort
                    : command.mTunnel ? kTunnelPort
                                      : UClientWire::kListingPort;
  if (announce) {
    if (!haveServerPort) throw CUsageError("announce needs --port-of-server");
    if (!haveName || a.mName.empty()) throw CUsageError("announce needs a non-empty --name");
    if (a.mName.size() > 255) throw CUsageError("--name is longer than 255 bytes");
    if (a.mDescription.size() > 255) throw CUsageError("--desc is longer than 255 bytes");
    if (a.mPassword.size() > 255) throw CUsageError("--password is longer than 255 bytes");
    // The longest suffix is "-" plus the digits of the count. With count 100, a 251-byte name fits
    // (251+1+3 = 255) but a 252-byte name does not.
    if (command.mCount > 1 && a.mName.size() + 1 + std::to_string(command.mCount).size() > 255)
      throw CUsageError("--name leaves no room for the --count suffix");
    // The sum is done in 64 bits so it cannot wrap. Port 65530 with count 6 ends at 65535 and
    // passes; with count 7 it fails.
    if (a.mPort + uint64_t{command.mCount} - 1 > 65535)
      throw CUsageError("--port-of-server plus --count runs past port 65535");
  }
  return command;
}

std::vector<std::vector<uint8_t>> BuildAnnouncements(const SCommand& command) {
  std::vector<std::vector<uint8_t>> datagrams;
  // A single announcement keeps the name, port and ID exactly as given, with no suffix.
  if (command.mCount == 1) {
    datagrams.push_back(UClientWire::EncodeAnnouncement(command.mAnnouncement));
    return datagrams;
  }
  for (uint32_t i = 0; i < command.mCount; ++i) {
    UClientWire::SAnnouncement a = command.mAnnouncement;
    a.mName.push_back('-');
    a.mName += std::to_string(i + 1);
    // The port check in Parse keeps mPort + i at or below 65535, so this cast never wraps. For
    // example, base port 7000 with count 3 gives NAME-1..NAME-3 on ports 7000 to 7002.
    a.mPort = static_cast<uint16_t>(a.mPort + i);
    a.mServerID += i;
    datagrams.push_back(UClientWire::EncodeAnnouncement(a));
  }
  return datagrams;
}

int Run(const SCommand& command, std::ostream& out) {
  switch (command.mVerb) {
    case EVerb::kHelp:
      out << kUsage;
      return 0;
    case EVerb::kList: {
      // With the tunnel, the proxy host and port are passed as parsed; they are set only by
      // --proxy.
      auto servers =
          command.mTunnel
              ? UClientTunnel::FetchListing(
                    {command.mHost, command.mPort, command.mProxyHost, command.mProxyPort},
                    command.mTimeoutMs)
              : UClientSocket::FetchListing(command.mHost, command.mPort, command.mTimeoutMs);
      out << (command.mJson ? UClientFormat::Json(servers) : UClientFormat::Table(servers));
      return 0;
    }
    case EVerb::kAnnounce: {
      auto datagrams = BuildAnnouncements(command);
      UClientSocket::SendDatagrams(command.mHost, command.mPort, datagrams);
      // The count printed is the number of datagrams built, one per server.
      out << "sent " << datagrams.size()
          << (datagrams.size() == 1 ? " announcement to " : " announcements to ") << command.mHost
          << ":" << command.mPort << "\n";
      return 0;
    }
  }
  // This is reached only for a verb value outside the three cases.
  return 2;
}

}  // namespace UClientCommand
