#include "Fields.h"

#include "ClientDataSet.h"
#include "Errors.h"

namespace platform::data {

TField::TField(TClientDataSet* dataSet, const TFieldDef& def, int index)
    : Required(def.Required), ProviderFlags(def.ProviderFlags), m_dataSet(dataSet), m_def(def), m_index(index) {}

QVariant TField::Value() const { return m_dataSet->FieldValue(m_index); }
void TField::SetValue(const QVariant& value) { m_dataSet->SetFieldValue(*this, value); }
bool TField::IsNull() const { return isNullValue(m_dataSet->FieldValue(m_index)); }

QString TField::AsString() const { return valueToText(m_dataSet->FieldValue(m_index), m_def.DataType); }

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
    return isNullValue(v) ? QDateTime() : convertToFieldType(v, TFieldType::ftTimeStamp, 0).toDateTime();
}

QDate TField::AsDate() const { return AsDateTime().date(); }

bool TField::AsBoolean() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? false : convertToFieldType(v, TFieldType::ftBoolean, 0).toBool();
}

QByteArray TField::AsBytes() const {
    const QVariant& v = m_dataSet->FieldValue(m_index);
    return isNullValue(v) ? QByteArray() : convertToFieldType(v, TFieldType::ftBlob, 0).toByteArray();
}

QVariant TField::OldValue() const { return m_dataSet->FieldOldValue(m_index); }
QVariant TField::NewValue() const { return m_dataSet->FieldValue(m_index); }
void TField::SetNewValue(const QVariant& value) {
    m_dataSet->SetFieldNewValue(m_index, convertToFieldType(value, m_def.DataType, m_def.Size));
}
QVariant TField::CurValue() const { return m_dataSet->FieldCurValue(m_index); }

namespace {
// Formats a decimal with a display format such as "0.00" or "#,##0.00".
QString formatNumber(long double value, const QString& format) {
    int dot = format.indexOf(u'.');
    int decimals = dot < 0 ? 0 : int(format.size()) - dot - 1;
    bool thousands = format.contains(u',');
    QString text = QString::number(double(value), 'f', decimals);
    QString sign;
    if (text.startsWith(u'-')) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    QString whole = dot < 0 || decimals == 0 ? text : text.left(text.indexOf(u'.'));
    QString frac = decimals == 0 ? QString() : text.mid(text.indexOf(u'.') + 1);
    if (thousands)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, u'.');
    const FormatSettings& fs = formatSettings();
    return sign + whole + (decimals ? QString(fs.DecimalSeparator) + frac : QString());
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
            text = v.toDateTime().toString(DisplayFormat);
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
