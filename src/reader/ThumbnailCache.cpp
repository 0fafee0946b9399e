#include "ThumbnailCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <nettle/md5.h>

#include "CrateDef.h"
#include "CrateTarget.h"

namespace {

// The folders by the thumbnail size they hold, smallest first.
struct SCacheFolder
{
    const char* name;
    int size;
};
const SCacheFolder kFolders[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

const SCacheFolder& FolderOf(int size)
{
    for (const SCacheFolder& folder : kFolders) {
        if (size <= folder.size)
            return folder;
    }
    return kFolders[sizeof kFolders / sizeof kFolders[0] - 1];
}

// The bytes GLib leaves as they are in the path of a file: URI.
bool StaysInUri(unsigned char c)
{
    return c != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!$&'()*+,-./:=@_~", c) != nullptr);
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
    return here ? std::string(here.get()) + "/" + path : path;
}

// Makes each missing folder of path with mode 0700: thumbnails tell which
// files a person looked at, so only they may read them.
bool MakeFolders(const std::string& path)
{
    for (size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
        if (mkdir(path.substr(0, cut).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (cut == std::string::npos)
            return true;
    }
}

// Failed covers are recorded in a folder of this program's own, as
// thumbnails are: other programs may well read the file.
const char* const kFailFolder = "fail/razu";
// The reason a recorded failure keeps, beside the thumbnail keys.
const char* const kReasonKey = "razu::Reason";

// The stored file's keys match the file at path as it is now.
bool LoadMatching(const std::string& stored, const std::string& path, SThumbnailPng* thumbnail)
{
    SThumbnailPng now;
    std::string reason;
    if (stored.empty() || !ThumbnailCache::KeysFor(path, &now, &reason))
        return false;
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(stored.c_str(), "rb"), &std::fclose);
    SThumbnailPng cached;
    if (!file || !ReadThumbnailPng(file.get(), &cached, &reason))
        return false;
    for (const char* key : {"Thumb::URI", "Thumb::MTime"}) {
        if (cached.texts[key] != now.texts[key])
            return false;
    }
    *thumbnail = std::move(cached);
    return true;
}

// Writes the picture with the keys of the file at path as stored.
bool StoreWithKeys(const std::string& stored, const std::string& path, SThumbnailPng thumbnail, std::string* reason)
{
    if (stored.empty()) {
        *reason = "neither XDG_CACHE_HOME nor HOME is set";
        return false;
    }
    if (!ThumbnailCache::KeysFor(path, &thumbnail, reason))
        return false;
    if (!MakeFolders(stored.substr(0, stored.rfind('/')))) {
        *reason = std::string("cannot make the cache folder: ") + std::strerror(errno);
        return false;
    }
    return ThumbnailCache::WriteFile(stored, 0600, thumbnail, reason);
}

std::string PathIn(const char* folder, const std::string& path)
{
    const std::string root = ThumbnailCache::Root();
    return root.empty() ? root : root + "/" + folder + "/" + ThumbnailCache::FileName(ThumbnailCache::FileUri(path));
}

}  // namespace

namespace ThumbnailCache {

std::string FileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : AbsolutePath(path)) {
        if (StaysInUri(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string FileName(const std::string& uri)
{
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, uri.size(), reinterpret_cast<const uint8_t*>(uri.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string name;
    for (const uint8_t byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name + ".png";
}

std::string Root()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/thumbnails";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/thumbnails";
    return std::string();
}

const char* FolderFor(int size)
{
    return FolderOf(size).name;
}

int FolderSize(int size)
{
    return FolderOf(size).size;
}

std::string PathFor(const std::string& path, int size)
{
    return PathIn(FolderFor(size), path);
}

std::string FailurePathFor(const std::string& path)
{
    return PathIn(kFailFolder, path);
}

bool KeysFor(const std::string& path, SThumbnailPng* thumbnail, std::string* reason)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    thumbnail->texts["Thumb::URI"] = FileUri(path);
    thumbnail->texts["Thumb::MTime"] = std::to_string(static_cast<long long>(info.st_mtime));
    thumbnail->texts["Thumb::Size"] = std::to_string(static_cast<long long>(info.st_size));
    thumbnail->texts["Thumb::Software"] = "razu";
    return true;
}

bool Load(const std::string& path, int size, SThumbnailPng* thumbnail)
{
    return LoadMatching(PathFor(path, size), path, thumbnail);
}

bool WriteFile(const std::string& path, mode_t mode, const SThumbnailPng& picture, std::string* reason)
{
    // The archive layer's atomic writer keeps process-wide state (the
    // temporary names a signal handler removes, their random source), so the
    // cover workers write one at a time.
    static std::mutex writing;
    std::lock_guard<std::mutex> hold(writing);
    reason->clear();
    int code = CRATEERR_NONE;
    const bool written = WriteFileAtomically(path, mode, [&](const char* target) {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(target, "wb"), &std::fclose);
        return file && WriteThumbnailPng(file.get(), picture, reason) && std::fclose(file.release()) == 0;
    }, &code);
    if (!written && reason->empty())
        *reason = code != CRATEERR_NONE ? CrateErrorText(code) : "cannot make a file in its folder";
    return written;
}

bool Store(const std::string& path, int size, SThumbnailPng thumbnail, std::string* reason)
{
    return StoreWithKeys(PathFor(path, size), path, std::move(thumbnail), reason);
}

bool LoadFailure(const std::string& path, std::string* failure)
{
    SThumbnailPng record;
    if (!LoadMatching(FailurePathFor(path), path, &record))
        return false;
    *failure = record.texts[kReasonKey];
    return true;
}

bool StoreFailure(const std::string& path, const std::string& failure, std::string* reason)
{
    // The picture says nothing: one transparent pixel.
    SThumbnailPng record;
    record.width = record.height = 1;
    record.rgba.assign(4, 0);
    record.texts[kReasonKey] = failure;
    return StoreWithKeys(FailurePathFor(path), path, std::move(record), reason);
}

}  // namespace ThumbnailCache
