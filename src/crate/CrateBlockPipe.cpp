#include "CrateBlockPipe.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "CrateDef.h"
#include "CrateInflater.h"

namespace {

// A block buffer for data of the given size: no larger than the data (a
// small entry needs no big buffer), at most limit bytes, at least one.
int BlockSize(int64_t data, int limit)
{
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(data, limit)));
}

}  // namespace

CCrateBlockPipe::EFault CCrateBlockPipe::Run()
{
    return m_plan.deflated ? InflateBlocks() : CopyBlocks();
}

CCrateBlockPipe::EFault CCrateBlockPipe::CopyBlocks()
{
    int64_t remaining = m_plan.storedSize;
    const int blockSize = BlockSize(remaining, m_plan.blockSize);
    HeapBytes buffer(static_cast<unsigned char*>(std::malloc(blockSize)));
    if (!buffer)
        return kNoMemory;
    while (remaining > 0) {
        const int length = static_cast<int>(std::min<int64_t>(remaining, blockSize));
        EFault fault = ReadBlock(buffer.get(), length);
        if (fault == kComplete)
            fault = Emit(buffer.get(), length);
        if (fault != kComplete)
            return fault;
        remaining -= length;
    }
    return Finish();
}

// Every call of the decoder hands its output on, also an empty one, so that
// damaged data still delivers what it decoded before the damage.
CCrateBlockPipe::EFault CCrateBlockPipe::InflateBlocks()
{
    CCrateInflater inflater;
    if (!inflater.IsReady())
        return kInflateFailed;
    int64_t remaining = m_plan.storedSize;
    const int inputSize = BlockSize(remaining, m_plan.blockSize);
    const int plainSize = BlockSize(m_plan.declaredSize, m_plan.blockSize);
    HeapBytes buffers(static_cast<unsigned char*>(std::malloc(inputSize + plainSize)));
    if (!buffers)
        return kNoMemory;
    unsigned char* input = buffers.get();
    unsigned char* plain = input + inputSize;
    for (CCrateInflater::EResult result = CCrateInflater::kMore; result == CCrateInflater::kMore;) {
        if (inflater.NeedsInput() && remaining > 0) {
            const int length = static_cast<int>(std::min<int64_t>(remaining, inputSize));
            const EFault fault = ReadBlock(input, length);
            if (fault != kComplete)
                return fault;
            remaining -= length;
            inflater.SetInput(input, length);
        }
        int produced = 0;
        result = inflater.Inflate(plain, plainSize, &produced);
        const EFault fault = Emit(plain, produced);
        if (fault != kComplete)
            return fault;
        if (result == CCrateInflater::kDamaged)
            return kInflateFailed;  // also input that ran out early
    }
    return Finish();
}

CCrateBlockPipe::EFault CCrateBlockPipe::ReadBlock(unsigned char* block, int length)
{
    if (!m_plan.source->Read(block, length))
        return kReadFailed;
    if (m_plan.unscramble && !m_plan.unscramble(block, length))
        return kUnscrambleFailed;
    return kComplete;
}

CCrateBlockPipe::EFault CCrateBlockPipe::Emit(const unsigned char* data, int length)
{
    m_crc = CrateCrc32(m_crc, data, static_cast<size_t>(length));
    if (m_written + length > m_plan.declaredSize || !m_target->Write(data, length))
        return kWriteFailed;
    m_written += length;
    if (m_plan.progress && !m_plan.progress(m_written))
        return kCanceled;
    return kComplete;
}

// A target sized for the declared size must not keep bytes that were never written.
CCrateBlockPipe::EFault CCrateBlockPipe::Finish() const
{
    if ((m_plan.checkCrc && m_crc != m_plan.crc) || (m_plan.wholeSize && m_written != m_plan.declaredSize))
        return kCrcMismatch;
    return kComplete;
}
