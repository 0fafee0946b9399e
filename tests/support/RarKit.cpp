// The two RAR formats, as much of each as stored files need.
//
// RAR 4: a 7-byte marker block, then blocks that each begin with
// HEAD_CRC (the low 16 bits of the CRC-32 of the rest of the header),
// HEAD_TYPE, HEAD_FLAGS and HEAD_SIZE; the archive header (0x73), a file
// header (0x74) per file followed by its data, and the end block (0x7B).
//
// RAR 5: an 8-byte signature, then headers of the form CRC-32, header size,
// type, flags, [data size], fields, where every number but the CRC-32 and
// fixed-size values is a variable-length integer of 7 bits per byte, low
// first, the high bit set on all but the last byte. The CRC-32 covers the
// header from its size on. Types: 1 main archive, 2 file, 5 end of archive.
#include "RarKit.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>

namespace {

uint32_t Crc(const std::string& bytes)
{
    return crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

void Put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutVint(std::string& out, uint64_t value)
{
    do {
        const unsigned char low = value & 0x7F;
        value >>= 7;
        out += static_cast<char>(value ? low | 0x80 : low);
    } while (value);
}

// RAR 4: a block of the given type, flags and body, with its CRC and size.
std::string Block4(int type, int flags, const std::string& body)
{
    std::string header;
    Put(header, type, 1);
    Put(header, flags, 2);
    Put(header, 7 + body.size(), 2);
    header += body;
    std::string block;
    Put(block, Crc(header) & 0xFFFF, 2);
    return block + header;
}

std::string Rar4(const std::vector<SRarFile>& files)
{
    std::string out("Rar!\x1A\x07\x00", 7);
    out += Block4(0x73, 0, std::string(6, '\0'));  // two reserved fields
    for (const SRarFile& file : files) {
        std::string body;
        Put(body, file.data.size(), 4);  // packed size
        Put(body, file.data.size(), 4);  // unpacked size
        Put(body, 3, 1);                 // host: Unix
        Put(body, Crc(file.data), 4);
        Put(body, 0x5A210000, 4);        // DOS time: 2025-01-01
        Put(body, 29, 1);                // version needed to extract
        Put(body, 0x30, 1);              // method: store
        Put(body, file.name.size(), 2);
        Put(body, 0100644, 4);           // Unix mode
        body += file.name;
        out += Block4(0x74, 0x8000, body) + file.data;  // 0x8000: data follows
    }
    return out + Block4(0x7B, 0x4000, "");
}

// RAR 5: a header of the given type, flags and fields, with its CRC and size.
std::string Header5(int type, int flags, const std::string& fields)
{
    std::string data;
    PutVint(data, type);
    PutVint(data, flags);
    data += fields;
    std::string sized;
    PutVint(sized, data.size());
    sized += data;
    std::string header;
    Put(header, Crc(sized), 4);
    return header + sized;
}

std::string Rar5(const std::vector<SRarFile>& files)
{
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    out += Header5(1, 0, std::string(1, '\0'));  // main header: no archive flags
    for (const SRarFile& file : files) {
        std::string fields;
        PutVint(fields, file.data.size());  // data size (header flag 2)
        PutVint(fields, 0x2 | 0x4);         // file flags: time and CRC-32 present
        PutVint(fields, file.data.size());  // unpacked size
        PutVint(fields, 0100644);           // attributes: Unix mode
        Put(fields, 1735689600, 4);         // modification time: 2025-01-01
        Put(fields, Crc(file.data), 4);
        PutVint(fields, 0);                 // compression: version 0, store
        PutVint(fields, 1);                 // host: Unix
        PutVint(fields, file.name.size());
        fields += file.name;
        out += Header5(2, 0x2, fields) + file.data;
    }
    return out + Header5(5, 0, std::string(1, '\0'));
}

}  // namespace

bool WriteStoredRar(const std::string& path, int version, const std::vector<SRarFile>& files)
{
    std::ofstream out(path, std::ios::binary);
    out << (version == 5 ? Rar5(files) : Rar4(files));
    return static_cast<bool>(out.flush());
}
