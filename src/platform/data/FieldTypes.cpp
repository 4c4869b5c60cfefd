#include "platform/data/FieldTypes.h"

#include "platform/core/Currency.h"
#include "platform/core/Errors.h"
#include "platform/data/SqlTime.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace platform::data {

QString fieldTypeName(TFieldType type) {
    switch (type) {
    case TFieldType::ftUnknown:
        return QStringLiteral("Unknown");
    case TFieldType::ftString:
        return QStringLiteral("String");
    case TFieldType::ftFixedChar:
        return QStringLiteral("FixedChar");
    case TFieldType::ftSmallint:
        return QStringLiteral("Smallint");
    case TFieldType::ftInteger:
        return QStringLiteral("Integer");
    case TFieldType::ftLargeint:
        return QStringLiteral("Largeint");
    case TFieldType::ftBoolean:
        return QStringLiteral("Boolean");
    case TFieldType::ftFloat:
        return QStringLiteral("Float");
    case TFieldType::ftFMTBcd:
        return QStringLiteral("FMTBcd");
    case TFieldType::ftCurrency:
        return QStringLiteral("Currency");
    case TFieldType::ftDate:
        return QStringLiteral("Date");
    case TFieldType::ftTime:
        return QStringLiteral("Time");
    case TFieldType::ftTimeStamp:
        return QStringLiteral("TimeStamp");
    case TFieldType::ftBlob:
        return QStringLiteral("Blob");
    case TFieldType::ftMemo:
        return QStringLiteral("Memo");
    }
    return {};
}

bool isTextType(TFieldType t) {
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftMemo;
}
bool isIntegerType(TFieldType t) {
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftLargeint;
}
bool isDecimalType(TFieldType t) {
    return t == TFieldType::ftFMTBcd || t == TFieldType::ftCurrency;
}
bool isBlobType(TFieldType t) {
    return t == TFieldType::ftBlob || t == TFieldType::ftMemo;
}

const FormatSettings& formatSettings() {
    static const FormatSettings settings;
    return settings;
}

namespace {

[[noreturn]] void invalidValue(const QVariant& value, const char* what) {
    throw EDatabaseError(QStringLiteral("'%1' is not a valid %2 value").arg(value.toString(), QLatin1String(what)));
}

bool isCurrency(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<Currency>();
}

QString currencyText(Currency c) {
    QString s = c.ToPlainString();
    if (formatSettings().DecimalSeparator != u'.')
        s.replace(u'.', formatSettings().DecimalSeparator);
    return s;
}

QDate parseDate(const QString& text) {
    QString t = text.trimmed();
    QDate d = QDate::fromString(t, formatSettings().ShortDateFormat);
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), Qt::ISODate);
    return d;
}

QDateTime parseDateTime(const QString& text) {
    QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, formatSettings().ShortDateFormat + u' ' + formatSettings().LongTimeFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        QDate d = parseDate(t);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

std::int64_t toInt64(const QVariant& value) {
    if (isCurrency(value)) {
        Currency c = value.value<Currency>();
        return c.Raw() / Currency::Scale;
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = value.toDouble();
        if (!std::isfinite(d))
            invalidValue(value, "integer");
        return static_cast<std::int64_t>(std::llround(d));
    }
    default:
        break;
    }
    bool ok = false;
    std::int64_t v = value.toString().trimmed().toLongLong(&ok);
    if (!ok)
        invalidValue(value, "integer");
    return v;
}

Currency toCurrency(const QVariant& value) {
    if (isCurrency(value))
        return value.value<Currency>();
    const int type = value.metaType().id();
    const bool integer =
        type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short || type == QMetaType::UInt;
    const bool real = type == QMetaType::Double || type == QMetaType::Float;
    if (integer || real) {
        // A number past the range of Currency is refused like a text that is no number.
        try {
            return integer ? Currency::FromInt(value.toLongLong()) : Currency::FromLongDouble(value.toDouble());
        } catch (const Exception&) {
            invalidValue(value, "BCD");
        }
    }
    auto c = Currency::FromString(value.toString());
    if (!c)
        invalidValue(value, "BCD");
    return *c;
}

} // namespace

QVariant convertToFieldType(const QVariant& value, TFieldType type, int size) {
    if (isNullValue(value))
        return {};
    // An empty text clears a field that is not textual.
    if (!isTextType(type) && type != TFieldType::ftBlob && value.metaType().id() == QMetaType::QString &&
        value.toString().trimmed().isEmpty())
        return {};
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo: {
        QString s = value.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                                   : valueToText(value, TFieldType::ftUnknown);
        if (size > 0 && type != TFieldType::ftMemo && s.size() > size)
            s.truncate(size);
        return s;
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
        std::int64_t v = toInt64(value);
        if (v < INT32_MIN || v > INT32_MAX)
            invalidValue(value, "integer");
        return QVariant(int(v));
    }
    case TFieldType::ftLargeint:
        return QVariant(qlonglong(toInt64(value)));
    case TFieldType::ftBoolean: {
        if (value.metaType().id() == QMetaType::QString) {
            QString s = value.toString().trimmed().toUpper();
            if (s == QLatin1String("TRUE") || s == QLatin1String("S") || s == QLatin1String("1"))
                return true;
            if (s == QLatin1String("FALSE") || s == QLatin1String("N") || s == QLatin1String("0"))
                return false;
            invalidValue(value, "boolean");
        }
        return value.toBool();
    }
    case TFieldType::ftFloat: {
        if (isCurrency(value))
            return double(value.value<Currency>().ToLongDouble());
        bool ok = false;
        double d = value.toDouble(&ok);
        if (!ok) {
            QString s = value.toString().trimmed();
            s.replace(u',', u'.');
            d = s.toDouble(&ok);
        }
        if (!ok)
            invalidValue(value, "floating point");
        return d;
    }
    case TFieldType::ftFMTBcd:
    case TFieldType::ftCurrency:
        return QVariant::fromValue(toCurrency(value));
    case TFieldType::ftDate: {
        if (value.metaType().id() == QMetaType::QDate)
            return value;
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().date();
        if (isSqlTimeStamp(value))
            return value.value<SqlTimeStamp>().Date();
        QDate d = parseDate(value.toString());
        if (!d.isValid())
            invalidValue(value, "date");
        return d;
    }
    case TFieldType::ftTime: {
        if (value.metaType().id() == QMetaType::QTime)
            return value;
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().time();
        if (isSqlTime(value) || isSqlTimeStamp(value))
            return timeVariant(*exactTime(value));
        QTime t = QTime::fromString(value.toString().trimmed(), formatSettings().LongTimeFormat);
        if (!t.isValid())
            t = QTime::fromString(value.toString().trimmed(), Qt::ISODate);
        if (!t.isValid())
            invalidValue(value, "time");
        return t;
    }
    case TFieldType::ftTimeStamp: {
        if (value.metaType().id() == QMetaType::QDateTime)
            return value;
        if (value.metaType().id() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (isSqlTimeStamp(value))
            return timeStampVariant(value.value<SqlTimeStamp>());
        QDateTime dt = parseDateTime(value.toString());
        if (!dt.isValid())
            invalidValue(value, "date and time");
        return dt;
    }
    case TFieldType::ftBlob:
        if (value.metaType().id() == QMetaType::QString)
            return value.toString().toUtf8();
        return value.toByteArray();
    case TFieldType::ftUnknown:
        return value;
    }
    return value;
}

QString valueToText(const QVariant& value, TFieldType type) {
    if (isNullValue(value))
        return {};
    if (isSqlTime(value) || isSqlTimeStamp(value))
        return valueToText(toMilliseconds(value), type);
    if (isCurrency(value))
        return currencyText(value.value<Currency>());
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QString s = QString::number(value.toDouble(), 'g', 15);
        if (formatSettings().DecimalSeparator != u'.')
            s.replace(u'.', formatSettings().DecimalSeparator);
        return s;
    }
    case QMetaType::QDate:
        return value.toDate().toString(formatSettings().ShortDateFormat);
    case QMetaType::QTime:
        return value.toTime().toString(formatSettings().LongTimeFormat);
    case QMetaType::QDateTime: {
        QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0) && type != TFieldType::ftTimeStamp)
            return dt.date().toString(formatSettings().ShortDateFormat);
        return dt.toString(formatSettings().ShortDateFormat + u' ' + formatSettings().LongTimeFormat);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return type == TFieldType::ftBlob ? QString::fromLatin1(value.toByteArray())
                                          : QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

int compareValues(const QVariant& a, const QVariant& b, TFieldType type, bool caseInsensitive) {
    bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
        return sign(a.toLongLong(), b.toLongLong());
    case TFieldType::ftFloat:
        return sign(a.toDouble(), b.toDouble());
    case TFieldType::ftFMTBcd:
    case TFieldType::ftCurrency:
        return sign(a.value<Currency>().Raw(), b.value<Currency>().Raw());
    case TFieldType::ftDate:
        return sign(a.toDate(), b.toDate());
    case TFieldType::ftTime: {
        const auto x = exactTime(a), y = exactTime(b);
        return x && y ? sign(*x, *y) : sign(a.toTime(), b.toTime());
    }
    case TFieldType::ftTimeStamp: {
        const auto x = exactTimeStamp(a), y = exactTimeStamp(b);
        return x && y ? sign(*x, *y) : sign(a.toDateTime(), b.toDateTime());
    }
    case TFieldType::ftBlob:
        return sign(a.toByteArray(), b.toByteArray());
    default: {
        int c = a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}

int compareForOrder(const QVariant& a, const QVariant& b, TFieldType type, bool caseInsensitive) {
    if (!isTextType(type) || isNullValue(a) || isNullValue(b))
        return compareValues(a, b, type, caseInsensitive);
    thread_local QCollator sensitive = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    int c = (caseInsensitive ? insensitive : sensitive).compare(a.toString(), b.toString());
    if (c == 0)
        c = compareValues(a, b, type, caseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace platform::data
