// razu-thumbnail-toolkit: a book's cover as a small PNG through the viewer's
// whole picture layer, for every page format it decodes, with the reason
// when the cover cannot be read. razu-thumbnail hands it the covers it does
// not make itself.
#include <wx/init.h>

#include "BookCover.h"
#include "CoverPicture.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "ToolCommon.h"
#include "ToolThumbnailCommon.h"

int main(int argc, char** argv)
{
    SThumbnailArgs args;
    int status = kExitOk;
    if (!ParseThumbnailArgs(argc, argv, &args, &status))
        return status;
    // The toolkit's non-window part with its picture handlers; no display.
    wxInitializer toolkit;
    RegisterPictureHandlers();
    RouteToolkitAssertions();
    CBookCover cover;
    CCrateEntryBytes bytes(CCrateEntryBytes::kInPlaceWhereStored);
    SThumbnailPng picture;
    std::string reason;
    if (!cover.Open(args.book, &reason) || !cover.Extract(&bytes, &reason) ||
        !MakeCoverPicture(bytes.GetData(), static_cast<int>(bytes.GetSize()), args.size, &picture, &reason)) {
        ReportError(args.book, reason);
        return kExitFailed;
    }
    return WriteThumbnail(args, picture);
}
