#include "ToolkitStart.h"

#include <cstdlib>
#include <thread>

#include <fontconfig/fontconfig.h>

void SkipToolkitOpenGl()
{
    // Called before the toolkit or any thread starts, so the environment
    // changes under no reader.
    setenv("GDK_GL", "disable", 0);
}

void StartFontConfiguration()
{
    // The configuration is the library's process-wide default: the toolkit's
    // own request for it, well after this one, finds it made.
    std::thread([] { FcInit(); }).detach();
}
