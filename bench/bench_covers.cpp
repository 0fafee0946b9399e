// The shelf's covers of a folder of books, made by the cover workers as the
// viewer makes them: once with the thumbnail cache empty (every cover
// decoded and stored) and once with it full (every cover read back).
//
// Usage: bench_covers FOLDER CACHE_FOLDER
// Prints "cold <ms>" and "warm <ms>" (wall time until every cover is in).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <wx/init.h>

#include "CoverMaker.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "ShelfBooks.h"

namespace {

// The shelf's cover size, the desktop's "large" thumbnails.
constexpr int kCoverSize = 256;

// Milliseconds until the maker has answered for every book; the number of
// covers made goes to made.
double MakeAll(const std::vector<std::string>& books, size_t* made)
{
    std::mutex lock;
    std::condition_variable ready;
    const auto start = std::chrono::steady_clock::now();
    CCoverMaker maker([&] { ready.notify_all(); }, kCoverSize);
    maker.Want(books);
    size_t answered = 0;
    *made = 0;
    std::unique_lock<std::mutex> hold(lock);
    while (answered < books.size()) {
        ready.wait_for(hold, std::chrono::milliseconds(5));
        for (const SShelfCover& cover : maker.Collect()) {
            ++answered;
            *made += cover.ok ? 1 : 0;
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: bench_covers FOLDER CACHE_FOLDER\n", stderr);
        return 2;
    }
    setenv("XDG_CACHE_HOME", argv[2], 1);
    wxInitializer toolkit;
    RegisterPictureHandlers();
    RouteToolkitAssertions();
    // The folder's books, as the shelf lists the folder of the book read last.
    const std::vector<std::string> books = BooksInFolder(argv[1]);
    size_t made = 0;
    const double cold = MakeAll(books, &made);
    std::printf("books %zu covers %zu\ncold %.0f\n", books.size(), made, cold);
    const double warm = MakeAll(books, &made);
    std::printf("warm %.0f\n", warm);
    return made == books.size() ? 0 : 1;
}
