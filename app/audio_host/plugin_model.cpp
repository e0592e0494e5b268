#include "plugin_model.h"

#include <algorithm>
#include <climits>
#include <type_traits>

static_assert(std::is_same_v<decltype(&processPluginCallback), PluginProcessFn>,
              "the callback must be exactly the core's plugin-process function type");

extern "C" void processPluginCallback(void* instance, float* interleaved, uint16_t channel_count,
                                      size_t frame_count) {
  if (instance == nullptr) return;
  // The engine hands at most one render block; the cap only keeps the conversion defined.
  const int frames = static_cast<int>(std::min<size_t>(frame_count, INT_MAX));
  morvish::tarnu::FromHandle(instance)->Process(interleaved, static_cast<int>(channel_count), frames);
}
