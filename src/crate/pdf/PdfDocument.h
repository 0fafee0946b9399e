#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct fz_context;
struct fz_document;

// A PDF document opened with MuPDF. MuPDF's context is not shared between
// threads, so each thread that reads a document opens its own. Everything
// MuPDF allocates for the document counts against a budget, so a hostile
// file cannot take the machine's memory, and a page that takes too long to
// draw is stopped.
class CPdfDocument
{
public:
    CPdfDocument();
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    // False with the reason in words when the file cannot be read as a PDF.
    bool Open(const std::string& path, std::string* reason);
    void Close();
    int PageCount() const { return m_pageCount; }

    // The page's size in points (1/72 inch), its rotation applied.
    bool PageSize(int index, double* width, double* height, std::string* reason);
    // Draws the page on white, scaled to exactly width x height pixels, into
    // rgb (3 bytes a pixel, width * 3 a row). Ends, failed, once abandoned is
    // set or after kDrawSeconds.
    bool Draw(int index, int width, int height, unsigned char* rgb, const std::atomic<bool>* abandoned,
              std::string* reason);
    // The page drawn at width x height as a PNG file.
    bool DrawPng(int index, int width, int height, std::vector<unsigned char>* png, std::string* reason);

    // The most memory MuPDF may hold for one document: what the largest page
    // a picture may be (16384 x 16384 pixels) takes as RGB with transparency.
    static const size_t kMemoryBudget = size_t(1) << 30;
    static const int kDrawSeconds = 30;

private:
    struct SBudget;

    std::unique_ptr<SBudget> m_budget;
    fz_context* m_ctx = nullptr;
    fz_document* m_doc = nullptr;
    int m_pageCount = 0;
    std::string m_lastMessage;  // MuPDF's first warning or error since it was cleared
};
