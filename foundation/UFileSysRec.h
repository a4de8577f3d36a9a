// Private to UFileSys: the reference record and the seam between the
// portable half (naming rules, option checks) and the platform half
// (folders, descriptors, locks). Not for use outside foundation/.
#pragma once

#include <string>

#include "foundation/Types.h"

struct SFSRefRec {
  int fd;  // -1 while closed
  Uint32 pathLength;
  char* path;  // UMemory block, NUL-terminated
};

namespace UFileSys::Platform {

// The path of a base folder without a trailing '/' (except the root "/").
std::string BasePath(Int32 base);
// Item kind of path (kItemNoParent .. kItemBroken); raises for errors
// other than absence.
Int16 Examine(const char* path);

}  // namespace UFileSys::Platform
