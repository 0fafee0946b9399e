#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "ThumbnailPng.h"

// The desktop's shared thumbnail cache, as file managers keep it: under
// $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails), one folder per size
// ("normal" 128 pixels, "large" 256, "x-large" 512, "xx-large" 1024), each
// thumbnail a PNG named by the MD5 of its file's URI in lowercase hex, with
// the keys Thumb::URI and Thumb::MTime telling which file, as changed when, it
// shows. A thumbnail whose keys do not match the file as it is now is stale
// and made again. Every program that follows these rules reuses the others'
// thumbnails.
namespace ThumbnailCache {

// The file: URI of a path (made absolute against the working folder), its
// bytes escaped as GLib escapes them: letters, digits and !$&'()*+,-./:=@_~
// stay, every other byte becomes %XX.
std::string FileUri(const std::string& path);

// The name of a URI's thumbnail: the MD5 of the URI in lowercase hex, ".png".
std::string FileName(const std::string& uri);

// The cache's root folder: $XDG_CACHE_HOME/thumbnails when that is an
// absolute path, otherwise $HOME/.cache/thumbnails; empty when neither is set.
std::string Root();

// The folder of the smallest size that holds thumbnails of size pixels
// (normal, large, x-large, xx-large; the largest for anything larger), and
// that size.
const char* FolderFor(int size);
int FolderSize(int size);

// The path of the thumbnail of the file at path for size; empty without a root.
std::string PathFor(const std::string& path, int size);

// The keys a thumbnail of the file at path carries: Thumb::URI, Thumb::MTime
// (its modification time in whole seconds), Thumb::Size (its bytes) and
// Thumb::Software; false with the reason when the file cannot be looked at.
bool KeysFor(const std::string& path, SThumbnailPng* thumbnail, std::string* reason);

// The cached thumbnail of the file at path for size, when there is one whose
// URI and modification time match the file as it is now.
bool Load(const std::string& path, int size, SThumbnailPng* thumbnail);

// Writes the picture as a PNG file at path: under a temporary name in the
// same folder (mode: the permissions of a new file), named path only once
// complete, replacing a file of that name. False with the reason otherwise.
// Safe from any thread.
bool WriteFile(const std::string& path, mode_t mode, const SThumbnailPng& picture, std::string* reason);

// Stores the picture as the file's thumbnail for size, with the file's keys
// (KeysFor): written under a temporary name in the same folder with mode
// 0600 and renamed when complete, so no reader sees half a thumbnail; the
// folders are made with mode 0700. False with the reason otherwise.
bool Store(const std::string& path, int size, SThumbnailPng thumbnail, std::string* reason);

// Covers that could not be made are recorded as file managers record theirs:
// under fail/razu in the cache's root, a PNG of one pixel with the keys of a
// thumbnail, named as thumbnails are; so a damaged book is not decoded again
// until it changes. The record keeps the reason the cover failed.
std::string FailurePathFor(const std::string& path);

// The reason of the recorded failure of the file at path, when there is a
// record whose keys match the file as it is now.
bool LoadFailure(const std::string& path, std::string* failure);

// Records that the cover of the file at path failed for failure, as Store
// stores thumbnails. False with the reason otherwise.
bool StoreFailure(const std::string& path, const std::string& failure, std::string* reason);

}  // namespace ThumbnailCache
