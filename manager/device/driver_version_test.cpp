// The driver version in the real registry (Wine's), in both of its views.
#include "manager/device/driver_version.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/driverkey.h"

namespace {

// The tests share the real registry, so the values are cleared before and after each one; a
// leftover value would change what the next test reads.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { driverkey::Clear(); }
  void TearDown() override { driverkey::Clear(); }
  // A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
  static void Set(REGSAM view, const char* name, DWORD value) {
    ASSERT_TRUE(driverkey::Set(name, value, view));
  }
};

TEST_F(Registry, NoDriverMeansVersionZero) {
  EXPECT_EQ(ReadDriverVersion(), 0u);
  EXPECT_FALSE(CheckDriverVersion());
}

TEST_F(Registry, SixtyFourBitViewFirstThenThirtyTwo) {
  // 3 is the lowest version accepted, so this checks the limit too.
  Set(KEY_WOW64_32KEY, "KELVORA_USB_DRIVER_VER", 3);
  EXPECT_EQ(ReadDriverVersion(), 3u) << "a 32-bit setup's value is found";
  EXPECT_TRUE(CheckDriverVersion());
  // The 32-bit 3 stays in place, so 2 must win by lookup order, not by size.
  Set(KEY_WOW64_64KEY, "TRILLOVOX_USB_DRIVER_VER", 2);
  EXPECT_EQ(ReadDriverVersion(), 2u) << "the 64-bit view comes first";
  EXPECT_FALSE(CheckDriverVersion());
  Set(KEY_WOW64_64KEY, "TRILLOVOX_USB_DRIVER_VER", 7);
  EXPECT_TRUE(CheckDriverVersion());
}

TEST_F(Registry, TrillovoxBeforeKelvora) {
  Set(KEY_WOW64_64KEY, "KELVORA_USB_DRIVER_VER", 9);
  EXPECT_EQ(ReadDriverVersion(), 9u);
  // 9 is still stored; reading the smaller 4 shows that the name decides.
  Set(KEY_WOW64_64KEY, "TRILLOVOX_USB_DRIVER_VER", 4);
  EXPECT_EQ(ReadDriverVersion(), 4u);
}

}  // namespace
