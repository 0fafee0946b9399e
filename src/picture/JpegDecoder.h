#pragma once

#include <memory>
#include <vector>

#include <wx/gdicmn.h>

class CPixelPool;

// A page decoded by one of the decoders that reduce while decoding (JPEG,
// PNG): 24-bit RGB rows, top to bottom, in pixels of a pool.
struct SDecodedPicture
{
    std::shared_ptr<unsigned char> pixels;
    wxSize size;      // as decoded
    wxSize fullSize;  // as the file declares
};

// The size DecodeJpeg decodes a picture of full's size at for cover (below).
wxSize JpegDecodedSize(const wxSize& full, const wxSize& cover);

// Decodes data (size bytes) into pixels from pool, at the smallest of the
// scales 1/8, 1/4 and 1/2 whose picture still covers cover in both directions,
// or at full size when none does or cover is empty. The library's reduced
// scales skip the finer frequencies, so 1/2 costs about a third of a full
// decode and 1/8 a tenth. CMYK pictures (scans of print) are made RGB through
// profile, the file's own (see EmbeddedProfile), or the plain formula when it
// has none. A picture the data does not finish (cut short) counts as decoded,
// as the toolkit's decoder shows it. False when the library cannot decode the
// data (damaged, or colours other than grey, YCbCr/RGB and CMYK/YCCK), so the
// caller can try another decoder; picture is then unchanged.
bool DecodeJpeg(const unsigned char* data, int size, const wxSize& cover, const std::vector<unsigned char>& profile,
                CPixelPool& pool, SDecodedPicture* picture);
