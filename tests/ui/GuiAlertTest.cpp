// With a display open, the foundation's "ERROR" and "DEBUG" reports are modal
// boxes that wait for the operator ("OK") instead of a line on standard error.
#include <thread>

#include "foundation/UDebug.h"
#include "foundation/UError.h"
#include "tests/ui/GuiSupport.h"
#include "toolkit/UToolkit.h"

namespace {

TEST(FoundationAlerts, ShowBoxesThatWaitForOK) {
  ASSERT_TRUE(gui::UseTestDisplay()) << "no X server (run through ctest -L gui)";
  ASSERT_TRUE(UToolkit::Open());
  struct Case {
    const char* caption;
    void (*report)();
  } cases[] = {
      {"DEBUG", [] { UDebug::Alert("Assertion failed: %s #%d", "Probe", 7); }},
      {"ERROR",
       [] {
         UError::Alert(SError{errorType_Memory, 101, "Probe", 3, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    bool seen = false;
    // The operator: waits for the box and clicks its "OK" (the report blocks
    // this thread until then).
    std::thread operatorThread([&] {
      gui::XSession x;
      if (!x.Open()) return;
      const Window box = x.WaitForWindow(c.caption);
      if (!box) return;
      seen = true;
      const gui::SGeometry g = x.Geometry(box);
      gui::Click(g.x + 290, g.y + g.h - 20);
    });
    c.report();
    operatorThread.join();
    EXPECT_TRUE(seen) << c.caption;
  }
}

}  // namespace
