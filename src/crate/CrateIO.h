#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BondIO.h"
#include "Diag.h"
#include "LargeBuffer.h"

// The archive layer's byte stream. Extractors read archives and write entries
// through it, so one extraction path fills a memory buffer or a file alike.
// It begins with the Bond container's five operations (Read, Write, Seek,
// Tell, GetSize), so a ZTK book's chunks are read through it too. Results are
// 1 for success and 0 for failure unless a position is returned. Positions
// cross the interface as 64-bit values; implementations keep 32 bits. A
// stream with no file behind it or no file metadata keeps the operations
// below that answer 0.
class ICrateIO : public IBondIO
{
public:
    virtual int Prepare(int size) = 0;
    virtual int Close() = 0;
    virtual int IsEOF() = 0;
    virtual int SetTime(int32_t) { return 0; }
    virtual int SetAttributes(int) { return 0; }
    virtual int OpenRead(const char*) { return 0; }
    virtual int OpenRead(const wchar_t*) { return 0; }
    virtual int OpenWrite(const char*) { return 0; }
    virtual int OpenWrite(const wchar_t*) { return 0; }
};

// A stream over one owned heap buffer whose size is fixed in advance by Prepare:
// the target of every extraction into memory. Writes never lengthen it.
class CCrateMemIO : public ICrateIO
{
public:
    CCrateMemIO() {}
    ~CCrateMemIO() override { Close(); }
    CCrateMemIO(const CCrateMemIO&) = delete;
    CCrateMemIO& operator=(const CCrateMemIO&) = delete;

    int Read(void* buffer, int length) override
    {
        if (length < 0 || m_size - m_position < length) {
            AssertAt(kSource, 59);
            return 0;
        }
        if (length > 0)
            std::memcpy(buffer, m_buffer + m_position, length);
        m_position += length;
        return 1;
    }

    int Write(const void* buffer, int length) override
    {
        if (!m_writable) {
            AssertAt(kSource, 66);
            return 0;
        }
        if (length < 0 || m_size - m_position < length) {
            AssertAt(kSource, 68);
            return 0;
        }
        if (length > 0)
            std::memcpy(m_buffer + m_position, buffer, length);
        m_position += length;
        return 1;
    }

    int64_t Seek(int64_t offset, int origin) override
    {
        if (m_size == 0)
            return 0;
        const int64_t d = static_cast<int32_t>(offset);
        int64_t position = m_position;
        if (origin == 0)
            position = d;
        else if (origin == 1)
            position += d;
        else if (origin == 2)
            position = m_size - d;
        if (position < 0)
            position = 0;  // nothing lies before the start
        if (position > m_size) {
            AssertAt(kSource, 88);
            position = m_size;
        }
        m_position = static_cast<int>(position);
        return m_position;
    }

    int64_t Tell() override { return m_position; }
    int64_t GetSize() override { return m_size; }

    // Sizes the stream to exactly size bytes, position 0, writable; what it
    // held is not kept. The buffer grows to the largest size ever prepared
    // and never shrinks.
    int Prepare(int size) override
    {
        if (size < 0) {
            AssertAt(kSource, 107);
            return 0;
        }
        if (m_capacity < size) {
            Close();
            m_buffer = static_cast<unsigned char*>(AllocateBuffer(static_cast<size_t>(size)));
            m_capacity = m_buffer ? size : 0;
        }
        if (!m_buffer) {
            AssertAt(kSource, 107);
            Close();
            return 0;
        }
        m_size = size;
        m_position = 0;
        m_writable = 1;
        return 1;
    }

    int Close() override
    {
        std::free(m_buffer);
        m_buffer = nullptr;
        m_capacity = m_size = m_position = m_writable = 0;
        return 1;
    }

    int IsEOF() override { return m_position == m_size ? 1 : 0; }

    // The bytes the stream holds; owned by the stream, valid until the next
    // Prepare, Close or the stream's destruction.
    unsigned char* GetBuffer() { return m_buffer; }

private:
    static constexpr const char* kSource = "crate/CrateIO";

    unsigned char* m_buffer = nullptr;
    int m_capacity = 0;
    int m_size = 0;
    int m_position = 0;
    int m_writable = 0;
};
