#include "platform/data/Fields.h"

#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"

namespace platform::data {

TField::TField(TClientDataSet* dataSet, const TFieldDef& def, int index)
    : Required(def.Required), ProviderFlags(def.ProviderFlags), m_dataSet(dataSet), m_def(def), m_index(index) {}

QVariant TField::Value() const {
    return m_dataSet->FieldValue(m_index);
}
void TField::SetValue(const QVariant& value) {
    m_dataSet->SetFieldValue(*this, value);
}
bool TField::IsNull() const {
    return isNullValue(m_dataSet->FieldValue(m_index));
}

QString TField::AsString() const {
    return valueToText(m_dataSet->FieldValue(m_index), m_def.DataType);
}

int TField::AsInteger() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? 0 : convertToFieldType(v, TFieldType::ftInteger, 0).toInt();
}

qlonglong TField::AsLargeInt() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? 0 : convertToFieldType(v, TFieldType::ftLargeint, 0).toLongLong();
}

double TField::AsFloat() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? 0.0 : convertToFieldType(v, TFieldType::ftFloat, 0).toDouble();
}

Currency TField::AsCurrency() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? Currency() : convertToFieldType(v, TFieldType::ftCurrency, 0).value<Currency>();
}

QDateTime TField::AsDateTime() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? QDateTime()
                          : toMilliseconds(convertToFieldType(v, TFieldType::ftTimeStamp, 0)).toDateTime();
}

SqlTimeStamp TField::AsSQLTimeStamp() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? SqlTimeStamp()
                          : exactTimeStamp(convertToFieldType(v, TFieldType::ftTimeStamp, 0)).value_or(SqlTimeStamp());
}

SqlTime TField::AsSQLTime() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? SqlTime() : exactTime(convertToFieldType(v, TFieldType::ftTime, 0)).value_or(SqlTime());
}

QDate TField::AsDate() const {
    return AsDateTime().date();
}

bool TField::AsBoolean() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? false : convertToFieldType(v, TFieldType::ftBoolean, 0).toBool();
}

QByteArray TField::AsBytes() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? QByteArray() : convertToFieldType(v, TFieldType::ftBlob, 0).toByteArray();
}

QVariant TField::OldValue() const {
    return m_dataSet->FieldOldValue(m_index);
}
QVariant TField::NewValue() const {
    return m_dataSet->FieldNewValue(m_index);
}
void TField::SetNewValue(const QVariant& value) {
    m_dataSet->SetFieldNewValue(m_index, convertToFieldType(value, m_def.DataType, m_def.Size));
}
QVariant TField::CurValue() const {
    return m_dataSet->FieldCurValue(m_index);
}

namespace {
// Formats a number with a display format such as "0.00", "#,##0.00" or
// ",0.00;-,0.00" (a section for positive, negative and zero values; digits
// come from '0' and '#', ',' asks for thousands, text around them is kept).
QString formatNumber(long double value, const QString& format) {
    const QStringList sections = format.split(u';');
    QString section = sections.value(0);
    bool negative = value < 0;
    bool signInSection = false;
    if (negative && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        signInSection = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    auto isPattern = [](QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; };
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i)
        if (isPattern(section[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return section;
    const QString prefix = section.left(first), suffix = section.mid(last + 1);
    const QString pattern = section.mid(first, last - first + 1);
    const int dot = pattern.indexOf(u'.');
    int decimals = 0, minDecimals = 0;
    if (dot >= 0)
        for (QChar c : pattern.mid(dot + 1)) {
            if (c == u'0' || c == u'#')
                ++decimals;
            if (c == u'0')
                minDecimals = decimals;
        }
    const bool thousands = pattern.left(dot < 0 ? pattern.size() : dot).contains(u',');
    QString text = QString::number(double(negative ? -value : value), 'f', decimals);
    QString whole = decimals ? text.left(text.indexOf(u'.')) : text;
    QString frac = decimals ? text.mid(text.indexOf(u'.') + 1) : QString();
    while (frac.size() > minDecimals && frac.endsWith(u'0'))
        frac.chop(1);
    const int minWhole = int(pattern.left(dot < 0 ? pattern.size() : dot).count(u'0'));
    if (whole == QLatin1String("0") && minWhole == 0 && !frac.isEmpty())
        whole.clear();
    whole = whole.rightJustified(minWhole, u'0');
    const FormatSettings& fs = formatSettings();
    if (thousands)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, u'.');
    const bool showsSign = negative && !signInSection && (whole.toLongLong() != 0 || frac.toLongLong() != 0);
    return (showsSign ? QStringLiteral("-") : QString()) + prefix + whole +
           (frac.isEmpty() ? QString() : QString(fs.DecimalSeparator) + frac) + suffix;
}
} // namespace

QString TField::DisplayText() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    QString text;
    if (!DisplayFormat.isEmpty() && !isNullValue(v)) {
        if (isDecimalType(m_def.DataType))
            text = formatNumber(v.value<Currency>().ToLongDouble(), DisplayFormat);
        else if (m_def.DataType == TFieldType::ftFloat || isIntegerType(m_def.DataType))
            text = formatNumber(v.toDouble(), DisplayFormat);
        else if (m_def.DataType == TFieldType::ftDate)
            text = v.toDate().toString(DisplayFormat);
        else if (m_def.DataType == TFieldType::ftTimeStamp)
            text = toMilliseconds(v).toDateTime().toString(DisplayFormat);
        else
            text = AsString();
    } else if (m_def.DataType == TFieldType::ftBlob) {
        text = isNullValue(v) ? QString() : QStringLiteral("(BLOB)");
    } else if (m_def.DataType == TFieldType::ftMemo) {
        text = isNullValue(v) ? QString() : QStringLiteral("(MEMO)");
    } else {
        text = AsString();
    }
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, true);
    return text;
}

QString TField::Text() const {
    QString text = AsString();
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, false);
    return text;
}

} // namespace platform::data
