/* A VST3 bundle whose loading takes 10 s: on Linux a host calls ModuleEntry before anything
 * else of the module, and here it sleeps. Lets a test cancel a scan that is busy loading a
 * plugin. No JUCE, no factory. */

#include <stdbool.h>
#include <stddef.h>
#include <unistd.h>

__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {
  (void)sharedLibraryHandle;
  unsigned left = 10;
  while (left > 0) left = sleep(left);
  return false;
}

__attribute__((visibility("default"))) bool ModuleExit(void) { return true; }

__attribute__((visibility("default"))) void* GetPluginFactory(void) { return NULL; }
