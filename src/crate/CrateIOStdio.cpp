/*
 * Implements the stdio file stream. OpenRead and OpenWrite first close any open file, then set the
 * mode that Read, Write, Tell and SetTime check. Reads and writes succeed only when the full count
 * moves. The size is measured once, when a file is opened for reading.
 */
#include "CrateIOStdio.h"

#include "FsToolkit.h"

namespace {
const char* const kSource = "crate/CrateIOStdio";
}

CCrateStdFileIO::~CCrateStdFileIO()
{
    Close();
}

// Takes over a file just opened for reading and measures its length; the
// position stays at the start.
int CCrateStdFileIO::AttachForReading(std::FILE* file)
{
    m_file = file;
    m_writing = 0;
    // The length comes from seeking to the end and back to the starting position, and GetSize
    // returns this measured value.
    const long start = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    m_size = std::ftell(m_file);
    std::fseek(m_file, start, SEEK_SET);
    return 1;
}

int CCrateStdFileIO::OpenRead(const char* path)
{
    Close();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        AssertAt(kSource, 27);
        return 0;
    }
    return AttachForReading(file);
}

int CCrateStdFileIO::OpenRead(const wchar_t* path)
{
    Close();
    std::FILE* file = ToolkitOpenFile(path, "rb");
    if (!file) {
        AssertAt(kSource, 38);
        return 0;
    }
    return AttachForReading(file);
}

int CCrateStdFileIO::OpenWrite(const char* path)
{
    Close();
    m_file = std::fopen(path, "wb");
    if (!m_file)
        return 0;
    m_writing = 1;
    return 1;
}

int CCrateStdFileIO::OpenWrite(const wchar_t* path)
{
    Close();
    m_file = ToolkitOpenFile(path, "wb");
    if (!m_file)
        return 0;
    m_writing = 1;
    return 1;
}

int CCrateStdFileIO::Read(void* buffer, int length)
{
    if (m_writing) {
        AssertAt(kSource, 79);
        return 0;
    }
    if (!m_file || length < 0)
        return 0;
    // A short read, including one that meets the file's end, counts as failure.
    return std::fread(buffer, 1, length, m_file) == static_cast<size_t>(length) ? 1 : 0;
}

int CCrateStdFileIO::Write(const void* buffer, int length)
{
    if (!m_writing) {
        AssertAt(kSource, 68);
        return 0;
    }
    if (length < 0)
        return 0;
    return std::fwrite(buffer, 1, length, m_file) == static_cast<size_t>(length) ? 1 : 0;
}

int64_t CCrateStdFileIO::Seek(int64_t offset, int origin)
{
    if (!m_file)
        return 0;
    // The offset is cut to 32 bits before seeking, and the result is ftell's position after the
    // attempt, whether or not fseek succeeded.
    std::fseek(m_file, static_cast<int32_t>(offset), origin);
    return std::ftell(m_file);
}

int64_t CCrateStdFileIO::Tell()
{
    if (m_writing) {
        AssertAt(kSource, 111);
        return -1;
    }
    return m_file ? std::ftell(m_file) : 0;
}

int64_t CCrateStdFileIO::GetSize()
{
    return m_size;
}

// Any size is accepted, since the file grows as it is written.
int CCrateStdFileIO::Prepare(int)
{
    return 1;
}

int CCrateStdFileIO::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_writing = 0;
    return 1;
}

int CCrateStdFileIO::IsEOF()
{
    return (m_file && std::feof(m_file)) ? 1 : 0;
}

int CCrateStdFileIO::SetTime(int32_t)
{
    // No time is set, and the result is always 0; it asserts when called on a stream not opened
    // for writing.
    if (!m_writing)
        AssertAt(kSource, 146);
    return 0;
}

int CCrateStdFileIO::SetAttributes(int)
{
    return 0;
}
