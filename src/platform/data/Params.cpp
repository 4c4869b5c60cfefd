/*
 * Gives parameters their values and types, finds them by name, and turns SQL text with :NAME
 * markers into text with '?' markers. A parameter whose type is still ftUnknown takes one from the
 * first non-null value it is given, and BindValue then hands the driver either a typed null or a
 * value the driver takes. parseSqlParams lists one name per '?', and ForStatement makes one
 * parameter per entry, so a repeated name gives several parameters. AssignValues pairs those with
 * another list by name and by occurrence, through OccurrenceOf and Counterpart.
 */
#include "platform/data/Params.h"

#include "platform/core/Errors.h"

namespace platform::data {

// The type is inferred only while it is ftUnknown, so a type once set stays. Example: SetValue(5)
// on a fresh parameter gives ftInteger, and a later SetValue(2.5) stores the double but leaves
// ftInteger.
void TParam::SetValue(const QVariant& value) {
    m_value = value;
    if (DataType == TFieldType::ftUnknown && !isNullValue(value)) {
        switch (value.metaType().id()) {
        case QMetaType::Int:
            DataType = TFieldType::ftInteger;
            break;
        case QMetaType::LongLong:
            DataType = TFieldType::ftLargeint;
            break;
        case QMetaType::Double:
            DataType = TFieldType::ftFloat;
            break;
        case QMetaType::QDate:
            DataType = TFieldType::ftDate;
            break;
        case QMetaType::QDateTime:
            DataType = TFieldType::ftTimeStamp;
            break;
        case QMetaType::QByteArray:
            DataType = TFieldType::ftBlob;
            break;
        case QMetaType::QString:
            DataType = TFieldType::ftString;
            break;
        default:
            // Currency and the SQL time types are not among the fixed ids, so they are tested
            // here; a value of any other type leaves DataType at ftUnknown.
            if (value.metaType() == QMetaType::fromType<Currency>())
                DataType = TFieldType::ftCurrency;
            else if (isSqlTimeStamp(value))
                DataType = TFieldType::ftTimeStamp;
            else if (isSqlTime(value))
                DataType = TFieldType::ftTime;
            break;
        }
    }
}

void TParam::Clear() {
    m_value = QVariant();
}

double TParam::AsFloat() const {
    if (m_value.metaType() == QMetaType::fromType<Currency>())
        return m_value.value<Currency>().ToDouble();
    return m_value.toDouble();
}

Currency TParam::AsCurrency() const {
    // A null gives a default-constructed Currency instead of converting an empty value.
    if (IsNull())
        return {};
    return convertToFieldType(m_value, TFieldType::ftCurrency, 0).value<Currency>();
}

QVariant TParam::BindValue() const {
    // A null still carries a type, taken from DataType; types without a case of their own,
    // ftUnknown included, bind as a null string.
    if (IsNull()) {
        switch (DataType) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
            return QVariant(QMetaType::fromType<int>());
        case TFieldType::ftLargeint:
            return QVariant(QMetaType::fromType<qlonglong>());
        case TFieldType::ftFloat:
            return QVariant(QMetaType::fromType<double>());
        case TFieldType::ftDate:
            return QVariant(QMetaType::fromType<QDate>());
        case TFieldType::ftTimeStamp:
            return QVariant(QMetaType::fromType<QDateTime>());
        case TFieldType::ftBlob:
            return QVariant(QMetaType::fromType<QByteArray>());
        default:
            return QVariant(QMetaType::fromType<QString>());
        }
    }
    // Decimals travel as exact text; the server converts them to its numeric type.
    if (m_value.metaType() == QMetaType::fromType<Currency>())
        return m_value.value<Currency>().ToString();
    // A bool goes as an integer, true as 1 and false as 0.
    if (m_value.metaType().id() == QMetaType::Bool)
        return m_value.toBool() ? 1 : 0;
    return m_value;
}

TParam* TParams::FindParam(const QString& name) {
    for (auto& p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParam* TParams::FindParam(const QString& name) const {
    // The lookup changes nothing, so the const overload reuses the other one.
    return const_cast<TParams*>(this)->FindParam(name);
}

TParam& TParams::ParamByName(const QString& name) {
    if (TParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

const TParam& TParams::ParamByName(const QString& name) const {
    return const_cast<TParams*>(this)->ParamByName(name);
}

TParam& TParams::CreateParam(const QString& name, TParamType type) {
    // Names are not checked for duplicates: a second "A" adds another entry, and FindParam keeps
    // answering the first.
    m_items.emplace_back(name, type);
    return m_items.back();
}

const TParam* TParams::Counterpart(const TParam& param, int occurrence) const {
    const TParam* first = nullptr;
    int seen = 0;
    for (const auto& o : m_items)
        if (o.Name.compare(param.Name, Qt::CaseInsensitive) == 0) {
            // The post-increment compares before counting. Example: with A, B, A, occurrence 1
            // returns the third entry, while occurrence 2 finds no third A and falls back to the
            // first.
            if (seen++ == occurrence)
                return &o;
            if (!first)
                first = &o;
        }
    return first;
}

void TParams::AssignValues(const TParams& other) {
    for (size_t i = 0; i < m_items.size(); ++i) {
        TParam& p = m_items[i];
        if (const TParam* o = other.Counterpart(p, OccurrenceOf(int(i)))) {
            // The other list's known type is kept over the one SetValue may have inferred; when
            // that type is ftUnknown, p keeps its own type or infers one.
            TFieldType keepType = o->DataType;
            p.SetValue(o->Value());
            if (keepType != TFieldType::ftUnknown)
                p.DataType = keepType;
        }
    }
}

int TParams::OccurrenceOf(int index) const {
    // Example: with A, B, a, index 2 gives 1, because case is ignored.
    int n = 0;
    for (int i = 0; i < index; ++i)
        if (m_items[size_t(i)].Name.compare(m_items[size_t(index)].Name, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

TParams TParams::ForStatement(const QStringList& positions) {
    TParams params;
    for (const QString& name : positions)
        params.CreateParam(name);
    return params;
}

ParsedSql parseSqlParams(const QString& sql) {
    ParsedSql out;
    out.text.reserve(sql.size());
    const int n = int(sql.size());
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    for (int i = 0; i < n;) {
        QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text or quoted name; a doubled quote stays inside.
            int j = i + 1;
            // An unclosed quote runs to the end of the text; then i becomes n + 1 and the loop
            // ends.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.text += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The newline is not copied here; the next pass copies it as plain text.
            int j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            // A double colon is copied whole, so that "x::int" is not read as a parameter named
            // int.
            out.text += QLatin1String("::");
            i += 2;
        } else if (c == u':' && i + 1 < n && isNameChar(sql[i + 1])) {
            // Example: "a = :ID or b = :ID" gives "a = ? or b = ?" with positions ID, ID. A colon
            // not followed by a name character stays as text.
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            out.positions << sql.mid(i + 1, j - i - 1);
            out.text += u'?';
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

} // namespace platform::data
