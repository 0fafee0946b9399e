/*
 * Loads the AVIF and JPEG XL codec module with dlopen and checks the table it exports against this
 * program's version. ModernCodec loads the module once and keeps the outcome, trying the program's
 * folder first and then its installed library folder. It then hands out the entry for one format.
 */
#include "ModernCodecs.h"

#include <dlfcn.h>

#include "ProgramFolder.h"

const SModernCodecs* LoadModernCodecs(const std::string& folder, std::string* why)
{
    const std::string path = folder + kModernCodecsFile;
    // Local: the codecs' symbols serve the module alone.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *why = dlerror();
        return nullptr;
    }
    // A module without the entry, or whose table is missing or has another version, is closed
    // again and not used.
    const auto entry = reinterpret_cast<const SModernCodecs* (*)()>(dlsym(module, kModernCodecsEntry));
    const SModernCodecs* codecs = entry ? entry() : nullptr;
    if (!codecs || codecs->version != kModernCodecsVersion) {
        *why = path + " is not this program's codec module";
        dlclose(module);
        return nullptr;
    }
    return codecs;  // kept loaded while the program runs
}

namespace {

struct SLoadedCodecs
{
    const SModernCodecs* codecs = nullptr;
    std::string why;
};

// Beside the program as it is built; installed, in the program's own library
// folder.
SLoadedCodecs LoadBesideProgram()
{
    SLoadedCodecs loaded;
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        loaded.why = "the program's folder is unknown";
        return loaded;
    }
    loaded.codecs = LoadModernCodecs(folder, &loaded.why);
    // The second attempt overwrites why, so a failure reports the installed location's reason.
    if (!loaded.codecs)
        loaded.codecs = LoadModernCodecs(folder + "../lib/razu/", &loaded.why);
    return loaded;
}

}  // namespace

const SModernCodec* ModernCodec(EPictureFormat format, std::string* why)
{
    if (format != PICTURE_AVIF && format != PICTURE_JPEG_XL)
        return nullptr;
    // The static is set up only once, even across threads, and a failed load is remembered rather
    // than retried.
    static const SLoadedCodecs loaded = LoadBesideProgram();
    if (!loaded.codecs) {
        if (why)
            *why = loaded.why;
        return nullptr;
    }
    return format == PICTURE_AVIF ? &loaded.codecs->avif : &loaded.codecs->jpegXl;
}
