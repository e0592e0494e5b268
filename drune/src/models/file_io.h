#pragma once
// File helpers shared by the project file, the recent-files list and the settings file.
// Paths are opaque UTF-8 text. OS errors read as "<strerror text> (os error <errno>)"
// (corvane/file_system.h, which also gives the parent folder and folder creation).
//
// Writing is split in two: the mechanisms (a replace through a temporary file beside the
// target, shared with the engine in corvane/file_system.h, and a rewrite in place that
// reserves the space first) know nothing of the files the model writes; write_file_safely is
// the policy that picks one of them.

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace drune {

// The largest file the model reads, and so the largest project file it writes.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{1} << 30;

// A size cap as the messages give it: "1 GiB" for a whole number of GiB, else "N bytes".
std::string size_text(std::uint64_t bytes);

// The whole contents of a regular file, in binary. Errors are OS error texts; a folder gives
// "Is a directory (os error 21)", anything else that is not a regular file (a pipe, a
// device) "not a regular file", and a file above 1 GiB, or one that grows past it while it
// is read, "file is larger than 1 GiB". Opening never waits (a pipe without a writer).
corvane::Result<std::string> read_whole_file(std::string_view path);
// The same with a cap of `max_bytes` ("file is larger than N bytes" unless it is a whole
// number of GiB), so that the cap itself can be tried on small files.
corvane::Result<std::string> read_whole_file(std::string_view path, std::uint64_t max_bytes);

// ---- mechanisms ----------------------------------------------------------------------------

// The replace through a temporary file beside the target is corvane::replace_through_temp_file
// (corvane/file_system.h).

// Rewrites the regular file `target` (made 0666 less the umask when missing; anything else
// refused as corvane::open_regular_file_for_writing does) to hold exactly
// `bytes`, in place, never cutting it first: the whole new size is reserved before the first
// byte changes, so a full disk, a quota or the file size limit fail with the old contents
// untouched (a file system that cannot reserve goes on without); then the bytes are written
// from the start, the file cut to their length and synced. Not atomic: an I/O error or a
// crash while the bytes are written leaves a mix. Keeps the inode, its links, owner and
// attributes.
corvane::Result<void> rewrite_in_place(const std::string& target, std::string_view bytes);

// ---- policy --------------------------------------------------------------------------------

// Writes `bytes` to the file at `path` so that a failure leaves the old contents whole
// wherever that can be done. A symlinked target is resolved first, and then:
// - a folder: "Is a directory (os error 21)";
// - an existing target the user may not write: refused ("Permission denied"), as a plain
//   write would be;
// - anything else that is not a regular file (a pipe, a device, a socket): "not a regular
//   file", before anything could wait on it (corvane::inspect_write_target);
// - a file with more than one name (hard links) or of another owner: rewritten in place
//   (rewrite_in_place), since a replace would part the names or give the file away;
// - otherwise replaced through a temporary file with the old file's mode
//   (corvane::replace_through_temp_file); only where the folder takes no new file (no write access,
//   read-only file system) is an existing file rewritten in place instead.
// The folder must exist.
corvane::Result<void> write_file_safely(std::string_view path, std::string_view bytes);

// The save steps of every file the model writes: the parent folder (parent_dir's error),
// missing folders created, then write_file_safely.
corvane::Result<void> save_file(std::string_view path, std::string_view bytes);

}  // namespace drune
