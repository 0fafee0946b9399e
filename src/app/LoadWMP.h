#pragma once

#include <wx/image.h>

// A small seekable stream over a memory buffer of fixed size, with 32-bit
// positions; the JPEG XR codec reads an entry's bytes through it. It never
// allocates. The owner sets the buffer by assigning m_data, m_size and
// m_position; the stream frees m_data on destruction only when m_ownsData is 1.
// Results are 1 for success and 0 for failure unless a position or size is
// answered.
class CXDibMemIO
{
public:
    CXDibMemIO();
    virtual ~CXDibMemIO();
    CXDibMemIO(const CXDibMemIO&) = delete;
    CXDibMemIO& operator=(const CXDibMemIO&) = delete;

    virtual int Read(void* buffer, int length);
    virtual int Write(const void* buffer, int length);
    // origin 0 from the start, 1 from the position, 2 backwards from the end;
    // answers the new position.
    virtual int Seek(int offset, int origin);
    virtual int GetSize();
    virtual int Tell();

    unsigned char* m_data;
    int m_size;
    int m_position;
    int m_ownsData;
};

// Decodes the JPEG XR image in data (size bytes, borrowed for the call) into
// image as 24-bit RGB at full size. The codec runs in a child process with a
// time limit, so damaged data that crashes or hangs the codec is a failed
// decode. True on success; false on any failure, image then unchanged.
bool LoadWMPImage(wxImage& image, const unsigned char* data, int size);

// The codec work of LoadWMPImage, run in the calling process: writes the
// picture to the file descriptor output as its width and height (two native
// ints), then each frame as rows of 24-bit RGB pixels from the bottom row up.
// 1 on success, 0 on failure.
int DecodeWMP(const unsigned char* data, int size, int output);
