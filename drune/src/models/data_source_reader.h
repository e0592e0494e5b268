#pragma once
// The reading half of the project file: the document from its text, the load outcome that
// the controller acts on, and the change test.

#include <optional>
#include <string_view>

#include "corvane/result.h"
#include "models/data_source.h"

namespace drune {

// The document held by `text` (a project file's contents). Keys may come in any order;
// unknown keys are skipped; absent `version` reads as 1, absent `plugin_slots` and
// `track_order` as empty, absent slot arrays as four empty slots, absent fades as 0.003;
// records may also be given as arrays of their field values. Errors carry the reader's
// message and " at line L column C".
//
// A document of format version 2 or higher is returned as read. An older one is checked
// for what the core relies on, and refused when it breaks it: at most kTrackStripCount
// tracks (engine_constants.h: the engine plays no more); every record's id equals its key;
// ids (and clips' track ids) are below 2^63, which the flat interface can carry;
// track_order, unless empty, names every track exactly once; every slot reference names a
// plugin slot, and no plugin slot is referenced twice. A counter below an id in use is
// raised to the largest such id. Clips of deleted tracks and unreferenced plugin slots are
// kept: the writer produces them legitimately.
corvane::Result<DataSource> parse_project(std::string_view text);

// What loading a project file comes to (the flat interface gives 0, 1001 and 1002).
enum class LoadOutcome : int {
  success = 0,         // the document is to be installed
  file_corrupted = 1,  // unreadable or unparsable; the cause was printed
  app_outdated = 2,    // `version` 2 or higher; nothing printed
};

struct ProjectFileLoad {
  LoadOutcome outcome;
  std::optional<DataSource> document;  // set for success only
};

// Reads the project file at `path` whole, then looks at its version. A failure prints
// "[ERROR] failed to load project: " and the message on standard output.
ProjectFileLoad load_project_file(std::string_view path);

// Whether `document` differs, in what the file holds, from the file at `path` read back,
// or from the new document when there is no path: their compact forms are compared byte
// for byte. A file that cannot be read or parsed, or a document that cannot be written,
// is an error.
corvane::Result<bool> has_changes_against(const DataSource& document,
                                          std::optional<std::string_view> path);

}  // namespace drune
