#include "common/system/fail_fast.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(FailFastDeathTest, WritesOneLineNamingThreadPositionAndMessage) {
  set_current_thread_name("main");
  EXPECT_DEATH(fail_fast("boom: reason"),
               "^thread 'main' failed at .*fail_fast_test\\.cpp:[0-9]+:[0-9]+: boom: reason\n$");
}

}  // namespace
}  // namespace zorvik
