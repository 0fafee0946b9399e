#pragma once

#include <string>

class CCrateUnPdf;

// The sizes of a PDF book's pages for razu-tool info, in points, each run of
// pages of one size once: "595 x 842 pt (pages 1-10), 842 x 595 pt (page 11)".
// A page that cannot be read is "unreadable".
std::string PdfPageSizesText(CCrateUnPdf& pdf);
