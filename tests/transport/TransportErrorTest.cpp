// Errors of the transport interface: nil handles, bad arguments, refused binds.
#include <cstring>
#include <functional>
#include <string>

#include "LoopbackFixture.h"

namespace {

using namespace loopback;

// Records whether an SError escaped, with its type, id and file name; the name is left empty when
// the error carries no file.
struct SCaught {
  bool raised = false;
  int type = 0;
  int id = 0;
  std::string module;
};

// Only SError is caught; any other exception passes through and fails the test.
SCaught Catch(const std::function<void()>& f) {
  SCaught c;
  try {
    f();
  } catch (const SError& e) {
    c.raised = true;
    c.type = e.type;
    c.id = e.id;
    c.module = e.file != nullptr ? e.file : "";
  }
  return c;
}

class TransportErrors : public ::testing::Test {
 protected:
  // Application init runs before transport init, and both run before every test.
  void SetUp() override {
    UApplication::Init();
    UTransport::Init();
  }
};

// Every call in the table gets a null transport and must raise errorType_Misc with id 2,
// attributed to the "UTransport" file; Dispose is the only one that accepts null silently.
TEST_F(TransportErrors, NilHandleRaisesBadParameterNamingTheModule) {
  uint8_t buffer[16];
  uint32_t size = sizeof buffer;
  SIPAddress a = Address(1);
  // Lambdas that use buffer, size or a capture them by reference, and ReceiveFrom is given the
  // same size variable for both its address size and its data size.
  const std::function<void()> calls[] = {
      [] { UTransport::SetMessageHandler(nullptr, nullptr, nullptr); },
      [] { UTransport::SetLocalIP(nullptr, 0); },
      [&] { UTransport::Listen(nullptr, &a, sizeof a); },
      [] { UTransport::Accept(nullptr, nullptr, nullptr); },
      [] { UTransport::IsConnected(nullptr); },
      [] { UTransport::Disconnect(nullptr); },
      [] { UTransport::IsDisconnecting(nullptr); },
      [&] { UTransport::Send(nullptr, buffer, sizeof buffer); },
      [&] { UTransport::Receive(nullptr, buffer, sizeof buffer); },
      [] { UTransport::GetReceiveSize(nullptr); },
      [&] { UTransport::ReceiveFrom(nullptr, &a, &size, buffer, &size); },
  };
  for (size_t i = 0; i < std::size(calls); i++) {
    SCaught c = Catch(calls[i]);
    EXPECT_TRUE(c.raised) << "call " << i;
    EXPECT_EQ(c.type, errorType_Misc) << "call " << i;
    EXPECT_EQ(c.id, 2) << "call " << i;
    EXPECT_EQ(c.module, "UTransport") << "call " << i;
  }
  EXPECT_FALSE(Catch([] { UTransport::Dispose(nullptr); }).raised);
}

// Protocol number 3 is expected to be unknown to New, which then raises transport error 107.
TEST_F(TransportErrors, UnknownProtocolRaises107) {
  SCaught c = Catch([] { UTransport::New(3, true, 0); });
  EXPECT_TRUE(c.raised);
  EXPECT_EQ(c.type, errorType_Transport);
  EXPECT_EQ(c.id, 107);
}

// Each protocol is tried with an 11-byte size and with the foreign address type 42; every one of
// these Listen calls must raise transport error 101.
TEST_F(TransportErrors, ListenRejectsShortOrForeignAddresses) {
  struct {
    uint32_t protocol;
    uint16_t type;
    uint32_t size;
  } cases[] = {
      {kTCPProtocol, kIPAddressType, 11},
      {kTCPProtocol, 42, 12},
      {kUDPProtocol, kIPAddressType, 11},
      {kUDPProtocol, 42, 12},
  };
  for (const auto& c : cases) {
    TTransport t = UTransport::New(c.protocol, true, 0);
    SIPAddress a{c.type, FreePort(SOCK_STREAM), 0, 0};
    SCaught caught = Catch([&] { UTransport::Listen(t, &a, c.size); });
    EXPECT_TRUE(caught.raised);
    EXPECT_EQ(caught.type, errorType_Transport);
    EXPECT_EQ(caught.id, 101);
    // The transport is disposed whether or not Listen threw, so no case leaves a socket behind for
    // the next.
    UTransport::Dispose(t);
  }
}

// The first transport binds a free loopback port; a second Listen on the same address must raise
// transport error 112, for TCP and for UDP alike.
TEST_F(TransportErrors, BindingAPortInUseRaisesAddressInUse) {
  for (uint32_t protocol : {kTCPProtocol, kUDPProtocol}) {
    SIPAddress a = Address(FreePort(protocol == kTCPProtocol ? SOCK_STREAM : SOCK_DGRAM));
    TTransport first = UTransport::New(protocol, true, 0);
    UTransport::SetLocalIP(first, kLoopback);
    UTransport::Listen(first, &a, sizeof a);
    TTransport second = UTransport::New(protocol, true, 0);
    UTransport::SetLocalIP(second, kLoopback);
    SCaught c = Catch([&] { UTransport::Listen(second, &a, sizeof a); });
    EXPECT_TRUE(c.raised) << "protocol " << protocol;
    EXPECT_EQ(c.type, errorType_Transport) << "protocol " << protocol;
    EXPECT_EQ(c.id, 112) << "protocol " << protocol;
    UTransport::Dispose(second);
    UTransport::Dispose(first);
  }
}

}  // namespace
