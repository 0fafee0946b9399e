#include "LoadWMP.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Diag.h"
#include "SharedMemory.h"
#include "WMPDecoder.h"

// jxrlib's glue header defines min, max and hundreds of other short macros: it
// comes after every other header, and only this file includes it.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

constexpr const char* kSource = "LoadWMP";

// The codec's reduced sizes made from its coarser bands alone, as the power of
// two each side is divided by, largest first: 1/16 and 1/4. Its 1/2 and 1/8 are
// sampled down from the full picture and from 1/4: 1/2 costs more than a full
// decode, and 1/8 strays about four times as far from the average of the
// pixels each of its pixels stands for as 1/4 and 1/16 do (it aliases).
constexpr int kReductions[] = {4, 2};

// Where the pixel sink writes the picture: rows of 24-bit RGB (3 x width bytes
// each), top to bottom, in the memory picture answers once the first frame
// has decoded, so that no room is set aside for a picture the codec could not
// decode. The encoder's output stream carries a pointer to it.
struct SWMPTarget
{
    const std::function<unsigned char*(int width, int height)>* picture;
    unsigned char* pixels;
    int width;
    int height;
};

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
    if (!image->pixels) {
        image->pixels = (*image->picture)(image->width, image->height);
        if (!image->pixels)
            return WMP_errOutOfMemory;
    }
    const size_t targetRowBytes = static_cast<size_t>(image->width) * 3;
    for (U32 y = 0; y < lines; ++y) {
        const U8* from = pixels + static_cast<size_t>(y) * stride;
        unsigned char* to = image->pixels + y * targetRowBytes;
        if (pixelBytes == 3) {
            std::memcpy(to, from, targetRowBytes);
            continue;
        }
        for (size_t x = 0; x < encoder->uWidth; ++x) {
            to[x * 3] = from[x * 4];
            to[x * 3 + 1] = from[x * 4 + 1];
            to[x * 3 + 2] = from[x * 4 + 2];
        }
    }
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

// A side of the picture decoded at 1/2^reduction of its size.
size_t Reduced(size_t side, int reduction)
{
    return (side + (size_t(1) << reduction) - 1) >> reduction;
}

// How far a width x height picture is reduced for fitted: the largest of the
// codec's native reductions that still covers it, else none.
int Reduction(size_t width, size_t height, const wxSize& fitted)
{
    if (fitted.x <= 0 || fitted.y <= 0)
        return 0;
    for (int reduction : kReductions) {
        if (Reduced(width, reduction) >= static_cast<size_t>(fitted.x) &&
            Reduced(height, reduction) >= static_cast<size_t>(fitted.y))
            return reduction;
    }
    return 0;
}

// The decoder produces pixels in the source's own format, described by that
// format's table entry; the format converter then makes the target format of
// them. jxrlib has no converter from the alpha formats to 24-bit RGB: those go
// to 32-bit RGBA, whose alpha the sink drops. The picture comes out at the size
// fitted chooses (ReducedSize).
const PKPixelFormatGUID& SetDecoderSettings(PKImageDecode* decoder, const wxSize& fitted)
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
    const int reduction = Reduction(decoder->WMP.wmiI.cWidth, decoder->WMP.wmiI.cHeight, fitted);
    decoder->WMP.wmiI.cThumbnailWidth = Reduced(decoder->WMP.wmiI.cWidth, reduction);
    decoder->WMP.wmiI.cThumbnailHeight = Reduced(decoder->WMP.wmiI.cHeight, reduction);
    decoder->WMP.wmiI.cROILeftX = 0;
    decoder->WMP.wmiI.cROITopY = 0;
    decoder->WMP.wmiI.cROIWidth = decoder->WMP.wmiI.cThumbnailWidth;
    decoder->WMP.wmiI.cROIHeight = decoder->WMP.wmiI.cThumbnailHeight;
    if (known && (source.grBit & PK_pixfmtHasAlpha))
        return GUID_PKPixelFormat32bppRGBA;
    return GUID_PKPixelFormat24bppRGB;
}

// Sets up a width x height picture, one a wxImage can hold.
bool CreateTarget(const std::function<unsigned char*(int, int)>& picture, size_t width, size_t height,
                  SWMPTarget* image)
{
    if (width == 0 || height == 0 || width > INT_MAX / 3 || height > INT_MAX / 3 / width)
        return false;
    *image = {&picture, nullptr, static_cast<int>(width), static_cast<int>(height)};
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
ERR Decode(CXDibMemIO* input, const wxSize& fitted, const std::function<unsigned char*(int, int)>& picture)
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
    const PKPixelFormatGUID& target = SetDecoderSettings(decoder, fitted);

    SWMPTarget image = {};
    if (!CreateTarget(picture, decoder->WMP.wmiI.cROIWidth, decoder->WMP.wmiI.cROIHeight, &image))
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

int DecodeWMP(const unsigned char* data, int size, const wxSize& fitted,
              const std::function<unsigned char*(int width, int height)>& picture)
{
    CXDibMemIO input;
    input.m_data = const_cast<unsigned char*>(data);  // only ever read
    input.m_size = size;
    input.m_position = 0;
    return Decode(&input, fitted, picture) == WMP_errSuccess ? 1 : 0;
}

size_t ServeWMPRequest(const unsigned char* message, size_t size, unsigned char* answerBytes)
{
    static CSharedMemory input(kWMPInputFd);
    static CSharedMemory output(kWMPOutputFd);
    SWMPRequest request;
    SWMPAnswer answer = {0, 0, 0};
    if (size == sizeof request) {
        std::memcpy(&request, message, sizeof request);
        if (request.size == 0 || input.MapAtLeast(static_cast<size_t>(request.size))) {
            const unsigned char* data = request.size == 0 ? nullptr : input.Data();
            answer.decoded = DecodeWMP(data, request.size, wxSize(request.fittedWidth, request.fittedHeight),
                                       [&answer](int width, int height) -> unsigned char* {
                                           if (!output.Reserve(static_cast<size_t>(width) * height * 3)) {
                                               AssertAt(kSource, 471);
                                               return nullptr;
                                           }
                                           answer.width = width;
                                           answer.height = height;
                                           return output.Data();
                                       });
        }
    }
    std::memcpy(answerBytes, &answer, sizeof answer);
    return sizeof answer;
}

