// The boundary helpers, compiled into this test directly (they are hidden in the library).
#include "ffi_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// Owned releases the string with std::free when the test ends, so each helper result is expected
// to come from heap memory that free can release; it is only ever brace-initialised as a local,
// one per string.
struct Owned {
  char* s;
  ~Owned() { std::free(s); }
};

TEST(FfiSupport, StringsOutAreFreshCopiesAndNulTextBecomesEmpty) {
  Owned a{ffi::str_out("track one")};
  EXPECT_STREQ(a.s, "track one");
  // The three-byte input holds a NUL between "a" and "b", and the whole text is expected to come
  // out as "", not cut short to "a".
  Owned b{ffi::str_out(std::string("a\0b", 3))};
  EXPECT_STREQ(b.s, "");
  Owned c{ffi::str_out("")};
  EXPECT_STREQ(c.s, "");
  Owned d{ffi::empty_str_out()};
  EXPECT_STREQ(d.s, "");
}

TEST(FfiSupport, StringsInAreCheckedAsUtf8) {
  // Strings that fail the UTF-8 check are refused with nothing written to stdout; only the null
  // pointer below writes a line, and that line names the function given as the first argument.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ffi::str_in("f", "caf\xC3\xA9").value(), "caf\xC3\xA9");
  EXPECT_FALSE(ffi::str_in("f", "\xC0\xAF").has_value());
  EXPECT_EQ(ffi::str_in_or_empty("f", "\xED\xA0\x80"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  EXPECT_FALSE(ffi::str_in("project_rename_track", nullptr).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[ERROR] caller error in project_rename_track: null string\n");
}

// guard returns the fallback when the callable throws and the callable's own result otherwise,
// while guard_void lets its body run and then absorbs the throw; the log is searched with find, so
// extra output does not fail the test.
TEST(FfiSupport, GuardTurnsExceptionsIntoTheFallback) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ffi::guard<int>("engine_new", -1, []() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(ffi::guard<int>("engine_new", -1, [] { return 7; }), 7);
  bool ran = false;
  ffi::guard_void("u64_vec_push", [&] {
    ran = true;
    throw std::length_error("vector too long");
  });
  EXPECT_TRUE(ran);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[ERROR] engine_new: std::bad_alloc\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[ERROR] u64_vec_push: vector too long\n"), std::string::npos) << out;
}

}  // namespace
