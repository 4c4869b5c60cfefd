/*
 * Checks the Firebird client wrapper of Attachment, Transaction and Statement against embedded
 * databases, and in one test against a separate server process. Values bound through parameters
 * are read back through Statement and compared with QIBASE's reading of the same rows. Other tests
 * cover refused parameters, statement kinds and row counts, what objects do once their attachment
 * is gone, lock conflicts between two attachments, and a lost server. Each Statement is made on an
 * attachment and then prepared, bound and executed in a started transaction on that attachment.
 * Errors arrive as EDatabaseError or its subclasses ELockConflict and EConnectionLost.
 */
#include "FirebirdFixture.h"

#include "platform/core/Currency.h"
#include "platform/data/FbClient.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <cmath>
#include <future>

using namespace platform::data::fb;
using platform::Currency;
using platform::EConnectionLost;
using platform::EDatabaseError;
using platform::data::SqlTime;
using platform::data::SqlTimeStamp;

namespace {

// Attaches as SYSDBA with the password the fixture gives, so every attachment in these tests uses
// the same credentials. The last field is left empty.
AttachOptions optionsFor(const QString& database) {
    return {database, QStringLiteral("SYSDBA"), FirebirdDatabase::administratorPassword(), QString()};
}

// Wraps a raw Currency value, which carries four decimals: money(125000) is 12.5 and money(1) is
// 0.0001.
QVariant money(std::int64_t raw) {
    return QVariant::fromValue(Currency::FromRaw(raw));
}

// Describes a value for failure messages. Byte arrays are given by size only, because the 200 KiB
// BLOB would flood the output. Other values show their type name and at most 60 characters of
// text.
std::string show(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Currency>())
        return "Currency " + v.value<Currency>().ToString().toStdString();
    if (v.metaType().id() == QMetaType::QByteArray)
        return "QByteArray of " + std::to_string(v.toByteArray().size()) + " bytes";
    return std::string(v.typeName() ? v.typeName() : "invalid") + " " + v.toString().left(60).toStdString();
}

// An embedded database and one attachment to it, with a transaction that waits one second at most.
class FbClientTest : public ::testing::Test {
protected:
    // Every test starts attached and inside an open transaction, so run() and statements can be
    // used at once.
    void SetUp() override {
        attachment.attach(optionsFor(db.path()));
        transaction.start({false, 1});
    }

    // Runs sql in the fixture's transaction.
    void run(const QString& sql) {
        // A fresh Statement for each call, prepared and executed in the one fixture transaction;
        // nothing is committed here.
        Statement s(attachment);
        s.prepare(transaction, sql);
        s.execute(transaction);
    }

    // Declared before the attachment and the transaction, so the database exists before SetUp
    // attaches to it.
    FirebirdDatabase db;
    Attachment attachment;
    // Tied to the attachment at construction, so it must be declared after it.
    Transaction transaction{attachment};
};

// One column of the value table: its SQL type, what is passed to bind, and what Statement::value
// must return.
struct ValueCase {
    const char* column;
    const char* type;
    QVariant bound;
    QVariant expected;
};

// What the database keeps of each bound value, read back here and through QIBASE.
TEST_F(FbClientTest, ValuesGoInThroughParametersAndComeBackTyped) {
    // 200 KiB whose bytes depend on their position, so any shifted or repeated segment changes the
    // comparison.
    QByteArray binary(200 * 1024, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7 + i / 256) & 0xff);
    // At least 70000 characters of accented letters, curly quotes and dashes, all of which the
    // WIN1252 text column can hold.
    QString longText;
    while (longText.size() < 70000)
        longText += QStringLiteral("Linha %1: ação, pão, “aspas” — fim.\n").arg(longText.size());
    const QVariant ts = QVariant::fromValue(SqlTimeStamp(QDate(2026, 12, 16), SqlTime(10, 11, 12, 3456)));
    // The expected types show a rule: a time whose fraction is a whole number of milliseconds
    // comes back as QTime or QDateTime, otherwise as SqlTime or SqlTimeStamp (3456 ten-thousandths
    // stays exact). Scaled numerics come back as Currency rounded to four decimals, with ties
    // going to the even digit: 1.23455 gives 1.2346, and -1.23445 gives -1.2344. CHAR values come
    // back padded with blanks to the column length. 1858-11-16 lies just before the day Firebird
    // counts dates from, so its day number is negative.
    const ValueCase cases[] = {
        {"C_SMALL", "smallint", -32768, -32768},
        {"C_INT", "integer", QStringLiteral("2147483647"), 2147483647},
        {"C_BIG", "bigint", qlonglong(-9223372036854775807LL - 1), qlonglong(-9223372036854775807LL - 1)},
        {"C_N152", "numeric(15,2)", QStringLiteral("12.5"), money(125000)},
        {"C_N184", "numeric(18,4)", money(-123456789012345678), money(-123456789012345678)},
        {"C_N42", "numeric(4,2)", -3.25, money(-32500)},
        {"C_N186", "numeric(18,6)", QStringLiteral("1.234565"), money(12346)},
        {"C_N186_TIE_UP", "numeric(18,6)", QStringLiteral("1.234550"), money(12346)},
        {"C_N186_TIE_DOWN", "numeric(18,6)", QStringLiteral("-1.234450"), money(-12344)},
        {"C_DOUBLE", "double precision", 3.141592653589793, 3.141592653589793},
        {"C_FLOAT", "float", 1.5, 1.5},
        {"C_CHAR", "char(3)", QStringLiteral("aé"), QStringLiteral("aé ")},
        {"C_CHAR_UTF8", "char(2) character set utf8", QStringLiteral("😀"), QStringLiteral("😀 ")},
        {"C_VARCHAR", "varchar(40)", QStringLiteral("Açúcar não é sal — ÿ"), QStringLiteral("Açúcar não é sal — ÿ")},
        {"C_OCTETS", "varchar(4) character set octets", QByteArray("\x00\xff\x10", 3), QByteArray("\x00\xff\x10", 3)},
        {"C_DATE", "date", QDate(2026, 12, 16), QDate(2026, 12, 16)},
        {"C_DATE_OLD", "date", QStringLiteral("1858-11-16"), QDate(1858, 11, 16)},
        {"C_TIME", "time", QStringLiteral("10:11:12.3456"), QVariant::fromValue(SqlTime(10, 11, 12, 3456))},
        {"C_TIME_MS", "time", QTime(23, 59, 59, 999), QTime(23, 59, 59, 999)},
        {"C_TS", "timestamp", QStringLiteral("2026-12-16 10:11:12.3456"), ts},
        {"C_TS_EXACT", "timestamp", ts, ts},
        {"C_TS_OLD", "timestamp", QDateTime(QDate(1700, 2, 28), QTime(23, 59, 59, 999), Qt::LocalTime),
         QDateTime(QDate(1700, 2, 28), QTime(23, 59, 59, 999), Qt::LocalTime)},
        {"C_TEXT", "blob sub_type 1", longText, longText},
        {"C_BLOB", "blob", binary, binary},
        {"C_EMPTY_BLOB", "blob", QByteArray(""), QByteArray("")},
        {"C_BOOL", "boolean", true, true},
    };
    // One column per case after the key, so a single row holds every value.
    QStringList ddl{QStringLiteral("ID integer not null primary key")}, names;
    for (const ValueCase& c : cases) {
        ddl << QStringLiteral("%1 %2").arg(QLatin1String(c.column), QLatin1String(c.type));
        names << QLatin1String(c.column);
    }
    db.exec(QStringLiteral("create table FBC_VALOR (%1)").arg(ddl.join(u", ")));

    Statement insert(attachment);
    // One "?" for ID plus ", ?" per column gives names.size() + 1 placeholders, which the next
    // line checks.
    insert.prepare(transaction, QStringLiteral("insert into FBC_VALOR (ID, %1) values (?%2)")
                                    .arg(names.join(u", "), QStringLiteral(", ?").repeated(names.size())));
    ASSERT_EQ(insert.paramCount(), names.size() + 1);
    // Row 1 holds every bound value, and row 2 binds invalid QVariants, which are stored as nulls
    // in every column.
    for (int row : {1, 2}) {
        insert.bind(0, row);
        for (int i = 0; i < names.size(); ++i)
            insert.bind(i + 1, row == 1 ? cases[i].bound : QVariant());
        insert.execute(transaction);
    }
    // Commits so that QIBASE, reading outside this attachment, can see both rows.
    transaction.commit();

    // The text BLOB is stored in the column's character set (WIN1252), not as the bytes of UTF-8.
    EXPECT_EQ(db.scalar("select cast(substring(C_TEXT from 1 for 30) as varchar(30)) from FBC_VALOR where ID = 1"),
              longText.left(30));

    const QString select = QStringLiteral("select %1 from FBC_VALOR order by ID").arg(names.join(u", "));
    // Read before this attachment's transaction restarts; row 0 holds the values and row 1 the
    // nulls.
    const QList<QVariantList> qibase = db.rows(select);
    ASSERT_EQ(qibase.size(), 2);
    // The commit ended the fixture's transaction, so it is started again before the select.
    transaction.start();
    Statement s(attachment);
    s.prepare(transaction, select);
    EXPECT_EQ(s.kind(), Statement::Kind::Select);
    ASSERT_EQ(s.columnCount(), names.size());
    s.execute(transaction);
    ASSERT_TRUE(s.fetch());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(cases[i].column);
        EXPECT_EQ(s.column(i).name, names[i]);
        EXPECT_EQ(s.column(i).relation, QStringLiteral("FBC_VALOR"));
        const QVariant ours = s.value(i);
        // The type is checked on its own because QVariant equality alone can hold across different
        // numeric types.
        EXPECT_EQ(ours.metaType(), cases[i].expected.metaType()) << show(ours);
        EXPECT_EQ(ours, cases[i].expected) << show(ours);
        // QIBASE reads scaled numbers as double, CHAR with all its bytes, a text BLOB as bytes and OCTETS
        // as text it cannot decode; the rest must agree.
        const QVariant theirs = qibase[0][i];
        if (ours.metaType() == QMetaType::fromType<Currency>()) {
            // The tolerance is relative to QIBASE's double: for 12.5 it allows 0.00125.
            EXPECT_NEAR(theirs.toDouble(), ours.value<Currency>().ToDouble(), 1e-4 * std::fabs(theirs.toDouble()));
        } else if (s.column(i).type == SQL_TEXT) {
            EXPECT_EQ(theirs.toString().trimmed(), ours.toString().trimmed());
        } else if (s.column(i).type == SQL_BLOB && s.column(i).subType == 1) {
            EXPECT_EQ(QString::fromUtf8(theirs.toByteArray()), ours);
        } else if (s.column(i).charsetId != 1) {
            // QIBASE stops at the millisecond.
            EXPECT_EQ(theirs, platform::data::toMilliseconds(ours)) << show(theirs) << " / " << show(ours);
        }
    }
    // The typed accessors keep what QIBASE loses: 3456 ten-thousandths of a second survive, while
    // timeOf truncates them to 345 ms.
    EXPECT_EQ(s.timeTenThousandths(names.indexOf("C_TIME")), 3456);
    EXPECT_EQ(s.timeTenThousandths(names.indexOf("C_TS")), 3456);
    EXPECT_EQ(s.dateOf(names.indexOf("C_TS_OLD")), QDate(1700, 2, 28));
    EXPECT_EQ(s.timeOf(names.indexOf("C_TS")), QTime(10, 11, 12, 345));
    EXPECT_EQ(s.column(names.indexOf("C_CHAR")).charLength(), 3);
    EXPECT_EQ(s.column(names.indexOf("C_N152")).scale, -2);

    // The second row binds nothing, so every column reads as null and value gives an invalid
    // QVariant.
    ASSERT_TRUE(s.fetch());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(cases[i].column);
        EXPECT_TRUE(s.isNull(i));
        EXPECT_FALSE(s.value(i).isValid());
        EXPECT_TRUE(qibase[1][i].isNull());
    }
    // Once past the last row, fetch keeps returning false and value has no row to read from.
    EXPECT_FALSE(s.fetch());
    EXPECT_FALSE(s.fetch()) << "the cursor stays at its end";
    EXPECT_THROW(s.value(0), EDatabaseError) << "no current row";
}

// A refused case has an invalid stored value, and message is a fragment its error text must
// contain.
struct ParamCase {
    const char* type;
    QVariant bound;
    QVariant stored; // invalid when the value is refused
    const char* message;
};

// A value that does not fit its parameter is refused before it reaches the database, naming the position
// of its '?'; what fits is converted the way Firebird itself would.
TEST_F(FbClientTest, ParametersAreConvertedOrRefusedByPosition) {
    // Accepted numerics round half away from zero when bound: 1.0050 into two decimals gives 1.01,
    // -0.125 gives -0.13, and 0.00005 into four decimals gives 0.0001. numeric(4,2) is held in a
    // smallint, so 327.68 exceeds its 32767 hundredths. 9223372036854775808 and
    // 92233720368547758.08 each pass the 64-bit limit by one unit. Text length counts characters,
    // not UTF-16 units: six emoji count as 6, and blanks past the length are dropped. A
    // SqlTimeStamp bound to time or date keeps only that part, without carrying 23:59:59.9999 into
    // the next day.
    const ParamCase cases[] = {
        {"varchar(5)",
         QStringLiteral("abcdef"),
         {},
         "Parâmetro 2: o texto tem 6 caracteres e o campo aceita no máximo 5"},
        {"varchar(5)", QStringLiteral("açãoé"), QStringLiteral("açãoé"), ""},
        {"varchar(5)", QStringLiteral("😀😀😀😀😀😀"), {}, "6 caracteres"},
        {"varchar(5)", QStringLiteral("abcde   "), QStringLiteral("abcde"), ""},
        {"char(2)", QStringLiteral("abc"), {}, "no máximo 2"},
        {"varchar(3) character set octets", QByteArray("abcd"), {}, "4 bytes"},
        {"integer", QStringLiteral("12x"), {}, "\"12x\" não é um número"},
        {"integer", QStringLiteral(""), {}, "não é um número"},
        {"integer", QStringLiteral(" 42 "), 42, ""},
        {"integer", QDate(2026, 1, 1), {}, "um valor do tipo QDate"},
        {"smallint", 40000, {}, "fora do alcance"},
        {"numeric(4,2)", QStringLiteral("327.68"), {}, "fora do alcance"},
        {"bigint", QStringLiteral("9223372036854775808"), {}, "fora do alcance"},
        {"numeric(18,2)", QStringLiteral("92233720368547758.08"), {}, "fora do alcance"},
        {"numeric(15,2)", QVariant::fromValue(Currency::FromRaw(10050)), money(10100), ""},
        {"numeric(15,2)", QVariant::fromValue(Currency::FromRaw(-10050)), money(-10100), ""},
        {"numeric(15,2)", QVariant::fromValue(Currency::FromRaw(10049)), money(10000), ""},
        {"numeric(15,2)", QStringLiteral("-0.125"), money(-1300), ""},
        {"numeric(15,2)", qlonglong(7), money(70000), ""},
        {"numeric(18,4)", QStringLiteral("0.00005"), money(1), ""},
        {"date", QStringLiteral("2026-13-01"), {}, "não é uma data"},
        {"time", QStringLiteral("25:00"), {}, "não é uma hora"},
        {"time", QVariant::fromValue(SqlTime(0, 0, 0, 1)), QVariant::fromValue(SqlTime(0, 0, 0, 1)), ""},
        {"time", QVariant::fromValue(SqlTimeStamp(QDate(2026, 1, 1), SqlTime(23, 59, 59, 9999))),
         QVariant::fromValue(SqlTime(23, 59, 59, 9999)), ""},
        {"timestamp", QVariant::fromValue(SqlTimeStamp(QDate(1858, 11, 16), SqlTime(0, 0, 0, 1))),
         QVariant::fromValue(SqlTimeStamp(QDate(1858, 11, 16), SqlTime(0, 0, 0, 1))), ""},
        {"timestamp", QVariant::fromValue(SqlTime(1, 2, 3, 4567)), {}, "um valor do tipo platform::data::SqlTime"},
        {"date", QVariant::fromValue(SqlTimeStamp(QDate(2026, 2, 28), SqlTime(23, 59, 59, 9999))), QDate(2026, 2, 28),
         ""},
        {"varchar(30)", QVariant::fromValue(SqlTimeStamp(QDate(2026, 2, 28), SqlTime(1, 2, 3, 4))),
         QStringLiteral("2026-02-28 01:02:03.0004"), ""},
        {"boolean", QStringLiteral("talvez"), {}, "não é verdadeiro nem falso"},
    };
    QStringList ddl{QStringLiteral("ID integer not null primary key")};
    // Column Ci belongs to case i, so a refused value and an accepted one never share a column.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ddl << QStringLiteral("C%1 %2").arg(i).arg(QLatin1String(cases[i].type));
    db.exec(QStringLiteral("create table FBC_PARAM (%1)").arg(ddl.join(u", ")));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ParamCase& c = cases[i];
        SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(QLatin1String(c.type), c.bound.toString()).toStdString());
        Statement s(attachment);
        s.prepare(transaction, QStringLiteral("insert into FBC_PARAM (ID, C%1) values (?, ?)").arg(i));
        // The value under test goes to the second '?', which is why every refusal must begin with
        // "Parâmetro 2: ".
        s.bind(0, int(i));
        if (!c.stored.isValid()) {
            try {
                // A refusal must throw from bind itself, before anything is executed, so no row
                // exists for that ID.
                s.bind(1, c.bound);
                ADD_FAILURE() << "accepted";
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Parâmetro 2: "))) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
            }
            continue;
        }
        s.bind(1, c.bound);
        s.execute(transaction);
        // Read back in the same open transaction, which sees its own uncommitted insert.
        Statement back(attachment);
        back.prepare(transaction, QStringLiteral("select C%1 from FBC_PARAM where ID = ?").arg(i));
        back.bind(0, int(i));
        back.execute(transaction);
        ASSERT_TRUE(back.fetch());
        EXPECT_EQ(back.value(0), c.stored) << show(back.value(0));
    }
}

struct KindCase {
    const char* sql;
    Statement::Kind kind;
};

TEST_F(FbClientTest, KindsRowCountsAndProcedureOutputs) {
    // The procedure returns A + B as a numeric and a text built from that total.
    run(QStringLiteral("create table FBC_ROW (ID integer not null primary key, GRUPO integer)"));
    run(QStringLiteral("create procedure FBC_SOMA (A integer, B numeric(15,2)) returns (TOTAL numeric(15,2), "
                       "TEXTO varchar(20)) as begin TOTAL = A + B; TEXTO = 'soma ' || TOTAL; end"));
    // Commits the DDL before any statement prepares against the new table and procedure.
    transaction.commit();
    transaction.start();

    // Each entry is only prepared, never executed, so FBC_OUTRA and the savepoint are never
    // created.
    const KindCase kinds[] = {
        {"select ID from FBC_ROW", Statement::Kind::Select},
        {"select ID from FBC_ROW for update", Statement::Kind::SelectForUpdate},
        {"insert into FBC_ROW (ID) values (?)", Statement::Kind::Insert},
        {"update FBC_ROW set GRUPO = 1", Statement::Kind::Update},
        {"delete from FBC_ROW", Statement::Kind::Delete},
        {"execute procedure FBC_SOMA(1, 2)", Statement::Kind::ExecProcedure},
        {"create table FBC_OUTRA (X integer)", Statement::Kind::Ddl},
        {"savepoint FBC_PONTO", Statement::Kind::Other},
    };
    for (const KindCase& k : kinds) {
        Statement s(attachment);
        s.prepare(transaction, QString::fromLatin1(k.sql));
        EXPECT_EQ(s.kind(), k.kind) << k.sql;
    }

    Statement insert(attachment);
    insert.prepare(transaction, QStringLiteral("insert into FBC_ROW (ID, GRUPO) values (?, ?)"));
    // GRUPO is id % 2, giving 1, 0, 1, 0, 1: three rows in group 1 (IDs 1, 3, 5) and two in group
    // 0 (IDs 2, 4).
    for (int id = 1; id <= 5; ++id) {
        insert.bind(0, id);
        insert.bind(1, id % 2);
        insert.execute(transaction);
        EXPECT_EQ(insert.rowsAffected(), 1);
    }
    Statement update(attachment);
    update.prepare(transaction, QStringLiteral("update FBC_ROW set GRUPO = GRUPO + 10 where GRUPO = ?"));
    update.bind(0, 1);
    update.execute(transaction);
    EXPECT_EQ(update.rowsAffected(), 3);
    // After the first update those rows hold 11, so no row matches 99, and rowsAffected reports 0
    // rather than keeping the earlier 3.
    update.bind(0, 99);
    update.execute(transaction);
    EXPECT_EQ(update.rowsAffected(), 0);
    Statement remove(attachment);
    remove.prepare(transaction, QStringLiteral("delete from FBC_ROW where GRUPO = 0"));
    remove.execute(transaction);
    EXPECT_EQ(remove.rowsAffected(), 2);

    // Both inputs are parameters, and the two outputs are described as columns.
    Statement proc(attachment);
    proc.prepare(transaction, QStringLiteral("execute procedure FBC_SOMA(?, ?)"));
    ASSERT_EQ(proc.paramCount(), 2);
    ASSERT_EQ(proc.columnCount(), 2);
    EXPECT_EQ(proc.column(0).name, QStringLiteral("TOTAL"));
    proc.bind(0, 40);
    // 40 + 2.5 gives 42.50, read as Currency 425000 and formatted by the procedure as "soma
    // 42.50".
    proc.bind(1, QStringLiteral("2.5"));
    proc.execute(transaction);
    // Outputs can be read right after execute, with no fetch.
    EXPECT_EQ(proc.value(0), money(425000));
    EXPECT_EQ(proc.value(1), QStringLiteral("soma 42.50"));
    EXPECT_FALSE(proc.fetch()) << "a procedure's outputs are no cursor";
}

// Objects made on an attachment do not depend on being destroyed before it.
TEST_F(FbClientTest, DetachingRollsBackAndLeavesTheOtherObjectsHarmless) {
    run(QStringLiteral("create table FBC_VIDA (ID integer)"));
    transaction.commit();
    transaction.start();
    run(QStringLiteral("insert into FBC_VIDA values (1)"));
    // A second attachment that is destroyed while its transaction and statement are still alive
    // and the cursor is open.
    auto stray = std::make_unique<Attachment>();
    stray->attach(optionsFor(db.path()));
    Transaction orphanTransaction(*stray);
    orphanTransaction.start();
    Statement orphan(*stray);
    orphan.prepare(orphanTransaction, QStringLiteral("select ID from FBC_VIDA"));
    orphan.execute(orphanTransaction);
    stray.reset();
    // Destroying the attachment leaves its objects inactive and unprepared. Any later use throws
    // EDatabaseError, even with a transaction from another attachment.
    EXPECT_FALSE(orphanTransaction.active());
    EXPECT_FALSE(orphan.prepared());
    EXPECT_THROW(orphanTransaction.start(), EDatabaseError);
    EXPECT_THROW(orphan.prepare(transaction, QStringLiteral("select 1 from RDB$DATABASE")), EDatabaseError);

    // Detaching with the insert of 1 still open rolls it back and ends the fixture's transaction.
    attachment.detach();
    EXPECT_FALSE(attachment.attached());
    EXPECT_FALSE(transaction.active());
    EXPECT_EQ(db.scalar("select count(*) from FBC_VIDA").toInt(), 0) << "the open transaction was rolled back";
    // The same Attachment and Transaction objects are reused after detaching; only the committed 2
    // remains in the table.
    attachment.attach(optionsFor(db.path()));
    transaction.start();
    run(QStringLiteral("insert into FBC_VIDA values (2)"));
    transaction.commit();
    EXPECT_EQ(db.scalar("select sum(ID) from FBC_VIDA").toInt(), 2);
}

TEST_F(FbClientTest, ASyntaxErrorCarriesFirebirdsText) {
    Statement s(attachment);
    try {
        s.prepare(transaction, QStringLiteral("selec 1 from RDB$DATABASE"));
        ADD_FAILURE() << "prepared";
    } catch (const EDatabaseError& e) {
        // A syntax error is a plain EDatabaseError, not one of its subclasses.
        EXPECT_EQ(dynamic_cast<const EConnectionLost*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const ELockConflict*>(&e), nullptr);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Token unknown"))) << e.Message().toStdString();
        // Firebird's status messages come one per line, and the last one names the token it
        // rejected.
        EXPECT_EQ(e.Message().split(u'\n').last(), QStringLiteral("selec")) << "one line per message";
    }
    EXPECT_FALSE(s.prepared());
    // A failed prepare leaves the statement unusable, so execute throws.
    EXPECT_THROW(s.execute(transaction), EDatabaseError);
}

// No fixture attachment here; the database only provides a folder in which the file does not
// exist.
TEST(FbClientAttach, AMissingFileIsAClearError) {
    FirebirdDatabase db;
    // The file name holds a non-ASCII letter, so the check below also covers it reaching the
    // message intact.
    const QString missing = db.folder() + QStringLiteral("/não-existe.fdb");
    Attachment a;
    try {
        a.attach(optionsFor(missing));
        ADD_FAILURE() << "attached";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(dynamic_cast<const EConnectionLost*>(&e), nullptr);
        EXPECT_TRUE(e.Message().contains(missing)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No such file"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(a.attached());
}

// Two attachments to one database, each with its own transaction.
class FbClientTwoAttachments : public ::testing::Test {
protected:
    // The row is created through the fixture and exists before either attachment is made, so both
    // start seeing it.
    void SetUp() override {
        db.exec(QStringLiteral("create table FBC_CONTA (ID integer not null primary key, SALDO integer)"));
        db.exec(QStringLiteral("insert into FBC_CONTA values (1, 100)"));
        first.attach(optionsFor(db.path()));
        second.attach(optionsFor(db.path()));
    }

    FirebirdDatabase db;
    Attachment first;
    Attachment second;
};

TEST_F(FbClientTwoAttachments, ACommittedRowIsSeenByTheNextStatementOfAnOpenTransaction) {
    Transaction reader(first);
    // Unlike the other transactions here, this one has a lock time-out of zero and its first
    // option set.
    reader.start({true, 0});
    Statement count(first);
    count.prepare(reader, QStringLiteral("select count(*) from FBC_CONTA"));
    count.execute(reader);
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.value(0), qlonglong(1));

    Transaction writer(second);
    writer.start();
    Statement insert(second);
    insert.prepare(writer, QStringLiteral("insert into FBC_CONTA values (2, 0)"));
    insert.execute(writer);
    // Run again while the cursor from the first run is still open; the writer's row is
    // uncommitted, so the count is still 1.
    count.execute(reader);
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.value(0), qlonglong(1)) << "not committed yet";
    writer.commit();

    count.close();
    // After the writer commits, the same reader transaction counts 2, so each statement sees rows
    // committed before it runs.
    count.execute(reader);
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.value(0), qlonglong(2));
    EXPECT_TRUE(reader.active());

    // Ending the transaction closed the cursor left open; running the statement again is no error.
    reader.commit();
    reader.start();
    count.execute(reader);
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.value(0), qlonglong(2));
}

// The holder keeps the row: the other side gives up after its lock time-out, or at once without one, and a
// side still waiting goes on once the holder lets the row go. Firebird counts the time-out in whole seconds,
// so how long a side waited is not asserted.
TEST_F(FbClientTwoAttachments, AHeldRowRaisesLockConflictOrWaitsForItsRelease) {
    Transaction holder(first);
    holder.start();
    Statement hold(first);
    // Holds the lock on row 1, leaving its balance at 90 until this transaction ends.
    hold.prepare(holder, QStringLiteral("update FBC_CONTA set SALDO = SALDO - 10 where ID = 1"));
    hold.execute(holder);

    // A time-out of 1 gives up after about a second, 0 gives up at once, and 30 waits until the
    // holder rolls back.
    for (int timeout : {1, 0, 30}) {
        SCOPED_TRACE(timeout);
        const bool released = timeout == 30;
        // The transaction and statement live across the whole iteration, so the reference captures
        // in the lambda stay valid until get().
        Transaction other(second);
        Statement update(second);
        // The attempt runs on its own thread because a waiting update blocks its caller.
        auto attempt = std::async(std::launch::async, [&] {
            other.start({false, timeout});
            update.prepare(other, QStringLiteral("update FBC_CONTA set SALDO = SALDO + 10 where ID = 1"));
            try {
                update.execute(other);
                EXPECT_TRUE(released) << "the update went through a held row";
            } catch (const ELockConflict& e) {
                EXPECT_FALSE(released) << e.Message().toStdString();
                const QStringList lines = e.Message().split(u'\n');
                // The first line is the wrapper's own message, telling the user the row is being
                // changed by another user; Firebird's text follows on later lines.
                EXPECT_EQ(lines.first(),
                          QStringLiteral("O registro está sendo alterado por outro usuário; tente de novo."));
                EXPECT_TRUE(lines.contains(QStringLiteral("update conflicts with concurrent update")))
                    << e.Message().toStdString();
            }
        });
        if (released) {
            // Gives the update time to start waiting. If it has not yet reached the row, the
            // rollback still lets it through, so the outcome is the same.
            attempt.wait_for(std::chrono::milliseconds(300));
            holder.rollback();
        }
        // Only a guard: every attempt ends within a second or two.
        if (attempt.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting for the lock";
            holder.rollback(); // lets the update go on, so the test ends
        }
        // Rethrows any exception from the thread and makes sure the thread has finished before
        // other and update are destroyed.
        attempt.get();
        // Only the released update is committed; the refused ones are rolled back.
        if (released)
            other.commit();
        else
            other.rollback();
    }
    // The holder's -10 was rolled back and only the last +10 was committed, so 100 becomes 110.
    EXPECT_EQ(db.scalar("select SALDO from FBC_CONTA where ID = 1").toInt(), 110);
}

TEST(FbClientServer, AKilledServerRaisesConnectionLost) {
    FirebirdDatabase db;
    // The test is skipped without a server; the embedded database file is served through it.
    FirebirdServer server;
    if (!server.started())
        GTEST_SKIP() << "no Firebird server: " << server.error().toStdString();
    Attachment a;
    a.attach(optionsFor(server.databaseName(db.path())));
    Transaction t(a);
    t.start();
    Statement s(a);
    s.prepare(t, QStringLiteral("select count(*) from RDB$RELATIONS"));
    s.execute(t);
    ASSERT_TRUE(s.fetch());
    EXPECT_GT(s.value(0).toLongLong(), 0);
    // Closes the cursor so the select can be executed again after the server is gone.
    s.close();
    Statement update(a);
    update.prepare(t, QStringLiteral("update RDB$DATABASE set RDB$DESCRIPTION = null where 1 = 0"));
    // Matches no rows, but leaves a statement that has been prepared and executed once before the
    // server dies.
    update.execute(t);

    // After the kill, every call that needs the server must throw EConnectionLost.
    server.kill();
    EXPECT_THROW(update.execute(t), EConnectionLost);
    // The remote protocol sends a select's execute along with its first fetch: either one fails.
    EXPECT_THROW(
        {
            s.execute(t);
            s.fetch();
        },
        EConnectionLost);
    // The failed commit still marks the transaction inactive.
    EXPECT_THROW(t.commit(), EConnectionLost);
    EXPECT_FALSE(t.active()) << "a lost transaction is let go";
    // Detaching from a lost server is expected not to throw and leaves the attachment detached.
    a.detach();
    EXPECT_FALSE(a.attached());
}

} // namespace
