// Process entry of the tracker.
#include "shell/UOperatingSystem.h"
#include "tracker/TrackerStartup.h"

int main(int argc, char** argv) {
  return UOperatingSystem::ProcessEntry(argc, argv, TrackerMain);
}
