// razu-codecs.so: the module the viewer loads when it first meets an AVIF or
// JPEG XL picture (see ModernCodecs.h).
#include "ModuleCodecs.h"

extern "C" __attribute__((visibility("default"))) const SModernCodecs* RazuModernCodecs()
{
    static const SModernCodecs codecs = {kModernCodecsVersion, kAvifCodec, kJpegXlCodec};
    return &codecs;
}
