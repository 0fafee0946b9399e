// The codec module of AVIF and JPEG XL, loaded from a folder: the module
// built beside the tests, and the reasons when a folder holds none or holds
// another library under its name.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "ModernCodecs.h"
#include "ProgramFolder.h"
#include "TestFiles.h"

namespace {

TEST(ModernCodecs, LoadsTheModuleBesideTheProgram)
{
    std::string why;
    const SModernCodecs* codecs = LoadModernCodecs(ProgramFolder(), &why);
    ASSERT_NE(codecs, nullptr) << why;
    EXPECT_EQ(codecs->version, kModernCodecsVersion);
    EXPECT_EQ(ModernCodec(PICTURE_AVIF), &codecs->avif);
    EXPECT_EQ(ModernCodec(PICTURE_JPEG_XL), &codecs->jpegXl);
    EXPECT_EQ(ModernCodec(PICTURE_JPEG), nullptr);
}

TEST(ModernCodecs, RefusesAMissingOrForeignModuleWithItsReason)
{
    CTempDir dir;
    // zlib answers dlopen, but has no table of codecs.
    Dl_info zlib = {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &zlib), 0);
    ASSERT_EQ(mkdir(dir.File("foreign").c_str(), 0700), 0);
    ASSERT_EQ(symlink(zlib.dli_fname, dir.File("foreign/razu-codecs.so").c_str()), 0);
    struct SCase
    {
        std::string folder;
        const char* reason;
    };
    const SCase cases[] = {
        {dir.File("none/"), "razu-codecs.so: cannot open shared object file"},
        {dir.File("foreign/"), "razu-codecs.so is not this program's codec module"},
    };
    for (const SCase& c : cases) {
        std::string why;
        EXPECT_EQ(LoadModernCodecs(c.folder, &why), nullptr) << c.folder;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

}  // namespace
