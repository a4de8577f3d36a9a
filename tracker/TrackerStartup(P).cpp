// Process limits for a tracker that may hold thousands of idle listing
// connections: the soft limit of open descriptors is raised to the hard one.
#include <sys/resource.h>

#include "tracker/TrackerStartup.h"

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);  // best effort: the old limit still works
}
