// razu-tool thumbnail: a book's cover as a small PNG for file managers.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/image.h>
#include <wx/init.h>

#include "BookCover.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "ThumbnailCache.h"
#include "ToolCommands.h"
#include "ToolCommon.h"

namespace {

// The size file managers ask for most (the "large" thumbnails).
constexpr int kDefaultSize = 256;

// Reads --size: a whole number from 1 to the largest thumbnail size.
bool ParseSize(const std::string* text, int* size)
{
    if (!text)
        return true;
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || value < 1 || value > kThumbnailMaxSide)
        return false;
    *size = static_cast<int>(value);
    return true;
}

}  // namespace

int CommandThumbnailHere(int argc, char** argv)
{
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("thumbnail", "BOOK OUT.png", 2, argc, argv, {"--size"}, args, status))
        return status;
    int size = kDefaultSize;
    if (!ParseSize(args.Option("--size"), &size))
        return UsageError("thumbnail: --size takes a number from 1 to " + std::to_string(kThumbnailMaxSide));
    const std::string& book = args.positional[0];
    const std::string& out = args.positional[1];

    // The toolkit's non-window part with its picture handlers; no display.
    wxInitializer toolkit;
    RegisterPictureHandlers();
    RouteToolkitAssertions();
    CBookCover cover;
    SThumbnailPng picture;
    wxString reason;
    std::string keysReason;
    if (!cover.Open(book, &reason) || !cover.Make(size, &picture, &reason)) {
        ReportError(book, std::string(reason.utf8_str()));
        return kExitFailed;
    }
    if (!ThumbnailCache::KeysFor(book, &picture, &keysReason)) {
        ReportError(book, keysReason);
        return kExitFailed;
    }
    // Named only once complete: a file manager never reads half a picture.
    std::string writeReason;
    if (!ThumbnailCache::WriteFile(out, 0666, picture, &writeReason)) {
        ReportError(out, "cannot write the thumbnail: " + writeReason);
        return kExitFailed;
    }
    return kExitOk;
}
