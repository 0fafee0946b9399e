#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/image.h>

#include "HelperProcess.h"
#include "SharedMemory.h"

// The JPEG XR codec (jxrlib) in a process of its own, which damaged data can
// crash or hang without harm to this one. The process is started on the first
// decode and serves page after page; one that crashed or ran out of time is
// killed and replaced at once. A decode whose process died or ran out of time
// (a process killed from outside, or stopped past the time limit) says
// nothing about the page: it is tried once more in a fresh process before it
// counts as failed. Entry bytes and pictures cross
// through shared memory: the entry's bytes into one in-memory file, the
// decoded picture out of another, each sized per picture and kept from page to
// page. After a failed decode the process is replaced too: the codec may have
// damaged its memory before giving up. One caller at a time (LoadWMPImage
// keeps one for each thread).
class CWMPDecoder
{
public:
    // A decode taking longer than timeLimitMs is taken for a hang.
    explicit CWMPDecoder(int timeLimitMs);
    CWMPDecoder(const CWMPDecoder&) = delete;
    CWMPDecoder& operator=(const CWMPDecoder&) = delete;

    // Decodes data (size bytes) into image as 24-bit RGB, at full size or, when
    // fitted is given (both sides above 0), at the smallest of the codec's
    // reduced sizes that still covers fitted (see LoadWMPImage). Answers 1 on
    // success; 0 when the codec refused the data (with the codec path's
    // diagnostic); -1 when the codec's process could not be started, crashed
    // or ran out of time, twice (diagnostic 600 each time); -1 too, without a
    // diagnostic, when abandoned is set meanwhile: the process is then killed
    // at once. image is changed only on success.
    int Decode(wxImage& image, const unsigned char* data, int size, const wxSize& fitted,
               const std::atomic<bool>* abandoned = nullptr);

    // The codec process's id; 0 while none runs.
    pid_t ProcessId() const { return m_process.ProcessId(); }

private:
    // One try of Decode.
    int DecodeOnce(wxImage& image, const unsigned char* data, int size, const wxSize& fitted,
                   const std::atomic<bool>* abandoned);
    // Diagnostic 600, and a new process for the next page; answers -1.
    int Broken();

    CSharedMemory m_input;
    CSharedMemory m_output;
    CHelperProcess m_process;
    int m_timeLimitMs;
};

// The codec process's name, and the name of the codec's own program.
constexpr const char* kWMPRole = "razu-jxr-decoder";
// The codec process's descriptors of the shared memory.
constexpr int kWMPInputFd = 4;
constexpr int kWMPOutputFd = 5;

// One decode asked of the codec process: the entry's bytes lie at the start of
// the input memory; the picture goes to the output memory as rows of 24-bit
// RGB, top to bottom.
struct SWMPRequest
{
    int32_t size;
    int32_t fittedWidth;
    int32_t fittedHeight;
};

struct SWMPAnswer
{
    int32_t decoded;  // 1 decoded, 0 refused
    int32_t width;
    int32_t height;
};

// The codec process's side of a request (in LoadWMP.cpp, with the codec).
size_t ServeWMPRequest(const unsigned char* request, size_t size, unsigned char* answer);
