#pragma once

#include "platform/core/Errors.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace platform::data {

namespace fb {
class Attachment;
class Statement;
class Transaction;
struct TransactionOptions;
} // namespace fb

class TSQLQuery;

// Ordered list of name=value texts; names match without regard to case.
class TConnectionParams {
public:
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value);
    bool Contains(const QString& name) const;
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    QString Name(int i) const { return m_items[size_t(i)].first; }
    QString Value(int i) const { return m_items[size_t(i)].second; }

private:
    std::vector<std::pair<QString, QString>> m_items;
};

// A connection setting the driver cannot carry: it was refused before anything was sent. The message,
// for the operator, names the setting and what it may not hold.
class EConnectionSettingRefused : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The ODBC connection text for a SQL Server reached through FreeTDS. Every value is braced; FreeTDS
// has no escape inside braces, so a value holding '}', ';' or a control character raises
// EConnectionSettingRefused naming the setting instead of being sent.
QString odbcConnectionString(const TConnectionParams& params);

// One connection to the business database.
//
// With KeepConnection off it closes by itself when the last statement using it
// is released and no transaction is active, and it reopens on demand. Every
// opening runs AfterConnect; an error escaping that handler fails the opening
// (the link itself stays open, as it already was when the handler ran).
//
// Firebird is reached through its client library: every transaction is READ COMMITTED (record version)
// and waits at most "LockTimeout" seconds (15 when not set) for a row another transaction holds, or not
// at all with "WaitOnLocks" False; a conflict raises an error instead of waiting for ever. A statement
// run outside StartTransaction has a transaction of its own. SQL Server goes through ODBC.
class TSQLConnection {
public:
    explicit TSQLConnection(const QString& connectionName = QStringLiteral("FBConnection"));
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    QString ConnectionName;
    // "Firebird" or "MSSQL"; the function and library names are kept for
    // whoever reads them but the driver is chosen by DriverName alone.
    QString DriverName = QStringLiteral("Firebird");
    QString GetDriverFunc;
    QString LibraryName;
    QString VendorLib;
    bool LoginPrompt = false;
    bool KeepConnection = false;
    TConnectionParams Params;
    std::function<void(TSQLConnection&)> AfterConnect;

    void Open();
    void Close();
    bool Connected() const { return m_connected; }
    void SetConnected(bool value) { value ? Open() : Close(); }
    bool IsFirebird() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }
    // Inside the transaction: marks a point that RollbackToSavepoint undoes back to, without ending the
    // transaction; ReleaseSavepoint forgets the mark and keeps the work. The name is a plain identifier.
    void Savepoint(const QString& name);
    void RollbackToSavepoint(const QString& name);
    void ReleaseSavepoint(const QString& name);

    // Number of times the link was opened since this object was created.
    int OpenCount() const { return m_openCount; }

    // Used by statements: opens the link when needed and counts the user. The ODBC link is answered;
    // on Firebird the answer is empty and the statement uses FbAttachment.
    QSqlDatabase Acquire(TSQLQuery* user);
    // The open Firebird attachment, and the transaction StartTransaction began (null outside one).
    fb::Attachment& FbAttachment();
    fb::Transaction* FbTransaction() { return m_inTransaction ? m_fbTransaction.get() : nullptr; }
    // How this connection's transactions are started.
    fb::TransactionOptions FbTransactionOptions(bool readOnly) const;
    // The user is done; with KeepConnection off the link may close now.
    void Release(TSQLQuery* user);
    // The user goes away; the link stays as it is.
    void Forget(TSQLQuery* user) { m_users.erase(user); }

    // Text widths: Firebird reports byte lengths in the client character set.
    int BytesPerChar() const { return IsFirebird() ? 4 : 1; }

    // Statements prepared on this connection since it was created (Firebird).
    int PreparedCount() const;

    // Used by TStatementReuse and the statements inside it (Firebird).
    void BeginReuse();
    void EndReuse();
    bool Reusing() const { return m_reuseDepth > 0 && m_fb; }
    // A select kept by an earlier statement of the same text, taken out of the keeping; null when none.
    std::unique_ptr<fb::Statement> TakePrepared(const QString& text);
    // Keeps a prepared select, cursor closed, for the next statement of the same text; beyond the bound the
    // one used longest ago goes. Outside reuse it is simply dropped.
    void KeepPrepared(const QString& text, std::unique_ptr<fb::Statement> statement);
    // The read-only transaction the reads of a reuse share, started on first use; each reader that took it
    // gives it back with SharedReadDone, and it ends once the reuse is over and no reader holds it.
    fb::Transaction& TakeSharedRead();
    void SharedReadDone();

private:
    void closeIfIdle();
    void endSharedReadIfDone();
    void dropReuse() noexcept;

    QString m_qtName;
    bool m_connected = false;
    bool m_inTransaction = false;
    bool m_inAfterConnect = false;
    int m_openCount = 0;
    std::set<TSQLQuery*> m_users;
    std::unique_ptr<fb::Attachment> m_fb;
    std::unique_ptr<fb::Transaction> m_fbTransaction;
    int m_preparedBefore = 0; // by attachments already closed

    int m_reuseDepth = 0;
    // Kept selects, the one used last at the back.
    std::vector<std::pair<QString, std::unique_ptr<fb::Statement>>> m_kept;
    std::unique_ptr<fb::Transaction> m_sharedRead;
    int m_sharedReaders = 0;
};

// While it lives the selects on the connection keep their prepared statements (a text run again is not prepared
// again; at most KeptStatements texts) and, outside the connection's own transaction, read in one read-only
// transaction they share: for work that runs the same few reads many times over, such as recalculating every
// item of a document. When the last one goes, the statements are released and the shared transaction ends:
// nothing stays prepared between pieces of work, holding tables another workstation may need to alter. Scopes
// may nest. On SQL Server it changes nothing.
class TStatementReuse {
public:
    static constexpr int KeptStatements = 32;
    explicit TStatementReuse(TSQLConnection& connection);
    ~TStatementReuse();
    TStatementReuse(const TStatementReuse&) = delete;
    TStatementReuse& operator=(const TStatementReuse&) = delete;

private:
    TSQLConnection& m_connection;
};

// Statements in a Firebird transaction of their own beside the connection's, on its open attachment: work that
// must stay uncommitted while the connection goes on committing its other statements (a row held as a lock
// between workstations, for one). It waits for rows other transactions hold as the connection's transactions
// wait (LockTimeout, WaitOnLocks). Nothing of it is ever committed: it is rolled back at Rollback or when the
// object goes. The connection must stay open meanwhile: closing it ends the transaction. Raises EDatabaseError on
// a SQL Server connection.
class TOwnTransaction {
public:
    explicit TOwnTransaction(TSQLConnection& connection);
    ~TOwnTransaction();
    TOwnTransaction(const TOwnTransaction&) = delete;
    TOwnTransaction& operator=(const TOwnTransaction&) = delete;

    void ExecSQL(const QString& sql);
    void Rollback();

private:
    TSQLConnection& m_connection;
    std::unique_ptr<fb::Transaction> m_transaction;
};

} // namespace platform::data
