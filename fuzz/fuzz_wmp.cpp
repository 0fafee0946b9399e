// JPEG XR pages: decoded by the codec's process as LoadWMPImage has it decode
// them (a CWMPDecoder with the viewer's time limit), for bytes that begin with
// the JPEG XR signature: at full size, then, as the input's last byte
// chooses, reduced to 1/4 or 1/16, whose size must be the full one's reduced
// (rounded up). Whatever the data does to the codec, this process must get a
// clean answer: a picture of the decoded size, or a failure.
//
// A codec process that crashes or hangs is a contained failure, not a finding:
// the next decode gets a new process. When the variable
// RAZU_FUZZ_CODEC_CRASHES names a folder, the input that broke it is written
// there (codec-crash-<hash>), for the report on the codec.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/image.h>

#include "WMPDecoder.h"

namespace {

// As long as the viewer waits for a page.
constexpr int kTimeLimitMs = 20000;

// FNV-1a: a name for the input that does not need a library.
uint64_t Hash(const uint8_t* data, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

void KeepCodecCrash(const uint8_t* data, size_t size)
{
    const char* folder = std::getenv("RAZU_FUZZ_CODEC_CRASHES");
    if (!folder)
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/codec-crash-%016llx", folder,
                  static_cast<unsigned long long>(Hash(data, size)));
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t done = 0; fd >= 0 && done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (fd >= 0)
        close(fd);
}

// Decodes, keeping an input that broke the codec's process; aborts on a
// success without a picture.
int Decode(wxImage& image, const uint8_t* data, size_t size, const wxSize& fitted)
{
    static CWMPDecoder decoder(kTimeLimitMs);
    const int result = decoder.Decode(image, data, static_cast<int>(size), fitted);
    if (result < 0)
        KeepCodecCrash(data, size);
    if (result == 1 && (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || !image.GetData()))
        std::abort();
    return result;
}

int Reduced(int side, int reduction)
{
    return static_cast<int>((static_cast<int64_t>(side) + (1 << reduction) - 1) >> reduction);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned char kSignature[4] = {0x49, 0x49, 0xBC, 0x01};
    if (size < sizeof kSignature || size > INT_MAX || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return 0;  // the canvas hands such bytes to the toolkit's loaders
    wxImage full;
    const int decoded = Decode(full, data, size, wxSize());
    const int reduction = (data[size - 1] & 3) * 2;  // none, 1/4, 1/16, none
    if (decoded < 0 || reduction == 0 || reduction > 4)
        return 0;
    // With the full size known the reduced one is too; otherwise any size to
    // cover leads to 1/16.
    const wxSize fitted = decoded == 1
                              ? wxSize(Reduced(full.GetWidth(), reduction), Reduced(full.GetHeight(), reduction))
                              : wxSize(1, 1);
    wxImage reduced;
    if (Decode(reduced, data, size, fitted) == 1 && decoded == 1 && reduced.GetSize() != fitted)
        std::abort();
    return 0;
}
