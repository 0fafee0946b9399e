#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PictureHeader.h"

// AVIF and JPEG XL are decoded by libavif and libjxl in a module of their own,
// razu-codecs.so, loaded the first time a picture of either format is met.
// With the AV1 codecs libavif brings and libjxl's vector library, they are a
// fifth of the viewer's libraries and about 15 ms of CPU time at its start,
// which a book of JPEG pages has no use for.

// A picture decoded to 8-bit RGBA, rows 4 * width bytes long.
struct SRgbaPicture
{
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};

// What the module does for one format. readSize leaves both sizes untouched
// when the header cannot be read; readProfile gives an empty profile when the
// picture has none (or one over kProfileLimit); decode gives the first frame,
// composed on its canvas.
struct SModernCodec
{
    void (*readSize)(const unsigned char* data, size_t size, int64_t* width, int64_t* height);
    std::vector<unsigned char> (*readProfile)(const unsigned char* data, size_t size);
    bool (*decode)(const unsigned char* data, size_t size, SRgbaPicture* picture);
};

// The module's table. A module built from other sources than the program
// (its version differs) is not used: the table's layout may differ.
constexpr int kModernCodecsVersion = 1;
struct SModernCodecs
{
    int version;
    SModernCodec avif;
    SModernCodec jpegXl;
};

// The function the module exports, by this name.
extern "C" const SModernCodecs* RazuModernCodecs();
constexpr const char* kModernCodecsEntry = "RazuModernCodecs";
constexpr const char* kModernCodecsFile = "razu-codecs.so";

// The module in folder (with its final '/'), or nullptr with *why saying why
// not.
const SModernCodecs* LoadModernCodecs(const std::string& folder, std::string* why);

// The codec of format (AVIF or JPEG XL) from the module beside the program,
// or installed for it in ../lib/razu/, loaded once by whichever thread asks
// first; nullptr for another format or when the module cannot be loaded, with
// *why (when given) saying why.
const SModernCodec* ModernCodec(EPictureFormat format, std::string* why = nullptr);
