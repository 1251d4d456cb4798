// ShutdownSystem and CancelShutdown: on Wine, which grants the shutdown
// privilege and turns nothing off, and with the system's two calls replaced
// by recorders that show what is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/app/shutdown.h"

namespace {

// Runs against the real system calls. The order matters: the second call takes back the shutdown
// that the first one requested, within its 30 seconds.
TEST(Shutdown, RequestedAndCancelledOnTheSystem) {
  EXPECT_TRUE(zephra::ShutdownSystem(L"The system is shutdown."));
  EXPECT_TRUE(zephra::CancelShutdown());
}

struct Call {
  std::wstring what;  // "initiate" or "abort"
  bool localMachine;
  std::wstring message;
  DWORD seconds;
  BOOL force, restart;
};
// The call table holds plain function pointers, which cannot carry a fixture object, so the
// recorders report through globals.
std::vector<Call> g_calls;
// What both recorders return; FALSE plays a system that refuses.
BOOL g_answer = TRUE;

BOOL WINAPI RecordInitiate(LPWSTR machine, LPWSTR message, DWORD seconds, BOOL force, BOOL restart,
                           DWORD) {
  // A null message is recorded as empty, because a std::wstring cannot be built from a null
  // pointer.
  g_calls.push_back(
      {L"initiate", machine == nullptr, message ? message : L"", seconds, force, restart});
  return g_answer;
}

BOOL WINAPI RecordAbort(LPWSTR machine) {
  g_calls.push_back({L"abort", machine == nullptr, L"", 0, FALSE, FALSE});
  return g_answer;
}

class RecordedShutdown : public ::testing::Test {
 protected:
  // The globals outlive a test, so both are set back before the recorders go in.
  void SetUp() override {
    g_calls.clear();
    g_answer = TRUE;
    m_system = zephra::SetSystemShutdownCalls({RecordInitiate, RecordAbort});
  }
  // Restores the saved calls, so tests that run later reach the system again.
  void TearDown() override { zephra::SetSystemShutdownCalls(m_system); }
  zephra::SystemShutdownCalls m_system{};
};

TEST_F(RecordedShutdown, ThirtySecondsNotForcedNoRestartOnThisComputer) {
  EXPECT_TRUE(zephra::ShutdownSystem(L"The system is shutdown."));
  EXPECT_TRUE(zephra::CancelShutdown());
  // Must stop the test on failure, since the lines below index both records.
  ASSERT_EQ(g_calls.size(), 2u);
  const Call& request = g_calls[0];
  EXPECT_EQ(request.what, L"initiate");
  EXPECT_TRUE(request.localMachine);
  EXPECT_EQ(request.message, L"The system is shutdown.");
  EXPECT_EQ(request.seconds, 30u);
  EXPECT_FALSE(request.force);
  EXPECT_FALSE(request.restart);
  EXPECT_EQ(g_calls[1].what, L"abort");
  EXPECT_TRUE(g_calls[1].localMachine);
}

TEST_F(RecordedShutdown, RefusedBySystemReportsFalse) {
  g_answer = FALSE;
  EXPECT_FALSE(zephra::ShutdownSystem(L"The system is shutdown."));
  EXPECT_FALSE(zephra::CancelShutdown());
  // Two records show that both requests got past the privilege step, so each false result came
  // from the recorder's answer.
  EXPECT_EQ(g_calls.size(), 2u);
}

}  // namespace
