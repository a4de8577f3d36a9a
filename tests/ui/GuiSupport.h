// Helpers of the gui tests: the private X server of the test fixture, finding
// windows and their geometry, the close box (WM_DELETE_WINDOW, as there is no
// window manager), mouse and keyboard through xdotool, and the tracker run as
// a process from a temporary folder holding its settings files.
//
// Every wait is bounded (kWaitMs) and polls; a test fails with a message when
// the awaited state never comes, it never depends on how fast the machine is.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace gui {

constexpr int kWaitMs = 10000;
// Other programs on this machine may hold the tracker's ports for a while.
constexpr int kPortWaitMs = 60000;

// Points DISPLAY at the fixture's X server; false when there is none.
inline bool UseTestDisplay() {
  const char* file = std::getenv("TESSALY_GUI_DISPLAY_FILE");
  if (!file) return std::getenv("DISPLAY") != nullptr;
  std::ifstream in(file);
  std::string display;
  if (!(in >> display)) return false;
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

// Whether the tracker's three ports can be bound now (another tracker on
// this machine would make every window test meaningless).
inline bool TrackerPortsFree() {
  struct {
    int type;
    uint16_t port;
  } ports[] = {{SOCK_DGRAM, 5499}, {SOCK_STREAM, 5498}, {SOCK_STREAM, 5497}};
  for (const auto& p : ports) {
    const int fd = socket(AF_INET, p.type, 0);
    const int on = 1;
    if (p.type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(p.port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (!ok) return false;
  }
  return true;
}

inline bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

struct SGeometry {
  int x, y, w, h;
};

class XSession {
 public:
  XSession() = default;
  bool Open() {
    if (!mDisplay) mDisplay = XOpenDisplay(nullptr);
    return mDisplay != nullptr;
  }
  ~XSession() {
    if (mDisplay) XCloseDisplay(mDisplay);
  }
  bool IsOpen() const { return mDisplay != nullptr; }

  // Mapped top-level windows with this exact name.
  std::vector<Window> FindWindows(const std::string& name) {
    std::vector<Window> found;
    Window root = DefaultRootWindow(mDisplay), parent, *children = nullptr;
    unsigned count = 0;
    XSync(mDisplay, False);
    if (!XQueryTree(mDisplay, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attr;
      if (!XGetWindowAttributes(mDisplay, children[i], &attr) || attr.map_state != IsViewable)
        continue;
      char* title = nullptr;
      if (XFetchName(mDisplay, children[i], &title) && title) {
        if (name == title) found.push_back(children[i]);
        XFree(title);
      }
    }
    if (children) XFree(children);
    return found;
  }

  Window WaitForWindow(const std::string& name) {
    Window w = 0;
    WaitUntil([&] {
      auto all = FindWindows(name);
      w = all.empty() ? 0 : all.front();
      return w != 0;
    });
    return w;
  }

  bool WaitForNoWindow(const std::string& name) {
    return WaitUntil([&] { return FindWindows(name).empty(); });
  }

  SGeometry Geometry(Window w) {
    XWindowAttributes attr{};
    XGetWindowAttributes(mDisplay, w, &attr);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(mDisplay, w, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child);
    return SGeometry{x, y, attr.width, attr.height};
  }

  // What a window manager sends when the close box is clicked.
  void Close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(mDisplay, w, False, NoEventMask, &ev);
    XFlush(mDisplay);
  }

  int ScreenWidth() { return DisplayWidth(mDisplay, DefaultScreen(mDisplay)); }
  int ScreenHeight() { return DisplayHeight(mDisplay, DefaultScreen(mDisplay)); }

 private:
  Display* mDisplay = nullptr;
};

inline int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Mouse and keyboard. Key presses go to the window under the pointer (no
// window manager: focus follows the pointer).
inline void Click(int x, int y) {
  Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}
inline void Key(const std::string& keys) {
  Run("xdotool key " + keys);
}
inline void Type(const std::string& text) {
  Run("xdotool type -- '" + text + "'");
}
// Replaces the text of the edit field at (x, y).
inline void Fill(int x, int y, const std::string& text) {
  Click(x, y);
  Key("ctrl+a BackSpace");
  if (!text.empty()) Type(text);
}

// A copy of the tracker in a fresh folder (its settings live beside it).
class TrackerRun {
 public:
  TrackerRun() {
    char pattern[] = "/tmp/tessaly-gui-XXXXXX";
    mFolder = mkdtemp(pattern);
    std::filesystem::copy_file(TESSALY_TRACKER_PATH, mFolder / "tessaly-tracker");
  }
  ~TrackerRun() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(mFolder, ec);
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(mFolder / name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(mFolder / name); }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(mFolder / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void Start() {
    const std::string exe = (mFolder / "tessaly-tracker").string();
    const std::string out = (mFolder / "stdout.txt").string();
    const std::string err = (mFolder / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&mPid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Exit status once the process has ended; -1 if it is still running after
  // the wait, -2 if it was ended by a signal.
  int WaitForExit() {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(mPid, &status, WNOHANG) == mPid; });
    if (!ended) return -1;
    mPid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

  bool IsRunning() { return mPid != 0 && waitpid(mPid, nullptr, WNOHANG) == 0; }

  void Stop() {
    if (mPid == 0) return;
    kill(mPid, SIGTERM);
    if (WaitForExit() == -1) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    mPid = 0;
  }

  std::string Stderr() { return ReadFile("stderr.txt"); }

 private:
  std::filesystem::path mFolder;
  pid_t mPid = 0;
};

}  // namespace gui
