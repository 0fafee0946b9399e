// Reading, lookups, building and writing of Bond chunks.
#include "BondChunk.h"

#include <cstdlib>
#include <cstring>

#include "ByteCursor.h"
#include "Diag.h"

namespace {

const char* const kSource = "crate/bond/BondChunk";
const uint64_t kSizeLimit = 0xFFFFFFFEu;  // a chunk stays below this many bytes

// Stores v least significant byte first; the header words and property words of a chunk are all
// written this way.
void StoreU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

bool ReadU32(IBondIO& io, uint32_t* out)
{
    unsigned char bytes[4];
    if (!io.Read(bytes, 4))
        return false;
    *out = LoadLe32(bytes);
    return true;
}

bool WriteU32(IBondIO& io, uint32_t v)
{
    unsigned char bytes[4];
    StoreU32(bytes, v);
    return io.Write(bytes, 4) != 0;
}

// A declared length is only believed when the stream still holds that many
// bytes, so a crafted length never turns into a large allocation.
bool FitsInStream(IBondIO& io, uint64_t length)
{
    // When the position lies past the end, the count is negative and every length is rejected.
    const int64_t left = io.GetSize() - io.Tell();
    return left >= 0 && length <= static_cast<uint64_t>(left);
}

}  // namespace

std::wstring BondDecodeText(const unsigned char* bytes, uint32_t length)
{
    CByteCursor units(bytes, length);
    std::wstring text;
    // Reads 16-bit units until it meets a zero unit or fewer than two bytes remain, so an odd last
    // byte is dropped. Each unit becomes one wchar_t, so a surrogate pair written by
    // SetPropertyText comes back as two units.
    while (units.Left() >= 2) {
        const wchar_t unit = units.ReadLe16();
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// A property owns its value, which was allocated with malloc in ReadProperty or SetProperty.
SBondProperty::~SBondProperty()
{
    std::free(value);
}

CBondChunk::~CBondChunk()
{
    FreeData();
}

// ---- reading

bool CBondChunk::ReadHeader(IBondIO& io)
{
    // Clears the old contents first, so the same chunk object can be read into again; after a
    // failed header read it stays empty.
    Reset();
    unsigned char header[16];
    if (!io.Read(header, 16)) {
        AssertAt(kSource, 457);
        return false;
    }
    // The 16-byte header holds four 32-bit words: the id, then the byte counts of the properties,
    // the children and the data.
    m_id = LoadLe32(header);
    m_propertySize = LoadLe32(header + 4);
    m_childSize = LoadLe32(header + 8);
    m_dataSize = LoadLe32(header + 12);
    return true;
}

bool CBondChunk::ReadProperty(IBondIO& io, SBondProperty& property)
{
    if (!ReadU32(io, &property.id)) {
        AssertAt(kSource, 35);
        return false;
    }
    // Id 0 is refused here, just as WriteProperty refuses to write it.
    if (property.id == 0) {
        AssertAt(kSource, 38);
        return false;
    }
    if (!ReadU32(io, &property.length)) {
        AssertAt(kSource, 40);
        return false;
    }
    // An empty property keeps a null value.
    if (property.length == 0)
        return true;
    if (!FitsInStream(io, property.length) ||
        !(property.value = static_cast<unsigned char*>(std::malloc(property.length)))) {
        AssertAt(kSource, 44);
        return false;
    }
    // If this read fails, the value already belongs to property, and the property's destructor
    // frees it.
    if (!io.Read(property.value, static_cast<int>(property.length))) {
        AssertAt(kSource, 45);
        return false;
    }
    return true;
}

bool CBondChunk::ReadProperties(IBondIO& io)
{
    int64_t remaining = m_propertySize;
    while (remaining > 0) {
        std::unique_ptr<SBondProperty> property(new SBondProperty);
        if (!ReadProperty(io, *property)) {
            AssertAt(kSource, 482);
            return false;
        }
        // Each property takes an 8-byte id-and-length prefix plus its value. Example: with
        // m_propertySize 20, one property of length 12 leaves 0. A value of length 16 would leave
        // -4 and fail below, because it overran the declared area.
        remaining -= 8 + static_cast<int64_t>(property->length);
        m_properties.push_back(std::move(property));
    }
    if (remaining != 0) {
        AssertAt(kSource, 492);
        return false;
    }
    return true;
}

bool CBondChunk::ReadChildren(IBondIO& io)
{
    return ReadChildrenAtLevel(io, 1);
}

bool CBondChunk::ReadChildrenAtLevel(IBondIO& io, int level)
{
    m_children.clear();
    if (m_childSize == 0)
        return true;
    // Levels count from 1 at the chunk Read is called on, and children are read at level + 1. A
    // chunk at level kMaxLevels may therefore have no children, which bounds how deep the reading
    // recursion goes.
    if (level >= kMaxLevels) {  // the children would lie one level too deep
        AssertAt(kSource, 516);
        return false;
    }
    // The whole children area must fit in the stream before any child is read.
    if (!FitsInStream(io, m_childSize)) {
        AssertAt(kSource, 524);
        return false;
    }
    int64_t remaining = m_childSize;
    while (remaining > 0) {
        std::unique_ptr<CBondChunk> child(new CBondChunk);
        if (!child->ReadAtLevel(io, level + 1)) {
            AssertAt(kSource, 516);
            return false;
        }
        // Each child is measured by its own sizes after reading. A child reaching past the
        // declared children area drives remaining below zero and fails below.
        remaining -= static_cast<int64_t>(child->GetTotalSize());
        m_children.push_back(std::move(child));
    }
    if (remaining != 0) {
        AssertAt(kSource, 524);
        return false;
    }
    return true;
}

bool CBondChunk::ReadData(IBondIO& io)
{
    FreeData();
    if (m_dataSize == 0)
        return true;
    if (!FitsInStream(io, m_dataSize) ||
        !(m_data = static_cast<unsigned char*>(std::malloc(m_dataSize)))) {
        AssertAt(kSource, 543);
        return false;
    }
    if (!io.Read(m_data, static_cast<int>(m_dataSize))) {
        AssertAt(kSource, 544);
        return false;
    }
    return true;
}

bool CBondChunk::Read(IBondIO& io)
{
    return ReadAtLevel(io, 1);
}

bool CBondChunk::ReadAtLevel(IBondIO& io, int level)
{
    // The order follows the layout in the stream: header, properties, children, data. UpdateSizes
    // then rebuilds the property and child sizes from what was read, and the checks above make
    // them equal to the header's.
    if (!ReadHeader(io) || !ReadProperties(io) || !ReadChildrenAtLevel(io, level) || !ReadData(io))
        return false;
    return UpdateSizes();
}

// ---- queries

const SBondProperty* CBondChunk::FindProperty(uint32_t id) const
{
    // Returns the first property with this id; reading keeps duplicates, while SetProperty
    // replaces a value in place.
    for (const auto& property : m_properties) {
        if (property->id == id)
            return property.get();
    }
    return nullptr;
}

CBondChunk* CBondChunk::FindChild(uint32_t id) const
{
    for (const auto& child : m_children) {
        if (child->m_id == id)
            return child.get();
    }
    return nullptr;
}

CBondChunk* CBondChunk::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[index].get();
}

bool CBondChunk::GetPropertyBytes(uint32_t id, void* out, uint32_t size) const
{
    const SBondProperty* property = FindProperty(id);
    if (!property)
        return false;
    // The stored length must match size exactly; a shorter or longer value is refused and out is
    // left untouched.
    if (property->length != size) {
        AssertAt(kSource, 346);
        return false;
    }
    if (size > 0)
        std::memcpy(out, property->value, size);
    return true;
}

bool CBondChunk::GetPropertyInt(uint32_t id, uint32_t* out) const
{
    unsigned char bytes[4];
    if (!GetPropertyBytes(id, bytes, 4))
        return false;
    *out = LoadLe32(bytes);
    return true;
}

bool CBondChunk::GetPropertyText(uint32_t id, std::wstring& out, int capacity) const
{
    const SBondProperty* property = FindProperty(id);
    if (!property)
        return false;
    // capacity counts 4-byte units, with 4 bytes held back. Example: capacity 10 allows 40 bytes,
    // so lengths up to 36 pass and 37 fails.
    if (static_cast<int64_t>(property->length) + 4 > static_cast<int64_t>(capacity) * 4) {
        AssertAt(kSource, 368);
        return false;
    }
    out = BondDecodeText(property->value, property->length);
    return true;
}

// ---- building

void CBondChunk::Reset()
{
    m_properties.clear();
    m_children.clear();
    FreeData();
    m_id = m_propertySize = m_childSize = m_dataSize = 0;
}

bool CBondChunk::ResetWithId(uint32_t id)
{
    Reset();
    m_id = id;
    return true;
}

bool CBondChunk::SetProperty(uint32_t id, const void* bytes, uint32_t length)
{
    // The copy is made before the lookup, so a failed allocation leaves any existing property
    // unchanged.
    unsigned char* value = nullptr;
    if (length > 0) {
        value = static_cast<unsigned char*>(std::malloc(length));
        if (!value)
            return false;
        std::memcpy(value, bytes, length);
    }
    SBondProperty* property = nullptr;
    for (const auto& each : m_properties) {
        if (each->id == id) {
            property = each.get();
            break;
        }
    }
    if (!property) {
        m_properties.emplace_back(new SBondProperty);
        property = m_properties.back().get();
        property->id = id;
    }
    // A repeated id frees the old value and replaces it, keeping the property's place in the list.
    std::free(property->value);
    property->value = value;
    property->length = length;
    // The chunk's stored property size is not updated here; UpdatePropertySize, AddChild or
    // UpdateSizes must run before Write.
    return true;
}

bool CBondChunk::SetPropertyInt(uint32_t id, uint32_t value)
{
    unsigned char bytes[4];
    StoreU32(bytes, value);
    return SetProperty(id, bytes, 4);
}

bool CBondChunk::SetPropertyText(uint32_t id, const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    // The text is stored as UTF-16 little-endian with no terminating zero unit; BondDecodeText
    // reads it back to the end of the value.
    bytes.reserve(text.size() * 2);
    auto put = [&bytes](uint32_t unit) {
        bytes.push_back(static_cast<unsigned char>(unit));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    };
    for (const wchar_t c : text) {
        const uint32_t cp = static_cast<uint32_t>(c);
        // Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, giving a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of 0xDC00 + 0x200 =
        // 0xDE00.
        if (cp > 0xFFFF && cp <= 0x10FFFF) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return SetProperty(id, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Only the new child's subtree is measured, so building a chunk of n children
// costs O(n), not O(n^2); the sizes equal UpdateSizes' when the chunk's other
// children have not changed since they were added.
bool CBondChunk::AddChild(CBondChunk* child)
{
    // The chunk takes ownership of child and brings the child's sizes up to date before counting
    // its total.
    child->UpdateSizes();
    m_children.emplace_back(child);
    UpdatePropertySize();
    SetChildSize(static_cast<uint64_t>(m_childSize) + child->GetTotalSize());
    return true;
}

// Takes ownership of buffer, which FreeData later releases with free.
bool CBondChunk::SetData(void* buffer, uint32_t length)
{
    FreeData();
    m_data = static_cast<unsigned char*>(buffer);
    m_dataSize = length;
    return true;
}

// Sets only the declared size, with no bytes behind it; WriteData then fails unless the size is 0.
void CBondChunk::SetDataSize(uint32_t length)
{
    FreeData();
    m_dataSize = length;
}

void CBondChunk::UpdatePropertySize()
{
    uint64_t properties = 0;
    for (const auto& property : m_properties)
        properties += 8 + static_cast<uint64_t>(property->length);
    if (properties >= kSizeLimit)
        AssertAt(kSource, 163);
    m_propertySize = static_cast<uint32_t>(properties);
}

void CBondChunk::SetChildSize(uint64_t children)
{
    if (children >= kSizeLimit)
        AssertAt(kSource, 174);
    m_childSize = static_cast<uint32_t>(children);
}

bool CBondChunk::UpdateSizes()
{
    UpdatePropertySize();
    uint64_t children = 0;
    for (const auto& child : m_children) {
        child->UpdateSizes();
        children += child->GetTotalSize();
    }
    SetChildSize(children);
    return true;
}

uint64_t CBondChunk::GetTotalSize() const
{
    const uint32_t total = 16u + m_propertySize + m_childSize + m_dataSize;
    if (total >= kSizeLimit)
        AssertAt(kSource, 191);
    return total;
}

uint64_t CBondChunk::GetChildOffset(const CBondChunk* child) const
{
    // Children start after the 16-byte header and the properties, in list order. Example: 24 bytes
    // of properties and a first child of total 40 put the second child at 16 + 24 + 40 = 80. No
    // child can lie at 0, so 0 marks a child that is not in the list.
    uint64_t offset = 16 + static_cast<uint64_t>(m_propertySize);
    for (const auto& each : m_children) {
        if (each.get() == child)
            return offset;
        offset += each->GetTotalSize();
    }
    AssertAt(kSource, 440);
    return 0;
}

uint64_t CBondChunk::GetChildOffsetAt(int index) const
{
    if (index < 0 || index >= GetChildCount()) {
        AssertAt(kSource, 407);
        return 0;
    }
    uint64_t offset = 16 + static_cast<uint64_t>(m_propertySize);
    for (int i = 0; i < index; ++i)
        offset += m_children[i]->GetTotalSize();
    return offset;
}

// ---- writing

bool CBondChunk::WriteHeader(IBondIO& io) const
{
    // Writes the stored sizes as they stand, in the layout ReadHeader reads.
    unsigned char header[16];
    StoreU32(header, m_id);
    StoreU32(header + 4, m_propertySize);
    StoreU32(header + 8, m_childSize);
    StoreU32(header + 12, m_dataSize);
    return io.Write(header, 16) != 0;
}

bool CBondChunk::WriteProperty(IBondIO& io, const SBondProperty& property)
{
    if (property.id == 0) {
        AssertAt(kSource, 15);
        return false;
    }
    if (!WriteU32(io, property.id)) {
        AssertAt(kSource, 17);
        return false;
    }
    if (!WriteU32(io, property.length)) {
        AssertAt(kSource, 18);
        return false;
    }
    // The length word is written even for an empty property, which then carries no value bytes.
    if (property.length > 0 && !io.Write(property.value, static_cast<int>(property.length))) {
        AssertAt(kSource, 19);
        return false;
    }
    return true;
}

bool CBondChunk::Write(IBondIO& io)
{
    // The header is written from the stored sizes before the body, so those sizes must already
    // match the properties, children and data. The children follow recursively in list order, each
    // with its own header.
    if (!WriteHeader(io)) {
        AssertAt(kSource, 214);
        AssertAt(kSource, 251);
        return false;
    }
    for (const auto& property : m_properties) {
        if (!WriteProperty(io, *property)) {
            AssertAt(kSource, 225);
            AssertAt(kSource, 254);
            return false;
        }
    }
    for (const auto& child : m_children) {
        if (!child->Write(io)) {
            AssertAt(kSource, 236);
            AssertAt(kSource, 257);
            return false;
        }
    }
    return WriteData(io);
}

bool CBondChunk::WriteData(IBondIO& io)
{
    if (m_dataSize == 0)
        return true;
    // A nonzero size with no buffer fails, as happens after SetDataSize.
    if (!m_data || !io.Write(m_data, static_cast<int>(m_dataSize))) {
        AssertAt(kSource, 276);
        return false;
    }
    return true;
}

void CBondChunk::FreeData()
{
    std::free(m_data);
    // Setting m_data to null lets FreeData run again, as Reset, SetData, SetDataSize and the
    // destructor all call it.
    m_data = nullptr;
}
