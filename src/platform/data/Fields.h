#pragma once

#include "platform/core/Currency.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/SqlTime.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform::data {

class TClientDataSet;

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// How a field takes part in writing changes back.
enum TProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };

// Describes a column: from the query when the dataset opens, or declared by code.
struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;      // width of a text
    int Precision = 0; // digits of a decimal
    int Scale = 0;     // decimals of a decimal
    bool Required = false;
    QString Origin;      // table the column was read from, when the database tells; empty for an expression
    QString OriginField; // the column's own name in that table, when the statement renamed it
    unsigned ProviderFlags = pfInUpdate | pfInWhere;
};

// A declared field for a dataset built in memory.
inline TFieldDef fieldDef(const QString& name, TFieldType type, int size = 0, int precision = 0, int scale = 0) {
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Precision = precision;
    d.Scale = scale;
    return d;
}

class TField {
public:
    TField(TClientDataSet* dataSet, const TFieldDef& def, int index);

    TClientDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    int Precision() const { return m_def.Precision; }
    int Scale() const { return m_def.Scale; }
    int Index() const { return m_index; }
    const QString& Origin() const { return m_def.Origin; }
    const TFieldDef& Def() const { return m_def; }
    // The column this field writes: its name in the origin table.
    const QString& OriginField() const { return m_def.OriginField.isEmpty() ? m_def.Name : m_def.OriginField; }
    // A declared field learns where its column comes from when the dataset opens.
    void SetOrigin(const QString& table, const QString& column) {
        m_def.Origin = table;
        m_def.OriginField = column;
    }

    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    TFieldKind FieldKind = TFieldKind::fkData;
    unsigned ProviderFlags = pfInUpdate | pfInWhere;
    QString DisplayLabel;  // empty: the field name
    int DisplayWidth = 0;  // characters; 0: derived from the size
    QString DisplayFormat; // decimals: "0.00", "#,##0.00"; dates: a Qt date format

    // Field events. OnValidate sees the new value through Value() and may raise
    // to refuse it; OnChange runs after the value is stored.
    std::function<void(TField&)> OnValidate;
    std::function<void(TField&)> OnChange;
    std::function<void(TField&, QString& text, bool displayText)> OnGetText;

    QVariant Value() const;
    void SetValue(const QVariant& value);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& value) { SetValue(value); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    qlonglong AsLargeInt() const;
    void SetAsLargeInt(qlonglong value) { SetValue(value); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value) { SetValue(QVariant::fromValue(value)); }
    // To the millisecond; AsSQLTimeStamp and AsSQLTime give a time as the database keeps it.
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    // The exact date and time, or time, to the ten-thousandth of a second; null gives the default value.
    SqlTimeStamp AsSQLTimeStamp() const;
    void SetAsSQLTimeStamp(const SqlTimeStamp& value) { SetValue(timeStampVariant(value)); }
    SqlTime AsSQLTime() const;
    void SetAsSQLTime(SqlTime value) { SetValue(timeVariant(value)); }
    QDate AsDate() const;
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }
    QByteArray AsBytes() const;

    // The value as read from the database (the current value for a row not yet changed).
    QVariant OldValue() const;
    // While a refused row is reconciled: the value being sent; may be corrected.
    QVariant NewValue() const;
    void SetNewValue(const QVariant& value);
    // While a refused row is reconciled: the database's value where it differs
    // from the value as read; null otherwise.
    QVariant CurValue() const;

    QString DisplayName() const { return DisplayLabel.isEmpty() ? m_def.Name : DisplayLabel; }
    QString DisplayText() const;
    QString Text() const;

private:
    TClientDataSet* m_dataSet;
    TFieldDef m_def;
    int m_index;
};

} // namespace platform::data
