#include "CrateBackends.h"

// A program on the layer's own readers alone opens ZIP, ZTK and folders only.
ICrateExtractor* NewBackendExtractor(int)
{
    return nullptr;
}
