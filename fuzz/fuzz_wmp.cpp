// JPEG XR pages: decoded by LoadWMPImage exactly as the image canvas calls it,
// for bytes that begin with the JPEG XR signature. The codec runs in a child
// process, so whatever the data does to the codec, this process must get a
// clean answer: a picture of the decoded size, or a failure.
//
// A codec child that dies of a signal is a contained failure, not a finding
// of this process. Such children die at once, as in a build without the
// fuzzer, instead of running the fuzzer's crash handling; when the variable
// RAZU_FUZZ_CODEC_CRASHES names a folder, each first writes the input that
// killed it there (codec-crash-<hash>), for the report on the codec.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/image.h>

#include "LoadWMP.h"

namespace {

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

// The input being decoded and where a dying child writes it; set before
// every decode, read by the child's signal handler (no allocation there).
const uint8_t* g_input = nullptr;
size_t g_inputSize = 0;
const char* g_crashFolder = nullptr;
char g_crashPath[4096];

void OnCodecCrash(int signal)
{
    if (g_crashFolder) {
        const int fd = open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t done = 0; fd >= 0 && done < g_inputSize;) {
            const ssize_t n = write(fd, g_input + done, g_inputSize - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        if (fd >= 0)
            close(fd);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void InCodecChild()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnCodecCrash;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
        sigaction(signal, &action, nullptr);
}

// FNV-1a: a name for the input that does not need a library.
uint64_t Hash(const uint8_t* data, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_crashFolder = std::getenv("RAZU_FUZZ_CODEC_CRASHES");
    pthread_atfork(nullptr, nullptr, InCodecChild);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned char kSignature[4] = {0x49, 0x49, 0xBC, 0x01};
    if (size < sizeof kSignature || size > INT_MAX || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return 0;  // the canvas hands such bytes to the toolkit's loaders
    g_input = data;
    g_inputSize = size;
    if (g_crashFolder)
        std::snprintf(g_crashPath, sizeof g_crashPath, "%s/codec-crash-%016llx", g_crashFolder,
                      static_cast<unsigned long long>(Hash(data, size)));
    wxImage image;
    if (LoadWMPImage(image, data, static_cast<int>(size)) &&
        (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || !image.GetData()))
        std::abort();
    return 0;
}
