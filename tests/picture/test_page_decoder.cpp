// The decoder table and the reasons a page fails with.

#include <gtest/gtest.h>

#include "PageDecoder.h"
#include "PageFailure.h"

namespace {

// Every format the header reader knows has a row of its own; anything else
// goes to the toolkit's handlers, the table's last row.
TEST(PageDecoder, EveryFormatHasItsRow)
{
    for (int format = PICTURE_NONE + 1; format <= PICTURE_TGA; ++format) {
        const SPageFormat& row = PageFormat(static_cast<EPictureFormat>(format));
        EXPECT_EQ(row.format, format);
        EXPECT_GT(row.bytesPerPixel, 0) << format;
        EXPECT_GE(row.transparentBytesPerPixel, row.bytesPerPixel) << format;
    }
    EXPECT_EQ(PageFormat(PICTURE_NONE).decoder, EPageDecoder::Toolkit);
    EXPECT_EQ(PageFormat(PICTURE_JPEG).decoder, EPageDecoder::TurboJpeg);
    EXPECT_EQ(PageFormat(PICTURE_JPEG_XR).decoder, EPageDecoder::JpegXrCodec);
    for (const EPictureFormat format : {PICTURE_WEBP, PICTURE_AVIF, PICTURE_JPEG_XL})
        EXPECT_EQ(PageFormat(format).decoder, EPageDecoder::OwnHandler) << format;
}

// Each decoder's size for a 4000 x 6000 page drawn at 500 x 750: libjpeg-turbo
// at 1/8, the JPEG XR codec at 1/4 (its 1/16 would not cover it), the
// handlers at full size; all at full size for no drawing size.
TEST(PageDecoder, DecodedSizeOfEachDecoder)
{
    SPictureHeader header;
    header.width = 4000;
    header.height = 6000;
    struct SCase
    {
        EPageDecoder decoder;
        wxSize fitted, decoded;
    };
    const SCase cases[] = {
        {EPageDecoder::TurboJpeg, {500, 750}, {500, 750}},   {EPageDecoder::TurboJpeg, {501, 750}, {1000, 1500}},
        {EPageDecoder::JpegXrCodec, {500, 750}, {1000, 1500}}, {EPageDecoder::JpegXrCodec, {250, 375}, {250, 375}},
        {EPageDecoder::OwnHandler, {500, 750}, {4000, 6000}}, {EPageDecoder::Toolkit, {500, 750}, {4000, 6000}},
        {EPageDecoder::TurboJpeg, {}, {4000, 6000}},         {EPageDecoder::JpegXrCodec, {}, {4000, 6000}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(DecodedSize(header, c.decoder, c.fitted), c.decoded) << static_cast<int>(c.decoder);
}

// The words of each reason, as the viewer shows them in place of the page.
TEST(PageFailure, TextOfEachReason)
{
    SPictureHeader header;
    header.width = 26000;
    header.height = 20000;
    header.scans = 20010;
    struct SCase
    {
        EPageFailure failure;
        const char* text;
    };
    const SCase cases[] = {
        {EPageFailure::NotAPicture, "not a picture in a known format"},
        {EPageFailure::DamagedHeader, "damaged picture header"},
        {EPageFailure::TooLarge, "picture too large (26000 x 20000 pixels)"},
        {EPageFailure::TooManyScans, "too many scans (20010, at most 500)"},
        {EPageFailure::DamagedData, "damaged or unsupported picture data"},
        {EPageFailure::OutOfMemory, "out of memory"},
        {EPageFailure::EmptyEntry, "the page is empty (0 bytes)"},
        {EPageFailure::UnreadableEntry, "the entry cannot be read"},
        {EPageFailure::UnreadableBook, "the book can no longer be read"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PageFailureText(c.failure, header), c.text);
}

}  // namespace
