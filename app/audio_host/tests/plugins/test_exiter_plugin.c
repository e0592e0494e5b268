/* A VST3 bundle whose factory ends the host's process with exit(0), as a plugin that gives up
 * on its own might: the module opens, then asking it for its factory exits with success. No
 * JUCE. */

#include <stdbool.h>
#include <stdlib.h>

__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {
  (void)sharedLibraryHandle;
  return true;
}

__attribute__((visibility("default"))) bool ModuleExit(void) { return true; }

__attribute__((visibility("default"))) void* GetPluginFactory(void) { exit(0); }
