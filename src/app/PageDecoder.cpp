// Decoding of one page, after checking what its header declares.
#include "PageDecoder.h"

#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>

#include "LoadWMP.h"

bool CheckPageHeader(const unsigned char* data, int size, SPictureHeader* header, wxString* reason)
{
    if (size <= 0 || !ReadPictureHeader(data, size, header)) {
        *reason = "not a picture in a known format";
        return false;
    }
    if (header->width == 0) {
        *reason = "damaged picture header";
        return false;
    }
    if (header->width * header->height > kPagePixelLimit) {
        *reason = wxString::Format("picture too large (%lld x %lld pixels)",
                                   static_cast<long long>(header->width),
                                   static_cast<long long>(header->height));
        return false;
    }
    return true;
}

bool DecodePage(const unsigned char* data, int size, wxImage* image, wxString* reason, const wxSize& fitted,
                const std::atomic<bool>* abandoned)
{
    SPictureHeader header;
    if (!CheckPageHeader(data, size, &header, reason))
        return false;
    wxImage decoded;
    bool ok = false;
    if (header.format == PICTURE_JPEG_XR) {
        ok = LoadWMPImage(decoded, data, size, fitted, abandoned);
    } else {
        // The toolkit's GIF decoder reads every frame, so it gets the file
        // only up to the end of its first frame, closed by the trailer byte.
        std::vector<unsigned char> firstFrame;
        if (header.format == PICTURE_GIF) {
            const size_t length = GifFirstFrameLength(data, size);
            firstFrame.assign(data, data + length);
            firstFrame.push_back(0x3B);
            data = firstFrame.data();
            size = static_cast<int>(firstFrame.size());
        }
        // The handlers log their failures, which the viewer would show in a
        // message box; the reason goes to the caller instead.
        wxLogNull quiet;
        wxMemoryInputStream stream(data, size);
        ok = decoded.LoadFile(stream, wxBITMAP_TYPE_ANY, -1);
    }
    if (!ok) {
        *reason = "damaged or unsupported picture data";
        return false;
    }
    *image = decoded;
    return true;
}
