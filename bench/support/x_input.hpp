#pragma once
// Pointer and keyboard input on the X display, as the user's devices give it
// (the XTEST extension), for benchmarks that drive the real program.

#include <string>

struct _XDisplay;

namespace vandorelle::bench {

class XInput {
 public:
  // On $DISPLAY; false from ok() when it cannot be opened or lacks XTEST.
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool ok() const { return display_ != nullptr; }
  // A left click at the screen position.
  void click(int x, int y);
  // A press and release of the key with this keysym name ("Tab", "Return").
  void key(const std::string& name);

 private:
  ::_XDisplay* display_ = nullptr;
};

}  // namespace vandorelle::bench
