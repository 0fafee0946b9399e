#include "LoadWMP.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "ChildRun.h"
#include "Diag.h"

// jxrlib's glue header defines min, max and hundreds of other short macros: it
// comes after every other header, and only this file includes it.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

constexpr const char* kSource = "LoadWMP";

// A crashed, aborted or timed-out codec child, or one that could not be started.
constexpr int kLineChildBroken = 600;
// The longest a decode may take before it is taken for a hang (the viewer
// waits that long). A 4000 x 6000 page takes about 2.5 seconds here.
constexpr int kDecodeTimeLimitMs = 20000;

// Where the pixel sink sends the picture: its width and height, then every
// frame as rows of 24-bit RGB (3 x width bytes each) from the bottom row up,
// written to output. The sizes go out with the first decoded frame, so the
// receiver never sets aside room for a picture the codec could not decode.
// The encoder's output stream carries a pointer to it.
struct SWMPTarget
{
    int output;
    int width;
    int height;
    bool announced;
};

bool WriteAll(int output, const void* bytes, size_t size)
{
    const unsigned char* from = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(output, from, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        from += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

CXDibMemIO* Input(WMPStream* stream)
{
    return static_cast<CXDibMemIO*>(stream->state.pvObj);
}

ERR CloseStream(WMPStream** stream)
{
    std::free(*stream);
    *stream = nullptr;
    return WMP_errSuccess;
}

Bool StreamAtEnd(WMPStream* stream)
{
    return Input(stream)->Tell() == Input(stream)->GetSize() - 1;
}

// A read running past the end is shortened rather than refused (the codec reads
// a few bytes beyond the end of valid files); the part of the caller's buffer
// left unread is zeroed so the codec never sees stale bytes.
ERR ReadStream(WMPStream* stream, void* buffer, size_t count)
{
    CXDibMemIO* input = Input(stream);
    const int64_t left = static_cast<int64_t>(input->GetSize()) - input->Tell();
    if (left <= 0 || count == 0)
        return WMP_errFail;
    const size_t length = count < static_cast<uint64_t>(left) ? count : static_cast<size_t>(left);
    if (!input->Read(buffer, static_cast<int>(length)))
        return WMP_errFail;
    std::memset(static_cast<unsigned char*>(buffer) + length, 0, count - length);
    return WMP_errSuccess;
}

ERR WriteStream(WMPStream* stream, const void* buffer, size_t count)
{
    if (count > INT_MAX)
        return WMP_errFail;
    return Input(stream)->Write(buffer, static_cast<int>(count)) ? WMP_errSuccess : WMP_errFail;
}

ERR SetStreamPosition(WMPStream* stream, size_t offset)
{
    if (offset > INT_MAX)
        return WMP_errFail;
    const int position = Input(stream)->Seek(static_cast<int>(offset), 0);
    return static_cast<size_t>(position) == offset ? WMP_errSuccess : WMP_errFail;
}

ERR GetStreamPosition(WMPStream* stream, size_t* position)
{
    *position = static_cast<size_t>(Input(stream)->Tell());
    return WMP_errSuccess;
}

ERR CreateMemoryWMPStream(WMPStream** stream, CXDibMemIO* input)
{
    *stream = static_cast<WMPStream*>(std::calloc(1, sizeof(WMPStream)));
    if (!*stream) {
        AssertAt(kSource, 256);
        return WMP_errOutOfMemory;
    }
    (*stream)->state.pvObj = input;
    (*stream)->Close = CloseStream;
    (*stream)->EOS = StreamAtEnd;
    (*stream)->Read = ReadStream;
    (*stream)->Write = WriteStream;
    (*stream)->SetPos = SetStreamPosition;
    (*stream)->GetPos = GetStreamPosition;
    return WMP_errSuccess;
}

ERR CreateWMPDecoder(CXDibMemIO* input, PKImageDecode** decoder)
{
    WMPStream* stream = nullptr;
    ERR err = CreateMemoryWMPStream(&stream, input);
    if (err < 0) {
        AssertAt(kSource, 284);
        return err;
    }
    err = PKCodecFactory_CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(decoder));
    if (err < 0) {
        AssertAt(kSource, 287);
        stream->Close(&stream);
        return err;
    }
    err = (*decoder)->Initialize(*decoder, stream);
    if (err < 0)
        AssertAt(kSource, 291);
    // The decoder keeps the stream from the start of Initialize, failed or not;
    // as its owner it closes the stream when it is released.
    if ((*decoder)->pStream == stream)
        (*decoder)->fStreamOwner = TRUE;
    else
        stream->Close(&stream);
    return err;
}

bool SameFormat(const PKPixelFormatGUID& a, const PKPixelFormatGUID& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The pixel sink: takes the place of an encoder's pixel writer and sends the
// converted rows on, keeping R, G and B of RGBA pixels. It is handed a whole
// frame, whose rows must be the picture's.
ERR WriteImageRows(PKImageEncode* encoder, U32 lines, U8* pixels, U32 stride)
{
    SWMPTarget* image = reinterpret_cast<SWMPTarget*>(encoder->pStream->state.buf.pbBuf);
    size_t pixelBytes = 3;
    if (SameFormat(encoder->guidPixFormat, GUID_PKPixelFormat32bppRGBA))
        pixelBytes = 4;
    else if (!SameFormat(encoder->guidPixFormat, GUID_PKPixelFormat24bppRGB))
        AssertAt(kSource, 129);
    const size_t rowBytes = pixelBytes * encoder->uWidth;
    if (stride < rowBytes || lines != static_cast<U32>(image->height) ||
        encoder->uWidth != static_cast<U32>(image->width)) {
        AssertAt(kSource, 141);
        return WMP_errInvalidParameter;
    }
    if (!image->announced) {
        const int sizes[2] = {image->width, image->height};
        if (!WriteAll(image->output, sizes, sizeof sizes))
            return WMP_errFileIO;
        image->announced = true;
    }
    const size_t targetRowBytes = static_cast<size_t>(image->width) * 3;
    unsigned char* row = pixelBytes == 3 ? nullptr : static_cast<unsigned char*>(std::malloc(targetRowBytes));
    if (pixelBytes != 3 && !row)
        return WMP_errOutOfMemory;
    bool sent = true;
    for (U32 y = lines; sent && y-- > 0;) {
        const U8* from = pixels + static_cast<size_t>(y) * stride;
        if (row) {
            for (size_t x = 0; x < encoder->uWidth; ++x) {
                row[x * 3] = from[x * 4];
                row[x * 3 + 1] = from[x * 4 + 1];
                row[x * 3 + 2] = from[x * 4 + 2];
            }
            from = row;
        }
        sent = WriteAll(image->output, from, targetRowBytes);
    }
    std::free(row);
    if (!sent)
        return WMP_errFileIO;
    encoder->idxCurrentLine += lines;
    return WMP_errSuccess;
}

ERR CreateImageEncoder(PKImageEncode** encoder)
{
    const ERR err = PKImageEncode_Create(encoder);
    if (err < 0) {
        AssertAt(kSource, 190);
        return err;
    }
    (*encoder)->WritePixels = WriteImageRows;
    return err;
}

// The codec keeps a decoding context per plane (image, planar alpha), made when
// decoding starts and freed after the last macroblock row; its row counter moves
// on only when a decode call succeeds. A decode that failed inside the codec
// thus leaves a context behind with the counter still at 0, which the
// decoder's release does not free.
void ReleaseUnfinishedContexts(PKImageDecode* decoder)
{
    if (decoder->WMP.ctxSC && decoder->WMP.DecoderCurrMBRow == 0) {
        ImageStrDecTerm(decoder->WMP.ctxSC);
        decoder->WMP.ctxSC = nullptr;
    }
    if (decoder->WMP.ctxSC_Alpha && decoder->WMP.DecoderCurrAlphaMBRow == 0) {
        ImageStrDecTerm(decoder->WMP.ctxSC_Alpha);
        decoder->WMP.ctxSC_Alpha = nullptr;
    }
}

// The codec objects of one decode, released in every case.
struct SCodec
{
    PKFactory* factory = nullptr;
    PKCodecFactory* codecFactory = nullptr;
    PKImageDecode* decoder = nullptr;

    ~SCodec()
    {
        if (factory)
            factory->Release(&factory);
        if (codecFactory)
            codecFactory->Release(&codecFactory);
        if (decoder) {
            ReleaseUnfinishedContexts(decoder);
            decoder->Release(&decoder);
        }
    }
};

// The objects of one frame: the converter, and the sink's stream and encoder.
// An encoder closes its stream on release once Initialize has given it one.
struct SFrame
{
    PKFormatConverter* converter = nullptr;
    WMPStream* stream = nullptr;
    PKImageEncode* encoder = nullptr;

    ~SFrame()
    {
        if (encoder && encoder->pStream) {
            if (encoder->pStream == stream)
                stream = nullptr;
            encoder->Release(&encoder);
        } else if (encoder) {
            PKFree(reinterpret_cast<void**>(&encoder));
        }
        if (stream)
            stream->Close(&stream);
        if (converter)
            converter->Release(&converter);
    }
};

ERR Fail(int line, ERR err)
{
    AssertAt(kSource, line);
    return err;
}

// The decoder produces pixels in the source's own format, described by that
// format's table entry; the format converter then makes the target format of
// them. jxrlib has no converter from the alpha formats to 24-bit RGB: those go
// to 32-bit RGBA, whose alpha the sink drops.
const PKPixelFormatGUID& SetDecoderSettings(PKImageDecode* decoder)
{
    PKPixelInfo source = {};
    source.pGUIDPixFmt = &decoder->guidPixFormat;
    const bool known = PixelFormatLookup(&source, LOOKUP_FORWARD) >= 0;
    decoder->WMP.wmiSCP.bfBitstreamFormat = SPATIAL;
    decoder->WMP.wmiSCP.uAlphaMode = 2;
    decoder->WMP.wmiSCP.sbSubband = SB_ALL;
    decoder->WMP.bIgnoreOverlap = FALSE;
    if (known) {
        decoder->WMP.wmiI.cfColorFormat = source.cfColorFormat;
        decoder->WMP.wmiI.bdBitDepth = source.bdBitDepth;
        decoder->WMP.wmiI.cBitsPerUnit = source.cbitUnit;
    }
    decoder->WMP.wmiI.bSkipFlexbits = FALSE;
    decoder->WMP.wmiI.cThumbnailWidth = decoder->WMP.wmiI.cWidth;
    decoder->WMP.wmiI.cThumbnailHeight = decoder->WMP.wmiI.cHeight;
    decoder->WMP.wmiI.cROILeftX = 0;
    decoder->WMP.wmiI.cROITopY = 0;
    decoder->WMP.wmiI.cROIWidth = decoder->WMP.wmiI.cThumbnailWidth;
    decoder->WMP.wmiI.cROIHeight = decoder->WMP.wmiI.cThumbnailHeight;
    if (known && (source.grBit & PK_pixfmtHasAlpha))
        return GUID_PKPixelFormat32bppRGBA;
    return GUID_PKPixelFormat24bppRGB;
}

// Sets up a width x height picture, one a wxImage can hold.
bool CreateTarget(int output, size_t width, size_t height, SWMPTarget* image)
{
    if (width == 0 || height == 0 || width > INT_MAX / 3 || height > INT_MAX / 3 / width)
        return false;
    *image = {output, static_cast<int>(width), static_cast<int>(height), false};
    return true;
}

ERR DecodeFrame(SCodec& codec, SWMPTarget* image, const PKPixelFormatGUID& target)
{
    PKImageDecode* decoder = codec.decoder;
    SFrame frame;
    ERR err = codec.codecFactory->CreateFormatConverter(&frame.converter);
    if (err < 0)
        return Fail(497, err);
    err = frame.converter->Initialize(frame.converter, decoder, nullptr, target);
    if (err < 0)
        return Fail(499, err);
    err = codec.factory->CreateStreamFromMemory(&frame.stream, image, 0);
    if (err < 0)
        return Fail(503, err);
    err = CreateImageEncoder(&frame.encoder);
    if (err < 0)
        return Fail(508, err);
    err = frame.encoder->Initialize(frame.encoder, frame.stream, nullptr, 0);
    if (err < 0)
        return Fail(510, err);
    err = frame.encoder->SetPixelFormat(frame.encoder, target);
    if (err < 0)
        return Fail(513, err);
    const I32 width = static_cast<I32>(decoder->WMP.wmiI.cROIWidth);
    const I32 height = static_cast<I32>(decoder->WMP.wmiI.cROIHeight);
    err = frame.encoder->SetSize(frame.encoder, width, height);
    if (err < 0)
        return Fail(518, err);
    Float resolutionX = 0;
    Float resolutionY = 0;
    err = decoder->GetResolution(decoder, &resolutionX, &resolutionY);
    if (err < 0)
        return Fail(520, err);
    PKRect rect = {0, 0, width, height};
    frame.encoder->WriteSource = PKImageEncode_Transcode;
    err = frame.encoder->WriteSource(frame.encoder, frame.converter, &rect);
    if (err < 0)
        return Fail(524, err);
    return err;
}

// The steps of one decode; answers the last codec result.
ERR Decode(CXDibMemIO* input, int output)
{
    SCodec codec;
    ERR err = PKCreateFactory(&codec.factory, PK_SDK_VERSION);
    if (err < 0)
        return Fail(376, err);
    err = PKCreateCodecFactory(&codec.codecFactory, PK_SDK_VERSION);
    if (err < 0)
        return Fail(378, err);
    err = CreateWMPDecoder(input, &codec.decoder);
    if (err < 0)
        return Fail(379, err);
    PKImageDecode* decoder = codec.decoder;
    const PKPixelFormatGUID& target = SetDecoderSettings(decoder);

    SWMPTarget image = {};
    if (!CreateTarget(output, decoder->WMP.wmiI.cWidth, decoder->WMP.wmiI.cHeight, &image))
        return Fail(471, WMP_errOutOfMemory);
    U32 frames = 0;
    err = decoder->GetFrameCount(decoder, &frames);
    if (err < 0)
        return Fail(482, err);
    // Every frame is sent in turn; the receiver writes each over the same picture.
    for (U32 i = 0;; ++i) {
        err = DecodeFrame(codec, &image, target);
        if (err < 0 || i + 1 >= frames)
            return err;
        err = decoder->SelectFrame(decoder, i + 1);
        if (err < 0)
            return Fail(539, err);
    }
}

}  // namespace

CXDibMemIO::CXDibMemIO() : m_data(nullptr), m_size(0), m_position(0), m_ownsData(0) {}

CXDibMemIO::~CXDibMemIO()
{
    if (m_ownsData == 1 && m_data)
        std::free(m_data);
}

int CXDibMemIO::Read(void* buffer, int length)
{
    if (length < 0 || static_cast<int64_t>(m_size) < static_cast<int64_t>(m_position) + length) {
        AssertAt(kSource, 55);
        return 0;
    }
    if (length > 0)
        std::memcpy(buffer, m_data + m_position, length);
    m_position += length;
    return 1;
}

int CXDibMemIO::Write(const void* buffer, int length)
{
    AssertAt(kSource, 62);
    if (length < 0 || static_cast<int64_t>(m_size) - m_position < length) {
        AssertAt(kSource, 63);
        return 0;
    }
    if (length > 0)
        std::memcpy(m_data + m_position, buffer, length);
    m_position += length;
    return 1;
}

int CXDibMemIO::Seek(int offset, int origin)
{
    if (m_size == 0)
        return 0;
    int64_t position = m_position;
    if (origin == 0)
        position = offset;
    else if (origin == 1)
        position += offset;
    else if (origin == 2)
        position = static_cast<int64_t>(m_size) - offset;
    if (position < 0)
        position = 0;  // nothing lies before the start
    if (position > m_size)
        position = m_size;
    m_position = static_cast<int>(position);
    return m_position;
}

int CXDibMemIO::GetSize()
{
    return m_size;
}

int CXDibMemIO::Tell()
{
    return m_position;
}

int DecodeWMP(const unsigned char* data, int size, int output)
{
    CXDibMemIO input;
    input.m_data = const_cast<unsigned char*>(data);  // only ever read
    input.m_size = size;
    input.m_position = 0;
    return Decode(&input, output) == WMP_errSuccess ? 1 : 0;
}

namespace {

// Takes in what the codec child sends: the picture's sizes, then its frames,
// each of them written over the picture, until the child ends.
int ReceivePicture(CChildPipe& input, wxImage& picture)
{
    int sizes[2];
    if (input.Read(sizes, sizeof sizes) != 1)
        return 0;
    if (sizes[0] <= 0 || sizes[1] <= 0 || sizes[0] > INT_MAX / 3 / sizes[1])
        return 0;
    if (!picture.Create(sizes[0], sizes[1], false)) {
        AssertAt(kSource, 471);
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(sizes[0]) * 3;
    for (bool frame = false;; frame = true) {
        for (int y = sizes[1] - 1; y >= 0; --y) {
            const int got = input.Read(picture.GetData() + y * rowBytes, rowBytes);
            if (got == 0 && y == sizes[1] - 1)
                return frame ? 1 : 0;  // the end, after whole frames only
            if (got != 1)
                return 0;
        }
    }
}

}  // namespace

bool LoadWMPImage(wxImage& image, const unsigned char* data, int size)
{
    wxImage decoded;
    const int result = RunInChild(
        [data, size](int output) { return DecodeWMP(data, size, output); },
        [&decoded](CChildPipe& input) { return ReceivePicture(input, decoded); },
        kDecodeTimeLimitMs);
    if (result < 0)
        AssertAt(kSource, kLineChildBroken);
    if (result != 1)
        return false;
    image = decoded;
    return true;
}
