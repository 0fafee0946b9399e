#pragma once

#include <string>

// What both ways of making a thumbnail share (razu-tool's own for JPEG
// covers, razu-thumbnail's for every format): the arguments and the output.

struct SThumbnailPng;

// The arguments of razu-tool thumbnail: [--size N] BOOK OUT.png.
struct SThumbnailArgs
{
    int size = 256;  // the size file managers ask for most (the "large" thumbnails)
    std::string book;
    std::string out;
};

// Reads a thumbnail program's command line (argv[0] its name; --verbose
// shows the archive layer's check lines and is taken out of argc and argv);
// on a mistake reports it as a usage error, sets status (kExitUsage) and
// answers false.
bool ParseThumbnailArgs(int& argc, char** argv, SThumbnailArgs* args, int* status);

// Writes the thumbnail with the book's keys to the output file, named only
// once complete; answers the exit status, reporting a failure.
int WriteThumbnail(const SThumbnailArgs& args, SThumbnailPng& picture);
