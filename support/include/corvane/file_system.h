#pragma once
// Operating-system file helpers shared by the engine and the model. Paths are opaque UTF-8
// text. OS errors read as "<strerror text> (os error <errno>)".

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The folder a file at `path` goes into. Trailing "/" are dropped (a lone "/" stays);
// "" and "/" have none: "unable to get parent dir of '<path>'". A name without "/" has the
// empty parent (the working folder). Otherwise the text before the last "/", or "/".
Result<std::string> parent_dir(std::string_view path);

// Creates `folder` with every missing ancestor. An existing folder, or "", is no error.
Result<void> create_folders(std::string_view folder);

}  // namespace corvane
