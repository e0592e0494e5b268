// Caller errors at the flat boundary: no abort, a diagnostic, the neutral value.
#include <gtest/gtest.h>

#include "corvane_ffi.h"

TEST(Conventions, PushIntoANullVectorOnlyPrintsTheAssertion) {
  testing::internal::CaptureStderr();
  u64_vec_push(nullptr, 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "assertion failed: !u64_vec.is_null()\n");
  u64_vec_free(nullptr);
  string_free(nullptr);
}
