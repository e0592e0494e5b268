#pragma once
// File helpers shared by the project file, the recent-files list and the settings file.
// Paths are opaque UTF-8 text. OS errors read as "<strerror text> (os error <errno>)".

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace drune {

// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The folder a file at `path` goes into. Trailing "/" are dropped (a lone "/" stays);
// "" and "/" have none: "unable to get parent dir of '<path>'". A name without "/" has the
// empty parent (the working folder). Otherwise the text before the last "/", or "/".
corvane::Result<std::string> parent_dir(std::string_view path);

// Creates `folder` with every missing ancestor. An existing folder, or "", is no error.
corvane::Result<void> create_folders(std::string_view folder);

// The whole contents of the file, in binary. Errors are OS error texts.
corvane::Result<std::string> read_whole_file(std::string_view path);

// Replaces the file at `path` with `bytes` so that a failure leaves the old contents as they
// were: a symlinked target is resolved first; the bytes go into a new temporary file in the
// target's folder, which is synced, given the old file's mode and renamed over the target.
// Only where no temporary file can be made in that folder (no write access to the folder,
// read-only file system), or where the target is not a regular file (a pipe, a device), is
// the target truncated and written in place. An existing target the user may not write is
// refused ("Permission denied"), as a plain write would be. The folder must exist.
corvane::Result<void> write_file_safely(std::string_view path, std::string_view bytes);

// The save steps of every file the model writes: the parent folder (parent_dir's error),
// missing folders created, then write_file_safely.
corvane::Result<void> save_file(std::string_view path, std::string_view bytes);

}  // namespace drune
