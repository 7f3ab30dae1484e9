#pragma once

// Lets screen readers (and the real-window tests) read the typing area's text through the
// accessibility text interface. Safe to call more than once.
void installTypingAreaAccessibility();
