#include "corvane/invariant.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace corvane {

void broken_invariant(const char* what) noexcept {
  // May run on the audio thread: no allocation, no log machinery.
  const char prefix[] = "[ERROR] broken invariant: ";
  (void)!::write(2, prefix, sizeof prefix - 1);
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, "\n", 1);
  std::abort();
}

}  // namespace corvane
