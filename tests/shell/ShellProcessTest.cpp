// A real process stopped by a signal quits the ordinary way with status 0;
// an error escaping start-up ends it with a non-zero status.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

struct SResult {
  int status = -1;
  std::string output;
};

// Reads the child's output until it closes it or shows "ready"; waits at most
// ten seconds for each piece so a broken probe cannot hang the run.
bool ReadUntil(int fd, std::string& output, const char* marker) {
  char buffer[256];
  for (;;) {
    if (marker && output.find(marker) != std::string::npos) return true;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return marker == nullptr;
    output.append(buffer, static_cast<size_t>(n));
  }
}

SResult RunProbe(const char* mode, int signalOnReady) {
  SResult r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(QUIT_PROBE_PATH, QUIT_PROBE_PATH, mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (signalOnReady) {
    EXPECT_TRUE(ReadUntil(out[0], r.output, "ready\n")) << r.output;
    kill(pid, signalOnReady);
  }
  if (!ReadUntil(out[0], r.output, nullptr)) kill(pid, SIGKILL);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return r;
}

TEST(ShellProcess, TerminationSignalQuitsCleanlyWithStatusZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    SResult r = RunProbe("run", sig);
    EXPECT_EQ(r.status, 0) << sig;
    EXPECT_EQ(r.output, "ready\nquit-action\ndestroyed\n") << sig;
  }
}

TEST(ShellProcess, ErrorEscapingStartUpGivesNonZeroStatus) {
  SResult r = RunProbe("start-error", 0);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.output, "destroyed\n");  // the partly started application was destroyed
}

}  // namespace
