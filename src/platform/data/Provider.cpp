#include "platform/data/Provider.h"

#include "platform/core/Errors.h"
#include "platform/data/Connection.h"
#include "platform/data/SqlQuery.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace platform::data {

namespace {

bool isPlainIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

// Names come from the database's own description of the statement; anything
// that is not a plain identifier is quoted so it can only ever name a column.
QString quoteName(const QString& name) {
    if (isPlainIdentifier(name))
        return name;
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

std::vector<TFieldDef> fieldDefsOf(const TSQLQuery& query) {
    return query.ColumnDefs();
}

QVariant storedValue(const QVariant& raw, const TFieldDef& def) {
    if (!raw.isValid() || raw.isNull())
        return {};
    switch (def.DataType) {
    case TFieldType::ftString:
        return raw.metaType().id() == QMetaType::QString ? raw : QVariant(raw.toString());
    case TFieldType::ftFixedChar: {
        // The client character set pads fixed columns to their byte length.
        QString s = raw.toString();
        if (def.Size > 0 && s.size() > def.Size)
            s.truncate(def.Size);
        return s;
    }
    case TFieldType::ftMemo:
        return raw.metaType().id() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(raw.toByteArray())) : raw;
    case TFieldType::ftFMTBcd:
    case TFieldType::ftCurrency:
        // The driver hands decimals over as double: round to ten-thousandths, ties to even.
        if (raw.metaType().id() == QMetaType::Double)
            return QVariant::fromValue(Currency::FromRaw(std::llrint(raw.toDouble() * double(Currency::Scale))));
        return convertToFieldType(raw, TFieldType::ftCurrency, 0);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return raw.metaType().id() == QMetaType::Int ? raw : QVariant(raw.toInt());
    case TFieldType::ftLargeint:
        return raw.metaType().id() == QMetaType::LongLong ? raw : QVariant(raw.toLongLong());
    default:
        return raw;
    }
}

TSQLConnection* TDataSetProvider::Connection() const {
    return DataSet ? DataSet->SQLConnection : nullptr;
}

void TDataSetProvider::prepareStatement(const QString& commandText, const TParams& params) {
    if (!DataSet)
        throw EDatabaseError(QStringLiteral("Missing DataSet property"));
    if (!m_ownSqlSaved) {
        m_ownSql = DataSet->SQL();
        m_ownSqlSaved = true;
    }
    if (!commandText.isEmpty()) {
        if (!(Options & poAllowCommandText))
            throw EDatabaseError(QStringLiteral("CommandText changes are not allowed"));
        if (DataSet->SQL() != commandText)
            DataSet->SetSQL(commandText);
    } else if (DataSet->SQL() != m_ownSql) {
        DataSet->SetSQL(m_ownSql);
    }
    DataSet->Params.AssignValues(params);
}

TDataPacket TDataSetProvider::GetRecords(QString commandText, TParams params) {
    // Opening the link may run its after-connect work; that comes before this statement is prepared.
    TConnectionUse use(Connection());
    prepareStatement(commandText, params);
    TDataPacket packet;
    DataSet->Open();
    try {
        packet.defs = fieldDefsOf(*DataSet);
        const size_t n = packet.defs.size();
        RowValues::Writer row;
        row.reserve(n * 16);
        while (DataSet->Next()) {
            if (!DataSet->ReadRow(row))
                for (size_t i = 0; i < n; ++i)
                    row.append(storedValue(DataSet->Value(int(i)), packet.defs[i]));
            packet.rows.push_back(row.finish());
        }
    } catch (...) {
        DataSet->Close();
        throw;
    }
    DataSet->Close();
    return packet;
}

int TDataSetProvider::Execute(QString commandText, TParams params) {
    TConnectionUse use(Connection());
    prepareStatement(commandText, params);
    return DataSet->ExecSQL();
}

QString TDataSetProvider::TableName(const QString& commandText) const {
    if (!UpdateTableName.isEmpty())
        return UpdateTableName;
    const QString sql =
        !commandText.isEmpty() ? commandText : (m_ownSqlSaved ? m_ownSql : (DataSet ? DataSet->SQL() : QString()));
    // The name depends on the text alone: an apply asks it once per row of the same statement.
    if (m_tableOf && m_tableOf->first == sql)
        return m_tableOf->second;
    QString table = tableNameOf(sql);
    m_tableOf = std::pair{sql, table};
    return table;
}

QString TDataSetProvider::tableNameOf(const QString& sql) {
    // The first FROM outside parentheses names the table.
    int depth = 0;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        QChar c = sql[i];
        if (c == u'\'') {
            int j = sql.indexOf(u'\'', i + 1);
            i = j < 0 ? n : j;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c == u'f' || c == u'F') &&
                   sql.mid(i, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !sql[i - 1].isLetterOrNumber()) && i + 4 < n && sql[i + 4].isSpace()) {
            static const QRegularExpression name(QStringLiteral("^\\s+(\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_$]*)"));
            auto m = name.match(sql.mid(i + 4));
            if (m.hasMatch()) {
                QString t = m.captured(1);
                return t.startsWith(u'"') ? t.mid(1, t.size() - 2) : t.toUpper();
            }
            break;
        }
    }
    throw EDatabaseError(QStringLiteral("Unable to find table name in the statement"));
}

QStringList TDataSetProvider::KeyFields(const QString& table) {
    auto it = m_keyCache.find(table);
    if (it != m_keyCache.end())
        return it.value();
    TSQLQuery q(Connection());
    if (Connection()->IsFirebird())
        q.SetSQL(
            QStringLiteral("select trim(s.rdb$field_name) from rdb$relation_constraints c join rdb$index_segments s "
                           "on s.rdb$index_name = c.rdb$index_name where c.rdb$relation_name = :T and "
                           "c.rdb$constraint_type = 'PRIMARY KEY' order by s.rdb$field_position"));
    else
        q.SetSQL(QStringLiteral(
            "select k.COLUMN_NAME from INFORMATION_SCHEMA.TABLE_CONSTRAINTS c join INFORMATION_SCHEMA.KEY_COLUMN_USAGE "
            "k "
            "on k.CONSTRAINT_NAME = c.CONSTRAINT_NAME where c.TABLE_NAME = :T and c.CONSTRAINT_TYPE = 'PRIMARY KEY' "
            "order by k.ORDINAL_POSITION"));
    q.Params.ParamByName("T").SetAsString(table);
    QStringList keys;
    q.Open();
    while (q.Next())
        keys << q.Value(0).toString().trimmed().toUpper();
    q.Close();
    m_keyCache.insert(table, keys);
    return keys;
}

std::vector<TField*> TDataSetProvider::writableFields(const QString& table, const TDeltaRow& delta) const {
    // Where the database tells the origin of its columns, a column without one is an expression or
    // comes from nowhere writable; a dataset built in memory knows no origins and writes every field.
    const bool originsKnown =
        std::any_of(delta.fields->begin(), delta.fields->end(), [](const TField* f) { return !f->Origin().isEmpty(); });
    std::vector<TField*> out;
    for (TField* f : *delta.fields) {
        if (f->FieldKind != TFieldKind::fkData || !(f->ProviderFlags & pfInUpdate))
            continue;
        if (originsKnown && !sameName(f->Origin(), table))
            continue;
        out.push_back(f);
    }
    return out;
}

QString TDataSetProvider::name(const QString& name) const {
    if (!(Options & poQuoteNames))
        return quoteName(name);
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

namespace {
// For a time or timestamp, the start of the millisecond after it; nothing for the last millisecond
// of a day's time, which has no next one.
std::optional<QVariant> nextMillisecond(const QVariant& v, TFieldType type) {
    if (type == TFieldType::ftTimeStamp && v.metaType().id() == QMetaType::QDateTime)
        return QVariant(v.toDateTime().addMSecs(1));
    if (type == TFieldType::ftTime && v.metaType().id() == QMetaType::QTime) {
        const QTime t = v.toTime();
        if (t.msecsSinceStartOfDay() < 24 * 3600 * 1000 - 1)
            return QVariant(t.addMSecs(1));
    }
    return std::nullopt;
}
} // namespace

TDataSetProvider::Where TDataSetProvider::whereClause(const QString& table, const TDeltaRow& delta, bool keyOnly) {
    const RowValues& values = delta.kind == TDeltaRow::Insert ? *delta.newValues : *delta.oldValues;
    std::vector<TField*> fields = writableFields(table, delta);
    std::vector<TField*> keys;
    for (TField* f : fields)
        if (f->ProviderFlags & pfInKey)
            keys.push_back(f);
    if (keys.empty()) {
        const QStringList names = KeyFields(table);
        for (TField* f : fields)
            if (names.contains(f->OriginField().toUpper()))
                keys.push_back(f);
    }
    std::vector<TField*> used;
    if (keyOnly || UpdateMode == TUpdateMode::upWhereKeyOnly) {
        used = keys;
    } else if (UpdateMode == TUpdateMode::upWhereChanged) {
        used = keys;
        for (TField* f : fields)
            if (std::find(used.begin(), used.end(), f) == used.end() &&
                compareValues((*delta.oldValues)[size_t(f->Index())], (*delta.newValues)[size_t(f->Index())],
                              f->DataType()) != 0)
                used.push_back(f);
    }
    if (used.empty()) {
        for (TField* f : fields)
            if ((f->ProviderFlags & pfInWhere) && !isBlobType(f->DataType()))
                used.push_back(f);
    }
    if (used.empty())
        throw EDatabaseError(QStringLiteral("Unable to find record. No key specified"));
    // Firebird's values carry every digit of their times; through a Qt driver a time stops at the
    // millisecond.
    const bool exactTimes = Connection() && Connection()->IsFirebird();
    Where w;
    QStringList parts;
    for (TField* f : used) {
        const QVariant& v = values[size_t(f->Index())];
        if (isNullValue(v)) {
            parts << name(f->OriginField()) + QStringLiteral(" IS NULL");
        } else if (!exactTimes && (f->DataType() == TFieldType::ftTimeStamp || f->DataType() == TFieldType::ftTime)) {
            // The database may keep a finer time than the driver hands over: the row is the one whose time
            // falls within that millisecond.
            if (const std::optional<QVariant> next = nextMillisecond(v, f->DataType())) {
                parts << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(name(f->OriginField()));
                w.values.push_back(v);
                w.values.push_back(*next);
            } else {
                parts << name(f->OriginField()) + QStringLiteral(" >= ?");
                w.values.push_back(v);
            }
        } else {
            parts << name(f->OriginField()) + QStringLiteral(" = ?");
            w.values.push_back(v);
        }
    }
    w.text = parts.join(QLatin1String(" AND "));
    return w;
}

namespace {
QVariant bindable(const QVariant& v, const TField& f) {
    TParam p;
    p.DataType = f.DataType();
    p.SetValue(v);
    return p.BindValue();
}

// An SQL text with a '?' per value as a statement with named parameters (":P0", ":P1", ...), and how many.
// Placeholders are numbered as they stand; a '?' inside a quoted name or text is part of it.
std::pair<QString, int> namedParams(const QString& sql) {
    QString text;
    text.reserve(sql.size() + 64);
    int n = 0;
    bool inName = false, inText = false;
    for (QChar c : sql) {
        if (c == u'"' && !inText)
            inName = !inName;
        else if (c == u'\'' && !inName)
            inText = !inText;
        if (c == u'?' && !inName && !inText)
            text += QStringLiteral(":P%1").arg(n++);
        else
            text += c;
    }
    return {text, n};
}

// Puts a text made by namedParams into a statement, the values bound in order. byPosition tells whether the
// statement's parameters are exactly P0, P1, ... in order, as the text last put was checked to have;
// it is checked again when the text changes.
void bindStatement(TSQLQuery& q, const QString& text, int n, const std::vector<QVariant>& values, bool& byPosition) {
    if (q.SQL() != text || text.isEmpty()) {
        q.SetSQL(text);
        byPosition = q.Params.Count() == n;
        for (int i = 0; byPosition && i < n; ++i)
            byPosition = q.Params[i].Name == QStringLiteral("P%1").arg(i);
    } else if (q.Active()) {
        q.Close();
    }
    for (int i = 0; i < n; ++i)
        (byPosition ? q.Params[i] : q.Params.ParamByName(u'P' + QString::number(i))).SetValue(values[size_t(i)]);
}

// Puts an SQL text with a '?' per value into a statement, the values bound in order.
void setStatement(TSQLQuery& q, const QString& sql, const std::vector<QVariant>& values) {
    const auto [text, n] = namedParams(sql);
    bool byPosition = false;
    bindStatement(q, text, n, values, byPosition);
}
} // namespace

void TDataSetProvider::ApplyDelta(const QString& commandText, const TDeltaRow& delta) {
    const QString table = TableName(commandText);
    std::vector<TField*> fields = writableFields(table, delta);
    QString sql;
    std::vector<QVariant> values;
    switch (delta.kind) {
    case TDeltaRow::Insert: {
        // The columns with a value; rows of the same columns share one text, made once.
        InsertShape shape{table, Options, {}, {}, 0};
        for (TField* f : fields) {
            const QVariant& v = (*delta.newValues)[size_t(f->Index())];
            if (isNullValue(v))
                continue;
            shape.columns.push_back(f->OriginField());
            values.push_back(bindable(v, *f));
        }
        if (shape.columns.empty())
            throw EDatabaseError(QStringLiteral("No values to insert into %1").arg(table));
        if (!(m_insertShape && m_insertShape->table == shape.table && m_insertShape->options == shape.options &&
              m_insertShape->columns == shape.columns)) {
            QStringList cols, marks;
            for (const QString& c : shape.columns) {
                cols << name(c);
                marks << QStringLiteral("?");
            }
            std::tie(shape.text, shape.count) = namedParams(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name(table), cols.join(u','), marks.join(u',')));
            m_insertShape = std::move(shape);
        }
        if (!m_writer || m_writer->SQLConnection != Connection())
            m_writer = std::make_unique<TSQLQuery>(Connection());
        bindStatement(*m_writer, m_insertShape->text, m_insertShape->count, values, m_writerByPosition);
        // A new row is one row: nothing to count.
        m_writer->ExecSQLUncounted();
        return;
    }
    case TDeltaRow::Modify: {
        QStringList sets;
        for (TField* f : fields) {
            const QVariant& nv = (*delta.newValues)[size_t(f->Index())];
            const QVariant& ov = (*delta.oldValues)[size_t(f->Index())];
            if (compareValues(nv, ov, f->DataType()) == 0 && isNullValue(nv) == isNullValue(ov))
                continue;
            sets << name(f->OriginField()) + QStringLiteral(" = ?");
            values.push_back(bindable(nv, *f));
        }
        if (sets.isEmpty())
            return;
        Where w = whereClause(table, delta, false);
        for (size_t i = 0; i < w.values.size(); ++i)
            values.push_back(w.values[i]);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(name(table), sets.join(QLatin1String(", ")), w.text);
        break;
    }
    case TDeltaRow::Delete: {
        Where w = whereClause(table, delta, false);
        values = w.values;
        sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(name(table), w.text);
        break;
    }
    }
    if (!m_writer || m_writer->SQLConnection != Connection())
        m_writer = std::make_unique<TSQLQuery>(Connection());
    const auto [text, n] = namedParams(sql);
    bindStatement(*m_writer, text, n, values, m_writerByPosition);
    if (m_writer->ExecSQL() == 0)
        throw EDatabaseError(QStringLiteral("Record not found or changed by another user"));
}

TDataSetProvider::TDataSetProvider(TSQLQuery* dataSet) : DataSet(dataSet) {}

TDataSetProvider::~TDataSetProvider() = default;

void TDataSetProvider::EndApply() {
    m_writer.reset();
    m_insertShape.reset();
}

std::optional<std::vector<QVariant>> TDataSetProvider::FetchCurrent(const QString& commandText,
                                                                    const TDeltaRow& delta) {
    const QString table = TableName(commandText);
    std::vector<TField*> fields = writableFields(table, delta);
    if (fields.empty())
        return std::nullopt;
    Where w = whereClause(table, delta, true);
    QStringList cols;
    for (TField* f : fields)
        cols << name(f->OriginField());
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(u','), name(table), w.text);
    TSQLQuery q(Connection());
    setStatement(q, sql, w.values);
    q.Open();
    std::optional<std::vector<QVariant>> result;
    if (q.Next()) {
        std::vector<QVariant> row(delta.fields->size());
        for (size_t i = 0; i < fields.size(); ++i) {
            // A NULL read back stays distinguishable from a column that was not read.
            QVariant v = storedValue(q.Value(int(i)), fields[i]->Def());
            row[size_t(fields[i]->Index())] = v.isValid() ? v : QVariant(QMetaType::fromType<QString>());
        }
        result = std::move(row);
    }
    q.Close();
    return result;
}

} // namespace platform::data
