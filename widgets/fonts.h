#pragma once

// The windows name the classic Japanese UI font; on machines without it, fall back to fonts
// with close metrics so the layouts keep their proportions.
void registerFontSubstitutes();
