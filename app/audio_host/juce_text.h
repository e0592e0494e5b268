#pragma once
// Text from outside JUCE as a JUCE string: identifiers read from project files, paths and
// device names. JUCE takes its UTF-8 on trust (a debug build asserts on anything else), so the
// text is checked first and every byte that starts no valid sequence becomes U+FFFD; such a
// text then names no plugin, file or device that exists. Any thread.

#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

#include "corvane/utf8.h"

namespace morvish::tarnu {

inline juce::String ToJuceString(std::string_view text) {
  if (corvane::is_valid_utf8(text)) return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
  const std::string valid = corvane::to_valid_utf8(text);
  return juce::String::fromUTF8(valid.data(), static_cast<int>(valid.size()));
}

}  // namespace morvish::tarnu
