#include "CoverPicture.h"

#include <memory>

#include "PageDecoder.h"
#include "PagePicture.h"
#include "PixelPool.h"

bool MakeCoverPicture(const unsigned char* data, int length, int size, SThumbnailPng* cover, std::string* reason)
{
    // A page larger than size either way is fitted into a square of size, so
    // its longer side becomes size; a smaller one keeps its real size.
    SPageView view;
    view.background = 0xFFFFFF;
    SPictureHeader header;
    wxString failure;
    if (CheckPageHeader(data, length, &header, &failure) && header.width <= size && header.height <= size) {
        view.mode = EViewMode::RealSize;
    } else {
        view.mode = EViewMode::Fit;
        view.area = wxSize(size, size);
    }
    const auto pool = std::make_shared<CPixelPool>();
    SPagePicture picture;
    if (!MakePagePicture(data, length, view, *pool, &picture, &failure)) {
        *reason = "the first page cannot be decoded: " + std::string(failure.utf8_str());
        return false;
    }
    *cover = ThumbnailFromRgb(picture.pixels.get(), picture.size.x, picture.size.y);
    return true;
}
