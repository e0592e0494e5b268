#pragma once
// Where a plugin scan looks for VST3 plugins on Linux: the user's own folder first, then the
// system's, as separate folders for the scanner. GUI thread (reads the home folder from the
// environment on every call).

#include <string>
#include <vector>

namespace morvish::tarnu {

// "<home>/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3", in that order.
std::vector<std::string> DefaultPluginSearchFolders();

}  // namespace morvish::tarnu
