#pragma once

// Whether Qt has somewhere to open a window: an X11 or Wayland display, or a platform named
// outright (the tests' offscreen one). Windows always has its desktop.
bool hasDisplay();
