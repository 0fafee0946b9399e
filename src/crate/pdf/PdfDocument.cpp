#include "PdfDocument.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace {

// MuPDF's warnings and errors are not printed: the first since the last
// clearing is kept, to tell why a page was drawn only in part.
void KeepMessage(void* user, const char* message)
{
    std::string* kept = static_cast<std::string*>(user);
    try {
        if (kept->empty())
            *kept = message;
    } catch (const std::bad_alloc&) {
        // No exception may cross MuPDF's C code; the message is lost.
    }
}

// Stops a drawing through its cookie once it is abandoned or its time is up.
// MuPDF reads the cookie's abort flag between the objects it draws.
class CDrawWatch
{
public:
    CDrawWatch(fz_cookie* cookie, const std::atomic<bool>* abandoned)
        : m_thread([this, cookie, abandoned] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(CPdfDocument::kDrawSeconds);
              std::unique_lock<std::mutex> hold(m_lock);
              while (!m_done) {
                  if ((abandoned && abandoned->load()) || std::chrono::steady_clock::now() >= end) {
                      cookie->abort = 1;
                      return;
                  }
                  m_wake.wait_for(hold, std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~CDrawWatch()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;  // last: it starts once the rest is made
};

}  // namespace

// MuPDF's allocator, counting every block against the budget. Each block
// carries its size in a header of its own, kept aligned for any type.
struct CPdfDocument::SBudget
{
    static const size_t kHeader = 16;
    std::atomic<size_t> used{0};

    static void* Malloc(void* user, size_t size)
    {
        SBudget* budget = static_cast<SBudget*>(user);
        if (size > kMemoryBudget)
            return nullptr;
        if (budget->used.fetch_add(size) + size > kMemoryBudget) {
            budget->used.fetch_sub(size);
            return nullptr;
        }
        unsigned char* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
        if (!block) {
            budget->used.fetch_sub(size);
            return nullptr;
        }
        std::memcpy(block, &size, sizeof size);
        return block + kHeader;
    }
    static void Free(void* user, void* pointer)
    {
        if (!pointer)
            return;
        unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
        size_t size;
        std::memcpy(&size, block, sizeof size);
        static_cast<SBudget*>(user)->used.fetch_sub(size);
        std::free(block);
    }
    static void* Realloc(void* user, void* pointer, size_t size)
    {
        if (!pointer)
            return Malloc(user, size);
        if (size == 0) {
            Free(user, pointer);
            return nullptr;
        }
        size_t old;
        std::memcpy(&old, static_cast<unsigned char*>(pointer) - kHeader, sizeof old);
        void* moved = Malloc(user, size);
        if (moved) {
            std::memcpy(moved, pointer, old < size ? old : size);
            Free(user, pointer);
        }
        return moved;
    }
};

CPdfDocument::CPdfDocument() : m_budget(new SBudget) {}

CPdfDocument::~CPdfDocument()
{
    Close();
}

bool CPdfDocument::Open(const std::string& path, std::string* reason)
{
    Close();
    fz_alloc_context alloc = {m_budget.get(), SBudget::Malloc, SBudget::Realloc, SBudget::Free};
    m_ctx = fz_new_context(&alloc, nullptr, FZ_STORE_DEFAULT);
    if (!m_ctx) {
        *reason = "out of memory";
        return false;
    }
    fz_set_warning_callback(m_ctx, KeepMessage, &m_lastMessage);
    fz_set_error_callback(m_ctx, KeepMessage, &m_lastMessage);
    fz_document* doc = nullptr;
    int pages = 0;
    bool failed = false;
    fz_var(doc);
    fz_try(m_ctx)
    {
        doc = reinterpret_cast<fz_document*>(pdf_open_document(m_ctx, path.c_str()));
        if (fz_needs_password(m_ctx, doc))
            fz_throw(m_ctx, FZ_ERROR_GENERIC, "password-protected PDF");
        pages = fz_count_pages(m_ctx, doc);
    }
    fz_catch(m_ctx)
    {
        failed = true;
        *reason = fz_caught_message(m_ctx);
    }
    if (failed) {
        fz_drop_document(m_ctx, doc);
        Close();
        return false;
    }
    m_doc = doc;
    m_pageCount = pages;
    return true;
}

void CPdfDocument::Close()
{
    if (m_ctx) {
        fz_drop_document(m_ctx, m_doc);
        fz_drop_context(m_ctx);
    }
    m_ctx = nullptr;
    m_doc = nullptr;
    m_pageCount = 0;
}

bool CPdfDocument::PageSize(int index, double* width, double* height, std::string* reason)
{
    if (!m_doc || index < 0 || index >= m_pageCount) {
        *reason = "no such page";
        return false;
    }
    fz_page* page = nullptr;
    fz_rect bounds = fz_empty_rect;
    bool failed = false;
    fz_var(page);
    fz_try(m_ctx)
    {
        page = fz_load_page(m_ctx, m_doc, index);
        bounds = fz_bound_page(m_ctx, page);
    }
    fz_always(m_ctx)
    {
        fz_drop_page(m_ctx, page);
    }
    fz_catch(m_ctx)
    {
        failed = true;
        *reason = fz_caught_message(m_ctx);
    }
    if (failed)
        return false;
    // A page box is at most 14400 points a side (200 inches); one beyond
    // any real page, or not finite, is refused.
    const double kLargestSide = 1e6;
    *width = bounds.x1 - bounds.x0;
    *height = bounds.y1 - bounds.y0;
    if (!(*width > 0 && *height > 0 && *width < kLargestSide && *height < kLargestSide)) {
        *reason = "the page has no usable size";
        return false;
    }
    return true;
}

bool CPdfDocument::Draw(int index, int width, int height, unsigned char* rgb, const std::atomic<bool>* abandoned,
                        std::string* reason)
{
    if (!m_doc || index < 0 || index >= m_pageCount || width <= 0 || height <= 0) {
        *reason = "no such page";
        return false;
    }
    fz_page* page = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    fz_cookie cookie = {};
    bool failed = false;
    fz_var(page);
    fz_var(pixmap);
    fz_var(device);
    {
        CDrawWatch watch(&cookie, abandoned);
        fz_try(m_ctx)
        {
            page = fz_load_page(m_ctx, m_doc, index);
            const fz_rect bounds = fz_bound_page(m_ctx, page);
            if (fz_is_empty_rect(bounds))
                fz_throw(m_ctx, FZ_ERROR_GENERIC, "the page has no area");
            // The page's box moved to the origin and scaled to the pixels.
            const fz_matrix place =
                fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                          fz_scale(width / (bounds.x1 - bounds.x0), height / (bounds.y1 - bounds.y0)));
            pixmap = fz_new_pixmap_with_data(m_ctx, fz_device_rgb(m_ctx), width, height, nullptr, 0, width * 3, rgb);
            fz_clear_pixmap_with_value(m_ctx, pixmap, 0xFF);
            device = fz_new_draw_device(m_ctx, place, pixmap);
            // Pictures decoded for earlier drawings are dropped, so that
            // damage in them is met, and told, at every drawing.
            fz_empty_store(m_ctx);
            m_lastMessage.clear();
            fz_run_page(m_ctx, page, device, fz_identity, &cookie);
            fz_close_device(m_ctx, device);
        }
        fz_always(m_ctx)
        {
            fz_drop_device(m_ctx, device);
            fz_drop_pixmap(m_ctx, pixmap);
            fz_drop_page(m_ctx, page);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        *reason = fz_caught_message(m_ctx);
        }
    }
    if (cookie.abort) {
        *reason = abandoned && abandoned->load() ? "abandoned" : "the page takes too long to draw";
        return false;
    }
    // MuPDF draws on past the parts it cannot read, with a warning: such a
    // page is damaged, and shown as such rather than in part.
    if (!failed && (cookie.errors > 0 || !m_lastMessage.empty())) {
        *reason = m_lastMessage.empty() ? "errors while drawing" : m_lastMessage;
        return false;
    }
    return !failed;
}

bool CPdfDocument::DrawPng(int index, int width, int height, std::vector<unsigned char>* png, std::string* reason)
{
    std::vector<unsigned char> rgb;
    try {
        rgb.resize(size_t(width) * height * 3);
    } catch (const std::bad_alloc&) {
        *reason = "out of memory";
        return false;
    }
    if (!Draw(index, width, height, rgb.data(), nullptr, reason))
        return false;
    fz_pixmap* pixmap = nullptr;
    fz_buffer* buffer = nullptr;
    bool failed = false;
    unsigned char* data = nullptr;
    size_t size = 0;
    fz_var(pixmap);
    fz_var(buffer);
    fz_var(data);
    fz_var(size);
    fz_try(m_ctx)
    {
        pixmap = fz_new_pixmap_with_data(m_ctx, fz_device_rgb(m_ctx), width, height, nullptr, 0, width * 3, rgb.data());
        buffer = fz_new_buffer_from_pixmap_as_png(m_ctx, pixmap, fz_default_color_params);
        size = fz_buffer_storage(m_ctx, buffer, &data);
    }
    fz_catch(m_ctx)
    {
        failed = true;
        *reason = fz_caught_message(m_ctx);
    }
    if (!failed)
        png->assign(data, data + size);
    fz_drop_buffer(m_ctx, buffer);
    fz_drop_pixmap(m_ctx, pixmap);
    return !failed;
}
