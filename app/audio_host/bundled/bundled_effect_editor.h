#pragma once
// The editor window of a built-in effect: a Qt Quick window of fixed size over the effect's
// parameters (BundledEffectDataAdaptor), one row per parameter, which writes each change
// straight into the parameters and then calls the parameter-changed callback. Closing the
// window hides it and marks the editor closed; the effect disposes of it at its next
// IsEditorOpen.
//
// Threads: GUI thread only; needs a QGuiApplication.

#include <QQuickView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bundled_effect.h"
#include "fixed_size_window.h"

class QQmlEngine;

namespace morvish::tarnu {

class BundledEffectDataAdaptor;

// The document of every built-in effect's editor, in the resource tree.
inline constexpr const char* kBundledEffectEditorDocument = "qrc:/BundledEffects/BundledEffectEditor.qml";

// The one QML engine of every editor window, made at the first call and kept while the
// application object lives; the editors' documents are compiled in it once.
QQmlEngine* BundledEffectEditorEngine();

// A top-level dialog-type Qt Quick window without a parent, in the editors' engine, of fixed size,
// with a close callback.
class BundledEffectWindow : public FixedSizeWindow<QQuickView> {
 public:
  BundledEffectWindow();
};

class BundledEffectEditor {
 public:
  // Shows the document at qmlUrl, titled `title` (UTF-8), width x height, over the parameters.
  BundledEffectEditor(int width, int height, const std::string& qmlUrl, const std::string& title,
                      std::vector<AudioPluginParameter>& parameters);
  // The window's callback first (a close now changes nothing), then the window, then the
  // adaptor.
  ~BundledEffectEditor();
  BundledEffectEditor(const BundledEffectEditor&) = delete;
  BundledEffectEditor& operator=(const BundledEffectEditor&) = delete;

  // True once the user closed the window.
  bool IsClosed() const { return closed_; }
  void SetParameterChangedCallback(std::function<void()> callback);

 private:
  std::unique_ptr<BundledEffectDataAdaptor> adaptor_;
  std::unique_ptr<BundledEffectWindow> window_;
  bool closed_ = false;
};

}  // namespace morvish::tarnu
