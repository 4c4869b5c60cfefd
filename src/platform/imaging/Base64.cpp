#include "platform/imaging/Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::imaging {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit group.
struct EncodeTable {
    std::array<std::uint16_t, 4096> pair{};
    EncodeTable() {
        for (int i = 0; i < 4096; ++i) {
            const auto hi = static_cast<unsigned char>(kAlphabet[i >> 6]);
            const auto lo = static_cast<unsigned char>(kAlphabet[i & 63]);
            // Stored in memory order: the first character at the lower address.
            const unsigned char bytes[2] = {hi, lo};
            std::memcpy(&pair[size_t(i)], bytes, 2);
        }
    }
};

// For each character, its 6-bit value placed where it lands in a 24-bit group; 0xFFFFFFFF for a
// character outside the alphabet.
constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;
struct DecodeTable {
    std::array<std::array<std::uint32_t, 256>, 4> at{};
    DecodeTable() {
        for (auto& t : at)
            t.fill(kInvalid);
        for (std::uint32_t v = 0; v < 64; ++v) {
            const auto c = static_cast<unsigned char>(kAlphabet[v]);
            at[0][c] = v << 18;
            at[1][c] = v << 12;
            at[2][c] = v << 6;
            at[3][c] = v;
        }
    }
};

const EncodeTable& encodeTable() {
    static const EncodeTable t;
    return t;
}

const DecodeTable& decodeTable() {
    static const DecodeTable t;
    return t;
}

} // namespace

namespace {

#if defined(__x86_64__)
bool hasSsse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

// Twelve bytes to sixteen characters at a time with SSSE3: the bytes are spread so that each 6-bit group
// lands in a byte of its own, and a byte shuffle adds the offset of its range of the alphabet. Reads
// sixteen bytes per block; answers how many bytes it took.
__attribute__((target("ssse3"))) qsizetype encodeBlocks(const unsigned char* in, qsizetype size, char* out) {
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qsizetype i = 0;
    for (; i + 16 <= size; i += 12) {
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), spread);
        const __m128i ac =
            _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i bd =
            _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i sextets = _mm_or_si128(ac, bd);
        __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), sextets), _mm_set1_epi8(13)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(_mm_shuffle_epi8(offsets, range), sextets));
        out += 16;
    }
    return i;
}
#endif

} // namespace

QByteArray base64Encode(const char* data, qsizetype size) {
    if (size <= 0)
        return {};
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    QByteArray out(((size + 2) / 3) * 4, Qt::Uninitialized);
    char* o = out.data();
    const auto& pairs = encodeTable().pair;
    qsizetype i = 0;
#if defined(__x86_64__)
    if (hasSsse3()) {
        i = encodeBlocks(in, size, o);
        o += i / 3 * 4;
    }
#endif
    // Six bytes at a time: read as one big-endian word, four 12-bit groups, eight characters written
    // at once. Eight bytes are read, so the last two groups go the slow way.
    for (; i + 8 <= size; i += 6) {
        std::uint64_t x;
        std::memcpy(&x, in + i, 8);
        x = __builtin_bswap64(x);
        const std::uint64_t w =
            std::uint64_t(pairs[(x >> 52) & 0xFFF]) | (std::uint64_t(pairs[(x >> 40) & 0xFFF]) << 16) |
            (std::uint64_t(pairs[(x >> 28) & 0xFFF]) << 32) | (std::uint64_t(pairs[(x >> 16) & 0xFFF]) << 48);
        std::memcpy(o, &w, 8);
        o += 8;
    }
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t g = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        std::memcpy(o, &pairs[g >> 12], 2);
        std::memcpy(o + 2, &pairs[g & 0xFFF], 2);
        o += 4;
    }
    if (const qsizetype rest = size - i; rest > 0) {
        const std::uint32_t g = (std::uint32_t(in[i]) << 16) | (rest == 2 ? std::uint32_t(in[i + 1]) << 8 : 0u);
        o[0] = kAlphabet[(g >> 18) & 63];
        o[1] = kAlphabet[(g >> 12) & 63];
        o[2] = rest == 2 ? kAlphabet[(g >> 6) & 63] : '=';
        o[3] = '=';
    }
    return out;
}

namespace {

#if defined(__x86_64__)
// Sixteen characters at a time with SSSE3 byte shuffles: each character is checked against the alphabet
// and moved to its 6-bit value by a table of its high and low halves, then the 6-bit values are packed
// into twelve bytes. Writes sixteen bytes per block, so the caller leaves room after the last block.
// Answers how many characters it took; bad is set when one of them is outside the alphabet.
__attribute__((target("ssse3"))) qsizetype decodeBlocks(const unsigned char* in, qsizetype size, unsigned char* out,
                                                        bool& bad) {
    const __m128i lutLo =
        _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lutHi =
        _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask2F = _mm_set1_epi8(0x2F);
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i invalid = _mm_setzero_si128();
    qsizetype i = 0;
    for (; i + 16 <= size; i += 16) {
        __m128i str = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hiNibbles = _mm_and_si128(_mm_srli_epi32(str, 4), mask2F);
        const __m128i loNibbles = _mm_and_si128(str, mask2F);
        invalid = _mm_or_si128(invalid,
                               _mm_and_si128(_mm_shuffle_epi8(lutLo, loNibbles), _mm_shuffle_epi8(lutHi, hiNibbles)));
        const __m128i roll = _mm_shuffle_epi8(lutRoll, _mm_add_epi8(_mm_cmpeq_epi8(str, mask2F), hiNibbles));
        str = _mm_add_epi8(str, roll);
        const __m128i pairs = _mm_maddubs_epi16(str, _mm_set1_epi32(0x01400140));
        const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, pack));
        out += 12;
    }
    bad = _mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xFFFF;
    return i;
}

#endif

std::optional<QByteArray> decodeWhole(const char* text, qsizetype size) {
    if (size <= 0)
        return QByteArray();
    if (size % 4 != 0)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    int padding = 0;
    if (in[size - 1] == '=')
        padding = in[size - 2] == '=' ? 2 : 1;
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto& t = decodeTable().at;
    const qsizetype whole = padding ? size - 4 : size;
    std::uint32_t bad = 0;
    qsizetype i = 0;
#if defined(__x86_64__)
    // The blocks stop while at least two more groups follow, which leaves room for their last write.
    if (hasSsse3() && whole > 24) {
        bool invalid = false;
        i = decodeBlocks(in, whole - 8, o, invalid);
        if (invalid)
            return std::nullopt;
        o += i / 4 * 3;
    }
#endif
    // Eight characters at a time, six bytes written as one word: the two bytes past them are written
    // again by the next group, so this stops while one more group follows.
    for (; i + 12 <= whole; i += 8) {
        const std::uint32_t g1 = t[0][in[i]] | t[1][in[i + 1]] | t[2][in[i + 2]] | t[3][in[i + 3]];
        const std::uint32_t g2 = t[0][in[i + 4]] | t[1][in[i + 5]] | t[2][in[i + 6]] | t[3][in[i + 7]];
        bad |= g1 | g2;
        const std::uint64_t w = __builtin_bswap64(((std::uint64_t(g1 & 0xFFFFFFu) << 24) | (g2 & 0xFFFFFFu)) << 16);
        std::memcpy(o, &w, 8);
        o += 6;
    }
    for (; i < whole; i += 4) {
        const std::uint32_t g = t[0][in[i]] | t[1][in[i + 1]] | t[2][in[i + 2]] | t[3][in[i + 3]];
        // An invalid character sets the high byte, which no valid group has.
        bad |= g;
        o[0] = static_cast<unsigned char>(g >> 16);
        o[1] = static_cast<unsigned char>(g >> 8);
        o[2] = static_cast<unsigned char>(g);
        o += 3;
    }
    if (bad & 0xFF000000u)
        return std::nullopt;
    if (padding) {
        const unsigned char* q = in + whole;
        std::uint32_t g = t[0][q[0]] | t[1][q[1]];
        if (padding == 1)
            g |= t[2][q[2]];
        if (g & 0xFF000000u)
            return std::nullopt;
        o[0] = static_cast<unsigned char>(g >> 16);
        if (padding == 1)
            o[1] = static_cast<unsigned char>(g >> 8);
    }
    return out;
}

} // namespace

std::optional<QByteArray> base64Decode(const char* text, qsizetype size) {
    if (auto bytes = decodeWhole(text, size))
        return bytes;
    // Texts written by other programs of the suite may carry line breaks.
    QByteArray plain;
    plain.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        if (text[i] != '\r' && text[i] != '\n')
            plain += text[i];
    if (plain.size() == size)
        return std::nullopt;
    return decodeWhole(plain.constData(), plain.size());
}

} // namespace platform::imaging
