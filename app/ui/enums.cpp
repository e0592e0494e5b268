/*
 * Registers the UI's metatypes under their alias names, so that queued connections and QSignalSpy
 * can carry them.
 */
#include "enums.h"

namespace morvish::tarnu {

void RegisterUiMetaTypes() {
  qRegisterMetaType<std::vector<int>>("std::vector<int>");
  qRegisterMetaType<SelectionStyle>("SelectionStyle");
  qRegisterMetaType<PromptMessageType>("PromptMessageType");
  qRegisterMetaType<ProjectFileIOState>("ProjectFileIOState");
}

}  // namespace morvish::tarnu
