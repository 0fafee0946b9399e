#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"

// Pictures for tests and benchmarks, written and read in the few uncompressed
// formats that JxrEncApp takes and JxrDecApp writes, and JPEG XR files made from
// them by those tools.

// Plain pixels: rows top to bottom, channels bytes per pixel (1 grey; 3 R, G, B;
// 4 R, G, B, A).
struct SPicture
{
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<unsigned char> pixels;
};

// A picture of smooth gradients with some noise from seed, compressing like a
// photograph rather than like a flat colour.
SPicture MakePicture(int width, int height, int channels, unsigned seed);
// A picture of width x height filled with one colour (R, G, B).
SPicture SolidPicture(int width, int height, unsigned char red, unsigned char green, unsigned char blue);
// The picture as 24-bit RGB: grey repeated in R, G and B, alpha dropped.
std::vector<unsigned char> ToRgb(const SPicture& picture);

// BMP: 24-bit for 3 channels, 32-bit BGRA for 4. PNM: P5 for 1 channel, P6 for 3.
bool WriteBmp(const std::string& path, const SPicture& picture);
bool WritePnm(const std::string& path, const SPicture& picture);
// Uncompressed 24- and 32-bit BMP, and binary PNM (P5, P6) of 8 bits per sample.
bool ReadBmp(const std::string& path, SPicture* picture);
bool ReadPnm(const std::string& path, SPicture* picture);

// Writes the picture as <name>.bmp (grey: <name>.pnm), encodes it with JxrEncApp
// and extra options (e.g. "-q 0.9") into <name>.jxr, and answers the JPEG XR
// file's path; empty on failure. Alpha pictures are encoded as 32-bit BGRA.
std::string EncodeJxr(const CTempDir& dir, const std::string& name, const SPicture& picture,
                      const std::string& options = std::string());
// Decodes a JPEG XR file with JxrDecApp into output, whose extension (.bmp, .pnm)
// chooses the format, with extra options (e.g. "-T 2"); true when the tool
// succeeded.
bool DecodeWithJxrDecApp(const std::string& jxrPath, const std::string& outputPath,
                         const std::string& options = std::string());

// Waits until the process has ended (it is then a zombie until its parent
// reaps it).
void WaitUntilEnded(pid_t pid);

// The children of this process started in role (the first word of their
// command line; any role when it is empty), and those ended but not yet
// reaped (zombies).
std::set<pid_t> ChildProcesses(const std::string& role = std::string());
// The same for the JPEG XR codec's processes.
std::set<pid_t> CodecProcesses();
