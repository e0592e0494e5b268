#pragma once
// What the X server itself says about a window, for the tests of windows that Qt and JUCE make
// on their own connections: its parent, whether it still exists, its size hints, geometry and
// name; and the close request a window manager sends when the user clicks a window's close
// button (there is none under Xvfb). The helpers have their own connection to the server on
// DISPLAY, opened once per test program (at the first call). Window ids are X window ids
// (QWindow::winId(), ComponentPeer::getNativeHandle()). GUI thread only. Programs link
// corvane_host_x11_test_support.

#include <QRect>
#include <QSize>

#include <optional>
#include <string>

namespace morvish::tarnu::testing {

// Whether the server still holds the window.
bool XWindowExists(unsigned long window);

// Whether the window is mapped and all its ancestors are.
bool XWindowViewable(unsigned long window);

// The window's parent; empty when the window does not exist.
std::optional<unsigned long> XParentOf(unsigned long window);

// The window's size and its position in its parent; empty when the window does not exist.
std::optional<QRect> XGeometry(unsigned long window);

// The minimum and maximum sizes of the window's WM_NORMAL_HINTS, each empty when not set.
struct XSizeLimits {
  std::optional<QSize> minimum;
  std::optional<QSize> maximum;
};
std::optional<XSizeLimits> XNormalHints(unsigned long window);

// The window's name: _NET_WM_NAME (UTF-8) when set, else WM_NAME; empty when neither is.
std::string XWindowName(unsigned long window);

// Sends the window what a window manager sends when the user clicks its close button:
// WM_PROTOCOLS with WM_DELETE_WINDOW.
void XSendDeleteWindow(unsigned long window);

}  // namespace morvish::tarnu::testing
