#pragma once

#include <QString>
#include <QVariant>

namespace platform::data {

enum class TFieldType {
    ftUnknown,
    ftString,    // variable text with a width
    ftFixedChar, // fixed text with a width
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftFMTBcd,   // decimal with precision and scale; held as Currency
    ftCurrency, // the four-decimal money type
    ftDate,
    ftTime,
    ftTimeStamp,
    ftBlob,
    ftMemo,
};

QString fieldTypeName(TFieldType type);
bool isTextType(TFieldType type);
bool isIntegerType(TFieldType type);
bool isDecimalType(TFieldType type);
bool isBlobType(TFieldType type);

// Brazilian text conventions of the suite: ',' for decimals, dd/mm/yyyy dates.
struct FormatSettings {
    QChar DecimalSeparator = u',';
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
};
const FormatSettings& formatSettings();

// Converts any value to the stored form of a field type (null stays null).
// size > 0 cuts texts to that width. Throws EDatabaseError when the value
// cannot be converted ("'abc' is not a valid integer value").
QVariant convertToFieldType(const QVariant& value, TFieldType type, int size);

// Text of a stored value as AsString gives it.
QString valueToText(const QVariant& value, TFieldType type);

// Orders two stored values of the same field type; nulls first.
int compareValues(const QVariant& a, const QVariant& b, TFieldType type, bool caseInsensitive = false);

// Orders two values for an index: texts in the Portuguese collation, where
// "Açúcar" comes before "Arroz"; other types as compareValues.
int compareForOrder(const QVariant& a, const QVariant& b, TFieldType type, bool caseInsensitive = false);

// True for a null (invalid or null) variant.
inline bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

} // namespace platform::data
