/*
 * Extracts the file and product version numbers of a VS_FIXEDFILEINFO from an executable image.
 * The image is either an ELF file with a section named versionInfoSectionName or a PE file with an
 * RT_VERSION resource, and either way it holds a VS_VERSIONINFO block. Every read goes through
 * Bytes, whose bounds checks turn malformed or truncated headers into an empty answer.
 * ReadFixedFileInfo maps or reads the file and calls ParseFixedFileInfo, which tries ELF first and
 * then PE. For PE, PeImage reads the headers and section table, findEntry walks the resource tree
 * through type, name and language to a data entry, and parseVersionInfo decodes the bytes found
 * there.
 */
#include "platform/system/VersionResource.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

namespace platform::system {

namespace {

// The resource type identifier of version resources (RT_VERSION).
constexpr quint32 rtVersion = 16;
constexpr quint32 fixedFileInfoSignature = 0xFEEF04BD;
// The high bit of a resource directory entry: in the name field it marks a string name, and in the
// offset field it marks a subdirectory.
constexpr quint32 subdirectoryFlag = 0x80000000u;
// A file that cannot be memory-mapped is read into memory only up to this size, 256 MiB.
constexpr qint64 largestUnmappedRead = 256ll * 1024 * 1024;

// A bounded view of little-endian bytes: every read says whether it fitted.
class Bytes {
public:
    Bytes(const uchar* data, quint64 size) : m_data(data), m_size(size) {}

    quint64 size() const { return m_size; }
    // Written as length <= size - offset so that offset + length cannot wrap; for example, offset
    // 2^64 - 1 with length 2 is refused.
    bool has(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }
    std::optional<quint16> u16(quint64 offset) const {
        if (!has(offset, 2))
            return std::nullopt;
        // Bytes are combined least significant first.
        return quint16(m_data[offset] | (m_data[offset + 1] << 8));
    }
    std::optional<quint32> u32(quint64 offset) const {
        if (!has(offset, 4))
            return std::nullopt;
        return quint32(m_data[offset]) | (quint32(m_data[offset + 1]) << 8) | (quint32(m_data[offset + 2]) << 16) |
               (quint32(m_data[offset + 3]) << 24);
    }
    // Both halves must fit, or nothing is answered.
    std::optional<quint64> u64(quint64 offset) const {
        const auto low = u32(offset);
        const auto high = u32(offset + 4);
        if (!low || !high)
            return std::nullopt;
        return quint64(*low) | (quint64(*high) << 32);
    }
    bool equals(quint64 offset, const void* bytes, quint64 length) const {
        return has(offset, length) && std::memcmp(m_data + offset, bytes, length) == 0;
    }
    // The bytes from offset to offset + length; call only after has().
    Bytes sub(quint64 offset, quint64 length) const { return Bytes(m_data + offset, length); }

private:
    const uchar* m_data;
    quint64 m_size;
};

// virtualAddress is where the section starts in memory, and rawPointer is where its bytes start in
// the file.
struct Section {
    quint32 virtualAddress = 0;
    quint32 span = 0; // bytes of the section that the file holds
    quint32 rawPointer = 0;
};

class PeImage {
public:
    explicit PeImage(Bytes file) : m_file(file) {}

    // Reads the headers; answers the resource directory's address, or nothing.
    std::optional<quint32> resourceDirectory() {
        // e_lfanew at 0x3C gives the offset of the "PE\0\0" signature. The COFF header follows it,
        // with the section count at +2 and the optional header's size at +16, and the optional
        // header starts 20 bytes further on.
        if (!m_file.equals(0, "MZ", 2))
            return std::nullopt;
        const auto peOffset = m_file.u32(0x3C);
        if (!peOffset || !m_file.equals(*peOffset, "PE\0\0", 4))
            return std::nullopt;
        const quint64 coff = quint64(*peOffset) + 4;
        const auto sectionCount = m_file.u16(coff + 2);
        const auto optionalSize = m_file.u16(coff + 16);
        if (!sectionCount || !optionalSize)
            return std::nullopt;
        const quint64 optional = coff + 20;
        if (!m_file.has(optional, *optionalSize))
            return std::nullopt;
        const Bytes header = m_file.sub(optional, *optionalSize);
        const auto magic = header.u16(0);
        quint64 countOffset = 0;
        // The data directory count sits at 92 in a PE32 header and at 108 in PE32+, and the 8-byte
        // directory entries follow it. The resource directory is entry 2, so its RVA is at
        // countOffset + 4 + 16.
        if (magic == 0x10B)
            countOffset = 92; // PE32
        else if (magic == 0x20B)
            countOffset = 108; // PE32+
        else
            return std::nullopt;
        const auto directoryCount = header.u32(countOffset);
        const auto resourceRva = header.u32(countOffset + 4 + 2 * 8);
        // Fewer than three directories means there is no resource entry, and an RVA of 0 means
        // there are no resources.
        if (!directoryCount || *directoryCount <= 2 || !resourceRva || *resourceRva == 0)
            return std::nullopt;

        const quint64 table = optional + *optionalSize;
        if (!m_file.has(table, quint64(*sectionCount) * 40))
            return std::nullopt;
        // Each 40-byte section entry holds VirtualSize at +8, VirtualAddress at +12, SizeOfRawData
        // at +16 and PointerToRawData at +20. The has() check above covers all of these reads.
        for (quint64 i = 0; i < *sectionCount; ++i) {
            const quint64 entry = table + i * 40;
            const quint32 virtualSize = *m_file.u32(entry + 8);
            const quint32 rawSize = *m_file.u32(entry + 16);
            // span is the smaller of the two sizes unless VirtualSize is 0; VirtualSize 0x1200
            // with SizeOfRawData 0x1400 gives 0x1200.
            Section s{*m_file.u32(entry + 12), virtualSize ? qMin(virtualSize, rawSize) : rawSize,
                      *m_file.u32(entry + 20)};
            // A section whose data the file does not hold in full is of no use.
            if (m_file.has(s.rawPointer, rawSize))
                m_sections.push_back(s);
        }
        return *resourceRva;
    }

    // The bytes of the file from a virtual address to the end of the section holding it; nothing when
    // the file does not hold at least length bytes there.
    std::optional<Bytes> at(quint32 rva, quint64 length) const {
        // The first section whose held bytes contain rva to rva + length answers, with everything
        // up to the end of its span. For a section at 0x3000 with span 0x1000, rva 0x3F00 and
        // length 16 give the 0x100 bytes from offset 0xF00.
        for (const Section& s : m_sections) {
            if (rva < s.virtualAddress)
                continue;
            const quint64 into = quint64(rva) - s.virtualAddress;
            if (into >= s.span || length > s.span - into)
                continue;
            return m_file.sub(quint64(s.rawPointer) + into, s.span - into);
        }
        return std::nullopt;
    }

private:
    Bytes m_file;
    std::vector<Section> m_sections;
};

// The offset field of the first entry of a resource directory that matches: an entry with that numeric
// identifier when id is given, else any entry; it must lead to a subdirectory or to data as asked.
std::optional<quint32> findEntry(const Bytes& tree, quint64 directory, std::optional<quint32> id, bool wantDirectory) {
    // A directory has a 16-byte header with the counts of named and numbered entries at 12 and 14,
    // followed by 8-byte entries of name and offset; offsets are relative to the start of tree.
    const auto named = tree.u16(directory + 12);
    const auto ids = tree.u16(directory + 14);
    if (!named || !ids)
        return std::nullopt;
    const quint64 count = quint64(*named) + *ids;
    if (!tree.has(directory + 16, count * 8))
        return std::nullopt;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 entry = directory + 16 + i * 8;
        const quint32 name = *tree.u32(entry);
        const quint32 offset = *tree.u32(entry + 4);
        // With an id, string-named entries and other ids are skipped; without one, the first entry
        // of the wanted kind is taken, named or not.
        if (id && ((name & subdirectoryFlag) || name != *id))
            continue;
        if (bool(offset & subdirectoryFlag) != wantDirectory)
            continue;
        // The flag is stripped so that the answer is a plain offset into tree.
        return offset & ~subdirectoryFlag;
    }
    return std::nullopt;
}

std::optional<TFixedFileInfo> parseVersionInfo(const Bytes& data) {
    // VS_VERSIONINFO: wLength, wValueLength, wType, szKey "VS_VERSION_INFO", padding, VS_FIXEDFILEINFO.
    static const char16_t key[] = u"VS_VERSION_INFO";
    // The key is laid out as UTF-16LE bytes, including its terminating zero (32 bytes), for
    // comparison with the block's szKey at offset 6.
    uchar keyBytes[sizeof(key)];
    for (size_t i = 0; i < sizeof(key) / 2; ++i) {
        keyBytes[2 * i] = uchar(key[i] & 0xFF);
        keyBytes[2 * i + 1] = uchar(key[i] >> 8);
    }
    const auto length = data.u16(0);
    const auto valueLength = data.u16(2);
    // wLength may not exceed the bytes available, and the block is cut to it.
    if (!length || !valueLength || *length > data.size())
        return std::nullopt;
    const Bytes block = data.sub(0, *length);
    if (!block.equals(6, keyBytes, sizeof(keyBytes)))
        return std::nullopt;
    // The value starts at the next 4-byte boundary after the key: 6 + 32 = 38 rounds up to 40.
    const quint64 value = (6 + sizeof(keyBytes) + 3) & ~quint64(3);
    // A VS_FIXEDFILEINFO is 52 bytes and starts with its signature. The version fields come after
    // the structure version at +4.
    if (*valueLength < 52 || !block.has(value, 52) || block.u32(value) != fixedFileInfoSignature)
        return std::nullopt;
    TFixedFileInfo info;
    info.FileVersionMS = *block.u32(value + 8);
    info.FileVersionLS = *block.u32(value + 12);
    info.ProductVersionMS = *block.u32(value + 16);
    info.ProductVersionLS = *block.u32(value + 20);
    return info;
}

// The bytes of the ELF section named versionInfoSectionName; nothing when the file is not a
// little-endian ELF file, has no such section or does not hold it whole.
std::optional<Bytes> elfVersionSection(const Bytes& file) {
    if (!file.equals(0,
                     "\x7F"
                     "ELF",
                     4))
        return std::nullopt;
    // Offsets 4 and 5 of e_ident are read as one little-endian u16. The low byte is the class (1
    // for 32-bit, 2 for 64-bit), and the high byte is the data encoding, where 1 means
    // little-endian.
    const auto elfClass = file.u16(4); // EI_CLASS, then EI_DATA
    if (!elfClass || (*elfClass >> 8) != 1)
        return std::nullopt; // not little-endian
    const bool wide = (*elfClass & 0xFF) == 2;
    if (!wide && (*elfClass & 0xFF) != 1)
        return std::nullopt;
    // e_shoff, e_shentsize, e_shnum and e_shstrndx are at 0x28, 0x3A, 0x3C and 0x3E in 64-bit
    // files, and at 0x20, 0x2E, 0x30 and 0x32 in 32-bit ones.
    const auto tableOffset = wide ? file.u64(0x28) : std::optional<quint64>(file.u32(0x20));
    const auto entrySize = file.u16(wide ? 0x3A : 0x2E);
    const auto count = file.u16(wide ? 0x3C : 0x30);
    const auto namesIndex = file.u16(wide ? 0x3E : 0x32);
    const quint64 leastEntry = wide ? 64 : 40;
    // The entry size must be at least the standard section header size, so the field reads in
    // header stay inside each entry; the whole table must also be held.
    if (!tableOffset || !entrySize || !count || !namesIndex || *entrySize < leastEntry || *namesIndex >= *count ||
        !file.has(*tableOffset, quint64(*count) * *entrySize))
        return std::nullopt;
    struct Header {
        quint32 name = 0;
        quint32 type = 0;
        quint64 offset = 0;
        quint64 size = 0;
    };
    auto header = [&](quint64 i) {
        const quint64 at = *tableOffset + i * *entrySize;
        Header h{*file.u32(at), *file.u32(at + 4), 0, 0};
        // sh_offset and sh_size are at 24 and 32 in 64-bit headers, and at 16 and 20 in 32-bit
        // ones.
        h.offset = wide ? *file.u64(at + 24) : *file.u32(at + 16);
        h.size = wide ? *file.u64(at + 32) : *file.u32(at + 20);
        return h;
    };
    // SHT_NOBITS sections occupy no bytes in the file.
    constexpr quint32 noBits = 8;
    const Header names = header(*namesIndex);
    if (names.type == noBits || !file.has(names.offset, names.size))
        return std::nullopt;
    const Bytes nameTable = file.sub(names.offset, names.size);
    // sizeof counts the terminating zero, so a longer name that merely starts with
    // versionInfoSectionName does not match.
    const quint64 wanted = sizeof(versionInfoSectionName); // with its terminating zero
    for (quint64 i = 0; i < *count; ++i) {
        const Header h = header(i);
        if (!nameTable.equals(h.name, versionInfoSectionName, wanted))
            continue;
        // The first section with that name decides; if it is unusable, the search ends.
        if (h.type == noBits || !file.has(h.offset, h.size))
            return std::nullopt;
        return file.sub(h.offset, h.size);
    }
    return std::nullopt;
}

} // namespace

std::optional<TFixedFileInfo> ParseFixedFileInfo(QByteArrayView image) {
    if (image.size() <= 0)
        return std::nullopt;
    const Bytes file(reinterpret_cast<const uchar*>(image.data()), quint64(image.size()));
    // ELF is tried first. An ELF file without the section stops at the next test instead of being
    // read as PE.
    if (const auto section = elfVersionSection(file))
        return parseVersionInfo(*section);
    if (file.equals(0,
                    "\x7F"
                    "ELF",
                    4))
        return std::nullopt;
    PeImage pe(file);
    const auto resourceRva = pe.resourceDirectory();
    if (!resourceRva)
        return std::nullopt;
    // At least the 16-byte root directory header must be held. tree then reaches to the end of its
    // section, and all resource offsets are relative to it.
    const auto tree = pe.at(*resourceRva, 16);
    if (!tree)
        return std::nullopt;
    // Type RT_VERSION, then its first name, then its first language, then the data entry.
    const auto names = findEntry(*tree, 0, rtVersion, true);
    const auto languages = names ? findEntry(*tree, *names, std::nullopt, true) : std::nullopt;
    const auto dataEntry = languages ? findEntry(*tree, *languages, std::nullopt, false) : std::nullopt;
    if (!dataEntry)
        return std::nullopt;
    // The data entry holds the data's RVA at +0 and its size at +4. The RVA is an image address,
    // so it is resolved through the sections again.
    const auto dataRva = tree->u32(*dataEntry);
    const auto dataSize = tree->u32(quint64(*dataEntry) + 4);
    if (!dataRva || !dataSize)
        return std::nullopt;
    const auto data = pe.at(*dataRva, *dataSize);
    if (!data)
        return std::nullopt;
    // The view is cut to the declared size before parsing.
    return parseVersionInfo(data->sub(0, *dataSize));
}

std::optional<TFixedFileInfo> ReadFixedFileInfo(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return std::nullopt;
    // A mapped file is parsed in place, and parsing finishes before the mapping is removed.
    if (uchar* mapped = file.map(0, file.size())) {
        auto result = ParseFixedFileInfo(QByteArrayView(mapped, file.size()));
        file.unmap(mapped);
        return result;
    }
    // Without a mapping, the file is read whole, but only up to largestUnmappedRead.
    if (file.size() > largestUnmappedRead)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return ParseFixedFileInfo(bytes);
}

} // namespace platform::system
