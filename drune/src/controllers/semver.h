#pragma once
// Semantic versions: major.minor.patch, an optional pre-release ("-" and dot-separated
// identifiers) and optional build metadata ("+" and identifiers).
//
// Versions are ordered by major, minor and patch, then by pre-release (a version without
// one is greater than the same version with one), then by build metadata. Build metadata
// takes part in the ordering here, so 0.4.0+1 is greater than 0.4.0: the update check
// depends on this order and must keep it.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace drune {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers; empty when there is none
  std::vector<std::string> build;  // build metadata identifiers; empty when there is none

  // Parses the whole text; nothing may come before or after the version (no "v", no
  // blanks). The error is one of the parser's messages, for example "unexpected character
  // 'l' while parsing major version number".
  static corvane::Result<SemanticVersion> parse(std::string_view text);

  // The standard form: "M.m.p", then "-pre" and "+build" when present.
  std::string to_string() const;

  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) = default;
};

}  // namespace drune
