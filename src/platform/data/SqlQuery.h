#pragma once

#include "platform/data/Params.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

#include <memory>

namespace platform::data {

class TSQLConnection;

// Whether a driver's error text says the link to the database broke.
bool isConnectionLoss(const QString& text);

// An SQL statement with named parameters (":NAME") on a connection.
// A select is read forward once; the statement holds the connection while open.
class TSQLQuery {
public:
    explicit TSQLQuery(TSQLConnection* connection = nullptr) : SQLConnection(connection) {}
    ~TSQLQuery();
    TSQLQuery(const TSQLQuery&) = delete;
    TSQLQuery& operator=(const TSQLQuery&) = delete;

    TSQLConnection* SQLConnection = nullptr;
    TParams Params;

    const QString& SQL() const { return m_sql; }
    // Sets the text and rebuilds Params, keeping the values of names that stay.
    void SetSQL(const QString& sql);

    void Open();
    void Close();
    bool Active() const { return bool(m_query); }
    // Executes a statement that returns no rows; answers the rows it affected.
    int ExecSQL();

    // Reading an open select.
    bool Next();
    QSqlRecord Record() const;
    QVariant Value(int column) const;
    bool IsFirebird() const;
    int BytesPerChar() const;

private:
    void prepareAndBind(QSqlQuery& query) const;
    void checkConnection() const;

    QString m_sql;
    ParsedSql m_parsed;
    std::unique_ptr<QSqlQuery> m_query;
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
    TParam& ParamByName(const QString& name) { return Params.ParamByName(name); }

private:
    QString m_preparedFor;
};

} // namespace platform::data
