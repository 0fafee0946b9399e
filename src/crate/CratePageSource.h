#pragma once

#include <atomic>
#include <string>

// An archive whose entries are drawn rather than stored: the pages of a
// document, each drawn at whatever size it is shown at.
class ICratePageSource
{
public:
    virtual ~ICratePageSource() {}

    // The size of entry index's page in pixels at the size the document
    // gives it; 0 when the page cannot be read.
    virtual int GetPageSize(int index, int* width, int* height) = 0;
    // Draws entry index's page at exactly width x height pixels into rgb:
    // rows of 3-byte RGB pixels, top to bottom, width * 3 bytes a row. The
    // drawing ends, failed, once abandoned is set. 0 with the reason in words
    // when the page cannot be drawn.
    virtual int RenderPage(int index, int width, int height, unsigned char* rgb,
                           const std::atomic<bool>* abandoned, std::string* reason) = 0;
};
