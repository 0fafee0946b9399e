#pragma once

#include <memory>
#include <string>

#include "BondTestUtil.h"
#include "CrateUnBond.h"
#include "ZtkWriter.h"

// A small book: entries of awkward sizes around the 4096-byte block, one in a
// folder, and book texts.
inline SZtkBook SampleBook(int mode = CBondEncr::kNone)
{
    SZtkBook book;
    book.mode = mode;
    for (int i = 0; i < 16; ++i) {
        book.guid[i] = static_cast<unsigned char>(0x10 + i);
        book.uuid[i] = static_cast<unsigned char>(0xA0 + i);
    }
    book.fileTime = 0x01D9000012345678ull;
    book.texts = {{BondId("TITL"), L"Sample"}, {BondId("WRTR"), L"Writer"}};
    const struct { const wchar_t* name; size_t size; } entries[] = {
        {L"p001.bin", 10000}, {L"dir/p002.bin", 1}, {L"p003.bin", 4096},
        {L"p004.bin", 5000},  {L"p005.bin", 300},   {L"p006.bin", 8193},
    };
    uint32_t seed = 1;
    for (const auto& entry : entries)
        book.entries.push_back({entry.name, PatternBytes(entry.size, seed++)});
    return book;
}

class UnBondTest : public ScratchTest
{
protected:
    // Writes book under name and answers its narrow path.
    std::string Write(const SZtkBook& book, const std::string& name = "book.ztk")
    {
        EXPECT_TRUE(ZtkWriteBook(book, PathOf(name).c_str()));
        return PathOf(name);
    }

    // Builds book's tree, lets alter change it, then writes it with fixed offsets.
    template <class Alter>
    std::string WriteAltered(const SZtkBook& book, Alter alter, const std::string& name = "book.ztk")
    {
        std::unique_ptr<CBondChunk> root = ZtkBuildTree(book);
        EXPECT_TRUE(root);
        alter(*root);
        EXPECT_TRUE(ZtkWriteTree(*root, PathOf(name).c_str()));
        return PathOf(name);
    }

    // Extracts entry index into memory; the bytes, or nothing on failure.
    bool ExtractBytes(int index, Bytes& out)
    {
        CCrateMemIO target;
        m_unbond.SetCurrentItem(index);
        const int extracted = m_unbond.ExtractCurrentItemToStream(&target);
        out.assign(target.GetBuffer(), target.GetBuffer() + target.GetSize());
        return extracted == 1;
    }

    CCrateUnBond m_unbond;
};
