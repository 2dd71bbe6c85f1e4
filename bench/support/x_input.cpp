/*
 * Injects clicks and key strokes through one Xlib connection, opened by the constructor and closed
 * by the destructor. ok() must be true before click() or key(), which use the connection directly.
 */
#include "bench/support/x_input.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vandorelle::bench {

XInput::XInput() : display_(XOpenDisplay(nullptr)) {
  int event = 0, error = 0, major = 0, minor = 0;
  // Without XTEST the connection is closed and nulled, so ok() covers both failures and the
  // destructor skips it.
  if (display_ != nullptr && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XInput::~XInput() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void XInput::click(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void XInput::key(const std::string& name) {
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XFlush(display_);
}

}  // namespace vandorelle::bench
