/*
 * Manages a database link that is either Firebird, through an fb::Attachment with one held
 * fb::Transaction, or SQL Server, through Qt's QODBC driver and a FreeTDS connection string.
 * Queries call Acquire and Release around their work, and closeIfIdle drops the link once nothing
 * holds it: no users, no transaction, no reuse scope, no running AfterConnect, and KeepConnection
 * off. A TStatementReuse scope keeps prepared statements by their text, plus one shared read-only
 * transaction, until the outermost scope ends. Savepoints run as statements inside the
 * connection's transaction, while TOwnTransaction opens a separate Firebird transaction on the
 * same attachment.
 */
#include "platform/data/Connection.h"

#include "platform/core/Errors.h"
#include "platform/data/FbClient.h"
#include "platform/data/SqlQuery.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUuid>

#include <ctime>

namespace platform::data {

// Names match ignoring case. An absent name answers an empty string, so a missing setting reads
// the same as an empty one.
QString TConnectionParams::Values(const QString& name) const {
    for (const auto& [n, v] : m_items)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// The first entry whose name matches ignoring case gets the new value and keeps its original
// spelling; an unknown name is appended at the end.
void TConnectionParams::SetValues(const QString& name, const QString& value) {
    for (auto& item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    m_items.emplace_back(name, value);
}

bool TConnectionParams::Contains(const QString& name) const {
    for (const auto& item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The Qt registration name adds a fresh UUID, so two connections with the same ConnectionName
// never share a QSqlDatabase entry.
TSQLConnection::TSQLConnection(const QString& connectionName)
    : ConnectionName(connectionName),
      m_qtName(connectionName + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Close can throw from a statement or the detach, and nothing may leave a destructor. The
// registration is removed here as well because Close returns early when not connected.
TSQLConnection::~TSQLConnection() {
    try {
        Close();
    } catch (...) {
    }
    if (QSqlDatabase::contains(m_qtName))
        QSqlDatabase::removeDatabase(m_qtName);
}

namespace {
// The C library looks the local time zone up again on every conversion when TZ is not set (one stat of
// /etc/localtime per timestamp read). Naming the zone file it already uses makes it read it once.
void keepTheTimeZoneLoaded() {
    // The static initialiser makes the check run once per process, on the first Firebird open.
    static const bool done = [] {
        if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
        return true;
    }();
    (void)done;
}
} // namespace

// Any driver name other than MSSQL, an empty one included, counts as Firebird.
bool TSQLConnection::IsFirebird() const {
    return DriverName.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) != 0;
}

namespace {
// ODBC attribute values are wrapped in braces. FreeTDS reads a braced value up to the first '}' and
// knows no escape for it, so a value holding '}' or ';' (or a control character) could add attributes
// of its own: such a value is refused instead of sent.
QString odbcValue(const QString& value, const char* what) {
    // For example, a password "a}b" throws and names "senha", while "abc" becomes "{abc}".
    for (const QChar c : value)
        if (c == u'}' || c == u';' || c.unicode() < 32)
            throw EConnectionSettingRefused(
                QStringLiteral("O valor de \"%1\" da conexão com o SQL Server não pode conter \"}\", "
                               "\";\" nem caracteres de controle.")
                    .arg(QString::fromUtf8(what)));
    return u'{' + value + u'}';
}
} // namespace

QString odbcConnectionString(const TConnectionParams& Params) {
    QString host = Params.Values(QStringLiteral("HostName"));
    QString port;
    // "host,port" as SQL Server tools write it.
    if (int comma = host.lastIndexOf(u','); comma > 0) {
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    QString s = QStringLiteral("DRIVER={FreeTDS};SERVER=") + odbcValue(host, "servidor") + u';';
    if (!port.isEmpty())
        s += QStringLiteral("PORT=") + odbcValue(port, "porta") + u';';
    s += QStringLiteral("DATABASE=") + odbcValue(Params.Values(QStringLiteral("Database")), "banco de dados") + u';';
    s += QStringLiteral("UID=") + odbcValue(Params.Values(QStringLiteral("User_Name")), "usuário") + u';';
    s += QStringLiteral("PWD=") + odbcValue(Params.Values(QStringLiteral("Password")), "senha") + u';';
    s += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    return s;
}

void TSQLConnection::Open() {
    // A second Open on a live link does nothing.
    if (m_connected)
        return;
    if (IsFirebird()) {
        keepTheTimeZoneLoaded();
        auto attachment = std::make_unique<fb::Attachment>();
        // The database setting is handed over as given: a file path or any
        // server form ("host/port:path") the Firebird client understands.
        attachment->attach({Params.Values(QStringLiteral("Database")), Params.Values(QStringLiteral("User_Name")),
                            Params.Values(QStringLiteral("Password")), Params.Values(QStringLiteral("RoleName"))});
        // The attachment is stored only after attach succeeded, so a failed attach leaves m_fb
        // empty and the link closed.
        m_fb = std::move(attachment);
        m_fbTransaction = std::make_unique<fb::Transaction>(*m_fb);
    } else {
        // A registration left from an earlier open is dropped so addDatabase starts afresh.
        if (QSqlDatabase::contains(m_qtName))
            QSqlDatabase::removeDatabase(m_qtName);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_qtName);
        db.setDatabaseName(odbcConnectionString(Params));
        if (!db.isValid())
            throw EDatabaseError(QStringLiteral("The database driver for %1 is not available.").arg(DriverName));
        if (!db.open()) {
            QString message = db.lastError().text().trimmed();
            // The handle is released before removeDatabase, because Qt expects no copies alive
            // when a registration goes.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            if (isConnectionLoss(message))
                throw EConnectionLost(message);
            throw EDatabaseError(message.isEmpty() ? QStringLiteral("Unable to open the database.") : message);
        }
    }
    m_connected = true;
    ++m_openCount;
    if (AfterConnect) {
        // While the handler runs, closeIfIdle leaves the link open even if the queries inside it
        // release their last hold. The flag is cleared on a throw as well, and the link stays open
        // in that case.
        m_inAfterConnect = true;
        try {
            AfterConnect(*this);
        } catch (...) {
            m_inAfterConnect = false;
            throw;
        }
        m_inAfterConnect = false;
    }
}

void TSQLConnection::Close() {
    if (!m_connected)
        return;
    // Statements still open on the link are closed with it.
    auto users = m_users;
    for (TSQLQuery* q : users) {
        try {
            q->Close();
        } catch (const EDatabaseError&) {
            // The link goes anyway.
        }
    }
    m_users.clear();
    if (m_fb) {
        // Kept statements and the shared read belong to this attachment, so they go before it
        // detaches. Its prepared count moves into m_preparedBefore, so PreparedCount keeps growing
        // across reconnects.
        dropReuse();
        m_preparedBefore += m_fb->preparedCount();
        m_fbTransaction.reset();
        m_fb->detach();
        m_fb.reset();
    } else {
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        if (m_inTransaction)
            db.rollback();
        db.close();
    }
    m_inTransaction = false;
    m_connected = false;
    if (QSqlDatabase::contains(m_qtName))
        QSqlDatabase::removeDatabase(m_qtName);
}

fb::Attachment& TSQLConnection::FbAttachment() {
    if (!m_fb)
        throw EDatabaseError(QStringLiteral("The connection is not open."));
    return *m_fb;
}

fb::TransactionOptions TSQLConnection::FbTransactionOptions(bool readOnly) const {
    fb::TransactionOptions o;
    o.readOnly = readOnly;
    bool ok = false;
    const int seconds = Params.Values(QStringLiteral("LockTimeout")).trimmed().toInt(&ok);
    // LockTimeout "30" gives 30, while "abc" or "-5" gives 15. WaitOnLocks "false" in any case
    // forces 0 whatever LockTimeout says.
    o.lockTimeoutSeconds = ok && seconds >= 0 ? seconds : 15;
    if (Params.Values(QStringLiteral("WaitOnLocks")).trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) ==
        0)
        o.lockTimeoutSeconds = 0;
    return o;
}

QSqlDatabase TSQLConnection::Acquire(TSQLQuery* user) {
    Open();
    m_users.insert(user);
    // A Firebird link answers an invalid QSqlDatabase, since its statements go through the
    // attachment instead.
    return m_fb ? QSqlDatabase() : QSqlDatabase::database(m_qtName, false);
}

void TSQLConnection::Release(TSQLQuery* user) {
    m_users.erase(user);
    closeIfIdle();
}

void TSQLConnection::closeIfIdle() {
    if (KeepConnection || !m_connected || m_inTransaction || m_inAfterConnect || !m_users.empty() || m_reuseDepth > 0)
        return;
    Close();
}

int TSQLConnection::PreparedCount() const {
    return m_preparedBefore + (m_fb ? m_fb->preparedCount() : 0);
}

void TSQLConnection::BeginReuse() {
    Open();
    ++m_reuseDepth;
}

void TSQLConnection::EndReuse() {
    // Only the outermost EndReuse frees the kept statements and the shared read. A call at depth 0
    // is ignored.
    if (m_reuseDepth == 0 || --m_reuseDepth > 0)
        return;
    m_kept.clear();
    endSharedReadIfDone();
    closeIfIdle();
}

std::unique_ptr<fb::Statement> TSQLConnection::TakePrepared(const QString& text) {
    // The search runs from the newest entry, so the most recently kept statement with that text is
    // handed out. The caller then owns it; nullptr means none was kept.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (it->first == text) {
            std::unique_ptr<fb::Statement> statement = std::move(it->second);
            // std::next(it).base() is the forward iterator to the same element as the reverse
            // iterator it.
            m_kept.erase(std::next(it).base());
            return statement;
        }
    }
    return nullptr;
}

void TSQLConnection::KeepPrepared(const QString& text, std::unique_ptr<fb::Statement> statement) {
    // Statements are kept only inside a reuse scope and only when prepared. At the cap the oldest
    // is evicted first.
    if (!Reusing() || !statement || !statement->prepared())
        return;
    if (m_kept.size() >= size_t(TStatementReuse::KeptStatements))
        m_kept.erase(m_kept.begin());
    m_kept.emplace_back(text, std::move(statement));
}

fb::Transaction& TSQLConnection::TakeSharedRead() {
    // A new read-only transaction starts when none exists or the last one ended. Each taker must
    // pair this with SharedReadDone.
    if (!m_sharedRead || !m_sharedRead->active()) {
        auto t = std::make_unique<fb::Transaction>(FbAttachment());
        t->start(FbTransactionOptions(true));
        m_sharedRead = std::move(t);
    }
    ++m_sharedReaders;
    return *m_sharedRead;
}

void TSQLConnection::SharedReadDone() {
    if (m_sharedReaders > 0)
        --m_sharedReaders;
    endSharedReadIfDone();
}

void TSQLConnection::endSharedReadIfDone() {
    // The shared transaction outlives its last reader while a reuse scope is still open.
    if (m_reuseDepth > 0 || m_sharedReaders > 0 || !m_sharedRead)
        return;
    std::unique_ptr<fb::Transaction> t = std::move(m_sharedRead);
    // It only read: a commit that fails loses nothing, and the transaction ends either way.
    try {
        if (t->active())
            t->commit();
    } catch (const EDatabaseError&) {
        try {
            t->rollback();
        } catch (const EDatabaseError&) {
        }
    }
}

void TSQLConnection::dropReuse() noexcept {
    m_kept.clear();
    m_sharedRead.reset();
    m_sharedReaders = 0;
}

TStatementReuse::TStatementReuse(TSQLConnection& connection) : m_connection(connection) {
    m_connection.BeginReuse();
}

TStatementReuse::~TStatementReuse() {
    try {
        m_connection.EndReuse();
    } catch (...) {
        // Closing an idle link may fail; the reuse is over all the same.
    }
}

void TSQLConnection::StartTransaction() {
    // Nested transactions are refused. Opening the link comes after the check, so a refusal leaves
    // the link untouched.
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("A transaction is already active."));
    Open();
    if (m_fb) {
        m_fbTransaction->start(FbTransactionOptions(false));
    } else {
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        if (!db.transaction()) {
            const QString message = db.lastError().text();
            if (isConnectionLoss(message))
                throw EConnectionLost(message);
            throw EDatabaseError(message);
        }
    }
    m_inTransaction = true;
}

void TSQLConnection::Commit() {
    if (!m_inTransaction)
        return;
    // The flag is cleared before committing, so every exit path's closeIfIdle or Close sees no
    // transaction and may close the link.
    m_inTransaction = false;
    if (m_fb) {
        try {
            m_fbTransaction->commit();
        } catch (const EConnectionLost&) {
            // A lost link is closed entirely, so the next Open reconnects.
            Close();
            throw;
        } catch (...) {
            // A refused commit leaves the work undone.
            m_fbTransaction->rollback();
            closeIfIdle();
            throw;
        }
        closeIfIdle();
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
    bool ok = db.commit();
    QString message = db.lastError().text();
    // The handle is released before Close or closeIfIdle may remove the registration.
    db = QSqlDatabase();
    if (!ok) {
        if (isConnectionLoss(message)) {
            Close();
            throw EConnectionLost(message);
        }
        closeIfIdle();
        throw EDatabaseError(message);
    }
    closeIfIdle();
}

void TSQLConnection::Rollback() {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (m_fb) {
        try {
            m_fbTransaction->rollback();
        } catch (const EDatabaseError&) {
            // The transaction is over either way; a broken link shows on the next statement.
        }
    } else {
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        db.rollback();
    }
    closeIfIdle();
}

TOwnTransaction::TOwnTransaction(TSQLConnection& connection) : m_connection(connection) {
    // The transaction runs beside the connection's own one, on the same attachment. FbAttachment
    // throws if the link is not open.
    if (!connection.IsFirebird())
        throw EDatabaseError(QStringLiteral("A transaction of its own needs a Firebird connection."));
    m_transaction = std::make_unique<fb::Transaction>(connection.FbAttachment());
    m_transaction->start(connection.FbTransactionOptions(false));
}

// Work neither committed nor rolled back by the owner is undone here. Errors are swallowed because
// this is a destructor.
TOwnTransaction::~TOwnTransaction() {
    try {
        Rollback();
    } catch (...) {
    }
}

void TOwnTransaction::ExecSQL(const QString& sql) {
    if (!m_transaction->active())
        throw EDatabaseError(QStringLiteral("The transaction is over."));
    fb::Statement statement(m_connection.FbAttachment());
    statement.prepare(*m_transaction, sql);
    statement.execute(*m_transaction);
}

void TOwnTransaction::Rollback() {
    if (m_transaction->active())
        m_transaction->rollback();
}

namespace {
// Going through TSQLQuery on this connection makes the statement run in the connection's active
// transaction.
void runInTransaction(TSQLConnection& connection, const QString& sql) {
    TSQLQuery statement(&connection);
    statement.SetSQL(sql);
    statement.ExecSQL();
}

void checkSavepoint(const TSQLConnection& connection, const QString& name) {
    if (!connection.InTransaction())
        throw EDatabaseError(QStringLiteral("A savepoint needs an active transaction."));
    // The name is appended to the statement text as given, so only a letter followed by up to 30
    // letters, digits or underscores passes. "SP_1" is accepted; "1SP" and "a-b" are refused.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    if (!identifier.match(name).hasMatch())
        throw EDatabaseError(QStringLiteral("'%1' is not a valid savepoint name.").arg(name));
}
} // namespace

void TSQLConnection::Savepoint(const QString& name) {
    checkSavepoint(*this, name);
    // Firebird runs SAVEPOINT name, and SQL Server runs SAVE TRANSACTION name.
    runInTransaction(*this, (IsFirebird() ? QStringLiteral("SAVEPOINT ") : QStringLiteral("SAVE TRANSACTION ")) + name);
}

void TSQLConnection::RollbackToSavepoint(const QString& name) {
    checkSavepoint(*this, name);
    runInTransaction(
        *this,
        (IsFirebird() ? QStringLiteral("ROLLBACK TO SAVEPOINT ") : QStringLiteral("ROLLBACK TRANSACTION ")) + name);
}

void TSQLConnection::ReleaseSavepoint(const QString& name) {
    checkSavepoint(*this, name);
    // SQL Server keeps its savepoints until the transaction ends.
    if (IsFirebird())
        runInTransaction(*this, QStringLiteral("RELEASE SAVEPOINT ") + name);
}

} // namespace platform::data
