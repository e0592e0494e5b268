/* A VST3 bundle that crashes as soon as a host opens it: on Linux a host calls ModuleEntry
 * before anything else of the module. No JUCE, no factory. The tree's default visibility is
 * hidden, so the entry points say they are exported. */

#include <stdbool.h>
#include <stdlib.h>

__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {
  (void)sharedLibraryHandle;
  abort();
}

__attribute__((visibility("default"))) bool ModuleExit(void) { return true; }

__attribute__((visibility("default"))) void* GetPluginFactory(void) { return NULL; }
