// UApplication platform half: the quit signals and the immediate exit.
//
// SIGINT and SIGTERM only write to an eventfd in the platform queue (the
// handler does nothing else, so it is async-signal-safe); the loop then posts
// msgQuit to the default handler, and the program quits the ordinary way:
// quit actions, destructors, exit status 0. Repeated signals do not pile up
// quit messages. SIGPIPE is ignored: a peer that closed its end shows up as a
// failed send, not as a dead process. SIGHUP is left alone.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "shell/UApplication.h"
#include "shell/UOperatingSystem.h"
#include "shell/UPlatformQueue.h"

namespace UApplication {
namespace {

int sSignalFD = -1;

extern "C" void OnQuitSignal(int) {
  int saved = errno;
  uint64_t one = 1;
  ssize_t n = write(sSignalFD, &one, sizeof one);
  (void)n;
  errno = saved;
}

void OnSignalReady(void*, int fd, uint32_t) {
  uint64_t count;
  while (read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
  }
  ReplaceMessage(msgQuit, nullptr, 0, kPriorityNormal);
}

}  // namespace

void InstallSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  if (sSignalFD >= 0) return;
  sSignalFD = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (sSignalFD < 0) return;
  UPlatformQueue::AddFD(sSignalFD, EPOLLIN, OnSignalReady, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void ExitProcess() {
  ExitProcess(0);
}

void ExitProcess(int status) {
  UOperatingSystem::RunExitActions();
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace UApplication
