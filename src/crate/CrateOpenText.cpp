#include "CrateOpenText.h"

#include "CrateMan.h"

std::string CrateOpenFailureText(const CCrateMan& manager, const wchar_t* path)
{
    // A failed Open keeps the format only when it was recognised but has no
    // extractor.
    const int format = manager.GetFormat();
    if (format != CRATE_FORMAT_UNKNOWN)
        return std::string(CrateFormatName(format)) + " archives are not supported";
    const int attributes = GetPathAttributes(path);
    if (attributes == CRATE_ATTR_FOLDER)
        return "a folder, not a file";
    const int code = manager.GetLastError();
    if (code == CRATEERR_CANT_OPEN_FILE && attributes == -1)
        return "file not found";
    return CrateErrorText(code);
}
