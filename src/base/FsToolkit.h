#pragma once

#include <cstdio>
#include <string>

// The file-system services the archive layer takes from the GUI toolkit:
// the toolkit's file-name encoding and its folder creation. Kept behind this
// header so that no other file of the layer includes the toolkit.

// Converts a wide path to the file system's bytes, as the toolkit does for
// file names: by the name rule of NameText.h, which this file installs as
// the toolkit's file-name conversion. Empty when the path cannot be converted.
std::string ToolkitFileName(const wchar_t* path);

// Opens a wide path with fopen's mode through the toolkit's file-name
// conversion; none when the path cannot be converted or opened.
std::FILE* ToolkitOpenFile(const wchar_t* path, const char* mode);

// Creates one folder (mode 0755) with the toolkit's folder creation; 1 on success.
int ToolkitMakeFolder(const wchar_t* path);
