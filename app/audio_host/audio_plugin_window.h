#pragma once
// The window of a plugin's editor: a top-level dialog-type QWindow without a parent, of fixed
// size, that calls its close callback when the user closes it (FixedSizeWindow). The plugin's
// editor becomes a native child of it. GUI thread only; needs a QGuiApplication.

#include <QWindow>

#include "fixed_size_window.h"

namespace morvish::tarnu {

class AudioPluginWindow : public FixedSizeWindow<QWindow> {
 public:
  AudioPluginWindow();
};

}  // namespace morvish::tarnu
