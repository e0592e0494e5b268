/*
 * Answers window questions from the X server itself, over one connection of its own that opens at
 * the first call. Each query wraps its requests in an ErrorTrap, which flushes pending requests,
 * records any X error instead of letting the default handler end the program, and puts back the
 * handler it replaced. A query reports false or empty when there is no connection or when a
 * request failed. XSendDeleteWindow sends its close request without a trap and only flushes it.
 */
#include "x11_probe.h"

// Xlib's macros (None, Bool, Status, ...) stay inside this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace morvish::tarnu::testing {

namespace {

Display* XProbeDisplay() {
  // Opened once, on DISPLAY, and never closed; when it is null every helper gives false or empty.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// Catches the errors of the requests made while it lives: a request about a window that no
// longer exists fails with BadWindow, which Xlib's default handler would end the program for.
// The handler is process-wide and JUCE installs its own: each trap restores the one it found.
class ErrorTrap {
 public:
  ErrorTrap() {
    // The sync flushes earlier requests before the handler changes, so their errors are not
    // counted by this trap; error_ is reset because it is shared by every trap.
    XSync(XProbeDisplay(), False);
    error_ = 0;
    previous_ = XSetErrorHandler(&ErrorTrap::Record);
  }
  ~ErrorTrap() {
    // Syncing first makes the errors of the trap's own requests reach Record, not the restored
    // handler.
    XSync(XProbeDisplay(), False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // True when a request failed so far (after a round trip).
  bool failed() const {
    XSync(XProbeDisplay(), False);
    return error_ != 0;
  }

 private:
  // Static because Xlib's error handler gets no pointer to the trap; only the last error code is
  // kept.
  static int Record(Display*, XErrorEvent* event) {
    error_ = event->error_code;
    return 0;
  }
  static inline int error_ = 0;
  XErrorHandler previous_ = nullptr;
};

// With False the atom is created when the server does not know it yet.
Atom Intern(const char* name) { return XInternAtom(XProbeDisplay(), name, False); }

}  // namespace

bool XWindowExists(unsigned long window) {
  if (XProbeDisplay() == nullptr) return false;
  ErrorTrap trap;
  XWindowAttributes attributes;
  const Status ok = XGetWindowAttributes(XProbeDisplay(), window, &attributes);
  return ok != 0 && !trap.failed();
}

std::optional<unsigned long> XParentOf(unsigned long window) {
  if (XProbeDisplay() == nullptr) return std::nullopt;
  ErrorTrap trap;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  const Status ok = XQueryTree(XProbeDisplay(), window, &root, &parent, &children, &count);
  // The child list is freed whether or not the query succeeded.
  if (children != nullptr) XFree(children);
  if (ok == 0 || trap.failed()) return std::nullopt;
  return parent;
}

std::optional<QRect> XGeometry(unsigned long window) {
  if (XProbeDisplay() == nullptr) return std::nullopt;
  ErrorTrap trap;
  XWindowAttributes attributes;
  const Status ok = XGetWindowAttributes(XProbeDisplay(), window, &attributes);
  if (ok == 0 || trap.failed()) return std::nullopt;
  return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
}

bool XWindowViewable(unsigned long window) {
  if (XProbeDisplay() == nullptr) return false;
  ErrorTrap trap;
  XWindowAttributes attributes;
  const Status ok = XGetWindowAttributes(XProbeDisplay(), window, &attributes);
  return ok != 0 && !trap.failed() && attributes.map_state == IsViewable;
}

std::optional<XSizeLimits> XNormalHints(unsigned long window) {
  if (XProbeDisplay() == nullptr) return std::nullopt;
  ErrorTrap trap;
  ::XSizeHints hints{};
  long supplied = 0;
  const Status ok = XGetWMNormalHints(XProbeDisplay(), window, &hints, &supplied);
  if (ok == 0 || trap.failed()) return std::nullopt;
  XSizeLimits limits;
  // Only fields that the flags mark as set are copied; the rest stay empty.
  if (hints.flags & PMinSize) limits.minimum = QSize(hints.min_width, hints.min_height);
  if (hints.flags & PMaxSize) limits.maximum = QSize(hints.max_width, hints.max_height);
  return limits;
}

std::string XWindowName(unsigned long window) {
  if (XProbeDisplay() == nullptr) return {};
  ErrorTrap trap;
  Display* display = XProbeDisplay();
  // _NET_WM_NAME is tried first; the cast gives both list elements the type Atom.
  for (const Atom property : {Intern("_NET_WM_NAME"), static_cast<Atom>(XA_WM_NAME)}) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for at most 1024 32-bit units (4096 bytes) of any type; only 8-bit data counts as a
    // name, with items as its byte count.
    const int rc = XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                                      &items, &after, &data);
    std::string name;
    if (rc == Success && data != nullptr && format == 8) name.assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr) XFree(data);
    // An empty or unreadable value falls through to the next property.
    if (!name.empty()) return name;
  }
  return {};
}

void XSendDeleteWindow(unsigned long window) {
  Display* display = XProbeDisplay();
  if (display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask, the event goes to the client that created the window, as a window
  // manager's close request does.
  XSendEvent(display, window, False, NoEventMask, &event);
  // A flush, not a sync: the request is sent and nothing waits for its result.
  XFlush(display);
}

}  // namespace morvish::tarnu::testing
