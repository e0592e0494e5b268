/*
 * Creates a plugin editor's window with no parent, flagged as a dialog.
 */
#include "audio_plugin_window.h"

namespace morvish::tarnu {

AudioPluginWindow::AudioPluginWindow() : FixedSizeWindow<QWindow>(static_cast<QWindow*>(nullptr)) {
  setFlag(Qt::Dialog, true);
}

}  // namespace morvish::tarnu
