#include "WMPDecoder.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "Diag.h"
#include "LoadWMP.h"
#include "ProgramFolder.h"

namespace {

constexpr const char* kSource = "LoadWMP";
// A crashed, aborted or timed-out codec process, or one that could not be
// started.
constexpr int kLineProcessBroken = 600;
constexpr int kLineNoPicture = 471;

// Started as the codec process (where the codec's own program is missing),
// this program serves decodes before its main function is ever reached, and
// ends when its caller goes away.
__attribute__((constructor)) void ServeDecodesIfCodecProcess(int argc, char** argv, char**)
{
    ServeIfHelper(argc, argv, kWMPRole, ServeWMPRequest);
}

// The program that runs the codec: the codec's own program (kWMPRole) when it
// lies beside this one, as it is built and installed, else this program. The
// codec's program loads the codec alone and starts in a few milliseconds; this
// one loads the toolkit and every other codec first (over 100 ms of CPU time),
// which a page waits for whenever a codec process is started or replaced.
std::string CodecProgram()
{
    const std::string folder = ProgramFolder();
    if (!folder.empty() && access((folder + kWMPRole).c_str(), X_OK) == 0)
        return folder + kWMPRole;
    return "/proc/self/exe";
}

}  // namespace

CWMPDecoder::CWMPDecoder(int timeLimitMs)
    : m_input(CSharedMemory::CreateFile("razu-jxr-entry")),
      m_output(CSharedMemory::CreateFile("razu-jxr-picture")),
      m_process(kWMPRole, {m_input.Fd(), m_output.Fd()}, CodecProgram()),
      m_timeLimitMs(timeLimitMs)
{
}

int CWMPDecoder::Broken()
{
    AssertAt(kSource, kLineProcessBroken);
    m_process.Restart();
    return -1;
}

int CWMPDecoder::Decode(wxImage& image, const unsigned char* data, int size, const wxSize& fitted,
                        const std::atomic<bool>* abandoned)
{
    const int decoded = DecodeOnce(image, data, size, fitted, abandoned);
    if (decoded != -1 || (abandoned && *abandoned))
        return decoded;
    return DecodeOnce(image, data, size, fitted, abandoned);
}

int CWMPDecoder::DecodeOnce(wxImage& image, const unsigned char* data, int size, const wxSize& fitted,
                            const std::atomic<bool>* abandoned)
{
    SWMPRequest request = {size > 0 ? size : 0, fitted.x, fitted.y};
    if (request.size > 0) {
        if (!m_input.Reserve(static_cast<size_t>(request.size)))
            return Broken();
        std::memcpy(m_input.Data(), data, static_cast<size_t>(request.size));
    }
    unsigned char message[kHelperMessageBytes];
    SWMPAnswer answer;
    const int answered = m_process.Call(&request, sizeof request, message, m_timeLimitMs, abandoned);
    if (abandoned && *abandoned)
        return -1;  // the process was killed, or is replaced at the next request
    if (answered != sizeof answer)
        return Broken();
    std::memcpy(&answer, message, sizeof answer);
    // Damaged data can make the codec write where it should not before it
    // gives up (it even depends on the process's past whether such data crashes
    // it or is refused), so the next page gets a new process.
    if (answer.decoded != 1) {
        m_process.Restart();
        return 0;
    }
    // A picture that the memory does not hold can only come from a broken process.
    if (answer.width <= 0 || answer.height <= 0 || answer.width > INT_MAX / 3 / answer.height)
        return Broken();
    const size_t bytes = static_cast<size_t>(answer.width) * answer.height * 3;
    if (!m_output.MapAtLeast(bytes))
        return Broken();
    wxImage picture;
    if (!picture.Create(answer.width, answer.height, false)) {
        AssertAt(kSource, kLineNoPicture);
        return 0;
    }
    std::memcpy(picture.GetData(), m_output.Data(), bytes);
    image = picture;
    return 1;
}

bool LoadWMPImage(wxImage& image, const unsigned char* data, int size, const wxSize& fitted,
                  const std::atomic<bool>* abandoned)
{
    // A codec process for each thread that decodes, so no thread's page waits
    // for another's; it ends with its thread.
    thread_local CWMPDecoder decoder(kWMPDecodeTimeLimitMs);
    return decoder.Decode(image, data, size, fitted, abandoned) == 1;
}
