#pragma once

#include <string>
#include <vector>

// The books a shelf shows, as paths in the file system's bytes: the recently
// read ones that still exist, most recent first, then the other books in the
// folder of the most recent one, in natural order of their names. A book is
// a file whose extension names a kind of book razu reads (BookExtensions), in
// any case; each path appears once.
std::vector<std::string> ShelfBooks(const std::vector<std::string>& recent);

// The books in folder, in natural order of their names, as paths beginning
// with folder.
std::vector<std::string> BooksInFolder(const std::string& folder);
