#pragma once
#include <string_view>

namespace corvane {

// Strict UTF-8: refuses overlong forms, surrogates (U+D800..U+DFFF), code points above
// U+10FFFF and truncated sequences.
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace corvane
