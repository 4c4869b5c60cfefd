#pragma once

#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace platform {

// Fixed four-decimal number: a signed 64-bit count of ten-thousandths.
// Formulas are evaluated in long double and stored back with ties to even.
class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(std::int64_t raw) {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    static Currency FromLongDouble(long double value);
    static Currency FromInt(std::int64_t units) { return FromRaw(units * Scale); }
    // Exact parse of a decimal text ("-12.3456", "7", "0,5"); more than four
    // decimals are rounded with ties to even. Answers nothing for a non-number.
    static std::optional<Currency> FromString(const QString& text);

    constexpr std::int64_t Raw() const { return m_raw; }
    long double ToLongDouble() const { return static_cast<long double>(m_raw) / Scale; }
    double ToDouble() const { return static_cast<double>(ToLongDouble()); }
    // Decimal text with '.' and exactly four decimals: "12.3400".
    QString ToString() const;
    // Shortest decimal text without trailing zeros: "12.34", "7".
    QString ToPlainString() const;

    constexpr auto operator<=>(const Currency&) const = default;
    Currency operator+(Currency o) const { return FromRaw(m_raw + o.m_raw); }
    Currency operator-(Currency o) const { return FromRaw(m_raw - o.m_raw); }
    Currency operator-() const { return FromRaw(-m_raw); }
    Currency& operator+=(Currency o) {
        m_raw += o.m_raw;
        return *this;
    }
    Currency& operator-=(Currency o) {
        m_raw -= o.m_raw;
        return *this;
    }

private:
    std::int64_t m_raw = 0;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Currency)
