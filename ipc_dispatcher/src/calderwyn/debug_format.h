#pragma once
// Debug renderings of texts for the dispatcher's log lines: quoted texts as
// corvane::debug_quoted writes them, and lists of them.

#include <string>
#include <vector>

#include "corvane/debug_text.h"

namespace calderwyn {

using corvane::debug_quoted;

// "[" + the quoted items joined by ", " + "]"; "[]" when empty.
std::string debug_list(const std::vector<std::string>& items);

}  // namespace calderwyn
