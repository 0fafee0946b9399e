/*
 * Turns each page failure into the words the viewer shows, naming the header's declared size for
 * TooLarge and the scan count beside kPageScanLimit for TooManyScans.
 */
#include "PageFailure.h"

#include "PageDecoder.h"

wxString PageFailureText(EPageFailure failure, const SPictureHeader& header)
{
    switch (failure) {
    case EPageFailure::NotAPicture: return "not a picture in a known format";
    case EPageFailure::DamagedHeader: return "damaged picture header";
    case EPageFailure::TooLarge:
        // The casts to long long make each value match %lld on every platform, whatever type
        // int64_t is there.
        return wxString::Format("picture too large (%lld x %lld pixels)", static_cast<long long>(header.width),
                                static_cast<long long>(header.height));
    case EPageFailure::TooManyScans:
        return wxString::Format("too many scans (%lld, at most %lld)", static_cast<long long>(header.scans),
                                static_cast<long long>(kPageScanLimit));
    case EPageFailure::DamagedData: return "damaged or unsupported picture data";
    case EPageFailure::OutOfMemory: return "out of memory";
    case EPageFailure::EmptyEntry: return "the page is empty (0 bytes)";
    case EPageFailure::UnreadableEntry: return "the entry cannot be read";
    case EPageFailure::UnreadableBook: return "the book can no longer be read";
    }
    // Every enumerator returns above, so this empty string is reached only for a value outside
    // EPageFailure.
    return wxString();
}
