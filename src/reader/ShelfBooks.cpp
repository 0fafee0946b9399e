/*
 * Lists the books a shelf shows. A name counts when its extension, matched without regard to case,
 * is one of BookExtensions. BooksInFolder reads a folder, skips hidden names, sorts in natural
 * order and keeps only regular files. ShelfBooks puts the recent books that still exist first,
 * then adds the folder of the most recent one, each path only once.
 */
#include "ShelfBooks.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "BookFolder.h"
#include "NaturalOrder.h"

namespace {

// Compared as bytes: a name that is not valid text is still a book.
bool HasBookExtension(const std::string& name)
{
    return std::any_of(BookExtensions().begin(), BookExtensions().end(), [&](const char* extension) {
        // A dot must come before the extension and at least one character before the dot, so a
        // name that is only a dot and the extension is not a book.
        const size_t length = std::strlen(extension);
        return name.size() > length + 1 && name[name.size() - length - 1] == '.' &&
               strcasecmp(name.c_str() + name.size() - length, extension) == 0;
    });
}

bool IsFile(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts; a missing path fails.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::vector<std::string> BooksInFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing)) {
        // Names beginning with a dot are skipped, which also skips "." and "..".
        if (entry->d_name[0] != '.' && HasBookExtension(entry->d_name))
            names.push_back(entry->d_name);
    }
    closedir(listing);
    // Sorted by name before the paths are built, so the order stays natural order of names.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a.c_str(), b.c_str()); });
    std::vector<std::string> books;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        if (IsFile(path))
            books.push_back(path);
    }
    return books;
}

std::vector<std::string> ShelfBooks(const std::vector<std::string>& recent)
{
    std::vector<std::string> books;
    const auto add = [&](const std::string& path) {
        if (std::find(books.begin(), books.end(), path) == books.end())
            books.push_back(path);
    };
    for (const std::string& path : recent) {
        // Recent paths that no longer exist are dropped; a repeated one keeps its first place.
        if (IsFile(path))
            add(path);
    }
    if (!books.empty()) {
        const size_t slash = books[0].rfind('/');
        for (const std::string& path : BooksInFolder(slash == std::string::npos ? "." : books[0].substr(0, slash)))
            add(slash == std::string::npos ? path.substr(2) : path);
    }
    return books;
}
