#include "platform/data/SqlQuery.h"

#include "platform/core/Errors.h"
#include "platform/data/Connection.h"

#include <QRegularExpression>
#include <QSqlError>

namespace platform::data {

namespace {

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
    return lost.match(text).hasMatch();
}

namespace {

// The error the driver reported, as the exception it is.
[[noreturn]] void raise(const QSqlError& error) {
    const QString text = errorText(error);
    if (error.type() == QSqlError::ConnectionError || isConnectionLoss(text))
        throw EConnectionLost(text);
    throw EDatabaseError(text);
}

} // namespace

TConnectionUse::TConnectionUse(TSQLConnection* connection) : m_connection(connection), m_user(connection) {
    if (m_connection)
        m_db = m_connection->Acquire(&m_user);
}

TConnectionUse::~TConnectionUse() {
    m_db = QSqlDatabase();
    if (m_connection) {
        try {
            m_connection->Release(&m_user);
        } catch (...) {
        }
    }
}

TSQLQuery::~TSQLQuery() {
    try {
        Close();
    } catch (...) {
    }
    if (SQLConnection)
        SQLConnection->Forget(this);
}

void TSQLQuery::SetSQL(const QString& sql) {
    if (Active())
        Close();
    m_sql = sql;
    m_parsed = parseSqlParams(sql);
    TParams fresh = TParams::ForStatement(m_parsed.positions);
    fresh.AssignValues(Params);
    Params = std::move(fresh);
}

void TSQLQuery::checkConnection() const {
    if (!SQLConnection)
        throw EDatabaseError(QStringLiteral("Missing connection"));
    if (m_sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
}

void TSQLQuery::prepareAndBind(QSqlQuery& query) const {
    if (!query.prepare(m_parsed.text))
        raise(query.lastError());
    for (int i = 0; i < m_parsed.positions.size(); ++i)
        query.bindValue(i, Params[i].BindValue());
}

void TSQLQuery::Open() {
    Close();
    checkConnection();
    QSqlDatabase db = SQLConnection->Acquire(this);
    try {
        auto query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        prepareAndBind(*query);
        if (!query->exec())
            raise(query->lastError());
        m_query = std::move(query);
    } catch (...) {
        db = QSqlDatabase();
        SQLConnection->Release(this);
        throw;
    }
}

void TSQLQuery::Close() {
    if (!m_query)
        return;
    m_query.reset();
    SQLConnection->Release(this);
}

int TSQLQuery::ExecSQL() {
    Close();
    checkConnection();
    TConnectionUse use(SQLConnection);
    QSqlQuery query(use.Database());
    prepareAndBind(query);
    if (!query.exec())
        raise(query.lastError());
    // Only data changes count rows; the drivers complain when asked about others.
    static const QRegularExpression dml(QStringLiteral("^\\s*(insert|update|delete|merge)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    return dml.match(m_parsed.text).hasMatch() ? query.numRowsAffected() : 0;
}

bool TSQLQuery::Next() {
    return m_query && m_query->next();
}
QSqlRecord TSQLQuery::Record() const {
    return m_query ? m_query->record() : QSqlRecord();
}
QVariant TSQLQuery::Value(int column) const {
    return m_query ? m_query->value(column) : QVariant();
}
bool TSQLQuery::IsFirebird() const {
    return !SQLConnection || SQLConnection->IsFirebird();
}
int TSQLQuery::BytesPerChar() const {
    return SQLConnection ? SQLConnection->BytesPerChar() : 1;
}

void TSQLStoredProc::Prepare() {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!identifier.match(StoredProcName).hasMatch())
        throw EDatabaseError(QStringLiteral("Invalid stored procedure name '%1'").arg(StoredProcName));
    if (!SQLConnection)
        throw EDatabaseError(QStringLiteral("Missing connection"));
    TSQLQuery catalogue(SQLConnection);
    if (SQLConnection->IsFirebird()) {
        catalogue.SetSQL(
            QStringLiteral("select trim(rdb$parameter_name), rdb$parameter_type from rdb$procedure_parameters "
                           "where rdb$procedure_name = :NAME order by rdb$parameter_type, rdb$parameter_number"));
        catalogue.Params.ParamByName(QStringLiteral("NAME")).SetAsString(StoredProcName.toUpper());
    } else {
        catalogue.SetSQL(QStringLiteral("select PARAMETER_NAME, case when PARAMETER_MODE = 'IN' then 0 else 1 end from "
                                        "INFORMATION_SCHEMA.PARAMETERS where SPECIFIC_NAME = :NAME and IS_RESULT = "
                                        "'NO' order by ORDINAL_POSITION"));
        catalogue.Params.ParamByName(QStringLiteral("NAME")).SetAsString(StoredProcName);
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
        exists.Params.ParamByName(QStringLiteral("NAME"))
            .SetAsString(SQLConnection->IsFirebird() ? StoredProcName.toUpper() : StoredProcName);
        exists.Open();
        bool found = exists.Next();
        exists.Close();
        if (!found)
            throw EDatabaseError(QStringLiteral("Stored procedure '%1' not found").arg(StoredProcName));
    }
    fresh.AssignValues(Params);
    Params = std::move(fresh);
    m_preparedFor = StoredProcName;
}

void TSQLStoredProc::ExecProc() {
    if (m_preparedFor != StoredProcName || Params.Count() == 0)
        Prepare();
    QStringList marks;
    std::vector<TParam*> inputs, outputs;
    for (TParam& p : Params) {
        if (p.ParamType == TParamType::ptInput || p.ParamType == TParamType::ptInputOutput)
            inputs.push_back(&p);
        if (p.ParamType != TParamType::ptInput)
            outputs.push_back(&p);
    }
    TConnectionUse use(SQLConnection);
    {
        QSqlQuery query(use.Database());
        if (SQLConnection->IsFirebird()) {
            for (size_t i = 0; i < inputs.size(); ++i)
                marks << QStringLiteral("?");
            QString sql = QStringLiteral("EXECUTE PROCEDURE ") + StoredProcName.toUpper();
            if (!marks.isEmpty())
                sql += u'(' + marks.join(u',') + u')';
            if (!query.prepare(sql))
                raise(query.lastError());
            for (size_t i = 0; i < inputs.size(); ++i)
                query.bindValue(int(i), inputs[i]->BindValue());
            if (!query.exec())
                raise(query.lastError());
            if (!outputs.empty() && query.next())
                for (size_t i = 0; i < outputs.size(); ++i)
                    outputs[i]->SetValue(query.value(int(i)));
        } else {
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
                query.bindValue(i, p.BindValue(), dir);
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
