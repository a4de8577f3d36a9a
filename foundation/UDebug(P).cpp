// Platform half of the debug aids: breaking into an attached debugger.
// Without a tracer a SIGTRAP would end the process, so Break then does
// nothing.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "foundation/UDebug.h"

namespace {

bool DebuggerAttached() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      const char* p = line + 10;
      while (*p == ' ' || *p == '\t') ++p;
      attached = (*p != '0' && *p != '\n' && *p != 0);
      break;
    }
  }
  std::fclose(f);
  return attached;
}

}  // namespace

namespace UDebug {

void Break() {
  if (DebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace UDebug
