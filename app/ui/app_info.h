#pragma once
// The application's version and build texts. The version is written once, in the top-level
// project() (CORVANE_VERSION of the generated corvane_version.h); the build is the commit the
// release was made from.

#include "corvane_version.h"

namespace morvish::tarnu {

inline constexpr const char* kAppVersion = CORVANE_VERSION;
inline constexpr const char* kAppBuild = "8ea68d1";

}  // namespace morvish::tarnu
