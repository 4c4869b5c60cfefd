/*
 * Tests TClientDataSet over the fixture's test tables: typed reads, bound parameters, Locate and
 * Lookup, filters, indexes, maintained aggregates, editing, and applying the change log back to
 * the database. Most tests build a provider chain with chain(sql), change rows in memory and call
 * ApplyUpdates with a maximum error count. A count of 0 rolls the whole apply back on any refusal,
 * -1 keeps the rows that went through, and the return value is the number of rows refused. Refused
 * rows go to OnReconcileError, whose chosen action decides what happens to the row and its log
 * entry. Later groups cover time values below the millisecond, nested master/detail datasets saved
 * together, and how many times the connection is opened.
 */
#include "DataFixture.h"

#include "platform/core/Currency.h"
#include "platform/data/DataSetModel.h"

#include <QDate>

#include <cstdint>
#include <random>

using namespace platform::data;
using platform::Currency;
using platform::EDatabaseError;

namespace {

// The rows are ordered by ID, so row positions in the tests match IDs 1 to 3: Café, Açúcar and
// Arroz.
QString itemsSql() {
    return QStringLiteral("select * from T_ITEM order by ID");
}

} // namespace

class ClientDataSetRead : public DataFixture {};

TEST_F(ClientDataSetRead, FieldsCarryTheColumnTypesAndExactValues) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 3);
    // FieldByName ignores case: "nome" finds NOME.
    EXPECT_EQ(cds.FieldByName("nome").DataType(), TFieldType::ftString);
    // Size is the column width of 10 characters, the same width that cuts longer text written
    // later.
    EXPECT_EQ(cds.FieldByName("NOME").Size(), 10);
    EXPECT_EQ(cds.FieldByName("TIPO").DataType(), TFieldType::ftFixedChar);
    EXPECT_EQ(cds.FieldByName("QTDE").DataType(), TFieldType::ftFMTBcd);
    EXPECT_EQ(cds.FieldByName("QTDE").Scale(), 4);
    EXPECT_EQ(cds.FieldByName("DATA").DataType(), TFieldType::ftDate);
    EXPECT_EQ(cds.FieldByName("MOMENTO").DataType(), TFieldType::ftTimeStamp);
    EXPECT_EQ(cds.FieldByName("NOTA").DataType(), TFieldType::ftMemo);
    EXPECT_EQ(cds.FieldByName("DADOS").DataType(), TFieldType::ftBlob);
    EXPECT_TRUE(cds.FieldByName("ID").Required);

    EXPECT_EQ(cds.FieldByName("NOME").AsString(), QStringLiteral("Café"));
    // Fixed text keeps its width, not the client character set's padding.
    EXPECT_EQ(cds.FieldByName("TIPO").AsString(), QStringLiteral("GP "));
    // Currency raw values are in ten-thousandths: 25000 is 2.5, kept at QTDE's scale of 4.
    EXPECT_EQ(cds.FieldByName("QTDE").AsCurrency(), Currency::FromRaw(25000));
    EXPECT_EQ(cds.FieldByName("DATA").AsDate(), QDate(2024, 3, 1));
    cds.Next();
    EXPECT_EQ(cds.FieldByName("NOME").AsString(), QStringLiteral("Açúcar"));
    EXPECT_EQ(cds.FieldByName("PRECO").AsCurrency(), Currency::FromRaw(41000));
    // AsString uses a comma as the decimal separator and drops trailing zeros: 4.10 reads as
    // "4,1".
    EXPECT_EQ(cds.FieldByName("PRECO").AsString(), QStringLiteral("4,1"));
    cds.Next();
    EXPECT_TRUE(cds.FieldByName("DATA").IsNull());
    cds.Next();
    EXPECT_TRUE(cds.Eof());
    // Moving past the last row sets Eof, while RecNo stays on the last row, 3.
    EXPECT_EQ(cds.RecNo(), 3);
    // An unknown field name throws instead of returning a null field.
    EXPECT_THROW(cds.FieldByName("NAO_EXISTE"), EDatabaseError);
}

TEST_F(ClientDataSetRead, ParametersAreBoundNotPasted) {
    auto c = chain(QStringLiteral("select ID from T_ITEM where NOME = :NOME"));
    // The parameter name is matched case-insensitively, and the quote-laden text is compared only
    // as a value, so no row matches.
    c->cds.Params.ParamByName("nome").SetAsString(QStringLiteral("x' or ''='"));
    c->cds.Open();
    EXPECT_EQ(c->cds.RecordCount(), 0);
    c->cds.Close();
    // A text wider than the column it is compared with is refused, never cut to a shorter one that
    // might match.
    c->cds.Params.ParamByName("nome").SetAsString(QStringLiteral("Arroz e feijão"));
    // A failed Open leaves the dataset closed, and Close is still called so the next Open starts
    // clean.
    EXPECT_THROW(c->cds.Open(), EDatabaseError);
    EXPECT_FALSE(c->cds.Active());
    c->cds.Close();
    // Changing the parameter and reopening runs the same query again with the new value, which
    // finds Arroz, ID 3.
    c->cds.Params.ParamByName("NOME").SetAsString(QStringLiteral("Arroz"));
    c->cds.Open();
    ASSERT_EQ(c->cds.RecordCount(), 1);
    EXPECT_EQ(c->cds.FieldByName("ID").AsInteger(), 3);
}

TEST_F(ClientDataSetRead, CommandTextNeedsAProviderThatAllowsIt) {
    auto closed = chain(itemsSql());
    // This chain's provider does not accept command text from the client, so Open with replaced
    // text throws.
    closed->cds.SetCommandText(QStringLiteral("select ID from T_ITEM"));
    EXPECT_THROW(closed->cds.Open(), EDatabaseError);

    // Built with no SQL and true as the second argument, this chain accepts command text,
    // including parameters the text declares.
    auto open = chain({}, true);
    open->cds.SetCommandText(QStringLiteral("select ID from T_ITEM where ID > :MIN"));
    open->cds.Params.ParamByName("MIN").SetAsInteger(1);
    open->cds.Open();
    EXPECT_EQ(open->cds.RecordCount(), 2);
    open->cds.Close();
    open->cds.SetCommandText(QStringLiteral("delete from T_ITEM where ID = :ID"));
    open->cds.Params.ParamByName("ID").SetAsInteger(3);
    // Execute runs a statement that returns no rows, and the delete reaches the database at once.
    open->cds.Execute();
    EXPECT_EQ(db.scalar("select count(*) from T_ITEM").toInt(), 2);
}

TEST_F(ClientDataSetRead, LookupReadsARowWithoutMoving) {
    auto c = chain(itemsSql());
    c->cds.Open();
    // The cursor is left on the last row, to show that Lookup does not move it.
    c->cds.Last();
    // Lookup returns the ID of the first row whose NOME equals Café, or an invalid QVariant when
    // nothing matches.
    EXPECT_EQ(c->cds.Lookup("NOME", {QStringLiteral("Café")}, "ID").toInt(), 1);
    EXPECT_FALSE(c->cds.Lookup("NOME", {QStringLiteral("Nada")}, "ID").isValid());
    EXPECT_EQ(c->cds.RecNo(), 3);
    EXPECT_TRUE(c->cds.Eof());
}

TEST_F(ClientDataSetRead, LocateMatchesExactPartialAndCaseInsensitive) {
    auto c = chain(itemsSql());
    c->cds.Open();
    // Each case is a field, a value, option flags (combined with |) and the ID expected, where 0
    // means not found.
    struct Case {
        const char* field;
        QVariant value;
        unsigned options;
        int expectedId; // 0: not found
    } cases[] = {
        {"ID", 2, 0, 2},
        {"ID", QStringLiteral("3"), 0, 3},
        {"NOME", QStringLiteral("Arroz"), 0, 3},
        {"NOME", QStringLiteral("arroz"), 0, 0},
        {"NOME", QStringLiteral("arroz"), loCaseInsensitive, 3},
        {"NOME", QStringLiteral("Aç"), loPartialKey, 2},
        {"NOME", QStringLiteral("a"), loPartialKey | loCaseInsensitive, 2},
        {"DATA", QVariant(), 0, 3},
        {"PRECO", QStringLiteral("4,10"), 0, 2},
    };
    for (const Case& k : cases) {
        // Every search starts from the first row. For example, "a" as a partial key ignoring case
        // skips Café and stops at Açúcar, ID 2.
        c->cds.First();
        bool found = c->cds.Locate(QString::fromLatin1(k.field), k.value, k.options);
        EXPECT_EQ(found, k.expectedId != 0) << k.field << " " << k.value.toString().toStdString();
        if (found) {
            EXPECT_EQ(c->cds.FieldByName("ID").AsInteger(), k.expectedId) << k.field;
        }
    }
}

class ClientDataSetView : public DataFixture {};

TEST_F(ClientDataSetView, FilterHidesRowsUntilSwitchedOff) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    cds.SetFilter(QStringLiteral(" TIPO = 'GP'"));
    // SetFilter only stores the expression; rows are hidden only once SetFiltered(true) is called.
    EXPECT_EQ(cds.RecordCount(), 3) << "the filter text alone does not filter";
    cds.SetFiltered(true);
    EXPECT_EQ(cds.RecordCount(), 2);
    QList<int> ids;
    for (cds.First(); !cds.Eof(); cds.Next())
        ids << cds.FieldByName("ID").AsInteger();
    EXPECT_EQ(ids, (QList<int>{1, 3}));
    // Replacing the expression while filtered applies it at once. ID 1 has QTDE 2.5 but PRECO 10,
    // so only ID 3 (10 and 0.35) passes.
    cds.SetFilter(QStringLiteral("QTDE > 2 AND PRECO < 5"));
    EXPECT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(cds.FieldByName("ID").AsInteger(), 3);
    // A posted row that no longer passes leaves the view.
    cds.Edit();
    cds.FieldByName("PRECO").SetAsString(QStringLiteral("9"));
    cds.Post();
    EXPECT_EQ(cds.RecordCount(), 0);
    cds.SetFiltered(false);
    EXPECT_EQ(cds.RecordCount(), 3);
    // An expression that cannot be parsed throws when it is set.
    EXPECT_THROW(cds.SetFilter(QStringLiteral("TIPO = ")), EDatabaseError);
}

TEST_F(ClientDataSetView, IndexesOrderAscendingAndDescending) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    // A named index over one field, in ascending order by default.
    cds.IndexDefs.Add(QStringLiteral("PorNome"), QStringLiteral("NOME"));
    cds.IndexDefs.Add(QStringLiteral("PorPrecoDesc"), QStringLiteral("PRECO"), ixDescending);
    // Sorts by TIPO then QTDE, with only QTDE listed in DescFields, so QTDE is descending inside
    // each TIPO.
    cds.IndexDefs.Add(QStringLiteral("PorTipoQtde"), QStringLiteral("TIPO;QTDE"), 0).DescFields =
        QStringLiteral("QTDE");
    cds.Open();
    auto order = [&] {
        QList<int> ids;
        for (cds.First(); !cds.Eof(); cds.Next())
            ids << cds.FieldByName("ID").AsInteger();
        return ids;
    };
    struct Case {
        const char* index;
        QList<int> ids;
    } cases[] = {
        {"PorNome", {2, 3, 1}},      // Açúcar, Arroz, Café
        {"PorPrecoDesc", {1, 2, 3}}, // 10.00, 4.10, 0.35
        {"PorTipoQtde", {3, 1, 2}},  // GP 10, GP 2.5, PR
        {"", {1, 2, 3}},
    };
    for (const Case& k : cases) {
        cds.SetIndexName(QString::fromLatin1(k.index));
        EXPECT_EQ(order(), k.ids) << k.index;
    }
    // SetIndexFieldNames sorts ascending by the given fields without a named index: 1.25 (ID 2),
    // 2.5 (ID 1), 10 (ID 3).
    cds.SetIndexFieldNames(QStringLiteral("QTDE"));
    EXPECT_EQ(order(), (QList<int>{2, 1, 3}));
    // Asking for an index that was never defined throws.
    EXPECT_THROW(cds.SetIndexName(QStringLiteral("Nenhum")), EDatabaseError);
}

TEST_F(ClientDataSetView, AggregatesFollowPostedRows) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    TAggregate& total = cds.Aggregates.Add(QStringLiteral("Total"), QStringLiteral("sum(QTDE * PRECO)"));
    TAggregate& quantidade = cds.Aggregates.Add(QStringLiteral("Qtde"), QStringLiteral("sum(QTDE)"));
    // Aggregates are switched on before Open, so their values are ready as soon as the rows are
    // read.
    cds.SetAggregatesActive(true);
    cds.Open();
    // 2.5*10 + 1.25*4.10 + 10*0.35 = 25 + 5.125 + 3.5
    EXPECT_EQ(qvariant_cast<Currency>(total.Value()), Currency::FromRaw(336250));
    // 2.5 + 1.25 + 10 = 13.75, that is 137500 ten-thousandths.
    EXPECT_EQ(qvariant_cast<Currency>(quantidade.Value()), Currency::FromRaw(137500));
    cds.Edit();
    cds.FieldByName("QTDE").SetAsInteger(0);
    EXPECT_EQ(qvariant_cast<Currency>(quantidade.Value()), Currency::FromRaw(137500)) << "value still being edited";
    cds.Post();
    // After the post, row 1's 2.5 is gone from the sum: 13.75 - 2.5 = 11.25, which is 112500.
    EXPECT_EQ(qvariant_cast<Currency>(quantidade.Value()), Currency::FromRaw(112500));
    cds.SetAggregatesActive(false);
    // Switching aggregates off leaves them with no value.
    EXPECT_FALSE(total.Value().isValid());
}

// Summaries kept row by row as rows are posted give what a pass over every row gives, whatever the kind of
// summary and of value, nulls and rows gone included.
TEST(ClientDataSetSummaries, KeptRowByRowTheyMatchAPassOverEveryRow) {
    TClientDataSet cds(QStringLiteral("cdsResumo"));
    cds.FieldDefs = {fieldDef(QStringLiteral("VALOR"), TFieldType::ftCurrency),
                     fieldDef(QStringLiteral("QTDE"), TFieldType::ftInteger),
                     fieldDef(QStringLiteral("PESO"), TFieldType::ftFloat)};
    cds.CreateDataSet();
    // Covers sums, averages, counts (of a field and of rows), minimum and maximum, over currency,
    // integer and float fields, and over expressions.
    const char* const expressoes[] = {"sum(VALOR)", "avg(VALOR)",        "count(VALOR)",  "count(*)",
                                      "sum(QTDE)",  "avg(QTDE)",         "min(VALOR)",    "max(QTDE)",
                                      "sum(PESO)",  "sum(VALOR * QTDE)", "sum(VALOR + 1)"};
    for (const char* e : expressoes)
        cds.Aggregates.Add(QLatin1String(e), QLatin1String(e));
    cds.SetAggregatesActive(true);

    // The fixed seed makes every run take the same steps, so a failure repeats.
    std::mt19937 sorteio(20261217);
    // Returns a number from 0 to n - 1.
    auto umEm = [&sorteio](int n) { return int(sorteio() % unsigned(n)); };
    auto preenche = [&] {
        // About one field in six is cleared to null instead of being given a value.
        auto valor = [&](const char* campo, auto definir) {
            TField& f = cds.FieldByName(QLatin1String(campo));
            if (umEm(6) == 0)
                f.Clear();
            else
                definir(f);
        };
        // A raw value from -1000000 to 1000000, that is -100 to 100.
        valor("VALOR", [&](TField& f) { f.SetAsCurrency(Currency::FromRaw(std::int64_t(umEm(2000001)) - 1000000)); });
        valor("QTDE", [&](TField& f) { f.SetAsInteger(umEm(201) - 100); });
        valor("PESO", [&](TField& f) { f.SetAsFloat(umEm(10000) / 7.0); });
    };
    // Two values are equal when both are invalid, or when they have the same type and value;
    // Currency values are compared with their own operator.
    auto igual = [](const QVariant& a, const QVariant& b) {
        if (!a.isValid() || !b.isValid())
            return a.isValid() == b.isValid();
        if (a.metaType() != b.metaType())
            return false;
        if (a.metaType() == QMetaType::fromType<Currency>())
            return qvariant_cast<Currency>(a) == qvariant_cast<Currency>(b);
        return a == b;
    };
    for (int passo = 0; passo < 400; ++passo) {
        // An empty dataset always appends. Otherwise, 0 to 3 appends, 4 to 7 edits a random row (7
        // cancels instead of posting), and 8 or 9 deletes one.
        const int acao = cds.IsEmpty() ? 0 : umEm(10);
        if (acao < 4) {
            cds.Append();
            preenche();
            cds.Post();
        } else if (acao < 8) {
            // RecNo counts from 1, so 1 + umEm(count) picks one of the existing rows.
            cds.SetRecNo(1 + umEm(cds.RecordCount()));
            cds.Edit();
            preenche();
            acao == 7 ? cds.Cancel() : cds.Post();
        } else {
            cds.SetRecNo(1 + umEm(cds.RecordCount()));
            cds.Delete();
        }
        for (int i = 0; i < cds.Aggregates.Count(); ++i) {
            TAggregate& mantido = cds.Aggregates[i];
            // A new aggregate over the same dataset and expression is the reference that the
            // maintained one must equal after every step.
            const TAggregate inteiro(&cds, QStringLiteral("inteiro"), mantido.Expression());
            ASSERT_TRUE(igual(mantido.Value(), inteiro.Value()))
                << "step " << passo << ", " << qPrintable(mantido.Expression()) << ": kept "
                << qPrintable(mantido.Value().toString()) << ", whole pass " << qPrintable(inteiro.Value().toString());
        }
    }
}

// A maintained total as a field: found by name, shown by grids on every row, never written.
TEST_F(ClientDataSetView, AggregateFieldsAreFieldsThatNothingWrites) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    // Added before Open, the aggregate field is part of the dataset's fields from the first read.
    TField& total = cds.AddAggregateField(QStringLiteral("TOTAL"), QStringLiteral("SUM(PRECO)"));
    cds.SetAggregatesActive(true);
    cds.Open();
    EXPECT_EQ(&cds.FieldByName("total"), &total);
    // 10.00 + 4.10 + 0.35 = 14.45, that is 144500 ten-thousandths.
    EXPECT_EQ(total.AsCurrency(), Currency::FromRaw(144500)) << "10.00 + 4.10 + 0.35";
    EXPECT_EQ(total.FieldKind, TFieldKind::fkAggregate);

    TDataSetModel model(&cds);
    // The grid model shows one more column than FieldCount, and that last column is the aggregate.
    ASSERT_EQ(model.columnCount(), cds.FieldCount() + 1);
    const int last = model.columnCount() - 1;
    EXPECT_EQ(model.headerData(last, Qt::Horizontal).toString(), QStringLiteral("TOTAL"));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model.data(model.index(row, last)).toString(), total.DisplayText()) << row;

    cds.Edit();
    // Writing the aggregate field throws even in edit mode, while the row's other fields can still
    // be set.
    EXPECT_THROW(total.SetAsCurrency(Currency::FromInt(1)), EDatabaseError);
    cds.FieldByName("PRECO").SetAsString(QStringLiteral("20"));
    cds.Post();
    // With row 1 at 20, the total is 20 + 4.10 + 0.35 = 24.45.
    EXPECT_EQ(total.AsCurrency(), Currency::FromRaw(244500));
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // Applying writes the changed price and nothing of the total.
    EXPECT_EQ(db.scalar("select PRECO from T_ITEM where ID = 1").toDouble(), 20.0);

    cds.Close();
    EXPECT_TRUE(total.IsNull()) << "closed";
    cds.Open();
    EXPECT_EQ(&cds.FieldByName("TOTAL"), &total) << "it survives Close";
    // Names are compared ignoring case, so "Nome" clashes with the NOME column.
    EXPECT_THROW(cds.AddAggregateField(QStringLiteral("Nome"), QStringLiteral("MAX(NOME)")), EDatabaseError)
        << "a name already taken";
}

TEST_F(ClientDataSetView, EmptyDataSetDropsRowsAndChangesButStaysOpen) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    // Leaves a pending delete in the log and a row still in edit mode, both of which EmptyDataSet
    // must drop.
    cds.Locate("ID", 2);
    cds.Delete();
    cds.Edit();
    cds.FieldByName("NOME").SetAsString(QStringLiteral("x"));
    cds.EmptyDataSet();
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 0);
    // The change log is emptied too, so the applied count is 0 and the database keeps its three
    // rows.
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_TRUE(cds.Eof());
    EXPECT_TRUE(cds.FieldByName("NOME").IsNull());
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select count(*) from T_ITEM").toInt(), 3) << "nothing reaches the database";
    // The dataset stays usable: appending and posting work right after it has been emptied.
    cds.Append();
    cds.FieldByName("ID").SetAsInteger(9);
    cds.Post();
    EXPECT_EQ(cds.RecordCount(), 1);
}

class ClientDataSetEdit : public DataFixture {};

TEST_F(ClientDataSetEdit, ApplyWritesInsertsUpdatesAndDeletes) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    cds.Locate("ID", 1);
    cds.Edit();
    cds.FieldByName("NOME").SetAsString(QStringLiteral("Café Forte"));
    // Numbers given as text use a comma as the decimal separator, and 3,1416 fits QTDE's four
    // decimals.
    cds.FieldByName("QTDE").SetAsString(QStringLiteral("3,1416"));
    cds.Post();
    cds.Locate("ID", 2);
    cds.Delete();
    cds.Append();
    cds.FieldByName("ID").SetAsInteger(4);
    cds.FieldByName("NOME").SetAsString(QStringLiteral("Feijão preto extra"));
    cds.FieldByName("NOTA").SetAsString(QStringLiteral("observação"));
    // A blob value with a zero byte and a 0xff byte, which must come back byte for byte.
    cds.FieldByName("DADOS").SetValue(QByteArray("\x00\x01\xff", 3));
    cds.Post();
    // One change each: the modify of row 1, the delete of row 2 and the insert of row 4.
    EXPECT_EQ(cds.ChangeCount(), 3);
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);

    auto rows = db.rows("select ID, NOME, QTDE, NOTA, DADOS from T_ITEM order by ID");
    // Left are rows 1, 3 and 4, in ID order.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Café Forte"));
    EXPECT_EQ(rows[0][2].toDouble(), 3.1416);
    EXPECT_EQ(rows[1][0].toInt(), 3);
    // The text is cut to the column's width before it is sent.
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("Feijão pre"));
    EXPECT_EQ(QString::fromUtf8(rows[2][3].toByteArray()), QStringLiteral("observação"));
    EXPECT_EQ(rows[2][4].toByteArray(), QByteArray("\x00\x01\xff", 3));
}

// New rows of one apply give values to different columns, and one of them is refused in the middle: each row is
// written into its own columns, the ones after the refused row too.
TEST_F(ClientDataSetEdit, NewRowsOfDifferentColumnsInOneApplyEachWriteTheirOwn) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    struct Linha {
        int id;
        const char* nome; // null: left empty
        const char* tipo;
    };
    // The row with ID 1 repeats an existing key. The other rows leave NOME, TIPO or both unset, so
    // each insert names a different set of columns.
    const Linha linhas[] = {
        {10, "Dez", "AA"},   {11, nullptr, "BB"},   {12, "Doze", nullptr},  {1, "Repetido", "CC"},
        {13, "Treze", "DD"}, {14, "Catorze", "EE"}, {15, nullptr, nullptr},
    };
    for (const Linha& l : linhas) {
        cds.Append();
        cds.FieldByName("ID").SetAsInteger(l.id);
        if (l.nome)
            cds.FieldByName("NOME").SetAsString(QString::fromUtf8(l.nome));
        if (l.tipo)
            cds.FieldByName("TIPO").SetAsString(QString::fromUtf8(l.tipo));
        cds.Post();
    }
    // Any number of errors is allowed, so the rows after the refused one are still written.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1) << "only the row whose key exists is refused";

    // Seven rows come back in ID order: 1, then 10 to 15.
    const auto rows = db.rows("select ID, NOME, TIPO from T_ITEM where ID >= 10 or ID = 1 order by ID");
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Café")) << "the refused row changed nothing";
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // Maps result rows to the rows inserted, skipping the refused linhas[3]. Rows 1 to 3 are
        // linhas[0] to linhas[2], IDs 10 to 12, and row 4 is linhas[4], ID 13.
        const Linha& l = linhas[size_t(i < 4 ? i - 1 : i)];
        EXPECT_EQ(rows[i][0].toInt(), l.id);
        EXPECT_EQ(rows[i][1].isNull(), l.nome == nullptr) << "row " << l.id;
        EXPECT_EQ(rows[i][2].isNull(), l.tipo == nullptr) << "row " << l.id;
        if (l.nome) {
            EXPECT_EQ(rows[i][1].toString(), QString::fromUtf8(l.nome));
        }
        if (l.tipo) {
            // TIPO is fixed-width text, so it is trimmed before it is compared.
            EXPECT_EQ(rows[i][2].toString().trimmed(), QString::fromUtf8(l.tipo));
        }
    }
}

TEST_F(ClientDataSetEdit, RequiredFieldsAndStatesAreChecked) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    // Setting a field outside edit or insert mode throws.
    EXPECT_THROW(cds.FieldByName("NOME").SetAsString("x"), EDatabaseError) << "not in edit mode";
    cds.Append();
    cds.FieldByName("NOME").SetAsString(QStringLiteral("Sem id"));
    // ID is required, so Post throws and the row stays in insert mode for correction or Cancel.
    EXPECT_THROW(cds.Post(), EDatabaseError);
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    cds.Cancel();
    EXPECT_EQ(cds.RecordCount(), 3);
    cds.Edit();
    // Text that is not a number throws, and the field keeps the value it had before.
    EXPECT_THROW(cds.FieldByName("QTDE").SetAsString(QStringLiteral("abc")), EDatabaseError);
    EXPECT_EQ(cds.FieldByName("QTDE").AsCurrency(), Currency::FromRaw(25000)) << "a refused value leaves the old one";
    cds.Cancel();
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(ClientDataSetEdit, CheckBrowseModeGivesUpARowNothingChanged) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    // The default set by OnNewRecord does not count as a change by the user.
    cds.OnNewRecord = [](TClientDataSet& d) { d.FieldByName("TIPO").SetAsString(QStringLiteral("PR")); };
    cds.Open();
    // Appended and left alone (OnNewRecord's default aside): cancelled, not posted.
    cds.Append();
    EXPECT_FALSE(cds.Modified());
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.ChangeCount(), 0);
    // Moving on or applying does the same.
    cds.Append();
    // An untouched appended row is dropped when ApplyUpdates runs, and nothing is written.
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select count(*) from T_ITEM").toInt(), 3);
    // A field set: posted.
    cds.Append();
    cds.FieldByName("ID").SetAsInteger(9);
    // Setting any field marks the row as modified, so CheckBrowseMode posts it along with the
    // default TIPO.
    EXPECT_TRUE(cds.Modified());
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_EQ(cds.FieldByName("TIPO").AsString(), QStringLiteral("PR"));
    // An edit that changed nothing leaves no change behind.
    cds.Locate("ID", 1);
    cds.Edit();
    cds.CheckBrowseMode();
    // The one change counted is the insert of ID 9, since the edit of row 1 that changed nothing
    // adds none.
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(ClientDataSetEdit, TimesWithTenThousandthsStillFindTheirRow) {
    db.exec("create table T_HORA (ID integer not null, MOMENTO timestamp, HORA time, NOME varchar(10))");
    // The two rows differ only below the millisecond, and row 2's time is the last ten-thousandth
    // of the day.
    db.exec("insert into T_HORA values (1, '2024-03-01 10:20:30.1234', '10:20:30.1239', 'a')");
    db.exec("insert into T_HORA values (2, '2024-03-01 10:20:30.1239', '23:59:59.9999', 'b')");
    // No key: every column enters the WHERE of the update (upWhereAll).
    auto c = chain(QStringLiteral("select ID, MOMENTO, HORA, NOME from T_HORA order by ID"));
    TClientDataSet& cds = c->cds;
    cds.Open();
    for (int id : {1, 2}) {
        ASSERT_TRUE(cds.Locate("ID", id));
        cds.Edit();
        cds.FieldByName("NOME").SetAsString(QStringLiteral("novo %1").arg(id));
        cds.Post();
    }
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // Both rows were found by their full time values and updated.
    EXPECT_EQ(db.rows("select NOME from T_HORA order by ID"),
              (QList<QVariantList>{{QStringLiteral("novo 1")}, {QStringLiteral("novo 2")}}));
}

// A column of each type the database keeps to the ten-thousandth of a second, with a value below the
// millisecond as the field holds it, the same value changed in its fourth decimal, and changed in its
// milliseconds.
class ClientDataSetTimes : public DataFixture {
protected:
    // type is the column type, value is the literal stored and exact is the value the field must
    // hold. fourthDecimal and milliseconds are the same value changed in its fourth decimal and in
    // its milliseconds.
    struct Case {
        const char* type;
        const char* value;
        QVariant exact;
        const char* fourthDecimal;
        const char* milliseconds;
    };
    const Case cases[2] = {
        {"timestamp", "2024-03-01 10:20:30.1234",
         QVariant::fromValue(SqlTimeStamp(QDate(2024, 3, 1), SqlTime(10, 20, 30, 1234))), "2024-03-01 10:20:30.1237",
         "2024-03-01 10:20:30.1244"},
        {"time", "10:20:30.1234", QVariant::fromValue(SqlTime(10, 20, 30, 1234)), "10:20:30.1237", "10:20:30.1244"},
    };

    // A table T_TEMPO with row 1 holding the case's value.
    void createTable(const Case& k) {
        // The table is recreated for each case, so each one starts from a table with a single row.
        db.exec(QStringLiteral("recreate table T_TEMPO (ID integer not null primary key, VALOR %1, NOME varchar(10))")
                    .arg(QLatin1String(k.type)));
        db.exec(QStringLiteral("insert into T_TEMPO values (1, '%1', 'a')").arg(QLatin1String(k.value)));
    }
    // Casting to text shows every stored digit, including the ten-thousandths.
    std::string textInDb(int id) {
        return db.scalar(QStringLiteral("select cast(VALOR as varchar(30)) from T_TEMPO where ID = %1").arg(id))
            .toString()
            .toStdString();
    }
};

TEST_F(ClientDataSetTimes, AValueCopiedIntoAnotherRowKeepsItsTenThousandths) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        createTable(k);
        auto c = chain(QStringLiteral("select ID, VALOR, NOME from T_TEMPO order by ID"));
        TClientDataSet& cds = c->cds;
        cds.Open();
        // The field's Value must keep the ten-thousandths that the database holds.
        const QVariant lido = cds.FieldByName("VALOR").Value();
        EXPECT_EQ(lido, k.exact);
        cds.Append();
        cds.FieldByName("ID").SetAsInteger(2);
        cds.FieldByName("VALOR").SetValue(lido);
        cds.Post();
        EXPECT_EQ(cds.ApplyUpdates(0), 0);
        // The copy is stored with the same text as the original, and the equality join pairs the
        // two rows exactly once.
        EXPECT_EQ(textInDb(2), k.value);
        EXPECT_EQ(db.scalar("select count(*) from T_TEMPO a join T_TEMPO b on b.VALOR = a.VALOR "
                            "where a.ID = 1 and b.ID = 2")
                      .toInt(),
                  1);
    }
}

// Every column enters the WHERE of the update (upWhereAll): a change by another workstation, however small,
// leaves no row to update, and the handler sees the value it wrote as the conflicting one.
TEST_F(ClientDataSetTimes, AWhereAllUpdateRefusesARowChangedBelowTheMillisecond) {
    for (const Case& k : cases) {
        createTable(k);
        // Three runs per column type: no outside change, a change in the fourth decimal, and a
        // change in the milliseconds.
        for (const char* alheio : {static_cast<const char*>(nullptr), k.fourthDecimal, k.milliseconds}) {
            SCOPED_TRACE(std::string(k.type) + " changed to " + (alheio ? alheio : "nothing"));
            // Puts row 1 back to the case's value before each run, since the previous run may have
            // changed it.
            db.exec(
                QStringLiteral("update T_TEMPO set VALOR = '%1', NOME = 'a' where ID = 1").arg(QLatin1String(k.value)));
            auto c = chain(QStringLiteral("select ID, VALOR, NOME from T_TEMPO order by ID"));
            TClientDataSet& cds = c->cds;
            cds.Open();
            cds.Edit();
            cds.FieldByName("NOME").SetAsString(QStringLiteral("b"));
            cds.Post();
            // The outside change comes after the local Post and before the apply, so the row read
            // earlier no longer matches.
            if (alheio)
                db.exec(QStringLiteral("update T_TEMPO set VALOR = '%1' where ID = 1").arg(QLatin1String(alheio)));
            QVariant atual;
            // The handler records the value the database now holds and skips the row, leaving it
            // in the log.
            cds.OnReconcileError = [&](TClientDataSet& ds, const EReconcileError&, TUpdateKind, TReconcileAction& a) {
                atual = ds.FieldByName("VALOR").CurValue();
                a = TReconcileAction::raSkip;
            };
            // Any outside change, even one of a ten-thousandth, refuses the update; with no
            // change, the update goes through.
            EXPECT_EQ(cds.ApplyUpdates(0), alheio ? 1 : 0);
            EXPECT_EQ(db.scalar("select NOME from T_TEMPO where ID = 1").toString().toStdString(), alheio ? "a" : "b");
            EXPECT_EQ(atual.isValid(), alheio != nullptr) << "the other workstation's value is the conflicting one";
            if (alheio) {
                EXPECT_EQ(atual.toString().toStdString(), alheio);
            }
        }
    }
}

TEST_F(ClientDataSetTimes, AParameterBelowTheMillisecondFindsItsRow) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        createTable(k);
        // Row 2 holds the same value cut to the millisecond.
        db.exec(QStringLiteral("insert into T_TEMPO values (2, '%1', 'cortado')")
                    .arg(QString::fromLatin1(k.value).chopped(1) + u'0'));
        auto lido = chain(QStringLiteral("select VALOR from T_TEMPO where ID = 1"));
        lido->cds.Open();
        auto c = chain(QStringLiteral("select ID from T_TEMPO where VALOR = :VALOR"));
        // The parameter is tried as the field's Value, as the exact SqlTimeStamp or SqlTime, and
        // as plain text. Each form must find only row 1, not row 2, which is cut to the
        // millisecond.
        for (const QVariant& valor : {lido->cds.FieldByName("VALOR").Value(), k.exact, QVariant(k.value)}) {
            SCOPED_TRACE(valor.typeName());
            c->cds.Close();
            // The parameter is cleared before each new value is set.
            c->cds.Params.ParamByName("VALOR").Clear();
            c->cds.Params.ParamByName("VALOR").SetValue(valor);
            c->cds.Open();
            ASSERT_EQ(c->cds.RecordCount(), 1);
            EXPECT_EQ(c->cds.FieldByName("ID").AsInteger(), 1);
        }
    }
}

// The millisecond API keeps answering as before; the exact value is read and written beside it.
TEST_F(ClientDataSetTimes, FieldsGiveTheExactValueBesideTheMillisecondOne) {
    db.exec("create table T_MOMENTO (ID integer not null primary key, MOMENTO timestamp, HORA time)");
    db.exec("insert into T_MOMENTO values (1, '2024-03-01 10:20:30.1234', '23:59:59.9999')");
    auto c = chain(QStringLiteral("select * from T_MOMENTO"));
    TClientDataSet& cds = c->cds;
    cds.Open();
    TField& momento = cds.FieldByName("MOMENTO");
    TField& hora = cds.FieldByName("HORA");
    EXPECT_TRUE(momento.AsSQLTimeStamp() == SqlTimeStamp(QDate(2024, 3, 1), SqlTime(10, 20, 30, 1234)));
    // The millisecond API cuts 0.1234 s down to 123 ms, while AsSQLTimeStamp keeps all four
    // digits.
    EXPECT_EQ(momento.AsDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 123)));
    EXPECT_EQ(momento.Value().toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 123)));
    EXPECT_EQ(momento.AsDate(), QDate(2024, 3, 1));
    // AsString shows day/month/year and whole seconds, with no fraction.
    EXPECT_EQ(momento.AsString(), QStringLiteral("01/03/2024 10:20:30"));
    EXPECT_TRUE(hora.AsSQLTime() == SqlTime(23, 59, 59, 9999));
    EXPECT_EQ(hora.Value().toTime(), QTime(23, 59, 59, 999));
    EXPECT_EQ(hora.AsString(), QStringLiteral("23:59:59"));

    cds.SetFilter(QStringLiteral("MOMENTO >= '2024-03-01 10:20'"));
    cds.SetFiltered(true);
    // The filter compares at the millisecond and still finds the row.
    EXPECT_EQ(cds.RecordCount(), 1) << "an expression reads the time to the millisecond";
    cds.SetFiltered(false);

    cds.Edit();
    momento.SetAsSQLTimeStamp(SqlTimeStamp(QDate(2024, 3, 2), SqlTime(0, 0, 0, 10)));
    // A fraction of 10 ten-thousandths is exactly 1 ms, so Value holds a plain QDateTime.
    EXPECT_EQ(momento.Value(), QVariant(QDateTime(QDate(2024, 3, 2), QTime(0, 0, 0, 1))))
        << "a whole millisecond is held as QDateTime";
    // A fraction of 1 ten-thousandth (0.0001 s) is below the millisecond and is written exactly.
    momento.SetAsSQLTimeStamp(SqlTimeStamp(QDate(2024, 3, 2), SqlTime(0, 0, 0, 1)));
    hora.SetAsSQLTime(SqlTime(0, 0, 0, 9));
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.rows("select cast(MOMENTO as varchar(30)), cast(HORA as varchar(20)) from T_MOMENTO"),
              (QList<QVariantList>{{QStringLiteral("2024-03-02 00:00:00.0001"), QStringLiteral("00:00:00.0009")}}));
}

TEST_F(ClientDataSetEdit, AQuotedColumnNameMayHoldAQuestionMark) {
    // The column names hold a question mark and, in the second one, a doubled quote, so the field
    // name is A"?B.
    db.exec("create table T_Q (ID integer not null primary key, \"PRECO?\" integer, \"A\"\"?B\" varchar(5))");
    db.exec("insert into T_Q values (1, 10, 'x')");
    auto c = chain(QStringLiteral("select ID, \"PRECO?\", \"A\"\"?B\" from T_Q"));
    TClientDataSet& cds = c->cds;
    cds.Open();
    cds.Edit();
    cds.FieldByName("PRECO?").SetAsInteger(11);
    cds.FieldByName("A\"?B").SetAsString(QStringLiteral("y?"));
    cds.Post();
    cds.Append();
    cds.FieldByName("ID").SetAsInteger(2);
    cds.FieldByName("PRECO?").SetAsInteger(20);
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // The row inserted without a value for A"?B stores null, which shows here as "-".
    EXPECT_EQ(db.rows("select ID || ':' || \"PRECO?\" || ':' || coalesce(\"A\"\"?B\", '-') from T_Q order by ID"),
              (QList<QVariantList>{{QStringLiteral("1:11:y?")}, {QStringLiteral("2:20:-")}}));
}

TEST_F(ClientDataSetEdit, DecimalsAreKeptAtTheirColumnsScaleAsTheDatabaseStoresThem) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Aggregates.Add(QStringLiteral("TOTAL"), QStringLiteral("SUM(PRECO)"));
    cds.SetAggregatesActive(true);
    cds.Open();
    struct Caso {
        int id;
        const char* texto;
        // The raw value PRECO must hold after posting each text.
        qint64 raw; // ten-thousandths
    } casos[] = {{1, "10,005", 100100}, {2, "-0,005", -100}, {3, "2,0049", 20000}};
    for (const Caso& k : casos) {
        ASSERT_TRUE(cds.Locate("ID", k.id));
        cds.Edit();
        cds.FieldByName("PRECO").SetAsString(QString::fromLatin1(k.texto));
        cds.FieldByName("QTDE").SetAsString(QStringLiteral("1,00005")); // four decimals: kept as given
        cds.Post();
        EXPECT_EQ(cds.FieldByName("PRECO").AsCurrency().Raw(), k.raw) << k.texto;
    }
    const qint64 soma = cds.Aggregates.AggregateByName("TOTAL").Value().value<Currency>().Raw();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // The maintained sum is compared with the stored sum scaled by 10000, so both must have
    // rounded the same way.
    EXPECT_EQ(db.scalar("select cast(sum(PRECO) * 10000 as bigint) from T_ITEM").toLongLong(), soma)
        << "the summary agrees with what is stored";
    // 100100 - 100 + 20000 = 120000, that is 12.00.
    EXPECT_EQ(soma, 100100 - 100 + 20000);
}

TEST_F(ClientDataSetEdit, FieldEventsRunInOrder) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    QStringList trail;
    // Validating QTDE writes PRECO; PRECO's own validate runs before QTDE's handler goes on.
    cds.FieldByName("QTDE").OnValidate = [&](TField& f) {
        trail << QStringLiteral("QTDE validate %1").arg(f.AsString());
        cds.FieldByName("PRECO").SetAsCurrency(Currency::FromInt(7));
        trail << QStringLiteral("QTDE validate done");
    };
    cds.FieldByName("QTDE").OnChange = [&](TField&) { trail << QStringLiteral("QTDE change"); };
    cds.FieldByName("PRECO").OnValidate = [&](TField& f) {
        trail << QStringLiteral("PRECO validate %1").arg(f.AsString());
        // A negative price is refused by throwing from the validate handler.
        if (f.AsCurrency() < Currency())
            throw EDatabaseError(QStringLiteral("preço negativo"));
    };
    cds.FieldByName("PRECO").OnChange = [&](TField&) { trail << QStringLiteral("PRECO change"); };
    int posted = 0;
    cds.BeforePost = [&](TClientDataSet&) { trail << QStringLiteral("before post"); };
    cds.AfterPost = [&](TClientDataSet&) { ++posted; };

    cds.Edit();
    cds.FieldByName("QTDE").SetAsInteger(5);
    EXPECT_EQ(trail, (QStringList{"QTDE validate 5", "PRECO validate 7", "PRECO change", "QTDE validate done",
                                  "QTDE change"}));
    EXPECT_THROW(cds.FieldByName("PRECO").SetAsInteger(-1), EDatabaseError);
    // The refused -1 leaves the 7 written by QTDE's handler in place.
    EXPECT_EQ(cds.FieldByName("PRECO").AsCurrency(), Currency::FromInt(7));
    cds.Post();
    // BeforePost runs once, after every field event, and AfterPost runs once as well.
    EXPECT_EQ(trail.last(), QStringLiteral("before post"));
    EXPECT_EQ(posted, 1);
}

TEST_F(ClientDataSetEdit, CancelUpdatesRestoresEveryRow) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    // Creates a modify of row 1, a delete of row 3 and an insert of ID 9, all of which
    // CancelUpdates must undo.
    cds.Edit();
    cds.FieldByName("NOME").SetAsString(QStringLiteral("Mudado"));
    cds.Post();
    cds.Last();
    cds.Delete();
    cds.Append();
    cds.FieldByName("ID").SetAsInteger(9);
    cds.Post();
    cds.CancelUpdates();
    EXPECT_EQ(cds.ChangeCount(), 0);
    ASSERT_EQ(cds.RecordCount(), 3);
    cds.First();
    EXPECT_EQ(cds.FieldByName("NOME").AsString(), QStringLiteral("Café"));
    cds.Last();
    EXPECT_EQ(cds.FieldByName("ID").AsInteger(), 3);
}

TEST_F(ClientDataSetEdit, RefreshIsRefusedWithPendingChangesAndRereadsOtherwise) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    db.exec("update T_ITEM set NOME = 'Outro' where ID = 1");
    cds.Edit();
    cds.FieldByName("QTDE").SetAsInteger(1);
    cds.Post();
    // Refresh throws while the log holds changes, rather than losing them.
    EXPECT_THROW(cds.Refresh(), EDatabaseError);
    cds.CancelUpdates();
    cds.Refresh();
    cds.First();
    // Once the log is empty, Refresh reads the rows again and sees the outside change to row 1.
    EXPECT_EQ(cds.FieldByName("NOME").AsString(), QStringLiteral("Outro"));
}

// Only columns of the table being written are written and searched: expressions and columns of
// joined tables are read and shown, never sent.
TEST_F(ClientDataSetEdit, ColumnsWithoutAnOriginInTheTableAreNeverWritten) {
    db.exec("insert into T_PEDIDO values (1, 'Maria')");
    db.exec("insert into T_PEDIDO_ITEM values (1, 1, 'CAFE', 10)");
    struct Case {
        const char* sql;
        const char* updateTable;
        unsigned options;
    } cases[] = {
        {"select i.NR, i.ITEM, i.PRODUTO, i.VALOR, p.CLIENTE, i.VALOR * 2 as DOBRO, 'x' as FIXO "
         "from T_PEDIDO_ITEM i join T_PEDIDO p on p.NR = i.NR",
         "", 0},
        {"select p.CLIENTE, i.NR, i.ITEM, i.PRODUTO, i.VALOR, i.VALOR * 2 as DOBRO, 'x' as FIXO "
         "from T_PEDIDO p join T_PEDIDO_ITEM i on p.NR = i.NR",
         "T_PEDIDO_ITEM", 0},
        {"select i.NR, i.ITEM, i.PRODUTO, i.VALOR, p.CLIENTE, i.VALOR * 2 as DOBRO, 'x' as FIXO "
         "from T_PEDIDO_ITEM i join T_PEDIDO p on p.NR = i.NR",
         "", poQuoteNames},
    };
    // Increases for each case, so each update writes a different value and each insert uses a new
    // ITEM key.
    int valor = 10;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        auto c = chain(QString::fromUtf8(k.sql));
        c->dsp.UpdateTableName = QString::fromUtf8(k.updateTable);
        c->dsp.Options |= k.options;
        c->dsp.UpdateMode = TUpdateMode::upWhereAll;
        TClientDataSet& cds = c->cds;
        cds.Open();
        cds.Edit();
        cds.FieldByName("VALOR").SetAsInteger(++valor);
        // Expression, literal and joined-table fields can be set in memory, but are left out of
        // what is written.
        cds.FieldByName("DOBRO").SetAsInteger(1);
        cds.FieldByName("FIXO").SetAsString(QStringLiteral("y"));
        cds.FieldByName("CLIENTE").SetAsString(QStringLiteral("Outra"));
        cds.Post();
        EXPECT_EQ(cds.ApplyUpdates(0), 0);
        // Only VALOR reaches T_PEDIDO_ITEM, and the joined table's CLIENTE keeps Maria.
        EXPECT_EQ(db.scalar("select VALOR from T_PEDIDO_ITEM").toInt(), valor);
        EXPECT_EQ(db.scalar("select CLIENTE from T_PEDIDO").toString(), QStringLiteral("Maria"));

        cds.Append();
        cds.FieldByName("NR").SetAsInteger(1);
        cds.FieldByName("ITEM").SetAsInteger(valor);
        cds.FieldByName("PRODUTO").SetAsString(QStringLiteral("SAL"));
        cds.FieldByName("DOBRO").SetAsInteger(7);
        cds.Post();
        EXPECT_EQ(cds.ApplyUpdates(0), 0);
        EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO_ITEM").toInt(), 2);
        // Deletes the row just inserted, so every case leaves T_PEDIDO_ITEM with its one original
        // row.
        cds.Delete();
        EXPECT_EQ(cds.ApplyUpdates(0), 0);
    }
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO_ITEM").toInt(), 1);
}

// A column the statement renamed is written, and searched, under its name in the table.
TEST_F(ClientDataSetEdit, ARenamedColumnIsWrittenUnderItsOwnName) {
    db.exec("insert into T_PEDIDO values (1, 'Maria')");
    db.exec("insert into T_PEDIDO_ITEM values (1, 1, 'CAFE', 10)");
    // Each update mode must write PRODUTO under its table name, not under the NOME_PRODUTO alias.
    for (TUpdateMode modo : {TUpdateMode::upWhereAll, TUpdateMode::upWhereKeyOnly, TUpdateMode::upWhereChanged}) {
        auto c = chain(QStringLiteral("select NR as PEDIDO, ITEM, PRODUTO as NOME_PRODUTO from T_PEDIDO_ITEM"));
        c->dsp.UpdateMode = modo;
        c->cds.Open();
        // The value written differs for each mode, so a write left over from an earlier mode
        // cannot pass the check.
        const QString novo = QStringLiteral("P%1").arg(int(modo));
        c->cds.Edit();
        c->cds.FieldByName("NOME_PRODUTO").SetAsString(novo);
        c->cds.Post();
        EXPECT_EQ(c->cds.ApplyUpdates(0), 0) << int(modo);
        EXPECT_EQ(db.scalar("select PRODUTO from T_PEDIDO_ITEM").toString(), novo) << int(modo);
    }
}

class ClientDataSetApply : public DataFixture {
protected:
    // Changes row 1 and row 2 in memory, and row 2 behind the dataset's back,
    // so that applying row 2 finds it changed by another user.
    void prepareConflict(TClientDataSet& cds) {
        cds.Open();
        cds.Locate("ID", 1);
        cds.Edit();
        cds.FieldByName("NOME").SetAsString(QStringLiteral("Um"));
        cds.Post();
        cds.Locate("ID", 2);
        cds.Edit();
        cds.FieldByName("NOME").SetAsString(QStringLiteral("Dois"));
        cds.Post();
        db.exec("update T_ITEM set NOME = 'Alheio' where ID = 2");
    }
    // Reads NOME straight from the database, bypassing the dataset.
    QString nameInDb(int id) {
        return db.scalar(QStringLiteral("select NOME from T_ITEM where ID = %1").arg(id)).toString();
    }
};

TEST_F(ClientDataSetApply, NoErrorsAllowedRollsEverythingBackAndKeepsTheLog) {
    auto c = chain(itemsSql());
    prepareConflict(c->cds);
    int reconciled = 0;
    c->cds.OnReconcileError = [&](TClientDataSet&, const EReconcileError& e, TUpdateKind kind, TReconcileAction& a) {
        ++reconciled;
        EXPECT_EQ(kind, TUpdateKind::ukModify);
        EXPECT_FALSE(e.Message().isEmpty());
        a = TReconcileAction::raSkip;
    };
    // With no errors allowed, one refusal rolls back the whole apply; the handler runs once, for
    // the modify of row 2.
    EXPECT_EQ(c->cds.ApplyUpdates(0), 1);
    EXPECT_EQ(reconciled, 1);
    EXPECT_EQ(nameInDb(1), QStringLiteral("Café")) << "the good row was rolled back with the refused one";
    // Both changes stay in the log, so the apply can be tried again.
    EXPECT_EQ(c->cds.ChangeCount(), 2);
}

TEST_F(ClientDataSetApply, AnyErrorsAllowedKeepsTheGoodRows) {
    auto c = chain(itemsSql());
    prepareConflict(c->cds);
    // Row 1 is written, while row 2 keeps the other user's value and stays as the one change left
    // in the log.
    EXPECT_EQ(c->cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(nameInDb(1), QStringLiteral("Um"));
    EXPECT_EQ(nameInDb(2), QStringLiteral("Alheio"));
    EXPECT_EQ(c->cds.ChangeCount(), 1);
}

// Inside a transaction the caller started, an apply is one step of it: the caller's rollback undoes it, and an
// apply refused as a whole undoes only its own rows and leaves the caller's transaction usable.
TEST_F(ClientDataSetApply, AnApplyInsideTheCallersTransactionJoinsIt) {
    auto c = chain(itemsSql());
    c->cds.Open();
    auto rename = [&](int id, const char* name) {
        ASSERT_TRUE(c->cds.Locate("ID", id));
        c->cds.Edit();
        c->cds.FieldByName("NOME").SetAsString(QString::fromUtf8(name));
        c->cds.Post();
    };

    // The caller opens the transaction, and the apply runs inside it rather than in one of its
    // own.
    connection.StartTransaction();
    rename(1, "Um");
    EXPECT_EQ(c->cds.ApplyUpdates(0), 0);
    EXPECT_TRUE(connection.InTransaction()) << "the apply ended the caller's transaction";
    EXPECT_EQ(nameInDb(1), QStringLiteral("Café")) << "visible before the caller committed";
    connection.Rollback();
    EXPECT_EQ(nameInDb(1), QStringLiteral("Café"));
    // After the first apply was rolled back, the rows in memory no longer match the database, so
    // they are read again.
    c->cds.Close(); // the rows in memory went with the applied log; read what was kept
    c->cds.Open();

    connection.StartTransaction();
    rename(1, "Uno");
    EXPECT_EQ(c->cds.ApplyUpdates(0), 0);
    rename(2, "Dois");
    rename(3, "Três");
    db.exec("update T_ITEM set NOME = 'Alheio' where ID = 3");
    // Row 3 was changed behind the dataset's back, so this apply is refused as a whole.
    EXPECT_EQ(c->cds.ApplyUpdates(0), 1) << "row 3 was changed by another user";
    EXPECT_TRUE(connection.InTransaction());
    EXPECT_EQ(c->cds.ChangeCount(), 2) << "a refused apply keeps its log";
    connection.Commit();
    EXPECT_EQ(nameInDb(1), QStringLiteral("Uno")) << "the earlier apply was lost with the refused one";
    EXPECT_EQ(nameInDb(2), QStringLiteral("Açúcar")) << "row 2 of the refused apply was kept";
    EXPECT_EQ(nameInDb(3), QStringLiteral("Alheio"));

    // A savepoint needs a transaction to be open.
    EXPECT_THROW(connection.Savepoint(QStringLiteral("X")), EDatabaseError) << "no transaction";
    connection.StartTransaction();
    // A savepoint name carrying a second statement is refused instead of being run.
    EXPECT_THROW(connection.Savepoint(QStringLiteral("X; drop table T_ITEM")), EDatabaseError);
    connection.Rollback();
}

TEST_F(ClientDataSetApply, ReconcileActionsDecideWhatHappensToTheRefusedRow) {
    struct Case {
        const char* name;
        TReconcileAction action;
        int changesLeft;
        const char* memoryName; // row 2 in the dataset afterwards
        // For each action, the table gives the changes left in the log and row 2's name in memory
        // afterwards. Skip and abort keep "Dois" in the log, merge keeps it but clears the log,
        // cancel goes back to the old value, refresh takes the other user's value and correct
        // keeps a new one in the log.
        bool correct;
    } cases[] = {
        {"skip", TReconcileAction::raSkip, 1, "Dois", false},
        {"abort", TReconcileAction::raAbort, 1, "Dois", false},
        {"merge", TReconcileAction::raMerge, 0, "Dois", false},
        {"cancel", TReconcileAction::raCancel, 0, "Açúcar", false},
        {"refresh", TReconcileAction::raRefresh, 0, "Alheio", false},
        {"correct", TReconcileAction::raCorrect, 1, "Corrigido", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Resets both rows before each case, because the previous case wrote to them.
        db.exec("update T_ITEM set NOME = 'Açúcar' where ID = 2");
        db.exec("update T_ITEM set NOME = 'Café' where ID = 1");
        auto c = chain(itemsSql());
        prepareConflict(c->cds);
        QVariant seenCur, seenOld, seenNew;
        c->cds.OnReconcileError = [&](TClientDataSet& ds, const EReconcileError&, TUpdateKind, TReconcileAction& a) {
            seenCur = ds.FieldByName("NOME").CurValue();
            seenOld = ds.FieldByName("NOME").OldValue();
            seenNew = ds.FieldByName("NOME").NewValue();
            if (k.correct)
                ds.FieldByName("NOME").SetNewValue(QStringLiteral("Corrigido"));
            a = k.action;
        };
        EXPECT_EQ(c->cds.ApplyUpdates(-1), 1);
        // CurValue is the value now in the database, OldValue the value first read and NewValue
        // this user's change.
        EXPECT_EQ(seenCur.toString(), QStringLiteral("Alheio"));
        EXPECT_EQ(seenOld.toString(), QStringLiteral("Açúcar"));
        EXPECT_EQ(seenNew.toString(), QStringLiteral("Dois"));
        EXPECT_EQ(c->cds.ChangeCount(), k.changesLeft);
        ASSERT_TRUE(c->cds.Locate("ID", 2));
        EXPECT_EQ(c->cds.FieldByName("NOME").AsString(), QString::fromUtf8(k.memoryName));
        EXPECT_EQ(nameInDb(1), QStringLiteral("Um"));
        EXPECT_EQ(nameInDb(2), QStringLiteral("Alheio"));
    }
}

TEST_F(ClientDataSetApply, TheHandlerSeesTheRefusedRowAndMergeTakesTheOtherUsersColumns) {
    auto c = chain(itemsSql());
    prepareConflict(c->cds);
    // Another user also changed a column this user did not touch.
    db.exec("update T_ITEM set TIPO = 'XX' where ID = 2");
    QVariant novoNome, novoTipo;
    int recNo = 0;
    QString contexto, qual;
    c->cds.OnReconcileError = [&](TClientDataSet& ds, const EReconcileError& e, TUpdateKind, TReconcileAction& a) {
        novoNome = ds.FieldByName("NOME").NewValue();
        novoTipo = ds.FieldByName("TIPO").NewValue();
        recNo = ds.RecNo();
        qual = ds.FieldByName("ID").OldValue().toString();
        contexto = e.Context;
        a = TReconcileAction::raMerge;
    };
    // The cursor is moved to row 1, yet the handler still sees the refused row as current, with
    // RecNo 2.
    c->cds.First(); // the cursor elsewhere: the handler still sees the refused row
    EXPECT_EQ(c->cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(novoNome.toString(), QStringLiteral("Dois"));
    // A column this user did not change has no new value.
    EXPECT_FALSE(novoTipo.isValid()) << "a column the change left alone has no new value";
    EXPECT_EQ(recNo, 2);
    EXPECT_EQ(qual, QStringLiteral("2"));
    // The error's context names the table the refused row was written to.
    EXPECT_TRUE(contexto.contains(QStringLiteral("T_ITEM"))) << contexto.toStdString();
    ASSERT_TRUE(c->cds.Locate("ID", 2));
    EXPECT_EQ(c->cds.FieldByName("NOME").AsString(), QStringLiteral("Dois")) << "this user's change stays";
    EXPECT_EQ(c->cds.FieldByName("TIPO").AsString().trimmed(), QStringLiteral("XX"))
        << "the other user's column is merged";
    EXPECT_EQ(c->cds.ChangeCount(), 0);
}

TEST_F(ClientDataSetApply, RefusedInsertOfAnExistingKeyShowsTheConflictingRow) {
    auto c = chain(itemsSql());
    c->cds.Open();
    c->cds.Append();
    c->cds.FieldByName("ID").SetAsInteger(1);
    c->cds.FieldByName("NOME").SetAsString(QStringLiteral("Duplicado"));
    c->cds.Post();
    TUpdateKind seenKind = TUpdateKind::ukModify;
    QVariant cur;
    c->cds.OnReconcileError = [&](TClientDataSet& ds, const EReconcileError&, TUpdateKind kind, TReconcileAction& a) {
        seenKind = kind;
        // A refused insert shows the existing row with the same key as the current value: Café.
        cur = ds.FieldByName("NOME").CurValue();
        a = TReconcileAction::raCancel;
    };
    EXPECT_EQ(c->cds.ApplyUpdates(0), 1);
    EXPECT_EQ(seenKind, TUpdateKind::ukInsert);
    EXPECT_EQ(cur.toString(), QStringLiteral("Café"));
    EXPECT_EQ(c->cds.ChangeCount(), 0);
    // raCancel drops the inserted row and its log entry, leaving the three rows read.
    EXPECT_EQ(c->cds.RecordCount(), 3);
}

class ClientDataSetNested : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        db.exec("insert into T_PEDIDO values (1, 'Maria')");
        db.exec("insert into T_PEDIDO_ITEM values (1, 1, 'CAFE', 10)");
        db.exec("insert into T_PEDIDO_ITEM values (1, 2, 'ARROZ', 5.5)");
        db.exec("insert into T_PEDIDO values (2, 'José')");
        db.exec("insert into T_PEDIDO_ITEM values (2, 1, 'SAL', 1)");
        // Two orders: order 1 with two items and order 2 with one.
        master = chain(QStringLiteral("select * from T_PEDIDO order by NR"));
        detail =
            std::make_unique<TDataSetChain>(&connection, QStringLiteral("Itens"),
                                            QStringLiteral("select * from T_PEDIDO_ITEM where NR = :NR order by ITEM"));
        // Links the detail to the master through NR, so the detail's :NR parameter follows the
        // master's current row.
        master->cds.AddNestedDetail(&detail->cds, {QStringLiteral("NR")}, {QStringLiteral("NR")});
        // A sum of VALOR over the items of the current master row.
        detail->cds.Aggregates.Add(QStringLiteral("Total"), QStringLiteral("sum(VALOR)"));
        detail->cds.SetAggregatesActive(true);
    }
    std::unique_ptr<TDataSetChain> master, detail;
};

TEST_F(ClientDataSetNested, DetailRowsFollowTheMasterRow) {
    master->cds.Open();
    // Opening the master also opens its detail.
    EXPECT_TRUE(detail->cds.Active());
    EXPECT_EQ(detail->cds.RecordCount(), 2);
    // Order 1's items are 10 + 5.5 = 15.5, that is 155000 ten-thousandths.
    EXPECT_EQ(qvariant_cast<Currency>(detail->cds.Aggregates.AggregateByName("Total").Value()),
              Currency::FromRaw(155000));
    master->cds.Next();
    EXPECT_EQ(detail->cds.RecordCount(), 1);
    EXPECT_EQ(detail->cds.FieldByName("PRODUTO").AsString(), QStringLiteral("SAL"));
}

TEST_F(ClientDataSetNested, SummariesFollowEveryChangeOfTheRowsInView) {
    master->cds.Open();
    TAggregate& total = detail->cds.Aggregates.AggregateByName(QStringLiteral("Total"));
    auto soma = [&] { return qvariant_cast<Currency>(total.Value()); };
    ASSERT_EQ(soma(), Currency::FromRaw(155000));
    struct Caso {
        const char* nome;
        std::function<void()> mudar;
        // Each step runs on top of the one before. Editing the first item to 20 gives 20 + 5.5 =
        // 25.5. Appending 3 gives 28.5, and deleting the appended row brings it back to 25.5.
        // Filtering on VALOR > 10 leaves 20, switching the filter off gives 25.5 again, and
        // CancelUpdates on the master undoes everything, back to 15.5.
        std::int64_t esperado; // ten-thousandths; -1: no rows to sum
    } casos[] = {
        {"edited and posted",
         [&] {
             detail->cds.First();
             detail->cds.Edit();
             detail->cds.FieldByName("VALOR").SetAsCurrency(Currency::FromInt(20));
             detail->cds.Post();
         },
         255000},
        {"being edited: not yet",
         [&] {
             detail->cds.Edit();
             detail->cds.FieldByName("VALOR").SetAsCurrency(Currency::FromInt(1));
         },
         255000},
        {"cancelled", [&] { detail->cds.Cancel(); }, 255000},
        {"appended",
         [&] {
             detail->cds.Append();
             detail->cds.FieldByName("ITEM").SetAsInteger(9);
             detail->cds.FieldByName("PRODUTO").SetAsString(QStringLiteral("SAL"));
             detail->cds.FieldByName("VALOR").SetAsCurrency(Currency::FromInt(3));
             detail->cds.Post();
         },
         285000},
        {"deleted", [&] { detail->cds.Delete(); }, 255000},
        {"filtered",
         [&] {
             detail->cds.SetFilter(QStringLiteral("VALOR > 10"));
             detail->cds.SetFiltered(true);
         },
         200000},
        {"filter off", [&] { detail->cds.SetFiltered(false); }, 255000},
        {"changes undone", [&] { master->cds.CancelUpdates(); }, 155000},
        {"another master row", [&] { master->cds.Next(); }, 10000},
        {"a master row without items",
         [&] {
             master->cds.Append();
             master->cds.FieldByName("NR").SetAsInteger(5);
             master->cds.Post();
         },
         -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.mudar();
        if (c.esperado < 0)
            EXPECT_FALSE(total.Value().isValid());
        else
            EXPECT_EQ(soma(), Currency::FromRaw(c.esperado));
    }
}

// A detail row edited in place keeps its place among its master's rows; one given another master's key leaves.
TEST_F(ClientDataSetNested, AnEditedDetailRowStaysInViewUntilItsKeyChanges) {
    master->cds.Open();
    TClientDataSet& itens = detail->cds;
    TAggregate& total = itens.Aggregates.AggregateByName(QStringLiteral("Total"));
    auto produtos = [&] {
        QStringList r;
        for (itens.First(); !itens.Eof(); itens.Next())
            r << itens.FieldByName("PRODUTO").AsString();
        return r;
    };
    itens.Last();
    // Editing the last item in place keeps it at RecNo 2, and the total becomes 10 + 7 = 17.
    itens.Edit();
    itens.FieldByName("VALOR").SetAsCurrency(Currency::FromInt(7));
    itens.Post();
    EXPECT_EQ(itens.RecNo(), 2);
    EXPECT_EQ(produtos(), (QStringList{QStringLiteral("CAFE"), QStringLiteral("ARROZ")}));
    EXPECT_EQ(qvariant_cast<Currency>(total.Value()), Currency::FromInt(17));

    itens.First();
    itens.Edit();
    // Giving CAFE order 2's key moves it out of order 1's view, leaving ARROZ at 7.
    itens.FieldByName("NR").SetAsInteger(2);
    itens.FieldByName("ITEM").SetAsInteger(2);
    itens.Post();
    EXPECT_EQ(produtos(), QStringList{QStringLiteral("ARROZ")});
    EXPECT_EQ(qvariant_cast<Currency>(total.Value()), Currency::FromInt(7));
    master->cds.Next();
    QStringList doOutro = produtos();
    doOutro.sort();
    EXPECT_EQ(doOutro, (QStringList{QStringLiteral("CAFE"), QStringLiteral("SAL")}));
    // Order 2 now holds SAL (1) and CAFE (10), for a total of 11.
    EXPECT_EQ(qvariant_cast<Currency>(total.Value()), Currency::FromInt(11));
}

TEST_F(ClientDataSetNested, MasterAndDetailsAreSavedTogether) {
    master->cds.Open();
    master->cds.Append();
    master->cds.FieldByName("NR").SetAsInteger(3);
    master->cds.FieldByName("CLIENTE").SetAsString(QStringLiteral("Ana"));
    master->cds.Post();
    // A new master row starts with no detail rows.
    EXPECT_EQ(detail->cds.RecordCount(), 0);
    for (int i = 1; i <= 2; ++i) {
        detail->cds.Append();
        detail->cds.FieldByName("ITEM").SetAsInteger(i);
        detail->cds.FieldByName("PRODUTO").SetAsString(QStringLiteral("P%1").arg(i));
        detail->cds.Post();
    }
    EXPECT_EQ(detail->cds.FieldByName("NR").AsInteger(), 3) << "the link field comes from the master";
    // The first order loses its items and goes too.
    master->cds.First();
    master->cds.Delete();
    // ApplyUpdates called on the detail applies through its master: the new order with its items,
    // and the deleted order 1 with its two items.
    EXPECT_EQ(detail->cds.ApplyUpdates(0), 0) << "a detail applies through its master";
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO_ITEM where NR = 3").toInt(), 2);
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO where NR = 1").toInt(), 0);
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO_ITEM where NR = 1").toInt(), 0);
    EXPECT_EQ(master->cds.ChangeCount(), 0);
}

TEST_F(ClientDataSetNested, ChangingADetailEditsItsMasterWithTheMastersEvents) {
    QStringList eventos;
    // Records the master's edit events, to show they run when a detail change puts the master into
    // edit mode.
    master->cds.BeforeEdit = [&](TClientDataSet&) { eventos << QStringLiteral("BeforeEdit"); };
    master->cds.AfterEdit = [&](TClientDataSet&) { eventos << QStringLiteral("AfterEdit"); };
    master->cds.Open();
    master->cds.First();
    ASSERT_GT(detail->cds.RecordCount(), 0);
    struct Caso {
        const char* nome;
        std::function<void(TClientDataSet&)> mudar;
    } casos[] = {
        {"edit",
         [](TClientDataSet& d) {
             d.Edit();
             d.FieldByName("PRODUTO").SetAsString(QStringLiteral("Outro"));
             d.Post();
         }},
        {"append",
         [](TClientDataSet& d) {
             d.Append();
             d.FieldByName("ITEM").SetAsInteger(90);
             d.FieldByName("PRODUTO").SetAsString(QStringLiteral("Novo"));
             d.Post();
         }},
        {"delete",
         [](TClientDataSet& d) {
             d.First();
             d.Delete();
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        eventos.clear();
        c.mudar(detail->cds);
        // Each kind of detail change puts the master into edit mode through its own events, and
        // the master is posted before the next case.
        EXPECT_EQ(master->cds.State(), TDataSetState::dsEdit);
        EXPECT_EQ(eventos, (QStringList{QStringLiteral("BeforeEdit"), QStringLiteral("AfterEdit")}));
        master->cds.Post();
    }
    EXPECT_EQ(master->cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO_ITEM where PRODUTO = 'Novo'").toInt(), 1);
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO_ITEM where PRODUTO = 'Outro'").toInt(), 0);
}

TEST_F(ClientDataSetNested, ARefusedDetailRollsTheMasterBack) {
    master->cds.Open();
    master->cds.Append();
    master->cds.FieldByName("NR").SetAsInteger(3);
    master->cds.Post();
    detail->cds.Append();
    detail->cds.FieldByName("ITEM").SetAsInteger(1);
    detail->cds.FieldByName("PRODUTO").SetAsString(QStringLiteral("OK"));
    detail->cds.Post();
    detail->cds.Append();
    // Two items with the same key under the same new order, so the database refuses the second
    // insert.
    detail->cds.FieldByName("ITEM").SetAsInteger(1); // same key twice
    detail->cds.FieldByName("PRODUTO").SetAsString(QStringLiteral("DUP"));
    detail->cds.Post();
    // With no errors allowed, the refused item rolls back the new order as well, and all three
    // changes stay in the log.
    EXPECT_EQ(master->cds.ApplyUpdates(0), 1);
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO where NR = 3").toInt(), 0);
    EXPECT_EQ(master->cds.ChangeCount(), 3);
}

TEST_F(ClientDataSetNested, InMemoryDataSetWithDeclaredFields) {
    TClientDataSet cds(QStringLiteral("cdsMemoria"));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("CODIGO"), TFieldType::ftInteger));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("NOME"), TFieldType::ftString, 5));
    cds.CreateDataSet();
    cds.Append();
    // Text assigned to an integer field is converted to a number.
    cds.FieldByName("CODIGO").SetAsString(QStringLiteral("12"));
    cds.FieldByName("NOME").SetAsString(QStringLiteral("abcdefgh"));
    cds.Post();
    EXPECT_EQ(cds.FieldByName("CODIGO").AsInteger(), 12);
    // Text longer than the declared size of 5 is cut on assignment.
    EXPECT_EQ(cds.FieldByName("NOME").AsString(), QStringLiteral("abcde"));
    // With no provider to write to, ApplyUpdates throws.
    EXPECT_THROW(cds.ApplyUpdates(0), EDatabaseError);
}

// ---- paths that once left dangling rows or a held connection ---------------------

TEST_F(ClientDataSetApply, AHandlerThatRaisesLeavesTheConnectionFree) {
    auto c = chain(itemsSql());
    prepareConflict(c->cds);
    c->cds.OnReconcileError = [](TClientDataSet&, const EReconcileError&, TUpdateKind, TReconcileAction&) {
        throw platform::Exception(QStringLiteral("falha no tratamento"));
    };
    // The exception raised by the handler passes out of ApplyUpdates. The test expects the
    // connection to be closed afterwards, the three rows to stay in memory and row 1 to have been
    // written.
    EXPECT_THROW(c->cds.ApplyUpdates(-1), platform::Exception);
    EXPECT_FALSE(connection.Connected()) << "nothing holds the link any more";
    EXPECT_EQ(c->cds.RecordCount(), 3);
    EXPECT_EQ(nameInDb(1), QStringLiteral("Um"));
    // Opening and closing again shows the connection is still usable.
    connection.Open();
    connection.Close();
}

TEST_F(ClientDataSetApply, ReconcileSeesAConsistentViewAfterEarlierRowsLeft) {
    auto c = chain(itemsSql());
    TClientDataSet& cds = c->cds;
    cds.Open();
    cds.Append();
    // Two refusals in one apply: an insert of an existing key, then a modify of a row changed by
    // another user.
    cds.FieldByName("ID").SetAsInteger(1); // refused: the key exists
    cds.Post();
    cds.Locate("ID", 2);
    cds.Edit();
    cds.FieldByName("NOME").SetAsString(QStringLiteral("Dois"));
    cds.Post();
    db.exec("update T_ITEM set NOME = 'Alheio' where ID = 2");
    TDataSetModel grade(&cds);
    QStringList vistos;
    cds.OnReconcileError = [&](TClientDataSet&, const EReconcileError&, TUpdateKind kind, TReconcileAction& a) {
        // A grid repaints while the operator decides.
        for (int r = 0; r < grade.rowCount(); ++r)
            vistos << grade.data(grade.index(r, 1)).toString();
        // Cancels the refused insert and skips the modify, so the handler runs twice.
        a = kind == TUpdateKind::ukInsert ? TReconcileAction::raCancel : TReconcileAction::raSkip;
    };
    EXPECT_EQ(cds.ApplyUpdates(-1), 2);
    EXPECT_EQ(cds.RecordCount(), 3);
    // The grid reads four rows during the first call, with the insert still pending, and three
    // during the second: 4 + 3 reads.
    EXPECT_EQ(vistos.size(), 4 + 3) << "four rows while the insert was pending, three after it was cancelled";
}

TEST_F(ClientDataSetApply, RefreshTakesAColumnTheOtherUserCleared) {
    auto c = chain(itemsSql());
    prepareConflict(c->cds);
    db.exec("update T_ITEM set NOME = null where ID = 2");
    QVariant cur;
    c->cds.OnReconcileError = [&](TClientDataSet& ds, const EReconcileError&, TUpdateKind, TReconcileAction& a) {
        cur = ds.FieldByName("NOME").CurValue();
        a = TReconcileAction::raRefresh;
    };
    EXPECT_EQ(c->cds.ApplyUpdates(-1), 1);
    // A column the other user set to null still counts as a conflict: CurValue is valid and holds
    // null.
    EXPECT_TRUE(cur.isValid()) << "a conflict to NULL is a conflict";
    EXPECT_TRUE(cur.isNull());
    ASSERT_TRUE(c->cds.Locate("ID", 2));
    // raRefresh brings the null into the row in memory and removes the change from the log.
    EXPECT_TRUE(c->cds.FieldByName("NOME").IsNull());
    EXPECT_EQ(c->cds.ChangeCount(), 0);
}

TEST_F(ClientDataSetApply, OneApplyOpensTheConnectionOnce) {
    auto c = chain(itemsSql());
    c->cds.Open();
    const int antes = connection.OpenCount();
    for (c->cds.First(); !c->cds.Eof(); c->cds.Next()) {
        c->cds.Edit();
        c->cds.FieldByName("QTDE").SetAsInteger(1);
        c->cds.Post();
    }
    EXPECT_EQ(c->cds.ApplyUpdates(0), 0);
    // Three modified rows are applied over a single opening of the connection, which is closed
    // again afterwards.
    EXPECT_EQ(connection.OpenCount(), antes + 1);
    EXPECT_FALSE(connection.Connected());
}

TEST_F(ClientDataSetNested, ADetailBeingEditedIsSavedWithItsMaster) {
    master->cds.Open();
    detail->cds.Edit();
    detail->cds.FieldByName("VALOR").SetAsInteger(99);
    // A detail row still in edit mode is posted and saved when the master applies.
    EXPECT_EQ(master->cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select VALOR from T_PEDIDO_ITEM where NR = 1 and ITEM = 1").toInt(), 99);
}

TEST_F(ClientDataSetNested, ClosingADetailKeepsItsChanges) {
    master->cds.Open();
    detail->cds.Append();
    detail->cds.FieldByName("ITEM").SetAsInteger(9);
    detail->cds.FieldByName("PRODUTO").SetAsString(QStringLiteral("NOVO"));
    detail->cds.Post();
    detail->cds.Close();
    // The detail's change lives in the master's log, so closing the detail loses nothing.
    EXPECT_EQ(master->cds.ChangeCount(), 1);
    detail->cds.Open();
    // Reopening the detail shows the two original items plus the pending new one.
    EXPECT_EQ(detail->cds.RecordCount(), 3);
    EXPECT_EQ(master->cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select count(*) from T_PEDIDO_ITEM where NR = 1").toInt(), 3);
}

TEST_F(ClientDataSetNested, PaintingTheMasterDoesNotMoveItsDetails) {
    master->cds.Open();
    // The display format is what the grid shows: NR 2 appears as "002".
    master->cds.FieldByName("NR").DisplayFormat = QStringLiteral("000");
    int rolagens = 0;
    detail->cds.AfterScroll = [&](TClientDataSet&) { ++rolagens; };
    TDataSetModel grade(&master->cds);
    // Reading row 2 for painting does not move the master's cursor, scroll its detail or change
    // the detail rows.
    EXPECT_EQ(grade.data(grade.index(1, 0)).toString(), QStringLiteral("002"));
    EXPECT_EQ(rolagens, 0);
    EXPECT_EQ(master->cds.RecNo(), 1);
    EXPECT_EQ(detail->cds.RecordCount(), 2);
}

TEST(ClientDataSetMemory, RefreshWithoutAProviderIsAnError) {
    TClientDataSet cds(QStringLiteral("cdsMemoria"));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("CODIGO"), TFieldType::ftInteger));
    cds.CreateDataSet();
    // A dataset created in memory has no provider to read from, so Refresh throws.
    EXPECT_THROW(cds.Refresh(), EDatabaseError);
}
