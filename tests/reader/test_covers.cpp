// Covers without a window: the desktop's thumbnail cache (names, keys,
// staleness, atomic private files), books' covers, titles and page counts,
// the books a shelf lists, and covers made on workers through the cache.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "BookCover.h"
#include "CoverMaker.h"
#include "CoverPicture.h"
#include "ModernImageHandlers.h"
#include "ShelfBooks.h"
#include "TestBooks.h"
#include "TestFiles.h"
#include "ThumbnailCache.h"
#include "ZtkWriter.h"

namespace {

// The cache under a test's own folder for as long as the object lives.
class CCacheHome
{
public:
    CCacheHome() : m_old(std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "")
    {
        setenv("XDG_CACHE_HOME", m_dir.Path().c_str(), 1);
    }
    ~CCacheHome()
    {
        if (m_old.empty())
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", m_old.c_str(), 1);
    }
    std::string Folder(const char* size) const { return m_dir.File("thumbnails/") + size; }

private:
    CTempDir m_dir;
    std::string m_old;
};

// A ZIP book of pages of the given colours, in dir.
std::string ColourBook(const CTempDir& dir, const std::string& name, const std::vector<wxColour>& pages,
                       int width = 60, int height = 90)
{
    EXPECT_TRUE(WriteColourBook(dir.File(name), pages, width, height));
    return dir.File(name);
}

wxColour ColourAt(const SThumbnailPng& picture, int x, int y)
{
    const unsigned char* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
    return wxColour(p[0], p[1], p[2]);
}

SThumbnailPng Solid(int width, int height, const wxColour& colour)
{
    SThumbnailPng picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < width * height; ++i)
        picture.rgba.insert(picture.rgba.end(), {colour.Red(), colour.Green(), colour.Blue(), 0xFF});
    return picture;
}

// The covers a maker makes of paths, in the order they are done; stops
// waiting after 30 seconds.
std::vector<SShelfCover> MakeCovers(const std::vector<std::string>& paths)
{
    std::mutex lock;
    std::condition_variable ready;
    std::vector<SShelfCover> covers;
    CCoverMaker maker([&] { ready.notify_all(); }, 256);
    maker.Want(paths);
    std::unique_lock<std::mutex> hold(lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (covers.size() < paths.size() && std::chrono::steady_clock::now() < deadline) {
        ready.wait_for(hold, std::chrono::milliseconds(20));
        for (SShelfCover& cover : maker.Collect())
            covers.push_back(std::move(cover));
    }
    return covers;
}

class Covers : public testing::Test
{
protected:
    void SetUp() override { RegisterPictureHandlers(); }
    CTempDir m_dir;
    CCacheHome m_cache;
};

}  // namespace

// File URIs are escaped byte by byte exactly as GLib escapes them (which
// file managers use), checked against GLib itself.
TEST(ThumbnailNames, FileUrisMatchGLib)
{
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW);
    ASSERT_TRUE(glib) << dlerror();
    using ToUri = char* (*)(const char*, const char*, void**);
    const auto toUri = reinterpret_cast<ToUri>(dlsym(glib, "g_filename_to_uri"));
    const auto release = reinterpret_cast<void (*)(void*)>(dlsym(glib, "g_free"));
    ASSERT_TRUE(toUri && release);
    const char* const paths[] = {
        "/home/jens/photos/me.png",
        "/books/a b/Vol 1 (2020) [scan].cbz",
        "/books/#1 100% ?;<>\"`{}|\\^.ztk",
        "/books/!$&'()*+,-.:=@_~.zip",
        "/books/caf\xc3\xa9 \xe6\xbc\xab\xe7\x94\xbb.cbz",  // UTF-8
        "/books/latin1 \xe9\xe8.zip",                      // not UTF-8
        "/books/\x01\x1f\x7f.zip",
    };
    for (const char* path : paths) {
        char* expected = toUri(path, nullptr, nullptr);
        ASSERT_TRUE(expected) << path;
        EXPECT_EQ(ThumbnailCache::FileUri(path), expected) << path;
        release(expected);
    }
    dlclose(glib);
    // A relative path is taken from the working folder.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(ThumbnailCache::FileUri("book.cbz"), ThumbnailCache::FileUri(here + "/book.cbz"));
}

// Names are the MD5 of the URI in lowercase hex (the thumbnail convention's
// own example first); sizes go to the smallest folder that holds them.
TEST(ThumbnailNames, NamesAndFolders)
{
    EXPECT_EQ(ThumbnailCache::FileName("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    EXPECT_EQ(ThumbnailCache::FileName(""), "d41d8cd98f00b204e9800998ecf8427e.png");
    const struct
    {
        int size;
        const char* folder;
        int folderSize;
    } cases[] = {{1, "normal", 128},    {128, "normal", 128},     {129, "large", 256},       {256, "large", 256},
                 {512, "x-large", 512}, {1000, "xx-large", 1024}, {5000, "xx-large", 1024}};
    for (const auto& c : cases) {
        EXPECT_STREQ(ThumbnailCache::FolderFor(c.size), c.folder) << c.size;
        EXPECT_EQ(ThumbnailCache::FolderSize(c.size), c.folderSize) << c.size;
    }
    CCacheHome cache;
    EXPECT_EQ(ThumbnailCache::PathFor("/home/jens/photos/me.png", 256),
              cache.Folder("large") + "/c6ee772d9e49320e97ec29a7eb5b1697.png");
    // Without XDG_CACHE_HOME (or with a relative one) the cache is under HOME.
    setenv("XDG_CACHE_HOME", "relative", 1);
    EXPECT_EQ(ThumbnailCache::Root(), std::string(std::getenv("HOME")) + "/.cache/thumbnails");
}

// A stored thumbnail is a private PNG at its name carrying the file's keys,
// written with no temporary left beside it; it is found again while the file
// is unchanged, and stale once the file's time or its URI differ.
TEST_F(Covers, CacheStoresPrivatelyAndDropsStaleThumbnails)
{
    const std::string book = ColourBook(m_dir, "book.cbz", {*wxRED});
    std::string reason;
    ASSERT_TRUE(ThumbnailCache::Store(book, 256, Solid(4, 6, *wxBLUE), &reason)) << reason;
    const std::string stored = ThumbnailCache::PathFor(book, 256);
    struct stat info;
    ASSERT_EQ(stat(stored.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(m_cache.Folder("large").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_cache.Folder("large")),
                            std::filesystem::directory_iterator()),
              1);

    std::FILE* file = std::fopen(stored.c_str(), "rb");
    SThumbnailPng read;
    ASSERT_TRUE(ReadThumbnailPng(file, &read, &reason)) << reason;
    std::fclose(file);
    ASSERT_EQ(stat(book.c_str(), &info), 0);
    EXPECT_EQ(read.texts["Thumb::URI"], "file://" + book);
    EXPECT_EQ(read.texts["Thumb::MTime"], std::to_string(info.st_mtime));
    EXPECT_EQ(read.texts["Thumb::Size"], std::to_string(info.st_size));
    EXPECT_EQ(read.width, 4);
    EXPECT_EQ(ColourAt(read, 3, 5), *wxBLUE);

    SThumbnailPng found;
    EXPECT_TRUE(ThumbnailCache::Load(book, 256, &found));
    EXPECT_FALSE(ThumbnailCache::Load(book, 128, &found)) << "another size's folder";
    // The same file under another name (a link) has another URI.
    ASSERT_EQ(symlink(book.c_str(), m_dir.File("link.cbz").c_str()), 0);
    std::filesystem::copy_file(stored, ThumbnailCache::PathFor(m_dir.File("link.cbz"), 256));
    EXPECT_FALSE(ThumbnailCache::Load(m_dir.File("link.cbz"), 256, &found)) << "URI differs";
    // Changed since: stale.
    const timespec times[2] = {{0, UTIME_OMIT}, {info.st_mtime + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, book.c_str(), times, 0), 0);
    EXPECT_FALSE(ThumbnailCache::Load(book, 256, &found)) << "modification time differs";
    // A damaged file in the cache is a miss, not a failure.
    ASSERT_TRUE(WriteFile(stored, "\x89PNG\r\n\x1a\n broken"));
    EXPECT_FALSE(ThumbnailCache::Load(book, 256, &found));
}

// A book's cover is its first page, or the page its ComicInfo.xml marks as
// the front cover, fitted so its longer side is the size asked for (never
// enlarged), with the book's title (ComicInfo.xml's, the ZTK book's, else the
// file name) and page count.
TEST_F(Covers, CoversTitlesAndPagesOfEachBookType)
{
    ASSERT_TRUE(WriteZtkBook(m_dir.File("titled.ztk"), 3));
    const std::string wide = ColourBook(m_dir, "wide.cbz", {wxColour(20, 200, 40), *wxBLUE}, 900, 300);
    const std::string small = ColourBook(m_dir, "small.zip", {wxColour(250, 200, 0)}, 40, 30);
    const std::string comic = ColourBook(m_dir, "comic.cbz", {*wxRED, wxColour(20, 200, 40), *wxBLUE});
    const std::string untitled = ColourBook(m_dir, "untitled.cbz", {*wxRED, *wxBLUE});
    ASSERT_TRUE(std::filesystem::create_directories(m_dir.File("info/titled")));
    ASSERT_TRUE(std::filesystem::create_directories(m_dir.File("info/untitled")));
    ASSERT_TRUE(WriteFile(m_dir.File("info/titled/ComicInfo.xml"),
                          "<ComicInfo><Title> Tides </Title><Series>Sea</Series><Pages><Page Image=\"0\"/>"
                          "<Page Image=\"2\" Type=\"FrontCover\"/></Pages></ComicInfo>"));
    ASSERT_TRUE(WriteFile(m_dir.File("info/untitled/comicinfo.xml"),
                          "<ComicInfo><Pages><Page Image=\"1\" Type=\"FrontCover\"/></Pages></ComicInfo>"));
    ASSERT_EQ(std::system(("cd '" + m_dir.File("info/titled") + "' && zip -q ../../comic.cbz ComicInfo.xml && cd ../untitled"
                           " && zip -q ../../untitled.cbz comicinfo.xml").c_str()), 0);
    const struct
    {
        std::string path;
        std::wstring title;
        int pages;
        int width, height;
        wxColour colour;
    } cases[] = {
        {m_dir.File("titled.ztk"), L"Test book", 3, 60, 90, PageColour(0)},
        {wide, L"wide.cbz", 2, 256, 85, wxColour(20, 200, 40)},
        {small, L"small.zip", 1, 40, 30, wxColour(250, 200, 0)},
        {comic, L"Tides", 3, 60, 90, *wxBLUE},
        {untitled, L"untitled.cbz", 2, 60, 90, *wxBLUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CBookCover cover;
        std::string reason;
        ASSERT_TRUE(cover.Open(c.path, &reason)) << reason;
        EXPECT_EQ(cover.GetTitle(), c.title);
        EXPECT_EQ(cover.GetPageCount(), c.pages);
        CCrateEntryBytes bytes;
        ASSERT_TRUE(cover.Extract(&bytes, &reason)) << reason;
        SThumbnailPng picture;
        ASSERT_TRUE(MakeCoverPicture(bytes.GetData(), static_cast<int>(bytes.GetSize()), 256, &picture, &reason))
            << reason;
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_TRUE(NearColour(ColourAt(picture, c.width / 2, c.height / 2), c.colour));
    }
}

// Books that give no cover say why.
TEST_F(Covers, BooksWithoutACoverSayWhy)
{
    ASSERT_TRUE(WriteFile(m_dir.File("notes.txt"), "no pictures here"));
    ASSERT_EQ(std::system(("cd '" + m_dir.Path() + "' && zip -q text.zip notes.txt").c_str()), 0);
    ASSERT_TRUE(WriteFile(m_dir.File("page.png"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x')));
    ASSERT_EQ(std::system(("cd '" + m_dir.Path() + "' && zip -q damaged.zip page.png").c_str()), 0);
    ASSERT_TRUE(WriteFile(m_dir.File("plain.cbz"), "not an archive at all"));
    const struct
    {
        const char* name;
        bool opens;
        const char* reason;
    } cases[] = {
        {"text.zip", true, "holds no pictures"},
        {"damaged.zip", true, "first page cannot be decoded"},
        {"plain.cbz", false, "not an archive"},
        {"missing.cbz", false, "not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBookCover cover;
        std::string reason;
        EXPECT_EQ(cover.Open(m_dir.File(c.name), &reason), c.opens) << reason;
        CCrateEntryBytes bytes;
        SThumbnailPng picture;
        if (c.opens) {
            EXPECT_FALSE(cover.Extract(&bytes, &reason) &&
                         MakeCoverPicture(bytes.GetData(), static_cast<int>(bytes.GetSize()), 256, &picture, &reason));
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// The shelf lists the recent books that exist, then the other books of the
// folder of the most recent one in natural order, each once.
TEST_F(Covers, ShelfListsRecentBooksThenTheirFolder)
{
    std::filesystem::create_directory(m_dir.File("other"));
    for (const char* name : {"b10.cbz", "b2.ZIP", "b1.ztk", "notes.txt", ".hidden.cbz", "other/o.cbz"})
        ASSERT_TRUE(WriteFile(m_dir.File(name), "x"));
    std::filesystem::create_directory(m_dir.File("folder.cbz"));
    const std::vector<std::string> books =
        ShelfBooks({m_dir.File("b10.cbz"), m_dir.File("gone.cbz"), m_dir.File("other/o.cbz"), m_dir.File("b10.cbz")});
    const std::vector<std::string> expected = {m_dir.File("b10.cbz"), m_dir.File("other/o.cbz"), m_dir.File("b1.ztk"),
                                               m_dir.File("b2.ZIP")};
    EXPECT_EQ(books, expected);
    EXPECT_TRUE(ShelfBooks({}).empty());
}

// Covers made on the workers come from the cache when it holds a fresh one
// (made by anyone, such as a file manager), and are made and stored there
// otherwise.
TEST_F(Covers, WorkersUseAndFillTheCache)
{
    const std::string cached = ColourBook(m_dir, "cached.cbz", {*wxRED, *wxRED});
    const std::string missing = ColourBook(m_dir, "missing.cbz", {wxColour(0, 128, 255)});
    std::string reason;
    // The file manager's cover of the first book is green.
    ASSERT_TRUE(ThumbnailCache::Store(cached, 256, Solid(10, 15, *wxGREEN), &reason)) << reason;

    const std::vector<SShelfCover> covers = MakeCovers({cached, missing, m_dir.File("gone.cbz")});
    ASSERT_EQ(covers.size(), 3u);
    for (const SShelfCover& cover : covers) {
        SCOPED_TRACE(cover.path);
        if (cover.path == cached) {
            ASSERT_TRUE(cover.ok);
            EXPECT_EQ(cover.pages, 2);
            EXPECT_EQ(cover.title, "cached.cbz");
            EXPECT_EQ(ColourAt(cover.cover, 5, 5), *wxGREEN) << "taken from the cache, not decoded";
        } else if (cover.path == missing) {
            ASSERT_TRUE(cover.ok) << cover.reason;
            EXPECT_EQ(cover.cover.height, 90) << "a small page keeps its size";
            SThumbnailPng stored;
            ASSERT_TRUE(ThumbnailCache::Load(missing, 256, &stored));
            EXPECT_TRUE(NearColour(ColourAt(stored, 30, 45), wxColour(0, 128, 255)));
        } else {
            EXPECT_FALSE(cover.opened);
            EXPECT_FALSE(cover.reason.empty());
        }
    }
}

// A cover that cannot be made is recorded under fail/razu with the book's
// keys and its reason, privately; the workers take the record instead of
// decoding the book again, until the book's modification time changes.
TEST_F(Covers, FailedCoversAreRecordedUntilTheBookChanges)
{
    ASSERT_TRUE(WriteFile(m_dir.File("page.png"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x')));
    ASSERT_EQ(std::system(("cd '" + m_dir.Path() + "' && zip -q damaged.zip page.png").c_str()), 0);
    const std::string book = m_dir.File("damaged.zip");
    std::vector<SShelfCover> covers = MakeCovers({book});
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_FALSE(covers[0].ok);
    const wxString reason = covers[0].reason;
    EXPECT_NE(reason.Find("first page cannot be decoded"), wxNOT_FOUND) << reason;

    const std::string record = ThumbnailCache::FailurePathFor(book);
    EXPECT_EQ(record, m_cache.Folder("fail/razu/") + ThumbnailCache::FileName(ThumbnailCache::FileUri(book)));
    struct stat info;
    ASSERT_EQ(stat(record.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(record.c_str(), "rb"), &std::fclose);
    SThumbnailPng stored;
    std::string why;
    ASSERT_TRUE(file && ReadThumbnailPng(file.get(), &stored, &why)) << why;
    ASSERT_EQ(stat(book.c_str(), &info), 0);
    EXPECT_EQ(stored.texts["Thumb::URI"], ThumbnailCache::FileUri(book));
    EXPECT_EQ(stored.texts["Thumb::MTime"], std::to_string(info.st_mtime));

    // Mended under the same modification time: the record still stands.
    ColourBook(m_dir, "damaged.zip", {*wxRED});
    const timespec same[2] = {{0, UTIME_OMIT}, {info.st_mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, book.c_str(), same, 0), 0);
    covers = MakeCovers({book});
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_FALSE(covers[0].ok) << "not decoded again";
    EXPECT_EQ(covers[0].reason, reason);

    // Changed: made again.
    const timespec later[2] = {{0, UTIME_OMIT}, {info.st_mtime + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, book.c_str(), later, 0), 0);
    covers = MakeCovers({book});
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_TRUE(covers[0].ok) << covers[0].reason;
}
