#pragma once
// File helpers shared by the project file, the recent-files list and the settings file.
// Paths are opaque UTF-8 text. OS errors read as "<strerror text> (os error <errno>)"
// (corvane/file_system.h, which also gives the parent folder and folder creation).

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace drune {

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
