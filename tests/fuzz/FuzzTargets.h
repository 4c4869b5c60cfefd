#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The bodies of the fuzz targets, shared by the libFuzzer programs (`make fuzz`) and by the replay of their seeds
// and regressions in the test run. Each takes any bytes, hands them to one reader of outside input the way the
// program does, and checks what that reader promises. A reader may refuse its input with its own exception; any
// other exception, a sanitizer report, or a broken promise (reported on stderr, then abort) is a finding.
// Readers that take a file get the bytes through a scratch file in /dev/shm, removed afterwards.
namespace fuzz {

// A JPEG file opened as the picture editor opens it (signature and size checked first), then cropped and
// encoded as the editor copies a rectangle, one rectangle inside the picture and one over its edges.
int fuzzJpeg(const std::uint8_t* data, std::size_t size);
// An .xlsx workbook: the bytes of a zip archive as they stand, or, for bytes that do not start as one, the parts
// of a workbook separated by a line "====" (workbook, its relationships, first sheet, shared strings, styles),
// stored in an archive made here, so that a mutation reaches the XML readers.
int fuzzXlsx(const std::uint8_t* data, std::size_t size);
// An Excel 97-2003 workbook (.xls).
int fuzzXls(const std::uint8_t* data, std::size_t size);
// A settings file: read at its first section and key and at names the program uses; then one value written and
// read back.
int fuzzIni(const std::uint8_t* data, std::size_t size);
// A filter expression (UTF-8) on a client dataset of a few rows of every kind of field, and the same text as a
// value expression.
int fuzzFilter(const std::uint8_t* data, std::size_t size);
// A Base64 text decoded; what decodes, and the bytes themselves, go through encoding and back.
int fuzzBase64(const std::uint8_t* data, std::size_t size);
// A reply of the connection lookup service.
int fuzzReply(const std::uint8_t* data, std::size_t size);
// A Windows executable's bytes searched for their fixed version information.
int fuzzPeVersion(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    const char* name; // also the folder of its seeds and regressions under tests/fuzz/
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Every target, by name.
std::span<const FuzzTarget> fuzzTargets();

} // namespace fuzz
