#pragma once

#include <cstdint>
#include <functional>

#include "CrateIO.h"

// What one entry's data goes through, set by the format that stores it.
struct SCrateBlockPlan
{
    IBondIO* source = nullptr;  // the archive, standing at the entry's first stored byte
    int64_t storedSize = 0;     // stored bytes to read
    bool deflated = false;      // raw deflate data; else the stored bytes are the plain bytes
    // Undoes the format's scrambling of a block of stored bytes in place; 0
    // when it cannot. Empty when the data is not scrambled.
    std::function<int(unsigned char*, int)> unscramble;
    int blockSize = 0;          // the most bytes read, or produced, at once
    int64_t declaredSize = 0;   // no more plain bytes than this are ever written
    uint32_t crc = 0;           // the CRC-32 the plain bytes must have
    bool checkCrc = true;       // false for data with no CRC-32 (a file of a folder, AES AE-2 entries)
    bool wholeSize = false;     // the target must receive all declaredSize bytes
    // Told the running total after every block written; 0 cancels.
    std::function<int(int64_t)> progress;
};

// The one road of entry data from an archive to a target, for every format:
// read in blocks, unscrambled, inflated when deflated, capped at the declared
// size (a crafted entry cannot fill a disk), checksummed, written, reported.
// The format turns the fault into its own error code.
class CCrateBlockPipe
{
public:
    enum EFault
    {
        kComplete,          // every byte passed and the CRC-32 matches
        kNoMemory,          // no block buffer
        kReadFailed,        // the stored data ends early
        kUnscrambleFailed,
        kInflateFailed,     // not valid deflate data, or it ends early
        kWriteFailed,       // the target refused a block, or the data outgrew the declared size
        kCanceled,          // by the progress callback
        kCrcMismatch,       // also fewer bytes than a whole-size target needs
    };

    CCrateBlockPipe(const SCrateBlockPlan& plan, ICrateIO* target) : m_plan(plan), m_target(target) {}

    EFault Run();

private:
    EFault CopyBlocks();
    EFault InflateBlocks();
    // Reads, and unscrambles, the next length stored bytes into block.
    EFault ReadBlock(unsigned char* block, int length);
    // Hands one block of plain bytes on: CRC-32, cap, write, progress.
    EFault Emit(const unsigned char* data, int length);
    EFault Finish() const;

    const SCrateBlockPlan& m_plan;
    ICrateIO* m_target;
    uint32_t m_crc = 0;
    int64_t m_written = 0;
};
