#pragma once

#include <atomic>
#include <functional>

#include <wx/gdicmn.h>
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

// The longest a decode may take before it is taken for a hang (the page's
// worker waits that long, the window never). A 4000 x 6000 page takes about
// 2.5 seconds here.
constexpr int kWMPDecodeTimeLimitMs = 20000;

// Decodes the JPEG XR image in data (size bytes, borrowed for the call) into
// image as 24-bit RGB. The codec runs in a process of its own, kept from call to
// call, with a time limit, so damaged data that crashes or hangs the codec is a
// failed decode. True on success; false on any failure, image then unchanged.
// Safe to call from any thread: each thread has a codec process of its own
// (started on its first call, ended with the thread), so calls on different
// threads never wait for each other. Once abandoned is set, the call ends
// (false) within a fraction of a second; the codec's process is then killed.
//
// At full size unless fitted is given (both sides above 0): the picture is then
// decoded at the smaller of the codec's native reduced sizes, 1/4 and 1/16 of
// each side (rounded up), that still covers fitted in both directions, or at
// full size when neither does. The codec makes those from its coarser frequency
// bands without decoding the finer ones (1/4 about ten times faster than a full
// decode). Its other reductions are not used: they are sampled down from a
// larger decode (1/2 from the full one, slower than the full decode itself; 1/8
// from 1/4, aliasing).
bool LoadWMPImage(wxImage& image, const unsigned char* data, int size, const wxSize& fitted = wxSize(),
                  const std::atomic<bool>* abandoned = nullptr);

// The codec work of LoadWMPImage, run in the calling process: decodes data at
// the size fitted chooses (as above) and writes the picture as rows of 24-bit
// RGB, top to bottom, to the memory that picture answers for its width and
// height, asked once the first frame has decoded (nullptr refuses it). Every
// frame is written over the one before. 1 on success, 0 on failure.
int DecodeWMP(const unsigned char* data, int size, const wxSize& fitted,
              const std::function<unsigned char*(int width, int height)>& picture);
