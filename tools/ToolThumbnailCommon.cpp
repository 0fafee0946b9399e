#include "ToolThumbnailCommon.h"

#include <cstdlib>

#include "Diag.h"

#include "ThumbnailCache.h"
#include "ThumbnailPng.h"
#include "ToolCommon.h"

// Reads the thumbnail command's arguments into SThumbnailArgs, then WriteThumbnail adds the cache
// keys to the finished picture and writes it out. A failure in either is reported on standard
// error, with its exit status set or answered.
bool ParseThumbnailArgs(int& argc, char** argv, SThumbnailArgs* args, int* status)
{
    // Taken out before parsing because it has no value; it turns assertion output on.
    SetAssertOutput(TakeFlag(argc, argv, "--verbose") ? 1 : 0);
    SToolArgs parsed;
    // Parsing starts after argv[0], the program's own name.
    if (!ParseCommandArgs("thumbnail", "BOOK OUT.png", 2, argc - 1, argv + 1, {"--size"}, parsed, *status))
        return false;
    if (const std::string* text = parsed.Option("--size")) {
        char* end = nullptr;
        const long value = std::strtol(text->c_str(), &end, 10);
        // When --size is absent args->size is left as it was, keeping the caller's default.
        if (text->empty() || *end != '\0' || value < 1 || value > kThumbnailMaxSide) {
            *status = UsageError("thumbnail: --size takes a number from 1 to " + std::to_string(kThumbnailMaxSide));
            return false;
        }
        args->size = static_cast<int>(value);
    }
    args->book = parsed.positional[0];
    args->out = parsed.positional[1];
    return true;
}

int WriteThumbnail(const SThumbnailArgs& args, SThumbnailPng& picture)
{
    std::string failure;
    // Keys are added before writing, so a failure here leaves no file at out.
    if (!ThumbnailCache::KeysFor(args.book, &picture, &failure)) {
        ReportError(args.book, failure);
        return kExitFailed;
    }
    // Named only once complete: a file manager never reads half a picture.
    if (!ThumbnailCache::WriteFile(args.out, 0666, picture, &failure)) {
        ReportError(args.out, "cannot write the thumbnail: " + failure);
        return kExitFailed;
    }
    return kExitOk;
}
