#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestText.h"

// Helpers shared by the Bond and ZTK tests: a scratch folder per test,
// deterministic entry bytes and diagnostic checks.

using Bytes = std::vector<unsigned char>;

// A fresh folder per test, removed with its contents.
class ScratchTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
    // The path as wide text; the scratch folder's path is ASCII.
    std::wstring WidePathOf(const std::string& name) const
    {
        const std::string path = PathOf(name);
        return std::wstring(path.begin(), path.end());
    }

    CTempDir m_scratch;
    const std::string& m_dir = m_scratch.Path();
};

// length bytes that differ from entry to entry (seed) and look random.
inline Bytes PatternBytes(size_t length, uint32_t seed)
{
    Bytes bytes(length);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    return bytes;
}

inline void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A raw chunk header: id, property size, child size, data size.
inline void PutHeader(Bytes& out, const char* id, uint32_t p, uint32_t c, uint32_t d)
{
    out.insert(out.end(), id, id + 4);
    PutU32(out, p);
    PutU32(out, c);
    PutU32(out, d);
}

inline bool HasDiag(const std::string& text, const char* source, int line)
{
    return text.find(Diag(source, line)) != std::string::npos;
}

// Standard error written while the object lives.
class StderrCapture
{
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    ~StderrCapture()
    {
        if (!m_taken)
            ::testing::internal::GetCapturedStderr();
    }
    std::string Take()
    {
        m_taken = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool m_taken = false;
};
