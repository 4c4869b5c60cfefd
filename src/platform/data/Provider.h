#pragma once

#include "platform/data/Fields.h"
#include "platform/data/Params.h"
#include "platform/data/RowValues.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace platform::data {

class TSQLConnection;
class TSQLQuery;

// poQuoteNames: every table and column name written back goes in double quotes, as the database
// reported it.
enum TProviderOption : unsigned { poAllowCommandText = 1, poQuoteNames = 2 };
enum class TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };

// Rows read by a provider: the column descriptions and the values in stored form.
struct TDataPacket {
    std::vector<TFieldDef> defs;
    std::vector<RowValues> rows;
};

// One row of the change log as the provider writes it.
struct TDeltaRow {
    enum Kind { Modify, Insert, Delete } kind = Modify;
    const std::vector<TField*>* fields = nullptr;
    const RowValues* oldValues = nullptr;
    const RowValues* newValues = nullptr;
};

// Reads rows for a client dataset from its statement and writes its changes
// back with parameterised INSERT, UPDATE and DELETE statements.
class TDataSetProvider {
public:
    explicit TDataSetProvider(TSQLQuery* dataSet = nullptr);
    ~TDataSetProvider();
    TDataSetProvider(const TDataSetProvider&) = delete;
    TDataSetProvider& operator=(const TDataSetProvider&) = delete;

    TSQLQuery* DataSet = nullptr;
    unsigned Options = 0;
    TUpdateMode UpdateMode = TUpdateMode::upWhereAll;
    // Table written by ApplyUpdates; empty: the first table of the statement.
    QString UpdateTableName;

    TSQLConnection* Connection() const;
    // Runs the statement (or the client's command text, when allowed) with params.
    // Both are taken by value: opening the link may run after-connect work that
    // changes the caller's own texts.
    TDataPacket GetRecords(QString commandText, TParams params);
    int Execute(QString commandText, TParams params);

    // Writes one change; throws EDatabaseError when the database refuses it or
    // when no row matched ("Record not found or changed by another user").
    void ApplyDelta(const QString& commandText, const TDeltaRow& delta);
    // Ends a run of ApplyDelta calls: the statements kept prepared for it are let go.
    void EndApply();
    // The row as the database holds it now, found by key, or nothing.
    std::optional<std::vector<QVariant>> FetchCurrent(const QString& commandText, const TDeltaRow& delta);

    QString TableName(const QString& commandText) const;
    // Primary key columns of a table, upper-case.
    QStringList KeyFields(const QString& table);

private:
    void prepareStatement(const QString& commandText, const TParams& params);
    struct Where {
        QString text;
        std::vector<QVariant> values;
    };
    Where whereClause(const QString& table, const TDeltaRow& delta, bool keyOnly);
    std::vector<TField*> writableFields(const QString& table, const TDeltaRow& delta) const;
    QString name(const QString& name) const;
    static QString tableNameOf(const QString& sql);

    // The text of an INSERT for a table, the options and the columns given values, as last made.
    struct InsertShape {
        QString table;
        unsigned options = 0;
        QStringList columns;
        QString text;
        int count = 0;
    };

    // Writes the change log: rows of the same shape reuse its prepared statement within one apply.
    std::unique_ptr<TSQLQuery> m_writer;
    QString m_ownSql;
    bool m_ownSqlSaved = false;
    // Whether the writer's parameters are P0, P1, ... in order, for the text it holds.
    bool m_writerByPosition = false;
    std::optional<InsertShape> m_insertShape;
    // The statement text whose table was found last, and the table.
    mutable std::optional<std::pair<QString, QString>> m_tableOf;
    QHash<QString, QStringList> m_keyCache;
};

// Reads the column descriptions of an open statement.
std::vector<TFieldDef> fieldDefsOf(const TSQLQuery& query);
// Converts a value as the driver gives it to the stored form of a column.
QVariant storedValue(const QVariant& raw, const TFieldDef& def);

} // namespace platform::data
