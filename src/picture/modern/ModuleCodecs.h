#pragma once

#include "ModernCodecs.h"

// The formats of the codec module, each in a file of its own.
extern const SModernCodec kAvifCodec;
extern const SModernCodec kJpegXlCodec;
