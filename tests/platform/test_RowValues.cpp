/*
 * Tests RowValues, a packed row of QVariants, and its Writer, which builds a row value by value.
 * The first test packs one of each kind and edge values. It reads them back one by one and as a
 * whole vector, checks that a copy can be changed on its own, and checks the byte sizes of small
 * numbers. The next two tests check the room texts and sub-millisecond times take, and which
 * QVariant type times come back as. The last test reads rows from the database straight into a
 * Writer and compares each value with what the statement gives for it.
 */
#include "DataFixture.h"

#include "platform/core/Currency.h"
#include "platform/data/RowValues.h"
#include "platform/data/SqlTime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <limits>

using namespace platform::data;
using platform::Currency;

namespace {

// The same kind and the same value: a packed row must give back exactly what went in.
void expectSame(const QVariant& got, const QVariant& want, const std::string& what) {
    // Beyond plain equality, the metatype must match, so a qlonglong cannot come back as an int
    // that compares equal.
    EXPECT_EQ(got.isValid(), want.isValid()) << what;
    EXPECT_EQ(got.metaType(), want.metaType()) << what;
    EXPECT_EQ(got, want) << what;
    // QString() and "" compare equal, so null-ness is checked on its own.
    if (want.metaType().id() == QMetaType::QString) {
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull()) << what;
    }
    // Two QDateTimes at the same instant compare equal even when one is UTC and the other local,
    // so the time spec is compared too.
    if (want.metaType().id() == QMetaType::QDateTime) {
        EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec()) << what;
    }
}

} // namespace

TEST(RowValuesTest, EveryKindComesBackAsItWent) {
    // 300 characters are longer than the 127 whose length fits in a text's tag, so this text takes
    // the longer form.
    const QString longo(300, QChar(u'é'));
    // Index 2 is written as -2147483647 - 1 because 2147483648 does not fit in an int, so a
    // negated literal would not be an int; 9007199254740993 is 2^53 + 1, which a double cannot
    // hold exactly. Indexes 9 and 12, the texts changed and checked below, are "Açúcar 😀" and the
    // 300-character text.
    const std::vector<QVariant> values = {
        QVariant(),
        QVariant(0),
        QVariant(-2147483647 - 1),
        QVariant(qlonglong(9007199254740993LL)),
        QVariant(-0.1),
        QVariant(true),
        QVariant(false),
        QVariant(QString()),
        QVariant(QStringLiteral("")),
        QVariant(QStringLiteral("Açúcar 😀")),
        QVariant(QStringLiteral("Açúcar e maçã")),
        QVariant(QStringLiteral("ÿ, the last of one byte; Ÿ, the first beyond")),
        QVariant(longo),
        QVariant(QByteArray()),
        QVariant(QByteArray("\0\xff\x01", 3)),
        QVariant(QDate(1858, 11, 17)),
        QVariant(QDate(2026, 12, 16)),
        QVariant(QTime(23, 59, 59, 999)),
        QVariant(QDateTime(QDate(2026, 12, 16), QTime(10, 11, 12, 345))),
        QVariant(QDateTime(QDate(2026, 12, 16), QTime(10, 11, 12), Qt::UTC)),
        QVariant::fromValue(SqlTime(23, 59, 59, 9999)),
        QVariant::fromValue(SqlTimeStamp(QDate(1858, 11, 16), SqlTime(10, 11, 12, 3456))),
        QVariant::fromValue(Currency::FromRaw(-123456789)),
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
        QVariant(QDate()),
        // Whole numbers at the edges of each width their bytes take.
        QVariant(2147483647),
        QVariant(-1),
        QVariant(63),
        QVariant(64),
        QVariant(-64),
        QVariant(-65),
        QVariant(qlonglong(std::numeric_limits<qint64>::min())),
        QVariant(qlonglong(std::numeric_limits<qint64>::max())),
        QVariant::fromValue(Currency::FromRaw(std::numeric_limits<qint64>::min())),
        QVariant::fromValue(Currency::FromRaw(std::numeric_limits<qint64>::max())),
        QVariant::fromValue(Currency::FromRaw(8191)),
        QVariant::fromValue(Currency::FromRaw(8192)),
        // Texts on either side of the longest whose length fits its tag.
        QVariant(QString(127, QChar(u'a'))),
        QVariant(QString(128, QChar(u'b'))),
    };
    // The row must hold exactly one value for each input, in the same order.
    const RowValues row(values);
    ASSERT_EQ(row.size(), int(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        expectSame(row[i], values[i], "value " + std::to_string(i));
    const std::vector<QVariant> back = row.toVector();
    for (size_t i = 0; i < values.size(); ++i)
        expectSame(back[i], values[i], "whole row, value " + std::to_string(i));

    // The copy is changed and must not affect row; index 9 gets a shorter text and index 2 becomes
    // invalid.
    RowValues copia = row;
    copia.set(9, QStringLiteral("outro"));
    copia.set(2, QVariant());
    EXPECT_EQ(copia[9].toString(), QStringLiteral("outro"));
    EXPECT_FALSE(copia[2].isValid());
    // The value after the changed one must still be read whole, even though the text before it
    // changed length.
    expectSame(copia[12], values[12], "a value after the one changed");
    expectSame(row[9], values[9], "the original stays");
    // Asking past the last value gives an invalid QVariant rather than failing.
    EXPECT_FALSE(row[values.size()].isValid()) << "past the end";

    // A small number takes its tag and one byte; every value after it is still found (here a short text: its tag,
    // which holds its length, and its three bytes).
    struct Tamanho {
        QVariant valor;
        std::size_t bytes;
    } tamanhos[] = {{QVariant(5), 2},
                    {QVariant(-64), 2},
                    {QVariant(64), 3},
                    {QVariant::fromValue(Currency::FromRaw(1234500)), 5},
                    {QVariant(qlonglong(std::numeric_limits<qint64>::min())), 11}};
    for (const Tamanho& t : tamanhos) {
        const RowValues linha({t.valor, QVariant(QStringLiteral("fim"))});
        // Each size is the number's own bytes plus 4 for "fim"; for example, 5 takes 2 bytes, so
        // the whole row is 6 bytes.
        EXPECT_EQ(linha.byteSize(), t.bytes + 4) << qPrintable(t.valor.toString());
        expectSame(linha[0], t.valor, "the number");
        EXPECT_EQ(linha[1].toString(), QStringLiteral("fim"));
    }
}

// Portuguese text takes a byte a character in a row, whether it comes as a QString or straight from the
// database's UTF-8; a text with a character beyond U+00FF keeps every character.
TEST(RowValuesTest, TextsOfOneByteCharactersTakeOneByteEach) {
    // 31 characters, all within one byte each; the expected size is 32 because the length is held
    // in the tag byte.
    const QString portugues = QStringLiteral("Observação do pedido número 123");
    const RowValues daString(std::vector<QVariant>{portugues});
    EXPECT_EQ(daString.byteSize(), size_t(1 + portugues.size())) << "a short text's length is in its tag";
    EXPECT_EQ(daString[0].toString(), portugues);

    RowValues::Writer w;
    const QByteArray utf8 = portugues.toUtf8();
    w.appendUtf8(utf8.constData(), size_t(utf8.size()));
    // The third argument limits the count of characters, not bytes: "CAIXA" gives "CAI", and the
    // six UTF-8 bytes of "Ação" give "Aç", which is three bytes long.
    w.appendUtf8("CAIXA", 5, 3);
    w.appendUtf8("Ação", 6, 2);
    const QByteArray euro = QStringLiteral("Preço em €").toUtf8();
    w.appendUtf8(euro.constData(), size_t(euro.size()));
    const RowValues doBanco = w.finish();
    EXPECT_EQ(doBanco[0].toString(), portugues);
    EXPECT_EQ(doBanco[1].toString(), QStringLiteral("CAI"));
    EXPECT_EQ(doBanco[2].toString(), QStringLiteral("Aç"));
    EXPECT_EQ(doBanco[3].toString(), QStringLiteral("Preço em €"));
    // The first three texts take a tag and one byte per character. The euro text holds a character
    // beyond U+00FF, so its 10 characters take two bytes each, plus 2 more bytes.
    EXPECT_EQ(doBanco.byteSize(), size_t(1 + portugues.size() + 1 + 3 + 1 + 2 + 2 + 10 * 2));
}

// A time to the ten-thousandth of a second takes no more room in a row than one to the millisecond, and a
// time read on a whole millisecond comes back as QTime or QDateTime.
TEST(RowValuesTest, TimesBelowTheMillisecondKeepTheirDigitInTheSameRoom) {
    const QDate dia(2026, 12, 16);
    // A time to the ten-thousandth of a second takes the same room as one to the millisecond, both
    // for stamps and for times alone.
    EXPECT_EQ(RowValues({QVariant::fromValue(SqlTimeStamp(dia, SqlTime(10, 11, 12, 3456)))}).byteSize(),
              RowValues({QVariant(QDateTime(dia, QTime(10, 11, 12, 345)))}).byteSize());
    EXPECT_EQ(RowValues({QVariant::fromValue(SqlTime(10, 11, 12, 3456))}).byteSize(),
              RowValues({QVariant(QTime(10, 11, 12, 345))}).byteSize());

    RowValues::Writer w;
    // 3456 ten-thousandths is not a whole millisecond, so it must come back as SqlTime; 3450 is
    // exactly 345 ms and comes back as QTime.
    w.appendTime(SqlTime(10, 11, 12, 3456).Units());
    w.appendTime(SqlTime(10, 11, 12, 3450).Units());
    // The same rule holds for stamps: one unit after midnight gives SqlTimeStamp, while zero gives
    // a QDateTime.
    w.appendLocalStamp(int(dia.toJulianDay()), SqlTime(0, 0, 0, 1).Units());
    w.appendLocalStamp(int(dia.toJulianDay()), 0);
    const RowValues row = w.finish();
    expectSame(row[0], QVariant::fromValue(SqlTime(10, 11, 12, 3456)), "a time below the millisecond");
    expectSame(row[1], QVariant(QTime(10, 11, 12, 345)), "a time on a whole millisecond");
    expectSame(row[2], QVariant::fromValue(SqlTimeStamp(dia, SqlTime(0, 0, 0, 1))), "a stamp below the millisecond");
    expectSame(row[3], QVariant(QDateTime(dia, QTime(0, 0))), "a stamp on a whole millisecond");
}

class RowReadTest : public DataFixture {};

// Rows read from the engine's own form hold what reading each value through the statement gives.
TEST_F(RowReadTest, ReadingARowDirectlyGivesWhatEachValueGives) {
    // One column for each column type compared, including fixed and variable UTF-8 text, text and
    // binary blobs, octets and numerics of several scales.
    db.exec("create table T_TIPOS (A smallint, B integer, C bigint, D numeric(15,2), E numeric(18,4), "
            "F numeric(18,6), G double precision, H float, I char(3) character set utf8, J varchar(20) character set "
            "utf8, K date, L time, "
            "M timestamp, N blob sub_type text, O blob, P boolean, Q varchar(4) character set octets, "
            "R numeric(4,1))");
    db.exec("insert into T_TIPOS values (-7, 2147483647, -9223372036854775807, -1234567.89, 12345678901234.5678, "
            "-1.234567, 0.1, 1.5, 'ÁB', 'Feijão 😀', '1858-11-17', '23:59:59.9999', '2026-12-16 10:11:12.3456', "
            "'texto longo', x'00FF10', true, x'41420043', -12.3)");
    // The second row sets nulls in most columns, with a few non-null values, so that null reading
    // is compared column by column.
    db.exec("insert into T_TIPOS values (null, null, null, null, null, null, null, null, 'UN', '', '2026-02-28', "
            "'00:00:00', '1900-01-01 00:00:00', null, null, false, null, null)");
    TSQLQuery q(&connection);
    q.SetSQL(QStringLiteral("select * from T_TIPOS"));
    q.Open();
    const std::vector<TFieldDef> defs = q.ColumnDefs();
    int linhas = 0;
    while (q.Next()) {
        RowValues::Writer w;
        // ReadRow fills the Writer from the current row; the reference for each column is
        // storedValue of the statement's own value for that column's definition.
        ASSERT_TRUE(q.ReadRow(w));
        const RowValues row = w.finish();
        ASSERT_EQ(row.size(), int(defs.size()));
        for (size_t i = 0; i < defs.size(); ++i)
            expectSame(row[i], storedValue(q.Value(int(i)), defs[i]),
                       defs[i].Name.toStdString() + " of row " + std::to_string(linhas));
        ++linhas;
    }
    // Exactly the two inserted rows must have been visited.
    EXPECT_EQ(linhas, 2);
}
