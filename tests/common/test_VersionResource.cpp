/*
 * Builds Windows PE images and ELF files byte by byte in memory and checks that the file-version
 * reader returns the four-part file version from their version block, and the empty text for
 * anything else. The helpers put16, put32 and put64 write little-endian values and grow the buffer
 * with zeros, so builders can write fields in any order. buildPe and buildElf can report where
 * tree parts or header tables landed, and the damage tests patch those offsets in a copy of a good
 * image. Images are read through ParseFixedFileInfo on an exact-size buffer, and in some tests
 * also from a file in a temporary folder through lib.FileVersion.
 */
#include "common/Generico.controller.lib.h"
#include "platform/system/VersionResource.h"

#include "TempFolder.h"
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using platform::system::ParseFixedFileInfo;

namespace {

// Builds a small Windows image: DOS header, PE header, one ".rsrc" section whose resource tree holds
// one resource per entry of `resources` (type id -> name 1 -> language 0x0409 -> data).
struct PeDescription {
    // Selects the PE32+ layout: the machine field, the optional-header magic and size, and the
    // place of the directory count all follow this flag in buildPe.
    bool pe32plus = false;
    // Written as the count of data directories; the resource directory is the third one, so 3 is
    // the fewest that still holds it and 2 leaves the reader without resources.
    quint32 directoryCount = 16;
    // Pairs of resource type id and resource bytes, laid out in the tree in this order.
    std::vector<std::pair<quint32, QByteArray>> resources;
};

// Stores v as two little-endian bytes, first zero-filling the buffer up to at + 2 when it is
// shorter; put16(b, 0, 0x1234) stores 0x34 then 0x12, and bits above the low 16 are dropped.
void put16(QByteArray& b, qsizetype at, quint32 v) {
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray& b, qsizetype at, quint32 v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Address of the single section in the loaded image; data entries hold image addresses, so the
// reader must subtract this to find bytes inside the section.
constexpr quint32 sectionRva = 0x1000;
// File offset of the section's raw data, a multiple of the 0x200 file alignment written in the
// optional header; all headers must end before it.
constexpr quint32 sectionFileOffset = 0x200;

// Offsets inside the section of the parts of a resource tree, for tests that corrupt them.
struct TreeLayout {
    // The root directory sits at section offset 0, and its entries start at 16, right after the
    // 16-byte directory header.
    qsizetype root = 0, typeEntries = 16;
    // One section offset per resource, indexed as in PeDescription::resources.
    std::vector<qsizetype> names, languages, dataEntries, data;
};

// Lays the tree out in bands: the root (16 bytes plus 8 per entry), then n name directories of 24
// bytes, then n language directories of 24 bytes, then n data entries of 16 bytes, then the
// resource bytes, each started on a multiple of 4. With one resource the bands start at 24, 48, 72
// and 88; with two they start at 32, 80, 128 and 160.
QByteArray resourceSection(const std::vector<std::pair<quint32, QByteArray>>& resources, TreeLayout* layout) {
    const qsizetype n = qsizetype(resources.size());
    const qsizetype rootSize = 16 + 8 * n;
    QByteArray s;
    TreeLayout l;
    put16(s, 14, quint32(n)); // root: n id entries
    // Start of the data band, just past every directory and data entry.
    qsizetype dataAt = rootSize + 2 * n * 24 + n * 16;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype names = rootSize + i * 24;
        const qsizetype languages = rootSize + n * 24 + i * 24;
        const qsizetype entry = rootSize + 2 * n * 24 + i * 16;
        put32(s, 16 + i * 8, resources[size_t(i)].first);
        // The high bit marks the offset as a subdirectory, here the name directory of this type.
        put32(s, 16 + i * 8 + 4, 0x80000000u | quint32(names));
        // Each name directory has one id entry, id 1, leading to its language directory.
        put16(s, names + 14, 1);
        put32(s, names + 16, 1);
        put32(s, names + 20, 0x80000000u | quint32(languages));
        put16(s, languages + 14, 1);
        put32(s, languages + 16, 0x0409);
        // No high bit: the language entry is a leaf pointing at the data entry.
        put32(s, languages + 20, quint32(entry));
        dataAt = (dataAt + 3) & ~qsizetype(3);
        // The data entry holds an image address (section address plus offset), not a section
        // offset.
        put32(s, entry, sectionRva + quint32(dataAt));
        put32(s, entry + 4, quint32(resources[size_t(i)].second.size()));
        // Zero-pads up to the aligned start before appending. For later resources the header bands
        // already lie inside s, so the writes above replaced bytes in place.
        s.resize(dataAt, '\0');
        s.append(resources[size_t(i)].second);
        l.names.push_back(names);
        l.languages.push_back(languages);
        l.dataEntries.push_back(entry);
        l.data.push_back(dataAt);
        dataAt += resources[size_t(i)].second.size();
    }
    if (layout)
        *layout = l;
    return s;
}

// Writes the DOS header, PE signature, COFF header, optional header and one section header in
// order. It then pads to sectionFileOffset and appends the resource section, padded to the file
// alignment. For PE32 the COFF header is at 0x44, the optional header at 0x58, and the section
// header at 0x138, ending at 0x160; the tests patch bytes at these places.
QByteArray buildPe(const PeDescription& pe, TreeLayout* layout = nullptr) {
    const QByteArray rsrc = resourceSection(pe.resources, layout);
    // 96 bytes of fixed fields for PE32 or 112 for PE32+, plus room for 16 directories of 8 bytes
    // each, whatever directoryCount says.
    const quint32 optionalSize = pe.pe32plus ? 240 : 224;
    QByteArray b(0x40, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    // Offset 0x3C holds the file offset of the PE signature, placed right after this 0x40-byte
    // header.
    put32(b, 0x3C, 0x40);
    b.append("PE\0\0", 4);
    const qsizetype coff = 0x44;
    put16(b, coff, pe.pe32plus ? 0x8664 : 0x14C);
    put16(b, coff + 2, 1);
    put16(b, coff + 16, optionalSize);
    put16(b, coff + 18, 0x2102);
    const qsizetype opt = coff + 20;
    put16(b, opt, pe.pe32plus ? 0x20B : 0x10B);
    put32(b, opt + 32, 0x1000); // section alignment
    put32(b, opt + 36, 0x200);  // file alignment
    // Offset of the directory count inside the optional header; the directories start 4 bytes
    // later.
    const qsizetype directories = pe.pe32plus ? 108 : 92;
    put32(b, opt + directories, pe.directoryCount);
    // The resource directory is entry 2, 16 bytes into the directories: its address here, its size
    // at 20.
    put32(b, opt + directories + 4 + 16, sectionRva);
    put32(b, opt + directories + 4 + 20, quint32(rsrc.size()));
    // Pads the optional header to its declared size so the section header follows at once.
    b.resize(opt + optionalSize, '\0');
    const qsizetype section = b.size();
    b.append(".rsrc\0\0\0", 8);
    // Rounds up to the 0x200 file alignment, for example 176 bytes to 0x200.
    const quint32 rawSize = (quint32(rsrc.size()) + 0x1FF) & ~0x1FFu;
    put32(b, section + 8, quint32(rsrc.size()));
    put32(b, section + 12, sectionRva);
    put32(b, section + 16, rawSize);
    put32(b, section + 20, sectionFileOffset);
    put32(b, section + 36, 0x40000040);
    b.resize(sectionFileOffset, '\0');
    b.append(rsrc);
    // The file ends exactly where the section's raw data ends, so dropping any byte leaves the
    // section reaching past the end.
    b.resize(sectionFileOffset + rawSize, '\0');
    return b;
}

// VS_VERSIONINFO with only its fixed part.
QByteArray versionInfo(quint32 fileMS, quint32 fileLS, quint32 productMS = 0, quint32 productLS = 0,
                       quint32 signature = 0xFEEF04BD, const char16_t* key = u"VS_VERSION_INFO",
                       quint32 valueLength = 52) {
    // Block fields: total length at 0, value length at 2, type at 4 (left zero), then the
    // zero-terminated UTF-16 key from 6, padding to a multiple of 4, and the fixed part.
    QByteArray v;
    put16(v, 2, valueLength);
    qsizetype at = 6;
    for (const char16_t* c = key; *c; ++c, at += 2)
        put16(v, at, *c);
    put16(v, at, 0);
    // For the 15-unit standard key the terminator fills 36 and 37, so (38 + 3) & ~3 puts the fixed
    // part at 40.
    const qsizetype value = (at + 2 + 3) & ~qsizetype(3);
    // The signature the reader checks; the wrong-signature case passes a different value.
    put32(v, value, signature);
    put32(v, value + 4, 0x00010000);
    put32(v, value + 8, fileMS);
    put32(v, value + 12, fileLS);
    put32(v, value + 16, productMS);
    put32(v, value + 20, productLS);
    // Writing the last of the 13 fields at +48 gives the fixed part its full 52 bytes, matching
    // the default valueLength.
    put32(v, value + 48, 0);
    // The total length goes in last, once the size is known; for the standard key it is 40 + 52 =
    // 92.
    put16(v, 0, quint32(v.size()));
    return v;
}

// The resource type the reader looks for, and one it must pass over or refuse.
constexpr quint32 rtIcon = 3, rtVersion = 16;

QByteArray standardPe() {
    return buildPe({false, 16, {{rtVersion, versionInfo(0x00010002, 0x00030004)}}});
}

// Parses a copy held in a buffer of exactly its size, so a read past the end is caught.
QString parsed(const QByteArray& image) {
    // The vector owns exactly image.size() bytes, while a QByteArray's storage can have spare room
    // and always has a trailing zero.
    std::vector<char> exact(image.begin(), image.end());
    const auto info = ParseFixedFileInfo(QByteArrayView(exact.data(), qsizetype(exact.size())));
    if (!info)
        return {};
    // Splits both 32-bit fields into 16-bit parts, high half first: 0x000A0000 and 0x4A610001 give
    // 10.0.19041.1.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(info->FileVersionMS >> 16)
        .arg(info->FileVersionMS & 0xFFFF)
        .arg(info->FileVersionLS >> 16)
        .arg(info->FileVersionLS & 0xFFFF);
}

class FileVersionTest : public ::testing::Test {
protected:
    // A failed open is reported, but the path is still returned so the test goes on.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    TempFolder dir;
    TLib lib;
};

} // namespace

TEST_F(FileVersionTest, ReadsTheFileVersionOfTheFixedPart) {
    struct Case {
        const char* name;
        QByteArray image;
        const char* expected;
    } cases[] = {
        {"pe32", standardPe(), "1.2.3.4"},
        {"pe32plus", buildPe({true, 16, {{rtVersion, versionInfo(0x000A0000, 0x4A610001)}}}), "10.0.19041.1"},
        {"largest", buildPe({false, 16, {{rtVersion, versionInfo(0xFFFFFFFF, 0xFFFFFFFF)}}}),
         "65535.65535.65535.65535"},
        {"zeros", buildPe({false, 16, {{rtVersion, versionInfo(0, 0)}}}), "0.0.0.0"},
        {"file not product version",
         buildPe({false, 16, {{rtVersion, versionInfo(0x00020001, 0x00000007, 0x00090009, 0x00090009)}}}), "2.1.0.7"},
        {"after other resource types",
         buildPe({false, 16, {{rtIcon, QByteArray(40, 'x')}, {rtVersion, versionInfo(0x00050006, 0x00070008)}}}),
         "5.6.7.8"},
        {"fewest data directories", buildPe({false, 3, {{rtVersion, versionInfo(0x00010000, 0)}}}), "1.0.0.0"},
    };
    // Each case is read from a written file and from memory, and both must match; case names
    // become file names.
    for (const Case& k : cases) {
        EXPECT_EQ(lib.FileVersion(write(QString::fromUtf8(k.name) + ".dll", k.image)), QString::fromUtf8(k.expected))
            << k.name;
        EXPECT_EQ(parsed(k.image), QString::fromUtf8(k.expected)) << k.name;
    }
}

TEST_F(FileVersionTest, FilesWithoutVersionInformationGiveTheEmptyText) {
    QByteArray wrongMagic = standardPe();
    // 0x58 is the optional-header magic, set here to neither known value.
    put16(wrongMagic, 0x58, 0x107);
    QByteArray noPeSignature = standardPe();
    noPeSignature[0x41] = 'X';
    QByteArray headerBeyondEnd = standardPe();
    put32(headerBeyondEnd, 0x3C, 0x7FFFFFF0);
    QByteArray noSections = standardPe();
    // 0x46 is the section count in the COFF header.
    put16(noSections, 0x46, 0);
    QByteArray sectionTableBeyondEnd = standardPe();
    put16(sectionTableBeyondEnd, 0x46, 0xFFFF);
    QByteArray noResourceDirectory = standardPe();
    // 0x58 + 96 is where the PE32 directories start; + 16 is the resource directory's address.
    put32(noResourceDirectory, 0x58 + 96 + 16, 0);
    QByteArray resourceOutsideSections = standardPe();
    // No section covers this address; the only one starts at 0x1000.
    put32(resourceOutsideSections, 0x58 + 96 + 16, 0x9000);
    QByteArray rawDataBeyondEnd = standardPe();
    // 0x58 + 224 is the section header; + 20 is its raw data offset.
    put32(rawDataBeyondEnd, 0x58 + 224 + 20, 0xFFFFFF00);

    struct Case {
        const char* name;
        QByteArray image;
    } cases[] = {
        {"empty", {}},
        {"text", "This program cannot be run in DOS mode.\n"},
        {"only MZ", "MZ"},
        {"no PE signature", noPeSignature},
        {"PE header beyond the end", headerBeyondEnd},
        {"unknown optional header", wrongMagic},
        {"two data directories", buildPe({false, 2, {{rtVersion, versionInfo(0x00010002, 0x00030004)}}})},
        {"no sections", noSections},
        {"section table beyond the end", sectionTableBeyondEnd},
        {"no resource directory", noResourceDirectory},
        {"resources outside every section", resourceOutsideSections},
        {"section data beyond the end", rawDataBeyondEnd},
        {"no resources", buildPe({false, 16, {}})},
        {"only an icon", buildPe({false, 16, {{rtIcon, versionInfo(0x00010002, 0x00030004)}}})},
        {"wrong signature", buildPe({false, 16, {{rtVersion, versionInfo(0x00010002, 0x00030004, 0, 0, 0xFEEF04BE)}}})},
        {"other key",
         buildPe(
             {false, 16, {{rtVersion, versionInfo(0x00010002, 0x00030004, 0, 0, 0xFEEF04BD, u"VS_VERSION_INFX")}}})},
        {"no fixed part",
         buildPe(
             {false, 16, {{rtVersion, versionInfo(0x00010002, 0x00030004, 0, 0, 0xFEEF04BD, u"VS_VERSION_INFO", 0)}}})},
        {"version data too short", buildPe({false, 16, {{rtVersion, versionInfo(1, 2).left(60)}}})},
    };
    // Each case reuses one file name, overwriting the previous image.
    for (const Case& k : cases) {
        EXPECT_EQ(parsed(k.image), QString()) << k.name;
        EXPECT_EQ(lib.FileVersion(write(QStringLiteral("x.dll"), k.image)), QString()) << k.name;
    }
    // Then come paths that give no readable image: a missing file, a folder, a device file and an
    // empty path.
    EXPECT_EQ(lib.FileVersion(dir.filePath("missing.exe")), QString());
    EXPECT_EQ(lib.FileVersion(dir.path()), QString());
    EXPECT_EQ(lib.FileVersion(QStringLiteral("/dev/zero")), QString());
    EXPECT_EQ(lib.FileVersion(QString()), QString());
}

TEST_F(FileVersionTest, BrokenResourceTreesGiveTheEmptyText) {
    TreeLayout l;
    const QByteArray good = buildPe({false, 16, {{rtVersion, versionInfo(0x00010002, 0x00030004)}}}, &l);
    // Section offsets become file offsets by adding the section's file position.
    const qsizetype base = sectionFileOffset;
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"type points back to the root", [&](QByteArray& b) { put32(b, base + 16 + 4, 0x80000000u); }},
        {"type leads straight to data", [&](QByteArray& b) { put32(b, base + 16 + 4, quint32(l.dataEntries[0])); }},
        {"language is a directory",
         [&](QByteArray& b) { put32(b, base + l.languages[0] + 20, 0x80000000u | quint32(l.names[0])); }},
        {"entry count beyond the section", [&](QByteArray& b) { put16(b, base + 14, 0xFFFF); }},
        {"directory beyond the section", [&](QByteArray& b) { put32(b, base + 16 + 4, 0x8FFFFFFFu); }},
        {"data beyond the section", [&](QByteArray& b) { put32(b, base + l.dataEntries[0], 0x0FFFFFF0u); }},
        {"data larger than the section", [&](QByteArray& b) { put32(b, base + l.dataEntries[0] + 4, 0x10000); }},
        {"block longer than its data", [&](QByteArray& b) { put16(b, base + l.data[0], 0xFFFF); }},
        {"named type 16", [&](QByteArray& b) { put32(b, base + 16, 0x80000010u); }},
    };
    // Confirms the undamaged tree reads, so each empty result below comes from its own damage.
    ASSERT_EQ(parsed(good), QStringLiteral("1.2.3.4"));
    for (const Case& k : cases) {
        QByteArray b = good;
        k.damage(b);
        EXPECT_EQ(parsed(b), QString()) << k.name;
    }
}

TEST_F(FileVersionTest, EveryTruncationGivesTheEmptyText) {
    // For both PE32 and PE32+, every prefix from 0 bytes to one byte short must fail.
    for (const QByteArray& image : {standardPe(), buildPe({true, 16, {{rtVersion, versionInfo(1, 2)}}})})
        for (qsizetype n = 0; n < image.size(); ++n)
            ASSERT_EQ(parsed(image.left(n)), QString()) << "first " << n << " bytes";
}

TEST_F(FileVersionTest, CorruptedBytesNeverReadOutsideTheFile) {
    // Accepts the empty text or one four-part version.
    static const QRegularExpression version(QStringLiteral("^(\\d+\\.\\d+\\.\\d+\\.\\d+)?$"));
    const QByteArray image = buildPe({false, 16, {{rtIcon, QByteArray(8, 'i')}, {rtVersion, versionInfo(7, 8)}}});
    // Each header and resource byte in turn replaced by values that make offsets and counts large or zero.
    for (qsizetype at = 0; at < image.size(); ++at) {
        // 0x160 is where the PE32 section header ends.
        if (at >= 0x160 && at < sectionFileOffset)
            continue; // padding between the headers and the section
        // These values push counts and offsets to extremes or zero and set or clear high bits such
        // as the subdirectory flag.
        for (char value : {char(0xFF), char(0x80), char(0x00), char(0x7F)}) {
            QByteArray b = image;
            b[at] = value;
            // Damage can still leave a readable version, so only the form of the result is
            // checked.
            const QString result = parsed(b);
            ASSERT_TRUE(version.match(result).hasMatch()) << "byte " << at << ": " << result.toStdString();
        }
    }
}

namespace {

// A small ELF file: header, the section-name table, one section per entry of `sections` (name ->
// contents), then the section headers (the null one, the name table, the sections).
struct ElfDescription {
    bool wide = true; // ELFCLASS64
    // Section name and contents, placed after the name table in this order.
    std::vector<std::pair<QByteArray, QByteArray>> sections;
};

void put64(QByteArray& b, qsizetype at, quint64 v) {
    put32(b, at, quint32(v));
    put32(b, at + 4, quint32(v >> 32));
}

struct ElfLayout {
    // File offset of the section header table and the size of one entry, so tests can find the
    // header of index 2.
    qsizetype table = 0, entrySize = 0;
};

// The name table starts with a zero byte so offset 0 is the empty name, then holds .shstrtab at 1
// and each given name. The header table is aligned to 8 after the contents and holds the null
// entry, the name table as index 1, and the given sections from index 2.
QByteArray buildElf(const ElfDescription& d, ElfLayout* layout = nullptr) {
    const qsizetype headerSize = d.wide ? 64 : 52;
    const qsizetype entrySize = d.wide ? 64 : 40;
    QByteArray b("\x7F"
                 "ELF",
                 4);
    // Class, data encoding 1 and version 1 at bytes 4 to 6; the tests change bytes 4 and 5.
    b.append(char(d.wide ? 2 : 1)).append(char(1)).append(char(1));
    b.resize(headerSize, '\0');
    QByteArray names(1, '\0');
    std::vector<std::pair<qsizetype, qsizetype>> placed; // offset, size
    // Placeholder for the name table's own entry, whose name offset is written as 1 below.
    std::vector<qsizetype> nameAt{0};
    const qsizetype namesOffset = b.size();
    names.append(".shstrtab").append('\0');
    for (const auto& s : d.sections) {
        nameAt.push_back(names.size());
        names.append(s.first).append('\0');
    }
    b.append(names);
    placed.emplace_back(namesOffset, names.size());
    for (const auto& s : d.sections) {
        placed.emplace_back(b.size(), s.second.size());
        b.append(s.second);
    }
    // Rounds up to a multiple of 8, for example 101 to 104.
    const qsizetype table = (b.size() + 7) & ~qsizetype(7);
    // One entry more than placed, for the null header at index 0, which stays zero.
    b.resize(table + entrySize * qsizetype(placed.size() + 1), '\0');
    for (size_t i = 0; i < placed.size(); ++i) {
        const qsizetype at = table + entrySize * qsizetype(i + 1);
        put32(b, at, quint32(i == 0 ? 1 : nameAt[i]));
        put32(b, at + 4, i == 0 ? 3 : 1); // SHT_STRTAB, SHT_PROGBITS
        // Offset and size sit at 24 and 32 in 64-bit headers, and at 16 and 20 in 32-bit ones.
        if (d.wide) {
            put64(b, at + 24, quint64(placed[i].first));
            put64(b, at + 32, quint64(placed[i].second));
        } else {
            put32(b, at + 16, quint32(placed[i].first));
            put32(b, at + 20, quint32(placed[i].second));
        }
    }
    const quint16 count = quint16(placed.size() + 1);
    if (d.wide) {
        // Table offset, entry size, entry count and name-table index, at the places the damage
        // tests patch.
        put64(b, 0x28, quint64(table));
        put16(b, 0x3A, quint32(entrySize));
        put16(b, 0x3C, count);
        put16(b, 0x3E, 1);
    } else {
        put32(b, 0x20, quint32(table));
        put16(b, 0x2E, quint32(entrySize));
        put16(b, 0x30, count);
        put16(b, 0x32, 1);
    }
    if (layout)
        *layout = {table, entrySize};
    return b;
}

QByteArray block(quint16 major, quint16 minor, quint16 release, quint16 build) {
    const auto b = platform::system::MakeVersionInfo(major, minor, release, build);
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

} // namespace

// On Linux the same VS_VERSIONINFO block travels in an ELF section of its own.
TEST_F(FileVersionTest, ReadsTheVersionSectionOfAnElfFile) {
    struct Case {
        const char* name;
        QByteArray image;
        const char* expected;
    } cases[] = {
        {"elf64", buildElf({true, {{".text", "\x90\x90"}, {".versioninfo", block(1, 2, 3, 4)}}}), "1.2.3.4"},
        {"elf32", buildElf({false, {{".versioninfo", block(0, 1, 0, 0)}}}), "0.1.0.0"},
        {"largest", buildElf({true, {{".versioninfo", block(65535, 65535, 65535, 65535)}}}), "65535.65535.65535.65535"},
        {"a longer name first",
         buildElf({true, {{".versioninfo.old", block(9, 9, 9, 9)}, {".versioninfo", block(2, 0, 0, 1)}}}), "2.0.0.1"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(parsed(k.image), QString::fromUtf8(k.expected)) << k.name;
        EXPECT_EQ(lib.FileVersion(write(QString::fromUtf8(k.name), k.image)), QString::fromUtf8(k.expected)) << k.name;
    }
}

TEST_F(FileVersionTest, ElfFilesWithoutAWholeVersionSectionGiveTheEmptyText) {
    ElfLayout l;
    const QByteArray good = buildElf({true, {{".versioninfo", block(1, 2, 3, 4)}}}, &l);
    ASSERT_EQ(parsed(good), "1.2.3.4");
    // Header of index 2, the version section: name offset at 0, type at 4, file offset at 24, size
    // at 32.
    const qsizetype versionEntry = l.table + 2 * l.entrySize;
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"big-endian", [](QByteArray& b) { b[5] = 2; }},
        {"unknown class", [](QByteArray& b) { b[4] = 3; }},
        {"no section",
         [](QByteArray& b) {
             b = buildElf({true, {{".text", block(1, 2, 3, 4)}}});
         }},
        {"name only begins alike",
         [](QByteArray& b) {
             b = buildElf({true, {{".versioninfoX", block(1, 2, 3, 4)}}});
         }},
        {"section table beyond the end", [](QByteArray& b) { put64(b, 0x28, 0x7FFFFFFFFFFFFFF0ull); }},
        {"too many sections", [](QByteArray& b) { put16(b, 0x3C, 0xFFFF); }},
        {"entries too small", [](QByteArray& b) { put16(b, 0x3A, 8); }},
        {"name table index out of range", [](QByteArray& b) { put16(b, 0x3E, 3); }},
        {"name beyond the name table", [&](QByteArray& b) { put32(b, versionEntry, 0xFFFFFFF0u); }},
        {"section beyond the end", [&](QByteArray& b) { put64(b, versionEntry + 24, 0xFFFFFFFFFFFFFF00ull); }},
        {"section longer than the file", [&](QByteArray& b) { put64(b, versionEntry + 32, quint64(b.size())); }},
        {"no bits in the file", [&](QByteArray& b) { put32(b, versionEntry + 4, 8); }},
        {"section too short", [&](QByteArray& b) { put64(b, versionEntry + 32, 60); }},
        {"truncated header", [](QByteArray& b) { b.truncate(0x30); }},
    };
    // Each case damages or replaces a copy and is checked only in memory.
    for (const Case& k : cases) {
        QByteArray image = good;
        k.damage(image);
        EXPECT_EQ(parsed(image), QString()) << k.name;
    }
}

// The program itself carries the project's version in its resource.
TEST_F(FileVersionTest, TheProgramCarriesTheProjectVersion) {
    // Missing parts are expected as 0, so a version of 2.5 is expected as 2.5.0.0.
    const QStringList parts = QStringLiteral(PIXADRO_VERSAO).split('.');
    QStringList four = parts;
    while (four.size() < 4)
        four << QStringLiteral("0");
    EXPECT_EQ(lib.FileVersion(QStringLiteral(PIXADRO_PROGRAMA)), four.join('.'));
}
