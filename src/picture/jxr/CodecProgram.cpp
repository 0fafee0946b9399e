// razu-jxr-decoder: the JPEG XR codec's own program, which the viewer starts as
// its codec process (see CWMPDecoder). It links the codec and nothing of the
// toolkit, so it is ready to serve within milliseconds of being started.
#include <cstdio>

#include "HelperProcess.h"
#include "WMPDecoder.h"

int main(int argc, char** argv)
{
    ServeIfHelper(argc, argv, kWMPRole, ServeWMPRequest);
    std::fprintf(stderr, "%s: the viewer's JPEG XR codec process, not to be started by hand\n", kWMPRole);
    return 2;
}
