#pragma once

#include "platform/core/Errors.h"
#include "platform/data/SqlTime.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A thin layer over the Firebird client library (ibase.h): one attachment, its transactions and its
// statements, with values converted to and from QVariant. Not thread-safe: an Attachment and everything
// made on it are used by one thread at a time. Different attachments may live on different threads.
namespace platform::data::fb {

// Another transaction holds the row (lock conflict, update conflict, deadlock, lock time-out). The message
// starts with a sentence for the operator, followed on the next lines by Firebird's own text.
class ELockConflict : public platform::EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// What the client library reports in a status vector, one fb_interpret() line per message, never empty.
QString statusText(const ISC_STATUS* status);
// True when the status holds a network failure or a shutdown: the link to the database is gone.
bool isConnectionLost(const ISC_STATUS* status);
// True when the status holds a lock conflict, an update conflict, a deadlock or a lock time-out.
bool isLockConflict(const ISC_STATUS* status);
// Raises EConnectionLost, ELockConflict or EDatabaseError for a failed call.
[[noreturn]] void throwStatus(const ISC_STATUS* status);

struct AttachOptions {
    QString database; // a file path, or "host/port:path" through a server
    QString user;
    QString password;
    QString role;
};

// Always READ COMMITTED + RECORD_VERSION. A lock time-out above zero waits that many seconds for a
// row held by another transaction; zero gives up at once (NO WAIT).
struct TransactionOptions {
    bool readOnly = false;
    int lockTimeoutSeconds = 15;
};

class Transaction;
class Statement;

// One database attachment, with UTF8 as the client character set. Transactions and statements made on it
// are tracked: detaching rolls back the active transactions and drops the prepared statements, and they
// may outlive the Attachment object (they raise EDatabaseError when used after it is gone).
class Attachment {
public:
    Attachment() = default;
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    void attach(const AttachOptions& options);
    // Rolls back what is still open and detaches; failures are ignored.
    void detach() noexcept;
    bool attached() const { return m_handle != 0; }
    isc_db_handle* handle() { return &m_handle; }
    // Statements prepared on it so far.
    int preparedCount() const { return m_preparedCount; }

private:
    friend class Transaction;
    friend class Statement;

    isc_db_handle m_handle = 0;
    int m_preparedCount = 0;
    std::vector<Transaction*> m_transactions;
    std::vector<Statement*> m_statements;
};

class Transaction {
public:
    explicit Transaction(Attachment& attachment);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start(const TransactionOptions& options = {});
    // A commit refused by the database leaves the transaction active, to be rolled back; a lost link ends it.
    void commit();
    // The transaction is over afterwards even when the call fails.
    void rollback();
    bool active() const { return m_handle != 0; }
    isc_tr_handle* handle() { return &m_handle; }

private:
    friend class Attachment;
    void end() noexcept;
    Attachment& attachment() const;

    Attachment* m_attachment;
    isc_tr_handle m_handle = 0;
};

// A parameter or a column as the database describes it.
struct Column {
    QString name;
    QString alias;
    QString relation;
    short type = 0;    // SQL_xxx without the null bit
    short subType = 0; // CHAR/VARCHAR: character set and collation; BLOB: blob sub-type; NUMERIC 1, DECIMAL 2
    short scale = 0;   // numeric scale (zero or negative); zero for other types
    short length = 0;  // bytes
    bool nullable = false;
    short charsetId = 0; // CHAR/VARCHAR and text BLOB; 1 is OCTETS
    // Declared characters of a CHAR/VARCHAR: its bytes over the bytes per character of its character set.
    int charLength() const;
};

// One DSQL statement with positional '?' parameters, SQL dialect 3.
//
// Values: SMALLINT/INTEGER -> int, BIGINT -> qlonglong, scaled integers (NUMERIC/DECIMAL) -> Currency (exact
// down to four decimals, rounded half to even below that), FLOAT/DOUBLE -> double, CHAR/VARCHAR -> QString
// (CHAR cut to its declared characters), OCTETS -> QByteArray, DATE -> QDate, TIME -> QTime, TIMESTAMP ->
// QDateTime (local time), or SqlTime / SqlTimeStamp for a time with a digit below the millisecond (see SqlTime.h),
// text BLOB -> QString, other BLOB -> QByteArray, BOOLEAN -> bool, NULL -> QVariant(). Parameters take the same
// kinds, a time or timestamp to the ten-thousandth of a second from SqlTime / SqlTimeStamp or a text.
//
// The transaction given to execute() must stay active while rows are fetched and BLOB values read.
class Statement {
public:
    enum class Kind { Select, SelectForUpdate, Insert, Update, Delete, ExecProcedure, Ddl, Other };

    explicit Statement(Attachment& attachment);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Replaces whatever was prepared before. Every parameter starts NULL.
    void prepare(Transaction& transaction, const QString& sql);
    bool prepared() const { return m_handle != 0; }
    Kind kind() const { return m_kind; }

    int paramCount() const { return int(m_params.size()); }
    const Column& param(int i) const;
    // Converts value to the described type of parameter i (counted from 0); an invalid or null QVariant is
    // NULL. A value that does not fit raises EDatabaseError naming the parameter by its position counted
    // from 1, as the '?' stand in the text. Bound values stay for the next executions.
    void bind(int i, const QVariant& value);

    // A select opens its cursor; a statement with outputs (EXECUTE PROCEDURE, RETURNING) fills the current
    // row; anything else just runs.
    void execute(Transaction& transaction);
    // Moves to the next row of the open cursor; false at the end, with the cursor closed.
    bool fetch();
    // Closes the open cursor, if any; the statement stays prepared.
    void close();
    int rowsAffected() const;

    int columnCount() const { return int(m_columns.size()); }
    const Column& column(int i) const;
    bool isNull(int col) const;
    QVariant value(int col) const;
    // The date and time parts of a DATE, TIME or TIMESTAMP column, by plain arithmetic (no time zone).
    QDate dateOf(int col) const;
    QTime timeOf(int col) const;
    // The fraction of the second of a TIME or TIMESTAMP column in ten-thousandths (0 to 9999).
    int timeTenThousandths(int col) const;
    // The time of a TIME or TIMESTAMP column to the ten-thousandth of a second; midnight for NULL.
    SqlTime exactTimeOf(int col) const;
    // The current row's variable of a column as the client library filled it, for readers that decode the
    // engine's form themselves.
    const XSQLVAR& rawVar(int col) const { return currentVar(col); }
    // A scaled integer column (NUMERIC/DECIMAL) as a floating-point number: for scales finer than the four
    // decimals value() keeps.
    double scaledAsDouble(int col) const;

private:
    friend class Attachment;

    // An XSQLDA with the data and null indicators of its variables.
    struct Area {
        std::vector<std::max_align_t> header;
        std::vector<std::max_align_t> data;
        std::vector<short> nulls;
        XSQLDA* sqlda() { return header.empty() ? nullptr : reinterpret_cast<XSQLDA*>(header.data()); }
        const XSQLDA* sqlda() const {
            return header.empty() ? nullptr : reinterpret_cast<const XSQLDA*>(header.data());
        }
        void resize(int count);
        void allocate(bool input);
        XSQLVAR& var(int i) { return sqlda()->sqlvar[i]; }
        const XSQLVAR& var(int i) const { return sqlda()->sqlvar[i]; }
    };

    Attachment& attachment() const;
    void describe(Area& area, std::vector<Column>& columns, bool input);
    void drop() noexcept;
    void closeCursor(bool quiet);
    void writeBlobs(Transaction& transaction);
    const XSQLVAR& currentVar(int col) const;
    // The time of day of a TIME or TIMESTAMP column in the engine's units (1/10000 s); none for NULL.
    std::optional<std::int64_t> timeUnitsOf(int col) const;
    QByteArray readBlob(const ISC_QUAD& id) const;

    Attachment* m_attachment;
    isc_stmt_handle m_handle = 0;
    Kind m_kind = Kind::Other;
    Area m_in;
    Area m_out;
    std::vector<Column> m_params;
    std::vector<Column> m_columns;
    std::vector<std::optional<QByteArray>> m_blobParams; // contents waiting to become BLOBs at execute()

    isc_tr_handle m_readTransaction = 0; // the transaction of the last execute, for BLOB reads
    bool m_cursorOpen = false;
    bool m_hasRow = false;
};

} // namespace platform::data::fb
