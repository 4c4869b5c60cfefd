#pragma once

#include "platform/data/Fields.h"
#include "platform/data/Params.h"
#include "platform/data/RowValues.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform::data {

namespace fb {
class Statement;
class Transaction;
} // namespace fb

class TSQLConnection;

// Whether a driver's error text says the link to the database broke.
bool isConnectionLoss(const QString& text);

// An SQL statement with named parameters (":NAME") on a connection.
// A select is read forward once; the statement holds the connection while open. Outside the
// connection's transaction a statement runs in a transaction of its own: a select in a read-only one,
// ended when the statement closes; anything else in one committed when it succeeds and rolled back
// when it fails.
class TSQLQuery {
public:
    explicit TSQLQuery(TSQLConnection* connection = nullptr);
    ~TSQLQuery();
    TSQLQuery(const TSQLQuery&) = delete;
    TSQLQuery& operator=(const TSQLQuery&) = delete;
    TSQLQuery(TSQLQuery&&) = delete;

    TSQLConnection* SQLConnection = nullptr;
    TParams Params;

    const QString& SQL() const { return m_sql; }
    // Sets the text and rebuilds Params, keeping the values of names that stay.
    void SetSQL(const QString& sql);

    void Open();
    void Close();
    bool Active() const { return bool(m_query) || bool(m_fbCursor); }
    // Executes a statement that returns no rows; answers the rows it affected. Inside the connection's
    // transaction (StartTransaction) a text run again is not prepared again: the prepared statement stays
    // with the query until ReleasePrepared, another text, or the query goes.
    int ExecSQL();
    // ExecSQL for a caller that needs no count of the rows affected, which costs the database a question.
    void ExecSQLUncounted();
    void ReleasePrepared();

    // Reading an open select.
    bool Next();
    // The columns of the open select, as the database describes them.
    std::vector<TFieldDef> ColumnDefs() const;
    int ColumnCount() const;
    QVariant Value(int column) const;
    // Writes the current row into a row store straight from the engine's form, as the provider stores
    // each column (see storedValue); false when this connection cannot, and Value() is the way.
    bool ReadRow(RowValues::Writer& row) const;
    bool IsFirebird() const;
    int BytesPerChar() const;

private:
    void prepareAndBind(QSqlQuery& query) const;
    void checkConnection() const;
    void openFirebird();
    int exec(bool countRows);
    int execFirebird(bool countRows);

    QString m_sql;
    ParsedSql m_parsed;
    std::unique_ptr<QSqlQuery> m_query;
    // Firebird: the open select, the transaction of its own when it has one, and how its columns read.
    std::unique_ptr<fb::Statement> m_fbCursor;
    std::unique_ptr<fb::Transaction> m_fbOwnTransaction;
    // The open select reads in the shared transaction of a statement reuse; its text, to keep it by.
    bool m_fbSharedRead = false;
    QString m_fbCursorText;
    std::vector<TFieldDef> m_fbDefs;
    // Firebird: the statement ExecSQL prepared inside the connection's transaction, and its text.
    std::unique_ptr<fb::Statement> m_fbPrepared;
    QString m_fbPreparedText;
};

// Holds the connection open (running its after-connect work if it was closed)
// for as long as it lives, so that a piece of work does not reopen it per statement.
class TConnectionUse {
public:
    explicit TConnectionUse(TSQLConnection* connection);
    ~TConnectionUse();
    TConnectionUse(const TConnectionUse&) = delete;
    TConnectionUse& operator=(const TConnectionUse&) = delete;
    QSqlDatabase Database() const { return m_db; }

private:
    TSQLConnection* m_connection;
    TSQLQuery m_user;
    QSqlDatabase m_db;
};

// A stored procedure called with its input parameters; output parameters are
// filled after ExecProc. Parameter names come from the database catalogue.
class TSQLStoredProc {
public:
    explicit TSQLStoredProc(TSQLConnection* connection = nullptr) : SQLConnection(connection) {}

    TSQLConnection* SQLConnection = nullptr;
    QString StoredProcName;
    TParams Params;

    // Reads the parameter list from the catalogue (done by ExecProc when Params is empty).
    void Prepare();
    void ExecProc();
    // A name may be given with or without the "@" SQL Server writes before a procedure's parameters: the same
    // parameter is meant on either database.
    TParam& ParamByName(const QString& name);
    // The same for a name written in the source, ParamByName("VALOR"): read as UTF-8 up to its end.
    template <std::size_t N> TParam& ParamByName(const char (&name)[N]) {
        return ParamByName(QString::fromUtf8(QByteArrayView(name)));
    }

private:
    QString m_preparedFor;
};

} // namespace platform::data
