/*
 * Builds the VST3 search-folder list from Qt's home path plus two fixed system folders.
 */
#include "plugin_search_folders.h"

#include <QDir>

namespace morvish::tarnu {

std::vector<std::string> DefaultPluginSearchFolders() {
  return {(QDir::homePath() + "/.vst3").toStdString(), "/usr/lib/vst3", "/usr/local/lib/vst3"};
}

}  // namespace morvish::tarnu
