#pragma once

#include "platform/core/Currency.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/SqlTime.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <vector>

namespace platform::data {

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    TParam() = default;
    TParam(const QString& name, TParamType paramType = TParamType::ptInput) : Name(name), ParamType(paramType) {}

    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    TParamType ParamType = TParamType::ptInput;

    const QVariant& Value() const { return m_value; }
    void SetValue(const QVariant& value);
    bool IsNull() const { return isNullValue(m_value); }
    void Clear();

    QString AsString() const { return valueToText(m_value, DataType); }
    int AsInteger() const { return IsNull() ? 0 : m_value.toInt(); }
    double AsFloat() const;
    Currency AsCurrency() const;
    QDateTime AsDateTime() const { return toMilliseconds(m_value).toDateTime(); }

    void SetAsString(const QString& v) {
        DataType = TFieldType::ftString;
        m_value = v;
    }
    void SetAsInteger(int v) {
        DataType = TFieldType::ftInteger;
        m_value = v;
    }
    void SetAsLargeInt(qlonglong v) {
        DataType = TFieldType::ftLargeint;
        m_value = v;
    }
    void SetAsFloat(double v) {
        DataType = TFieldType::ftFloat;
        m_value = v;
    }
    void SetAsCurrency(Currency v) {
        DataType = TFieldType::ftCurrency;
        m_value = QVariant::fromValue(v);
    }
    void SetAsDate(const QDate& v) {
        DataType = TFieldType::ftDate;
        m_value = v;
    }
    void SetAsDateTime(const QDateTime& v) {
        DataType = TFieldType::ftTimeStamp;
        m_value = v;
    }
    void SetAsBlob(const QByteArray& v) {
        DataType = TFieldType::ftBlob;
        m_value = v;
    }

    // The value as handed to the database driver.
    QVariant BindValue() const;

private:
    QVariant m_value;
};

// Named parameters; names match without regard to case. A statement has one parameter per ":NAME"
// it holds, so a name written twice gives two parameters, reached by position (Params[1]);
// ParamByName answers the first of them.
class TParams {
public:
    int Count() const { return int(m_items.size()); }
    TParam& operator[](int i) { return m_items.at(size_t(i)); }
    const TParam& operator[](int i) const { return m_items.at(size_t(i)); }
    TParam* FindParam(const QString& name);
    const TParam* FindParam(const QString& name) const;
    // Throws EDatabaseError "Parameter 'X' not found".
    TParam& ParamByName(const QString& name);
    const TParam& ParamByName(const QString& name) const;
    // The same for a name written in the source, ParamByName("CODIGO"): read as UTF-8 up to its end.
    template <std::size_t N> TParam& ParamByName(const char (&name)[N]) {
        return ParamByName(QString::fromUtf8(QByteArrayView(name)));
    }
    template <std::size_t N> const TParam& ParamByName(const char (&name)[N]) const {
        return ParamByName(QString::fromUtf8(QByteArrayView(name)));
    }
    TParam& CreateParam(const QString& name, TParamType type = TParamType::ptInput);
    void Clear() { m_items.clear(); }
    // One parameter per name in the order given (a name may repeat).
    static TParams ForStatement(const QStringList& positions);
    // Takes the values of the other list's parameters of the same names: the k-th parameter of a
    // name takes the k-th of that name over there, or the first when there are fewer.
    void AssignValues(const TParams& other);
    // The parameter of the same name as `param` that stands `occurrence`-th among those of its name,
    // or the first of that name; null when there is none.
    const TParam* Counterpart(const TParam& param, int occurrence) const;
    // How many parameters before `index` share its name.
    int OccurrenceOf(int index) const;
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<TParam> m_items;
};

// Result of scanning an SQL text for :NAME parameters.
struct ParsedSql {
    QString text;          // the statement with '?' in place of every parameter
    QStringList positions; // parameter name of every '?', in order (a name may repeat)
};

// Finds ":NAME" parameters outside quoted texts, quoted names and comments.
ParsedSql parseSqlParams(const QString& sql);

} // namespace platform::data
