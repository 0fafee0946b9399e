#pragma once

// Registers every picture format the viewer decodes with the toolkit: its own
// handlers (PNG, JPEG, GIF, TIFF, BMP and the rest) and handlers for WebP,
// AVIF and JPEG XL built on Debian's libwebp, libavif and libjxl. Animated
// files give their first frame. Safe to call more than once.
void RegisterPictureHandlers();
