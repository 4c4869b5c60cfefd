/*
 * Runs statements for TSQLQuery and TSQLStoredProc, through the Firebird client API or through a
 * QSqlQuery, as the connection's IsFirebird decides. Open leases the connection with Acquire and
 * keeps it until Close releases it. On the Firebird path Open prepares or reuses a statement,
 * picks the connection's transaction, a shared read transaction or one of its own, and keeps the
 * statement as the open cursor. ExecSQL runs a statement to the end under a TConnectionUse and
 * commits its own transaction when the connection has none. Rows come through Next, with ReadRow
 * packing Firebird columns straight into a RowValues writer; raise turns driver errors into
 * EConnectionLost or EDatabaseError.
 */
#include "platform/data/SqlQuery.h"

#include "platform/core/Errors.h"
#include "platform/data/Connection.h"
#include "platform/data/FbClient.h"
#include "platform/data/Provider.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>

#include <utility>

namespace platform::data {

namespace {

// An empty driver message is replaced, so the exceptions built from it always carry text.
QString errorText(const QSqlError& error) {
    QString t = error.text().trimmed();
    return t.isEmpty() ? QStringLiteral("Unknown database error.") : t;
}

} // namespace

bool isConnectionLoss(const QString& text) {
    // Firebird's network and shutdown errors; ODBC's communication-link state 08S01.
    static const QRegularExpression lost(
        QStringLiteral("Unable to complete network request|Error (reading|writing) data (from|to) the connection|"
                       "connection (shutdown|lost|rejected by remote)|connection is not active|"
                       "Communication link failure|08S01|Connection reset by peer|Broken pipe"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches anywhere in the text and ignores case, so a message that merely contains one of
    // these phrases counts as a lost connection.
    return lost.match(text).hasMatch();
}

namespace {

// The error the driver reported, as the exception it is.
[[noreturn]] void raise(const QSqlError& error) {
    const QString text = errorText(error);
    // Either the driver's own connection-error type or a message matching isConnectionLoss gives
    // EConnectionLost; everything else is EDatabaseError.
    if (error.type() == QSqlError::ConnectionError || isConnectionLoss(text))
        throw EConnectionLost(text);
    throw EDatabaseError(text);
}

// A column as the Firebird client describes it. The field takes the column's label; where the statement
// renamed a column of a table, OriginField keeps the name it has there.
TFieldDef firebirdDef(const fb::Column& c) {
    TFieldDef d;
    // Example: "select NAME as CLIENT from T" gives Name CLIENT, Origin T and OriginField NAME.
    // Without an alias the two names match and OriginField stays empty.
    d.Name = c.alias.isEmpty() ? c.name : c.alias;
    d.Origin = c.relation.trimmed();
    if (!d.Origin.isEmpty() && !c.name.isEmpty() && c.name != d.Name)
        d.OriginField = c.name;
    // An expression never goes back to the database, so nothing requires a value for it.
    d.Required = !c.nullable && !d.Origin.isEmpty();
    // A column whose charset id is 1 is handled as octets: its text types become blobs, and
    // ReadRow stores its values as byte arrays.
    const bool octets = c.charsetId == 1;
    switch (c.type) {
    case SQL_TEXT:
        d.DataType = octets ? TFieldType::ftBlob : TFieldType::ftFixedChar;
        d.Size = c.charLength();
        break;
    case SQL_VARYING:
        d.DataType = octets ? TFieldType::ftBlob : TFieldType::ftString;
        d.Size = c.charLength();
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Precision follows the storage type: 4, 9 or 18. Example: a scale of -2 on SQL_INT64
        // gives ftFMTBcd with Scale 2 and Precision 18, while a scale of -6 gives ftFloat.
        d.Precision = c.type == SQL_SHORT ? 4 : c.type == SQL_LONG ? 9 : 18;
        if (c.scale < 0) {
            d.Scale = -c.scale;
            // More decimals than the money type holds are kept as floating point.
            d.DataType = d.Scale > 4 ? TFieldType::ftFloat : TFieldType::ftFMTBcd;
        } else {
            d.DataType = c.type == SQL_SHORT  ? TFieldType::ftSmallint
                         : c.type == SQL_LONG ? TFieldType::ftInteger
                                              : TFieldType::ftLargeint;
        }
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        d.DataType = TFieldType::ftFloat;
        break;
    case SQL_TIMESTAMP:
        d.DataType = TFieldType::ftTimeStamp;
        break;
    case SQL_TYPE_DATE:
        d.DataType = TFieldType::ftDate;
        break;
    case SQL_TYPE_TIME:
        d.DataType = TFieldType::ftTime;
        break;
    case SQL_BLOB:
        // Only sub-type 1 blobs outside the octets charset become memos; every other blob is
        // binary.
        d.DataType = c.subType == 1 && !octets ? TFieldType::ftMemo : TFieldType::ftBlob;
        break;
    case SQL_BOOLEAN:
        d.DataType = TFieldType::ftBoolean;
        break;
    // A type not listed here is described as a string.
    default:
        d.DataType = TFieldType::ftString;
        break;
    }
    return d;
}

// Built from what Qt's driver reports. OriginField is never set, and Size is set only when the
// reported length is positive.
TFieldDef genericDef(const QSqlField& f) {
    TFieldDef d;
    d.Name = f.name();
    d.Required = f.requiredStatus() == QSqlField::Required;
    d.Origin = f.tableName().trimmed();
    switch (f.metaType().id()) {
    case QMetaType::QString:
        d.DataType = TFieldType::ftString;
        d.Size = f.length() > 0 ? f.length() : 0;
        break;
    case QMetaType::Short:
        d.DataType = TFieldType::ftSmallint;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        d.DataType = TFieldType::ftInteger;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        d.DataType = TFieldType::ftLargeint;
        break;
    case QMetaType::Double:
        // A double with 1 to 4 decimals becomes ftFMTBcd; zero, negative or more decimals become
        // ftFloat. Precision here takes the field length.
        d.DataType = f.precision() > 0 && f.precision() <= 4 ? TFieldType::ftFMTBcd : TFieldType::ftFloat;
        d.Scale = f.precision();
        d.Precision = f.length();
        break;
    case QMetaType::QDate:
        d.DataType = TFieldType::ftDate;
        break;
    case QMetaType::QTime:
        d.DataType = TFieldType::ftTime;
        break;
    case QMetaType::QDateTime:
        d.DataType = TFieldType::ftTimeStamp;
        break;
    case QMetaType::QByteArray:
        d.DataType = TFieldType::ftBlob;
        break;
    case QMetaType::Bool:
        d.DataType = TFieldType::ftBoolean;
        break;
    default:
        d.DataType = TFieldType::ftString;
        break;
    }
    return d;
}

// The statement's own transaction: started when the connection has none running.
std::unique_ptr<fb::Transaction> ownTransaction(TSQLConnection& c, bool readOnly) {
    // A null result tells the caller to use the connection's running transaction. Otherwise the
    // new transaction starts at once, with the connection's options for the read-only or writable
    // kind.
    if (c.FbTransaction())
        return nullptr;
    auto t = std::make_unique<fb::Transaction>(c.FbAttachment());
    t->start(c.FbTransactionOptions(readOnly));
    return t;
}

// What a parameter hands to the Firebird client: the value as set, or NULL. A null text or byte array
// (a cleared text field) is NULL; an empty one that is not null stays an empty text.
QVariant firebirdValue(const TParam& p) {
    const QVariant& v = p.Value();
    if (p.IsNull() || (v.metaType().id() == QMetaType::QString && v.toString().isNull()) ||
        (v.metaType().id() == QMetaType::QByteArray && v.toByteArray().isNull()))
        return {};
    return v;
}

bool isReadOnlyRefusal(const EDatabaseError& e) {
    // The refusal is recognised only by its message text, ignoring case. openFirebird retries in a
    // writable transaction when it matches.
    return e.Message().contains(QLatin1String("read-only transaction"), Qt::CaseInsensitive);
}

} // namespace

// Leases the connection's database for this object's lifetime; m_user identifies this use to both
// Acquire and Release.
TConnectionUse::TConnectionUse(TSQLConnection* connection) : m_connection(connection), m_user(connection) {
    if (m_connection)
        m_db = m_connection->Acquire(&m_user);
}

TConnectionUse::~TConnectionUse() {
    // The database handle is dropped before Release. Release's exceptions are swallowed because
    // destructors are noexcept, and a throw here would end the program.
    m_db = QSqlDatabase();
    if (m_connection) {
        try {
            m_connection->Release(&m_user);
        } catch (...) {
        }
    }
}

TSQLQuery::TSQLQuery(TSQLConnection* connection) : SQLConnection(connection) {}

// Close may throw, and that is caught so destruction goes on; the connection's Forget is then
// called with this query.
TSQLQuery::~TSQLQuery() {
    try {
        Close();
    } catch (...) {
    }
    if (SQLConnection)
        SQLConnection->Forget(this);
}

void TSQLQuery::SetSQL(const QString& sql) {
    // Changing the text of an open query closes it first.
    if (Active())
        Close();
    if (sql == m_sql && !sql.isEmpty())
        return; // the same parameters, with their values
    m_sql = sql;
    // A new text is parsed for its parameters, and the values of the old Params are assigned into
    // the fresh set.
    m_parsed = parseSqlParams(sql);
    TParams fresh = TParams::ForStatement(m_parsed.positions);
    fresh.AssignValues(Params);
    Params = std::move(fresh);
}

// Both checks run before any connection is acquired, so an empty statement never leases the
// connection.
void TSQLQuery::checkConnection() const {
    if (!SQLConnection)
        throw EDatabaseError(QStringLiteral("Missing connection"));
    if (m_sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
}

void TSQLQuery::prepareAndBind(QSqlQuery& query) const {
    // Prepares the parsed text, not m_sql; parameters bind by position, the i-th mark taking
    // Params[i].
    if (!query.prepare(m_parsed.text))
        raise(query.lastError());
    // Qt's drivers know times to the millisecond only.
    for (int i = 0; i < m_parsed.positions.size(); ++i)
        query.bindValue(i, toMilliseconds(Params[i].BindValue()));
}

void TSQLQuery::Open() {
    // Opening an already open query first closes it, which returns its earlier lease.
    Close();
    checkConnection();
    // This lease is held while the query is open. Close returns it, or the catch below on failure.
    QSqlDatabase db = SQLConnection->Acquire(this);
    try {
        if (SQLConnection->IsFirebird()) {
            // The Firebird path does not use db, but the lease taken above still holds the
            // connection.
            openFirebird();
            return;
        }
        auto query = std::make_unique<QSqlQuery>(db);
        // Forward-only: rows are read once, in order, through Next.
        query->setForwardOnly(true);
        prepareAndBind(*query);
        if (!query->exec())
            raise(query->lastError());
        m_query = std::move(query);
    } catch (...) {
        db = QSqlDatabase();
        m_fbCursor.reset();
        m_fbOwnTransaction.reset();
        if (std::exchange(m_fbSharedRead, false))
            SQLConnection->SharedReadDone();
        SQLConnection->Release(this);
        throw;
    }
}

void TSQLQuery::openFirebird() {
    fb::Attachment& attachment = SQLConnection->FbAttachment();
    const bool reusing = SQLConnection->Reusing();
    // With reuse on, a statement already prepared for the same text is taken from the connection;
    // otherwise a fresh one is made.
    std::unique_ptr<fb::Statement> statement = reusing ? SQLConnection->TakePrepared(m_parsed.text) : nullptr;
    if (!statement)
        statement = std::make_unique<fb::Statement>(attachment);
    // Inside the connection's transaction a select reads there. Otherwise it reads in a read-only transaction,
    // which costs the database no write: its own, or the one the reads of a statement reuse share.
    fb::Transaction* t = SQLConnection->FbTransaction();
    if (!t && reusing) {
        t = &SQLConnection->TakeSharedRead();
        m_fbSharedRead = true;
    } else if (!t) {
        m_fbOwnTransaction = ownTransaction(*SQLConnection, true);
        t = m_fbOwnTransaction.get();
    }
    // Moves to a writable transaction of its own, first handing back the shared read if one is
    // held.
    auto writable = [this, &t] {
        if (m_fbSharedRead) {
            m_fbSharedRead = false;
            SQLConnection->SharedReadDone();
        }
        m_fbOwnTransaction = ownTransaction(*SQLConnection, false);
        t = m_fbOwnTransaction.get();
    };
    // True whenever the statement runs outside the connection's transaction, in the shared read or
    // in a read-only transaction of its own.
    const bool readOnly = t != SQLConnection->FbTransaction();
    // A reused statement is already prepared and is not prepared again.
    if (!statement->prepared())
        statement->prepare(*t, m_parsed.text);
    // Marks beyond the params given are bound as NULL.
    for (int i = 0; i < statement->paramCount(); ++i)
        statement->bind(i, i < Params.Count() ? firebirdValue(Params[i]) : QVariant());
    const bool select = statement->kind() == fb::Statement::Kind::Select;
    // A statement the client does not report as a select gets a writable transaction before it
    // runs; a read-only transaction of its own is committed first.
    if (readOnly && !select) {
        if (m_fbOwnTransaction)
            m_fbOwnTransaction->commit();
        writable();
    }
    try {
        statement->execute(*t);
    } catch (const EDatabaseError& e) {
        // A select that writes (a procedure that stores something) needs a transaction that may write.
        if (!readOnly || !isReadOnlyRefusal(e))
            throw;
        // The refused read-only transaction is rolled back, and the same prepared statement runs
        // again in a writable one.
        if (m_fbOwnTransaction)
            m_fbOwnTransaction->rollback();
        writable();
        statement->execute(*t);
    }
    // The column descriptions are built once per open and kept in m_fbDefs, which ColumnDefs,
    // Value and ReadRow use while the cursor is open.
    m_fbDefs.clear();
    m_fbDefs.reserve(size_t(statement->columnCount()));
    for (int i = 0; i < statement->columnCount(); ++i)
        m_fbDefs.push_back(firebirdDef(statement->column(i)));
    m_fbCursor = std::move(statement);
    // The text is kept so Close can hand the statement back for reuse under it.
    m_fbCursorText = m_parsed.text;
}

void TSQLQuery::Close() {
    // A QSqlQuery cursor only needs its lease returned.
    if (m_query) {
        m_query.reset();
        SQLConnection->Release(this);
        return;
    }
    if (!m_fbCursor)
        return;
    std::unique_ptr<fb::Statement> statement = std::move(m_fbCursor);
    std::unique_ptr<fb::Transaction> own = std::move(m_fbOwnTransaction);
    const bool shared = std::exchange(m_fbSharedRead, false);
    // Release runs from a destructor, so the lease comes back on every exit below, even if
    // closing, keeping the statement or committing throws. Its own errors are swallowed.
    struct Release {
        TSQLConnection* c;
        TSQLQuery* q;
        ~Release() {
            try {
                c->Release(q);
            } catch (...) {
            }
        }
    } release{SQLConnection, this};
    // With reuse on, the cursor is closed but stays prepared and goes back to the connection under
    // its text; otherwise reset destroys it.
    if (SQLConnection->Reusing()) {
        statement->close();
        SQLConnection->KeepPrepared(m_fbCursorText, std::move(statement));
    }
    statement.reset();
    // The shared read is handed back after the statement is gone, and a transaction of its own is
    // committed last.
    if (shared)
        SQLConnection->SharedReadDone();
    if (own && own->active())
        own->commit();
}

int TSQLQuery::ExecSQL() {
    return exec(true);
}

void TSQLQuery::ExecSQLUncounted() {
    exec(false);
}

int TSQLQuery::exec(bool countRows) {
    Close();
    checkConnection();
    // Unlike Open, the lease lasts only for this call.
    TConnectionUse use(SQLConnection);
    if (SQLConnection->IsFirebird())
        return execFirebird(countRows);
    QSqlQuery query(use.Database());
    prepareAndBind(query);
    if (!query.exec())
        raise(query.lastError());
    if (!countRows)
        return 0;
    // Only data changes count rows; the drivers complain when asked about others.
    static const QRegularExpression dml(QStringLiteral("^\\s*(insert|update|delete|merge)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Example: "update T set …" answers the rows it changed, while "select …" answers 0.
    return dml.match(m_parsed.text).hasMatch() ? query.numRowsAffected() : 0;
}

// Drops the statement kept for the connection's transaction; execFirebird prepares a new one on
// its next run.
void TSQLQuery::ReleasePrepared() {
    m_fbPrepared.reset();
    m_fbPreparedText.clear();
}

namespace {
// Binds the values and runs a prepared statement; answers the rows a data change affected, when asked.
int executa(fb::Statement& statement, fb::Transaction& t, const TParams& params, bool countRows) {
    // Binds only as many values as both the statement and the params have. Unlike openFirebird,
    // marks past the params are not bound to NULL here.
    for (int i = 0; i < statement.paramCount() && i < params.Count(); ++i)
        statement.bind(i, firebirdValue(params[i]));
    statement.execute(t);
    if (!countRows)
        return 0;
    const auto kind = statement.kind();
    const bool change = kind == fb::Statement::Kind::Insert || kind == fb::Statement::Kind::Update ||
                        kind == fb::Statement::Kind::Delete;
    // Selects and other kinds answer 0 even when counting is asked for.
    return change ? statement.rowsAffected() : 0;
}
} // namespace

int TSQLQuery::execFirebird(bool countRows) {
    // A null result means the connection already runs a transaction. The statement then runs there
    // and is kept; otherwise it runs once in a new writable transaction that is committed at the
    // end.
    std::unique_ptr<fb::Transaction> own = ownTransaction(*SQLConnection, false);
    if (!own) {
        // The connection's transaction: the same text runs again on the statement already prepared.
        fb::Transaction& t = *SQLConnection->FbTransaction();
        // A new statement is prepared when none is kept, when the kept one is no longer prepared,
        // or when the text changed.
        if (!m_fbPrepared || !m_fbPrepared->prepared() || m_fbPreparedText != m_parsed.text) {
            ReleasePrepared();
            auto statement = std::make_unique<fb::Statement>(SQLConnection->FbAttachment());
            statement->prepare(t, m_parsed.text);
            m_fbPrepared = std::move(statement);
            m_fbPreparedText = m_parsed.text;
        }
        return executa(*m_fbPrepared, t, Params, countRows);
    }
    int affected = 0;
    try {
        fb::Statement statement(SQLConnection->FbAttachment());
        statement.prepare(*own, m_parsed.text);
        affected = executa(statement, *own, Params, countRows);
    } catch (...) {
        // The statement lived inside the try and is already gone. Its own transaction is rolled
        // back if still active, and the error rethrown.
        if (own->active())
            own->rollback();
        throw;
    }
    own->commit();
    return affected;
}

// A Firebird cursor fetches from the client, otherwise the QSqlQuery advances; with neither open
// there is no row.
bool TSQLQuery::Next() {
    if (m_fbCursor)
        return m_fbCursor->fetch();
    return m_query && m_query->next();
}

bool TSQLQuery::ReadRow(RowValues::Writer& row) const {
    // Without a Firebird cursor it answers false and writes nothing to the row.
    if (!m_fbCursor)
        return false;
    // Firebird's day 0 is 17 November 1858; its times count ten-thousandths of a second.
    constexpr std::int32_t firstDay = 2400001;
    const int n = m_fbCursor->columnCount();
    for (int i = 0; i < n; ++i) {
        const XSQLVAR& v = m_fbCursor->rawVar(i);
        // An indicator of -1 marks a NULL column.
        if (*v.sqlind == -1) {
            row.appendNull();
            continue;
        }
        const fb::Column& c = m_fbCursor->column(i);
        const char* data = v.sqldata;
        const bool octets = c.charsetId == 1;
        switch (c.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            std::int64_t value;
            if (c.type == SQL_SHORT)
                value = *reinterpret_cast<const ISC_SHORT*>(data);
            else if (c.type == SQL_LONG)
                value = *reinterpret_cast<const ISC_LONG*>(data);
            else
                value = *reinterpret_cast<const ISC_INT64*>(data);
            // An unscaled integer goes in as int or long. A scaled one with up to four decimals
            // becomes money in ten-thousandths, and more decimals give a double.
            if (c.scale == 0) {
                if (c.type == SQL_INT64)
                    row.appendLong(value);
                else
                    row.appendInt(std::int32_t(value));
            } else if (c.scale >= -4) {
                // Moved to four decimals: times 10^(4 + scale).
                std::int64_t tenThousandths;
                // Example: scale -2 and a raw 12345 (123.45) give unit 100 and 1234500
                // ten-thousandths.
                std::int64_t unit = 1;
                for (int k = 0; k < 4 + c.scale; ++k)
                    unit *= 10;
                // If the product overflows int64, the value goes through the QVariant path
                // instead.
                if (__builtin_mul_overflow(value, unit, &tenThousandths))
                    row.append(storedValue(m_fbCursor->value(i), m_fbDefs[size_t(i)]));
                else
                    row.appendMoney(tenThousandths);
            } else {
                row.appendDouble(m_fbCursor->scaledAsDouble(i));
            }
            break;
        }
        case SQL_FLOAT:
            row.appendDouble(double(*reinterpret_cast<const float*>(data)));
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            row.appendDouble(*reinterpret_cast<const double*>(data));
            break;
        case SQL_TEXT:
            // The buffer holds sqllen bytes; appendUtf8 cuts the decoded text to charLength()
            // characters.
            if (octets)
                row.appendBytes(data, size_t(v.sqllen));
            else
                row.appendUtf8(data, size_t(v.sqllen), c.charLength());
            break;
        case SQL_VARYING: {
            // A VARYING value starts with a two-byte length, followed by its bytes.
            const auto length = size_t(*reinterpret_cast<const ISC_SHORT*>(data));
            if (octets)
                row.appendBytes(data + sizeof(ISC_SHORT), length);
            else
                row.appendUtf8(data + sizeof(ISC_SHORT), length);
            break;
        }
        case SQL_TYPE_DATE:
            // Adding firstDay turns the client's day count into the Julian day that
            // QDate::fromJulianDay expects.
            row.appendDate(*reinterpret_cast<const ISC_DATE*>(data) + firstDay);
            break;
        case SQL_TYPE_TIME:
            // Times stay in ten-thousandths; appendTime decides between the millisecond form and
            // the finer one.
            row.appendTime(std::int32_t(*reinterpret_cast<const ISC_TIME*>(data)));
            break;
        case SQL_TIMESTAMP: {
            const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(data);
            row.appendLocalStamp(stamp->timestamp_date + firstDay, std::int32_t(stamp->timestamp_time));
            break;
        }
        case SQL_BOOLEAN:
            // Any value other than FB_FALSE reads as true.
            row.appendBool(*reinterpret_cast<const FB_BOOLEAN*>(data) != FB_FALSE);
            break;
        default:
            row.append(storedValue(m_fbCursor->value(i), m_fbDefs[size_t(i)]));
            break;
        }
    }
    return true;
}

// A Firebird cursor returns the descriptions made at open; otherwise they are built from the
// QSqlQuery's current record on every call.
std::vector<TFieldDef> TSQLQuery::ColumnDefs() const {
    if (m_fbCursor)
        return m_fbDefs;
    std::vector<TFieldDef> defs;
    if (!m_query)
        return defs;
    const QSqlRecord rec = m_query->record();
    defs.reserve(size_t(rec.count()));
    for (int i = 0; i < rec.count(); ++i)
        defs.push_back(genericDef(rec.field(i)));
    return defs;
}

int TSQLQuery::ColumnCount() const {
    if (m_fbCursor)
        return m_fbCursor->columnCount();
    return m_query ? m_query->record().count() : 0;
}

QVariant TSQLQuery::Value(int column) const {
    if (m_fbCursor) {
        const TFieldDef& d = m_fbDefs[size_t(column)];
        // Columns with more than four decimals were described as ftFloat, and their values are
        // read scaled as a double.
        if (d.DataType == TFieldType::ftFloat && d.Scale > 4 && !m_fbCursor->isNull(column))
            return m_fbCursor->scaledAsDouble(column);
        return m_fbCursor->value(column);
    }
    return m_query ? m_query->value(column) : QVariant();
}

// A query without a connection answers true here and 1 for BytesPerChar.
bool TSQLQuery::IsFirebird() const {
    return !SQLConnection || SQLConnection->IsFirebird();
}
int TSQLQuery::BytesPerChar() const {
    return SQLConnection ? SQLConnection->BytesPerChar() : 1;
}

void TSQLStoredProc::Prepare() {
    // The name must be a plain identifier, because it goes into catalogue lookups and, in
    // ExecProc, straight into the statement text.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!identifier.match(StoredProcName).hasMatch())
        throw EDatabaseError(QStringLiteral("Invalid stored procedure name '%1'").arg(StoredProcName));
    if (!SQLConnection)
        throw EDatabaseError(QStringLiteral("Missing connection"));
    TSQLQuery catalogue(SQLConnection);
    if (SQLConnection->IsFirebird()) {
        // On Firebird the name is looked up upper-case and the parameter names are trimmed.
        // Ordering by type lists those read as inputs (type 0) first.
        catalogue.SetSQL(
            QStringLiteral("select trim(rdb$parameter_name), rdb$parameter_type from rdb$procedure_parameters "
                           "where rdb$procedure_name = :NAME order by rdb$parameter_type, rdb$parameter_number"));
        catalogue.Params.ParamByName("NAME").SetAsString(StoredProcName.toUpper());
    } else {
        // On other databases IN maps to 0 and every other mode to 1, so INOUT parameters become
        // ptOutput.
        catalogue.SetSQL(QStringLiteral("select PARAMETER_NAME, case when PARAMETER_MODE = 'IN' then 0 else 1 end from "
                                        "INFORMATION_SCHEMA.PARAMETERS where SPECIFIC_NAME = :NAME and IS_RESULT = "
                                        "'NO' order by ORDINAL_POSITION"));
        catalogue.Params.ParamByName("NAME").SetAsString(StoredProcName);
    }
    TParams fresh;
    catalogue.Open();
    bool any = false;
    while (catalogue.Next()) {
        any = true;
        fresh.CreateParam(catalogue.Value(0).toString().trimmed(),
                          catalogue.Value(1).toInt() == 0 ? TParamType::ptInput : TParamType::ptOutput);
    }
    catalogue.Close();
    if (!any) {
        // A procedure without parameters still has to exist.
        TSQLQuery exists(SQLConnection);
        exists.SetSQL(SQLConnection->IsFirebird()
                          ? QStringLiteral("select 1 from rdb$procedures where rdb$procedure_name = :NAME")
                          : QStringLiteral("select 1 from INFORMATION_SCHEMA.ROUTINES where SPECIFIC_NAME = :NAME"));
        exists.Params.ParamByName("NAME").SetAsString(SQLConnection->IsFirebird() ? StoredProcName.toUpper()
                                                                                  : StoredProcName);
        exists.Open();
        bool found = exists.Next();
        exists.Close();
        if (!found)
            throw EDatabaseError(QStringLiteral("Stored procedure '%1' not found").arg(StoredProcName));
    }
    // Values already set on Params carry into the parameters read from the catalogue. The name is
    // recorded so ExecProc skips preparing again.
    fresh.AssignValues(Params);
    Params = std::move(fresh);
    m_preparedFor = StoredProcName;
}

// Tries the name as given, then with a leading @ added or removed, so "ID" finds "@ID" and the
// reverse. If neither exists, Params.ParamByName gets the original name.
TParam& TSQLStoredProc::ParamByName(const QString& name) {
    if (TParam* p = Params.FindParam(name))
        return *p;
    const QString other = name.startsWith(u'@') ? name.mid(1) : u'@' + name;
    if (TParam* p = Params.FindParam(other))
        return *p;
    return Params.ParamByName(name);
}

void TSQLStoredProc::ExecProc() {
    // Prepares again when the name changed or no parameters are known, so a procedure without
    // parameters re-reads the catalogue on every call.
    if (m_preparedFor != StoredProcName || Params.Count() == 0)
        Prepare();
    QStringList marks;
    std::vector<TParam*> inputs, outputs;
    // ptInputOutput parameters land in both lists; every parameter that is not ptInput is an
    // output.
    for (TParam& p : Params) {
        if (p.ParamType == TParamType::ptInput || p.ParamType == TParamType::ptInputOutput)
            inputs.push_back(&p);
        if (p.ParamType != TParamType::ptInput)
            outputs.push_back(&p);
    }
    TConnectionUse use(SQLConnection);
    {
        if (SQLConnection->IsFirebird()) {
            for (size_t i = 0; i < inputs.size(); ++i)
                marks << QStringLiteral("?");
            // Firebird gets one ? mark per input, in Params order, after the upper-case name;
            // outputs come back as result columns.
            QString sql = QStringLiteral("EXECUTE PROCEDURE ") + StoredProcName.toUpper();
            if (!marks.isEmpty())
                sql += u'(' + marks.join(u',') + u')';
            std::unique_ptr<fb::Transaction> own = ownTransaction(*SQLConnection, false);
            fb::Transaction* t = own ? own.get() : SQLConnection->FbTransaction();
            try {
                fb::Statement statement(SQLConnection->FbAttachment());
                statement.prepare(*t, sql);
                for (size_t i = 0; i < inputs.size(); ++i)
                    statement.bind(int(i), firebirdValue(*inputs[i]));
                statement.execute(*t);
                // Outputs are matched to result columns by order, as far as both lists go.
                for (size_t i = 0; i < outputs.size() && int(i) < statement.columnCount(); ++i)
                    outputs[i]->SetValue(statement.value(int(i)));
            } catch (...) {
                if (own && own->active())
                    own->rollback();
                throw;
            }
            if (own)
                own->commit();
        } else {
            QSqlQuery query(use.Database());
            // The {CALL} escape takes one mark for every parameter, each bound with its direction.
            // Outputs are read back from the bound values after execution.
            for (int i = 0; i < Params.Count(); ++i)
                marks << QStringLiteral("?");
            if (!query.prepare(QStringLiteral("{CALL ") + StoredProcName + u'(' + marks.join(u',') +
                               QStringLiteral(")}")))
                raise(query.lastError());
            for (int i = 0; i < Params.Count(); ++i) {
                const TParam& p = Params[i];
                QSql::ParamType dir = p.ParamType == TParamType::ptInput    ? QSql::In
                                      : p.ParamType == TParamType::ptOutput ? QSql::Out
                                                                            : QSql::InOut;
                query.bindValue(i, toMilliseconds(p.BindValue()), dir);
            }
            if (!query.exec())
                raise(query.lastError());
            for (int i = 0; i < Params.Count(); ++i)
                if (Params[i].ParamType != TParamType::ptInput)
                    Params[i].SetValue(query.boundValue(i));
        }
    }
}

} // namespace platform::data
