/*
 * Packs a row's QVariant values into one byte block and reads them back. encode picks a tag for
 * each value and writes its bytes, decode rebuilds a QVariant from a tag, and skip steps over one
 * value without building it. Writer gathers encoded values in a growing vector, and finish copies
 * them into a RowValues block of exact size. Every read starts at the front of the block, so
 * reaching value i means skipping the i values before it. The typed append methods write tags
 * straight from a reader's raw values and bypass QVariant.
 */
#include "platform/data/RowValues.h"

#include "platform/core/Currency.h"
#include "platform/data/SqlTime.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QTime>

#include <cstring>
#include <limits>

namespace platform::data {

namespace {

// skip and decode switch on these values. All of them must stay below tShortLatin1, because a
// first byte of 0x80 or more is read as a short Latin-1 text and never reaches those switches.
enum Tag : std::uint8_t {
    tNull,       // QVariant()
    tInt,        // int32, as a variable-length number (see putNumber)
    tLong,       // int64, as a variable-length number
    tDouble,     // double
    tFalse,      // bool
    tTrue,       // bool
    tText,       // length, UTF-16 units
    tNullText,   // QVariant(QString())
    tBytes,      // length, bytes
    tNullBytes,  // QVariant(QByteArray())
    tDate,       // int32 day number
    tTime,       // int32 milliseconds
    tLocalStamp, // int32 day number, int32 milliseconds: a local date and time
    tMoney,      // int64 ten-thousandths, as a variable-length number
    tOther,      // length, QDataStream form
    tSqlTime,    // int32 ten-thousandths of a second
    tSqlStamp,   // int32 day number, int32 ten-thousandths of a second
    tLatin1,     // length, one byte per character: a text whose characters all lie below U+0100
};

// A tag from here up is a tLatin1 text of fewer than ShortLatin1Limit characters with its length in the tag.
constexpr std::uint8_t tShortLatin1 = 0x80;
// With both constants at 0x80, short tags run from 0x80 (the empty text) to 0xFF (127 characters).
// A 128-character text takes tLatin1 and then a one-byte length.
constexpr std::size_t ShortLatin1Limit = 0x80;

// Declared ahead because putLatin1 and putText, defined before it, call it.
void putLength(std::vector<std::byte>& out, std::uint32_t n);

// A text of one byte a character: short ones carry their length in the tag.
void putLatin1(std::vector<std::byte>& out, std::size_t size) {
    // Writes only the header; the caller appends the characters. Example: a 5-character text gets
    // the single tag byte 0x85, and its 5 bytes follow.
    if (size < ShortLatin1Limit) {
        out.push_back(std::byte(tShortLatin1 + size));
        return;
    }
    out.push_back(std::byte(tLatin1));
    putLength(out, std::uint32_t(size));
}

// Whether every character of the text fits one byte.
bool isLatin1(const QChar* text, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (text[i].unicode() > 0xFF)
            return false;
    return true;
}

// A text, one byte per character when it can.
void putText(std::vector<std::byte>& out, const QChar* text, qsizetype size) {
    // A single character above U+00FF sends the whole text to tText: its length in UTF-16 units,
    // then the units copied raw in host byte order, two bytes each.
    if (!isLatin1(text, size)) {
        out.push_back(std::byte(tText));
        putLength(out, std::uint32_t(size));
        const std::size_t at = out.size();
        out.resize(at + std::size_t(size) * sizeof(QChar));
        if (size)
            std::memcpy(out.data() + at, text, std::size_t(size) * sizeof(QChar));
        return;
    }
    // An empty non-null text also arrives here and is stored as the one byte 0x80.
    putLatin1(out, std::size_t(size));
    const std::size_t at = out.size();
    out.resize(at + std::size_t(size));
    // Every code is known to be at most 0xFF here, so narrowing it to one byte loses nothing.
    for (qsizetype i = 0; i < size; ++i)
        out[at + std::size_t(i)] = std::byte(text[i].unicode());
}

// Lengths below 255 take one byte; longer ones 255 and four bytes.
void putLength(std::vector<std::byte>& out, std::uint32_t n) {
    // Example: 200 is written as the byte 200. Both 255 and 70000 are written as 255 followed by
    // the four bytes of the number in host byte order, five bytes in all.
    if (n < 255) {
        out.push_back(std::byte(n));
        return;
    }
    out.push_back(std::byte(255));
    const std::size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &n, 4);
}

std::uint32_t getLength(const std::byte*& p) {
    // A first byte below 255 is the length itself; 255 means the next four bytes hold it. The
    // pointer is left just past what was read.
    const auto first = std::uint8_t(*p++);
    if (first < 255)
        return first;
    std::uint32_t n;
    std::memcpy(&n, p, 4);
    p += 4;
    return n;
}

// Fixed-size values are the tag and then sizeof(T) raw bytes, so a double takes 9 bytes and an
// int32 day 5. get<T> reads them back in the same byte order.
template <typename T> void put(std::vector<std::byte>& out, Tag tag, T value) {
    const std::size_t at = out.size();
    out.resize(at + 1 + sizeof(T));
    out[at] = std::byte(tag);
    std::memcpy(out.data() + at + 1, &value, sizeof(T));
}

// A whole number in as few bytes as its size needs: zig-zag (small negatives small too), then seven bits a byte,
// lowest first, the top bit set on every byte but the last. Most codes, quantities and amounts take one to four
// bytes instead of eight.
void putNumber(std::vector<std::byte>& out, Tag tag, std::int64_t value) {
    std::uint64_t n = (std::uint64_t(value) << 1) ^ std::uint64_t(value >> 63);
    out.push_back(std::byte(tag));
    // Zig-zag maps 0→0, -1→1, 1→2, -2→3, because value >> 63 is all ones for negatives. Example:
    // 300 becomes 600 and is written as 0xD8 0x04 after the tag.
    while (n >= 0x80) {
        out.push_back(std::byte(std::uint8_t(n) | 0x80));
        n >>= 7;
    }
    out.push_back(std::byte(std::uint8_t(n)));
}

std::int64_t getNumber(const std::byte*& p) {
    std::uint64_t n = 0;
    // Gathers seven bits from each byte, lowest group first, and stops at the first byte whose top
    // bit is clear.
    for (int shift = 0;; shift += 7) {
        const auto b = std::uint8_t(*p++);
        n |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    // Undoes zig-zag. Example: n = 3 gives 1 ^ -1 = -2.
    return std::int64_t(n >> 1) ^ -std::int64_t(n & 1);
}

// The tag is already consumed; each byte with its top bit set is followed by another.
void skipNumber(const std::byte*& p) {
    while (std::uint8_t(*p++) & 0x80) {
    }
}

// Uses memcpy instead of a pointer cast, because values sit at arbitrary byte offsets in the
// block.
template <typename T> T get(const std::byte*& p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
    return value;
}

// Writes the tag, the length by putLength, then the raw bytes. It serves byte arrays and the
// stream form of other values.
void putBlock(std::vector<std::byte>& out, Tag tag, const void* data, std::size_t bytes, std::uint32_t length) {
    out.push_back(std::byte(tag));
    putLength(out, length);
    const std::size_t at = out.size();
    out.resize(at + bytes);
    if (bytes)
        std::memcpy(out.data() + at, data, bytes);
}

// A day number and a time of that day.
void putStamp(std::vector<std::byte>& out, Tag tag, std::int32_t day, std::int32_t time) {
    // Always nine bytes: tag, four-byte day, four-byte time. skip relies on this fixed 8-byte body
    // for tLocalStamp and tSqlStamp.
    const std::size_t at = out.size();
    out.resize(at + 9);
    out[at] = std::byte(tag);
    std::memcpy(out.data() + at + 1, &day, 4);
    std::memcpy(out.data() + at + 5, &time, 4);
}

// Chooses the tag from the variant's exact meta type. A case that breaks out of the switch lands
// in the QDataStream form under tOther. That happens for an invalid date or time, a date-time not
// in local time, a day number outside int32, or an unknown type.
void encode(std::vector<std::byte>& out, const QVariant& v) {
    if (!v.isValid()) {
        out.push_back(std::byte(tNull));
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int:
        // toInt keeps the number within int32, so decode's int() cast gives it back exactly.
        putNumber(out, tInt, v.toInt());
        return;
    case QMetaType::LongLong:
        putNumber(out, tLong, v.toLongLong());
        return;
    case QMetaType::Double:
        put(out, tDouble, v.toDouble());
        return;
    case QMetaType::Bool:
        // A boolean needs no body; the tag itself is the value.
        out.push_back(std::byte(v.toBool() ? tTrue : tFalse));
        return;
    case QMetaType::QString: {
        const QString* s = static_cast<const QString*>(v.constData());
        // A null QString becomes tNullText, so decode can return a null text. An empty one goes
        // through putText and becomes 0x80.
        if (s->isNull()) {
            out.push_back(std::byte(tNullText));
            return;
        }
        putText(out, s->constData(), s->size());
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray* b = static_cast<const QByteArray*>(v.constData());
        if (b->isNull()) {
            out.push_back(std::byte(tNullBytes));
            return;
        }
        putBlock(out, tBytes, b->constData(), std::size_t(b->size()), std::uint32_t(b->size()));
        return;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        // QDate's Julian day is 64-bit; only days that fit int32 use the compact tag.
        const qint64 day = d.toJulianDay();
        if (d.isValid() && day >= std::numeric_limits<std::int32_t>::min() &&
            day <= std::numeric_limits<std::int32_t>::max()) {
            put(out, tDate, std::int32_t(day));
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid()) {
            put(out, tTime, std::int32_t(t.msecsSinceStartOfDay()));
            return;
        }
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime* dt = static_cast<const QDateTime*>(v.constData());
        const qint64 day = dt->date().toJulianDay();
        // Only local-time stamps take tLocalStamp, because decode rebuilds them with QDateTime's
        // default local spec. UTC or offset stamps keep their spec through the stream form.
        if (dt->isValid() && dt->timeSpec() == Qt::LocalTime && day >= std::numeric_limits<std::int32_t>::min() &&
            day <= std::numeric_limits<std::int32_t>::max()) {
            putStamp(out, tLocalStamp, std::int32_t(day), std::int32_t(dt->time().msecsSinceStartOfDay()));
            return;
        }
        break;
    }
    default:
        // Registered custom types get their ids at run time, so they cannot be switch cases and
        // are compared here.
        if (v.metaType() == QMetaType::fromType<Currency>()) {
            putNumber(out, tMoney, static_cast<const Currency*>(v.constData())->Raw());
            return;
        }
        if (v.metaType() == QMetaType::fromType<SqlTime>()) {
            // The value of Units() is written raw; decode reads it back as int32 ten-thousandths
            // through SqlTime::FromUnits.
            put(out, tSqlTime, static_cast<const SqlTime*>(v.constData())->Units());
            return;
        }
        if (v.metaType() == QMetaType::fromType<SqlTimeStamp>()) {
            const auto* stamp = static_cast<const SqlTimeStamp*>(v.constData());
            const qint64 day = stamp->Date().toJulianDay();
            // Only the day range is checked; a stamp outside it breaks to the stream form.
            if (day >= std::numeric_limits<std::int32_t>::min() && day <= std::numeric_limits<std::int32_t>::max()) {
                putStamp(out, tSqlStamp, std::int32_t(day), stamp->Time().Units());
                return;
            }
        }
        break;
    }
    // Fallback for every case that broke out above: Qt's stream form of the whole QVariant, type
    // included. The inner scope ends the stream so all of its output is in serial before the copy.
    QByteArray serial;
    {
        QDataStream s(&serial, QIODevice::WriteOnly);
        s << v;
    }
    putBlock(out, tOther, serial.constData(), std::size_t(serial.size()), std::uint32_t(serial.size()));
}

// Moves past one value.
void skip(const std::byte*& p) {
    // A short Latin-1 text carries its length in the tag. Example: tag 0x83 skips the tag and
    // three bytes.
    if (const auto tag = std::uint8_t(*p); tag >= tShortLatin1) {
        p += 1 + (tag - tShortLatin1);
        return;
    }
    // tNull, tFalse, tTrue, tNullText and tNullBytes have no body; they reach default with only
    // the tag passed.
    switch (Tag(std::uint8_t(*p++))) {
    case tInt:
    case tLong:
    case tMoney:
        skipNumber(p);
        return;
    case tDate:
    case tTime:
    case tSqlTime:
        p += 4;
        return;
    case tDouble:
    case tLocalStamp:
    case tSqlStamp:
        p += 8;
        return;
    case tText:
        // tText's length counts UTF-16 units, so its bytes are twice that.
        p += std::size_t(getLength(p)) * sizeof(QChar);
        return;
    case tBytes:
    case tOther:
    case tLatin1:
        p += getLength(p);
        return;
    default:
        return;
    }
}

// Reads the value at p without moving the caller's pointer. A caller that walks a row calls skip
// afterwards, as toVector does.
QVariant decode(const std::byte* p) {
    if (const auto tag = std::uint8_t(*p); tag >= tShortLatin1)
        return QString::fromLatin1(reinterpret_cast<const char*>(p + 1), qsizetype(tag - tShortLatin1));
    switch (Tag(std::uint8_t(*p++))) {
    case tNull:
        return {};
    case tInt:
        return int(getNumber(p));
    case tLong:
        return qlonglong(getNumber(p));
    case tDouble:
        return get<double>(p);
    case tFalse:
        return false;
    case tTrue:
        return true;
    case tText: {
        const std::uint32_t n = getLength(p);
        return QString(reinterpret_cast<const QChar*>(p), qsizetype(n));
    }
    case tLatin1: {
        const std::uint32_t n = getLength(p);
        return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
    }
    case tNullText:
        return QString();
    case tBytes: {
        const std::uint32_t n = getLength(p);
        return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n));
    }
    case tNullBytes:
        return QByteArray();
    case tDate:
        return QDate::fromJulianDay(get<std::int32_t>(p));
    case tTime:
        return QTime::fromMSecsSinceStartOfDay(get<std::int32_t>(p));
    case tLocalStamp: {
        const auto day = get<std::int32_t>(p);
        const auto ms = get<std::int32_t>(p);
        // Rebuilt in QDateTime's default local spec, the only kind encode gives this tag.
        return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms));
    }
    case tMoney:
        return QVariant::fromValue(Currency::FromRaw(getNumber(p)));
    case tSqlTime:
        return QVariant::fromValue(SqlTime::FromUnits(get<std::int32_t>(p)));
    case tSqlStamp: {
        const auto day = get<std::int32_t>(p);
        const auto units = get<std::int32_t>(p);
        return QVariant::fromValue(SqlTimeStamp(QDate::fromJulianDay(day), SqlTime::FromUnits(units)));
    }
    case tOther: {
        const std::uint32_t n = getLength(p);
        // fromRawData wraps the row's bytes without copying them; the array and the stream end
        // before this returns.
        QByteArray serial = QByteArray::fromRawData(reinterpret_cast<const char*>(p), qsizetype(n));
        QDataStream s(serial);
        QVariant v;
        s >> v;
        return v;
    }
    }
    // Reached only for a tag value the switch does not name; it yields an invalid QVariant.
    return {};
}

} // namespace

// Encodes through a Writer and takes its finished block, so the row holds exactly the bytes it
// needs.
RowValues::RowValues(const std::vector<QVariant>& values) {
    Writer w;
    for (const QVariant& v : values)
        w.append(v);
    *this = w.finish();
}

// A deep copy: each row owns its block alone. An empty row has no block and m_size 0.
RowValues::RowValues(const RowValues& other) : m_size(other.m_size), m_count(other.m_count) {
    if (other.m_bytes) {
        m_bytes = std::make_unique_for_overwrite<std::byte[]>(m_size);
        std::memcpy(m_bytes.get(), other.m_bytes.get(), m_size);
    }
}

// The new block is built before the old one is freed; the self check avoids a needless copy.
RowValues& RowValues::operator=(const RowValues& other) {
    if (this != &other)
        *this = RowValues(other);
    return *this;
}

// Walks from the front of the block. Example: reading the last of 12 values skips the first 11.
const std::byte* RowValues::at(std::size_t i) const {
    const std::byte* p = m_bytes.get();
    for (std::size_t k = 0; k < i; ++k)
        skip(p);
    return p;
}

const QVariant RowValues::operator[](std::size_t i) const {
    // An index past the last value yields an invalid QVariant instead of a read beyond the block.
    if (i >= std::size_t(m_count))
        return {};
    return decode(at(i));
}

// Decodes the whole row, changes one value and re-encodes everything, so one set costs as much as
// building the row. Example: set(5) on a 3-value row gives 6 values, with the 4th and 5th stored
// as tNull.
void RowValues::set(std::size_t i, const QVariant& value) {
    std::vector<QVariant> values = toVector();
    if (i >= values.size())
        values.resize(i + 1);
    values[i] = value;
    *this = RowValues(values);
}

std::vector<QVariant> RowValues::toVector() const {
    std::vector<QVariant> out;
    out.reserve(std::size_t(m_count));
    const std::byte* p = m_bytes.get();
    // decode and then skip from the same pointer make this one pass over the block, where calling
    // operator[] for each index would walk it again every time.
    for (int k = 0; k < m_count; ++k) {
        out.push_back(decode(p));
        skip(p);
    }
    return out;
}

void RowValues::Writer::append(const QVariant& value) {
    encode(m_bytes, value);
    ++m_count;
}

void RowValues::Writer::appendNull() {
    m_bytes.push_back(std::byte(tNull));
    ++m_count;
}
void RowValues::Writer::appendInt(std::int32_t value) {
    putNumber(m_bytes, tInt, value);
    ++m_count;
}
void RowValues::Writer::appendLong(std::int64_t value) {
    putNumber(m_bytes, tLong, value);
    ++m_count;
}
void RowValues::Writer::appendDouble(double value) {
    put(m_bytes, tDouble, value);
    ++m_count;
}
void RowValues::Writer::appendBool(bool value) {
    m_bytes.push_back(std::byte(value ? tTrue : tFalse));
    ++m_count;
}
void RowValues::Writer::appendMoney(std::int64_t tenThousandths) {
    putNumber(m_bytes, tMoney, tenThousandths);
    ++m_count;
}
void RowValues::Writer::appendDate(std::int32_t julianDay) {
    put(m_bytes, tDate, julianDay);
    ++m_count;
}
// A time on a whole millisecond is a QTime or QDateTime, as timeVariant and timeStampVariant give it.
void RowValues::Writer::appendTime(std::int32_t tenThousandths) {
    // Example: 123450 ten-thousandths is a whole number of milliseconds and is stored as tTime
    // 12345. 123456 keeps its extra digit as tSqlTime 123456.
    if (tenThousandths % 10 == 0)
        put(m_bytes, tTime, tenThousandths / 10);
    else
        put(m_bytes, tSqlTime, tenThousandths);
    ++m_count;
}
void RowValues::Writer::appendLocalStamp(std::int32_t julianDay, std::int32_t tenThousandths) {
    // The time part follows appendTime's rule; the day is stored as given.
    if (tenThousandths % 10 == 0)
        putStamp(m_bytes, tLocalStamp, julianDay, tenThousandths / 10);
    else
        putStamp(m_bytes, tSqlStamp, julianDay, tenThousandths);
    ++m_count;
}
void RowValues::Writer::appendBytes(const char* data, std::size_t size) {
    putBlock(m_bytes, tBytes, data, size, std::uint32_t(size));
    ++m_count;
}

void RowValues::Writer::appendUtf8(const char* data, std::size_t size, int maxChars) {
    // A single byte of 0x80 or more sends the text through UTF-8 decoding. Otherwise its bytes are
    // copied straight into the row as Latin-1.
    bool ascii = true;
    for (std::size_t i = 0; i < size && ascii; ++i)
        ascii = static_cast<unsigned char>(data[i]) < 0x80;
    if (!ascii) {
        QString text = QString::fromUtf8(data, qsizetype(size));
        if (maxChars >= 0) {
            // Characters, not UTF-16 units: a character outside the basic plane takes two.
            qsizetype units = 0;
            // Example: with maxChars 2 and a first character that is a surrogate pair, three units
            // are kept, two for it and one for the next. A high surrogate in the last unit counts
            // as one.
            for (int c = 0; c < maxChars && units < text.size(); ++c)
                units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
            text.truncate(units);
        }
        // putText still picks one byte a character when the decoded text fits, as with accented
        // letters below U+0100.
        putText(m_bytes, text.constData(), text.size());
        ++m_count;
        return;
    }
    // Plain ASCII goes into the row as it stands, a byte a character.
    if (maxChars >= 0 && size > std::size_t(maxChars))
        size = std::size_t(maxChars);
    // size was cut to maxChars above; for ASCII one byte is one character, so that cut counts
    // characters.
    putLatin1(m_bytes, size);
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + size);
    if (size)
        std::memcpy(m_bytes.data() + at, data, size);
    ++m_count;
}

// An empty row gets no block. Clearing keeps the vector's capacity for the next row.
RowValues RowValues::Writer::finish() {
    RowValues r;
    r.m_count = m_count;
    r.m_size = std::uint32_t(m_bytes.size());
    if (r.m_size) {
        r.m_bytes = std::make_unique_for_overwrite<std::byte[]>(r.m_size);
        std::memcpy(r.m_bytes.get(), m_bytes.data(), r.m_size);
    }
    m_bytes.clear();
    m_count = 0;
    return r;
}

} // namespace platform::data
