#include "ToolkitStart.h"

#include <cstdlib>

void SkipToolkitOpenGl()
{
    // Called before the toolkit or any thread starts, so the environment
    // changes under no reader.
    setenv("GDK_GL", "disable", 0);
}
