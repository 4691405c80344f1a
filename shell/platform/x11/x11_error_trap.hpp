#pragma once
// Xlib reports errors through one process-wide handler, whose default ends the process. Ours records errors on
// the connections registered here and passes every other one to the handler it replaced (the toolkit's), so
// neither steps on the other.
#include <X11/Xlib.h>

namespace velarin {

// From now on an error on `display` is stored in *code instead of being reported.
void trap_x_errors(Display* display, int* code);
void release_x_errors(Display* display);

}  // namespace velarin
