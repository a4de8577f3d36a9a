// The platform queue: readiness reaches the registered procedure, and an
// event for a descriptor removed earlier in the same batch is not delivered.
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <vector>

#include "shell/UPlatformQueue.h"

namespace {

struct SPipe {
  int fds[2] = {-1, -1};
  SPipe() { EXPECT_EQ(pipe(fds), 0); }
  ~SPipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void Fill() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
};

struct SCalls {
  std::vector<int> fds;
  std::vector<uint32_t> events;
  std::vector<int> removeOnCall;  // descriptors each call removes
};

void OnReady(void* context, int fd, uint32_t events) {
  auto* calls = static_cast<SCalls*>(context);
  calls->fds.push_back(fd);
  calls->events.push_back(events);
  for (int other : calls->removeOnCall) UPlatformQueue::RemoveFD(other);
}

TEST(PlatformQueue, ReadinessReachesTheProcedureUntilRemoved) {
  SPipe p;
  SCalls calls;
  UPlatformQueue::AddFD(p.fds[0], EPOLLIN, OnReady, &calls);
  EXPECT_EQ(UPlatformQueue::DispatchReady(), 0u);
  p.Fill();
  EXPECT_EQ(UPlatformQueue::DispatchReady(), 1u);
  ASSERT_EQ(calls.fds, std::vector<int>{p.fds[0]});
  EXPECT_TRUE(calls.events[0] & EPOLLIN);
  UPlatformQueue::ModifyFD(p.fds[0], EPOLLIN | EPOLLET);  // edge: no repeat for unread data
  UPlatformQueue::DispatchReady();
  EXPECT_EQ(UPlatformQueue::DispatchReady(), 0u);
  UPlatformQueue::RemoveFD(p.fds[0]);
  p.Fill();
  EXPECT_EQ(UPlatformQueue::DispatchReady(), 0u);
}

TEST(PlatformQueue, DescriptorRemovedEarlierInTheBatchGetsNoEvent) {
  SPipe a, b;
  SCalls calls;
  // Whichever comes first in the batch removes both; the other must not run.
  calls.removeOnCall = {a.fds[0], b.fds[0]};
  UPlatformQueue::AddFD(a.fds[0], EPOLLIN, OnReady, &calls);
  UPlatformQueue::AddFD(b.fds[0], EPOLLIN, OnReady, &calls);
  a.Fill();
  b.Fill();
  UPlatformQueue::DispatchReady();
  EXPECT_EQ(calls.fds.size(), 1u);
}

// Removed and registered again (the same number, as after close and a new
// socket) in the same batch: the old event belongs to the old registration.
struct SReuse {
  int fdA, fdB;
  SCalls fresh;
  int oldCalls = 0;
};

void OnReadyReusing(void* context, int, uint32_t) {
  auto* r = static_cast<SReuse*>(context);
  ++r->oldCalls;
  UPlatformQueue::RemoveFD(r->fdA);
  UPlatformQueue::RemoveFD(r->fdB);
  UPlatformQueue::AddFD(r->fdA, EPOLLIN | EPOLLET, OnReady, &r->fresh);
  UPlatformQueue::AddFD(r->fdB, EPOLLIN | EPOLLET, OnReady, &r->fresh);
}

TEST(PlatformQueue, ReRegisteredDescriptorDoesNotGetTheOldEvent) {
  SPipe a, b;
  SReuse r{a.fds[0], b.fds[0], {}, 0};
  UPlatformQueue::AddFD(a.fds[0], EPOLLIN, OnReadyReusing, &r);
  UPlatformQueue::AddFD(b.fds[0], EPOLLIN, OnReadyReusing, &r);
  a.Fill();
  b.Fill();
  UPlatformQueue::DispatchReady();
  EXPECT_EQ(r.oldCalls, 1);
  EXPECT_TRUE(r.fresh.fds.empty());
  UPlatformQueue::RemoveFD(a.fds[0]);
  UPlatformQueue::RemoveFD(b.fds[0]);
}

std::vector<uint32_t> sFired;
void OnTimer(uint32_t id) {
  sFired.push_back(id);
}

TEST(PlatformQueue, TimerIdentifiersAreNeverZeroAndKillStopsThem) {
  uint32_t a = UPlatformQueue::SetTimer(1, OnTimer);
  uint32_t b = UPlatformQueue::SetTimer(1, OnTimer);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(UPlatformQueue::SetTimer(10, nullptr), 0u);
  UPlatformQueue::KillTimer(a);
  sFired.clear();
  while (sFired.empty()) UPlatformQueue::WaitAndDispatch();
  UPlatformQueue::KillTimer(b);
  EXPECT_EQ(sFired, std::vector<uint32_t>{b});
}

}  // namespace
