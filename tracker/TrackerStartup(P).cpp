// Process limits for a tracker that may hold thousands of idle listing
// connections: the soft limit of open descriptors is raised to the hard one.
// Heap policy: large blocks (the registry's arena, shared listings) are
// mapped on their own and given back to the system when freed, so memory
// follows the registry's size instead of its largest moment.
#include <malloc.h>
#include <sys/resource.h>

#include "tracker/TrackerStartup.h"

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);  // best effort: the old limit still works
}

void FixLargeBlockPolicy() {
  // Setting the threshold turns off the allocator's habit of raising it
  // after a large free, which would keep freed listings resident.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}
