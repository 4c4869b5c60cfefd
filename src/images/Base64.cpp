#include "images/Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace imagens {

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

QByteArray base64Encode(const char* data, qsizetype size) {
    if (size <= 0)
        return {};
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    QByteArray out(((size + 2) / 3) * 4, Qt::Uninitialized);
    char* o = out.data();
    const auto& pairs = encodeTable().pair;
    qsizetype i = 0;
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
    for (qsizetype i = 0; i < whole; i += 4) {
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

} // namespace imagens
