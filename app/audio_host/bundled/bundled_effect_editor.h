#pragma once
// The editor window of a built-in effect: one row per parameter, which writes each change
// straight into the effect's parameters and then calls the parameter-changed callback.
//
// Only what the effects' base instance relies on is here: the window-closed flag and the
// callback. No effect makes an editor yet (their CreateEditor returns null), so ShowEditor
// opens nothing.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bundled_effect.h"

namespace morvish::tarnu {

class BundledEffectEditor {
 public:
  BundledEffectEditor(int width, int height, const std::string& qmlUrl, const std::string& title,
                      std::vector<AudioPluginParameter>& parameters)
      : width_(width), height_(height), qml_url_(qmlUrl), title_(title), parameters_(&parameters) {}
  BundledEffectEditor(const BundledEffectEditor&) = delete;
  BundledEffectEditor& operator=(const BundledEffectEditor&) = delete;

  // True once the user closed the window.
  bool IsClosed() const { return closed_; }
  void SetParameterChangedCallback(std::function<void()> callback) { parameter_changed_ = std::move(callback); }

 private:
  int width_;
  int height_;
  std::string qml_url_;
  std::string title_;
  std::vector<AudioPluginParameter>* parameters_;
  std::function<void()> parameter_changed_;
  bool closed_ = false;
};

}  // namespace morvish::tarnu
