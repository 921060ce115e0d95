#pragma once

#include "window/window_icon.h"

namespace zorvik {

// The 32 x 32 window icon: the decoded pixels of icons/32x32.png, the first image of
// icons/icon.ico, kept in the executable's constant data (generated at build time).
WindowIcon default_window_icon();

}  // namespace zorvik
