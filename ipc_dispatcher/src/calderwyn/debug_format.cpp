/*
 * Renders a list of texts as "[" + each text quoted by debug_quoted, joined by ", ", + "]" for the
 * dispatcher's log lines.
 */
#include "calderwyn/debug_format.h"

namespace calderwyn {

std::string debug_list(const std::vector<std::string>& items) {
  std::string out("[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(debug_quoted(items[i]));
  }
  out.push_back(']');
  return out;
}

}  // namespace calderwyn
