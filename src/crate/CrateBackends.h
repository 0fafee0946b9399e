#pragma once

class ICrateExtractor;

// The extractor of a format the archive layer reads through another library
// (RAR, 7z, tar, PDF); nullptr for a format the program has no backend for,
// which then opens as not supported. Defined by the library a program links:
// crate has every backend, crate_own none.
ICrateExtractor* NewBackendExtractor(int format);
