#pragma once

#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace platform {

// Fixed four-decimal number: a signed 64-bit count of ten-thousandths, from -922337203685477.5808 to
// 922337203685477.5807. Formulas are evaluated in long double and stored back with ties to even.
// A result outside the range (a sum, a difference, a negation, a conversion) throws platform::Exception
// "Valor fora do intervalo permitido para moeda."; nothing wraps.
class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(std::int64_t raw) {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    static Currency FromLongDouble(long double value); // NaN and infinities are out of range
    static Currency FromInt(std::int64_t units);
    // Exact parse of a decimal text ("-12.3456", "7", "0,5"); more than four
    // decimals are rounded with ties to even. Answers nothing for a non-number
    // and for a number outside the range.
    static std::optional<Currency> FromString(const QString& text);

    constexpr std::int64_t Raw() const { return m_raw; }
    long double ToLongDouble() const { return static_cast<long double>(m_raw) / Scale; }
    double ToDouble() const { return static_cast<double>(ToLongDouble()); }
    // Decimal text with '.' and exactly four decimals: "12.3400".
    QString ToString() const;
    // Shortest decimal text without trailing zeros: "12.34", "7".
    QString ToPlainString() const;

    constexpr auto operator<=>(const Currency&) const = default;
    Currency operator+(Currency o) const {
        Currency r;
        if (__builtin_add_overflow(m_raw, o.m_raw, &r.m_raw))
            OutOfRange();
        return r;
    }
    Currency operator-(Currency o) const {
        Currency r;
        if (__builtin_sub_overflow(m_raw, o.m_raw, &r.m_raw))
            OutOfRange();
        return r;
    }
    Currency operator-() const { return Currency() - *this; }
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }

    [[noreturn]] static void OutOfRange();

private:
    std::int64_t m_raw = 0;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Currency)
