#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BondIO.h"
#include "ByteOrder.h"

// Bond is a chunked container: a file is one root chunk, and every chunk is
//
//   offset  size  field
//   0       4     id, four ASCII characters in reading order
//   4       4     property size p
//   8       4     child size c
//   12      4     data size d
//   16      p     properties back to back: id (4), value length n (4), n value bytes
//   16+p    c     child chunks back to back, each in this same layout
//   16+p+c  d     data bytes
//
// with every integer unsigned 32-bit little-endian and no padding anywhere.

// A four-letter id as the little-endian value of its bytes: BondId("HEAD") is 0x44414548.
constexpr uint32_t BondId(const char (&id)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(id[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(id[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(id[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(id[3])) << 24;
}

// Decodes a text value: UTF-16LE code units, one character each (surrogates
// are kept as they are), up to the first zero unit or the end of the value.
std::wstring BondDecodeText(const unsigned char* bytes, uint32_t length);

// One property: an id and an owned value of exactly length bytes.
struct SBondProperty
{
    uint32_t id = 0;
    uint32_t length = 0;
    unsigned char* value = nullptr;  // malloc'd; none when length is 0

    SBondProperty() {}
    ~SBondProperty();
    SBondProperty(const SBondProperty&) = delete;
    SBondProperty& operator=(const SBondProperty&) = delete;
};

// One chunk with its subtree, read from a stream or built in memory and
// written back. Reading operations take the stream at the first byte of the
// area they read and leave it just behind it. Reading refuses trees nested
// deeper than kMaxLevels and any declared length (property value, child area,
// data area) larger than the bytes left in the stream, before allocating.
class CBondChunk
{
public:
    static const int kMaxLevels = 64;

    CBondChunk() {}
    virtual ~CBondChunk();
    CBondChunk(const CBondChunk&) = delete;
    CBondChunk& operator=(const CBondChunk&) = delete;

    // Reading.
    bool ReadHeader(IBondIO& io);
    bool ReadProperties(IBondIO& io);
    bool ReadChildren(IBondIO& io);
    bool ReadData(IBondIO& io);
    bool Read(IBondIO& io);

    // Queries. Lookups act on the first match in file order.
    uint32_t GetId() const { return m_id; }
    uint32_t GetPropertySize() const { return m_propertySize; }
    uint32_t GetChildSize() const { return m_childSize; }
    uint32_t GetDataSize() const { return m_dataSize; }
    const unsigned char* GetData() const { return m_data; }
    const SBondProperty* FindProperty(uint32_t id) const;
    CBondChunk* FindChild(uint32_t id) const;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CBondChunk* GetChild(int index) const;
    bool GetPropertyBytes(uint32_t id, void* out, uint32_t size) const;
    bool GetPropertyInt(uint32_t id, uint32_t* out) const;
    // Refuses a value longer than capacity * 4 - 4 bytes.
    bool GetPropertyText(uint32_t id, std::wstring& out, int capacity) const;

    // Building and writing. Setting properties leaves the header sizes as they
    // are: call UpdateSizes on the root before GetChildOffset or Write.
    void Reset();
    bool ResetWithId(uint32_t id);
    bool SetProperty(uint32_t id, const void* bytes, uint32_t length);
    bool SetPropertyInt(uint32_t id, uint32_t value);
    // UTF-16LE without a terminator; characters above U+FFFF as surrogate pairs.
    bool SetPropertyText(uint32_t id, const std::wstring& text);
    // Takes ownership; brings the child's sizes up to date and adds its total
    // to this chunk's child size.
    bool AddChild(CBondChunk* child);
    bool SetData(void* buffer, uint32_t length);      // takes ownership of a malloc'd buffer
    bool UpdateSizes();
    uint64_t GetTotalSize() const;
    uint64_t GetChildOffset(const CBondChunk* child) const;
    uint64_t GetChildOffsetAt(int index) const;
    bool Write(IBondIO& io);
    virtual bool WriteData(IBondIO& io);

protected:
    // For a chunk kind whose WriteData produces its data: the data size,
    // without bytes held in memory.
    void SetDataSize(uint32_t length);

private:
    bool ReadAtLevel(IBondIO& io, int level);
    bool ReadChildrenAtLevel(IBondIO& io, int level);
    bool ReadProperty(IBondIO& io, SBondProperty& property);
    void UpdatePropertySize();
    void SetChildSize(uint64_t children);
    bool WriteHeader(IBondIO& io) const;
    static bool WriteProperty(IBondIO& io, const SBondProperty& property);
    void FreeData();

    uint32_t m_id = 0;
    uint32_t m_propertySize = 0;
    uint32_t m_childSize = 0;
    uint32_t m_dataSize = 0;
    std::vector<std::unique_ptr<SBondProperty>> m_properties;
    std::vector<std::unique_ptr<CBondChunk>> m_children;
    unsigned char* m_data = nullptr;
};
