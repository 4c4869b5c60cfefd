#include "platform/core/Currency.h"

#include "platform/core/Errors.h"

#include <cmath>
#include <limits>

namespace platform {

void Currency::OutOfRange() {
    throw Exception(QStringLiteral("Valor fora do intervalo permitido para moeda."));
}

Currency Currency::FromLongDouble(long double value) {
    // nearbyintl follows the current rounding mode, which is to-nearest-even.
    const long double scaled = std::nearbyintl(value * Scale);
    // Both bounds are powers of two, exact in long double; a NaN fails both comparisons.
    constexpr long double Limit = 9223372036854775808.0L;
    if (!(scaled >= -Limit && scaled < Limit))
        OutOfRange();
    return FromRaw(static_cast<std::int64_t>(scaled));
}

Currency Currency::FromInt(std::int64_t units) {
    Currency c;
    if (__builtin_mul_overflow(units, Scale, &c.m_raw))
        OutOfRange();
    return c;
}

std::optional<Currency> Currency::FromString(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    int i = 0;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        ++i;
    }
    // The magnitude is gathered in 128 bits and checked once it is rounded; a whole part past the range
    // only marks the text as out of range, so that the rest is still read for its syntax.
    constexpr __int128 Largest = __int128(std::numeric_limits<std::int64_t>::max()) + 1; // magnitude of the minimum
    __int128 whole = 0;
    std::int64_t frac = 0;
    int fracDigits = 0;
    int digits = 0;
    bool inFraction = false;
    bool tooLarge = false;
    int roundDigit = -1;
    bool stickyAfterRound = false;
    for (; i < t.size(); ++i) {
        QChar ch = t[i];
        if (ch == u'.' || ch == u',') {
            if (inFraction)
                return std::nullopt;
            inFraction = true;
            continue;
        }
        if (!ch.isDigit())
            return std::nullopt;
        int d = ch.digitValue();
        ++digits;
        if (!inFraction) {
            whole = whole * 10 + d;
            if (whole > Largest / Scale) {
                tooLarge = true;
                whole = 0;
            }
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (roundDigit < 0) {
            roundDigit = d;
        } else if (d != 0) {
            stickyAfterRound = true;
        }
    }
    if (digits == 0 || tooLarge)
        return std::nullopt;
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    __int128 raw = whole * Scale + frac;
    if (roundDigit > 5 || (roundDigit == 5 && (stickyAfterRound || (raw % 2) != 0)))
        ++raw;
    if (raw > (negative ? Largest : Largest - 1))
        return std::nullopt;
    return FromRaw(static_cast<std::int64_t>(negative ? -raw : raw));
}

QString Currency::ToString() const {
    // The magnitude of the minimum does not fit a signed 64-bit count; it does fit an unsigned one.
    const std::uint64_t a = m_raw < 0 ? 0 - static_cast<std::uint64_t>(m_raw) : static_cast<std::uint64_t>(m_raw);
    QString s = QString::number(a / Scale) + u'.' + QString::number(a % Scale).rightJustified(4, u'0');
    return m_raw < 0 ? u'-' + s : s;
}

QString Currency::ToPlainString() const {
    QString s = ToString();
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

} // namespace platform
