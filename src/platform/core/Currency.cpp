#include "platform/core/Currency.h"

#include <cmath>

namespace platform {

Currency Currency::FromLongDouble(long double value) {
    long double scaled = value * Scale;
    // nearbyintl follows the current rounding mode, which is to-nearest-even.
    return FromRaw(static_cast<std::int64_t>(std::nearbyintl(scaled)));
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
    std::int64_t whole = 0;
    std::int64_t frac = 0;
    int fracDigits = 0;
    int digits = 0;
    bool inFraction = false;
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
            if (whole > (INT64_MAX / Scale - 9) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (roundDigit < 0) {
            roundDigit = d;
        } else if (d != 0) {
            stickyAfterRound = true;
        }
    }
    if (digits == 0)
        return std::nullopt;
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    std::int64_t raw = whole * Scale + frac;
    if (roundDigit > 5 || (roundDigit == 5 && (stickyAfterRound || (raw % 2) != 0)))
        ++raw;
    return FromRaw(negative ? -raw : raw);
}

QString Currency::ToString() const {
    std::int64_t a = m_raw < 0 ? -m_raw : m_raw;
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
