// ShutdownSystem and CancelShutdown on Wine, which grants the shutdown
// privilege and does not turn anything off.
#include <gtest/gtest.h>

#include "encoder/app/shutdown.h"

TEST(Shutdown, RequestedAndCancelled) {
  EXPECT_TRUE(zephra::ShutdownSystem(L"The system is shutdown."));
  EXPECT_TRUE(zephra::CancelShutdown());
}
