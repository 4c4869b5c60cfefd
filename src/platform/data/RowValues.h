#pragma once

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::data {

// The values of one row, packed into a single block: each value a one-byte tag and its bytes (integers and
// money in as few bytes as their size needs, doubles as they are, texts with their length in one byte a
// character when every one lies below U+0100 (Portuguese text does) and in UTF-16 otherwise, dates as day
// numbers, times as
// milliseconds, or as ten-thousandths of a second when they hold a digit below the millisecond). A row of a
// dozen columns takes a few hundred bytes instead of a QVariant of 32 bytes per column plus the texts' own
// blocks. Values are turned back into QVariant when they are read; a value of any other kind is kept in Qt's
// own serial form. Reading the i-th value walks the ones before it.
class RowValues {
public:
    RowValues() = default;
    explicit RowValues(const std::vector<QVariant>& values);
    RowValues(const RowValues& other);
    RowValues& operator=(const RowValues& other);
    RowValues(RowValues&&) noexcept = default;
    RowValues& operator=(RowValues&&) noexcept = default;

    int size() const { return m_count; }
    // A copy: write with set().
    const QVariant operator[](std::size_t i) const;
    // Writes one value; the others stay as they are.
    void set(std::size_t i, const QVariant& value);
    std::vector<QVariant> toVector() const;
    // Bytes held for the values.
    std::size_t byteSize() const { return m_size; }

    // Builds a row value by value, as rows are read.
    class Writer {
    public:
        void reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
        void append(const QVariant& value);
        // Values straight from a reader's own form, as append would store the matching QVariant.
        void appendNull();
        void appendInt(std::int32_t value);
        void appendLong(std::int64_t value);
        void appendDouble(double value);
        void appendBool(bool value);
        void appendMoney(std::int64_t tenThousandths);
        void appendDate(std::int32_t julianDay);
        // Times in ten-thousandths of a second since midnight, stored as timeVariant / timeStampVariant
        // would give them.
        void appendTime(std::int32_t tenThousandths);
        void appendLocalStamp(std::int32_t julianDay, std::int32_t tenThousandths);
        void appendBytes(const char* data, std::size_t size);
        // A UTF-8 text, cut to its first maxChars characters when maxChars is not negative.
        void appendUtf8(const char* data, std::size_t size, int maxChars = -1);
        // Answers the row and starts the next one, keeping the buffer.
        RowValues finish();

    private:
        std::vector<std::byte> m_bytes;
        int m_count = 0;
    };

private:
    const std::byte* at(std::size_t i) const;

    std::unique_ptr<std::byte[]> m_bytes;
    std::uint32_t m_size = 0;
    int m_count = 0;
};

} // namespace platform::data
