#pragma once
// A top-level window of fixed size with a close callback: the base of the plugin editor windows
// (`AudioPluginWindow` over a QWindow) and of the built-in effects' window (over a QQuickView).
// It has no meta-object of its own.
//
// Closing (the title-bar button, close()) first calls the callback, then the base class's
// closeEvent (a QQuickView's emits `closing`); the event stays accepted, so the window closes:
// in Qt 6 that hides it and destroys its native window, while the object stays.
//
// Destruction drops the callback (a member) before the window (the base), so nothing that the
// base's destructor does reaches the owner.
//
// Threads: GUI thread only, like every window.

#include <QCloseEvent>

#include <functional>
#include <utility>

namespace morvish::tarnu {

template <typename Base>
class FixedSizeWindow : public Base {
 public:
  using Base::Base;

  // The user cannot resize the window: its minimum and maximum are the size.
  void setFixedSize(int width, int height) {
    this->setMinimumSize(QSize(width, height));
    this->setMaximumSize(QSize(width, height));
    this->setWidth(width);
    this->setHeight(height);
  }

  // Replaces any earlier callback; an empty one removes it.
  void setCloseCallback(std::function<void()> callback) { close_callback_ = std::move(callback); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (close_callback_) close_callback_();
    Base::closeEvent(event);
    event->accept();
  }

 private:
  std::function<void()> close_callback_;
};

}  // namespace morvish::tarnu
