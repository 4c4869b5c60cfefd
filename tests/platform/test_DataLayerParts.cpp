/*
 * Tests parts of the data layer. These cover how named SQL parameters become positional markers,
 * how ODBC connection text is built and checked, stored procedure parameters, and the grid model
 * over a client dataset with its editing rules. They also cover display formats, ApplyUpdates when
 * the server dies or a row is locked, parameters that share a name, and statement reuse on a
 * connection. Most tests derive from DataFixture and use its db, connection and chain() members,
 * working with real transactions against a test database.
 */
#include "DataFixture.h"
#include "MessageRecorder.h"

#include "platform/data/DataSetModel.h"

#include <QSignalSpy>

using namespace platform::data;
using platform::EDatabaseError;

// Each case lists the input SQL, the expected text, and the expected parameter names.
TEST(SqlParams, NamedParametersOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        const char* text;
        QStringList names;
    } cases[] = {
        {"select * from T where A = :A and B = :b", "select * from T where A = ? and B = ?", {"A", "b"}},
        {"select ':X' from T where C = :C", "select ':X' from T where C = ?", {"C"}},
        {"select \"A:B\" from T -- :no\nwhere D = :D /* :nao */",
         "select \"A:B\" from T -- :no\nwhere D = ? /* :nao */",
         {"D"}},
        {"update T set A = :V, B = :V", "update T set A = ?, B = ?", {"V", "V"}},
        {"select 'it''s :q' from T", "select 'it''s :q' from T", {}},
    };
    for (const Case& k : cases) {
        ParsedSql p = parseSqlParams(QString::fromUtf8(k.sql));
        EXPECT_EQ(p.text, QString::fromUtf8(k.text)) << k.sql;
        EXPECT_EQ(p.positions, k.names) << k.sql;
    }
}

// Each value is written inside braces, and "servidor,1433" is split at the comma into SERVER and
// PORT. A brace or '=' inside a value is accepted, as in the password above, while '}', ';' or a
// line break makes the builder throw.
TEST(OdbcConnectionText, ValuesCannotAddAttributes) {
    TConnectionParams p;
    p.SetValues("HostName", "servidor,1433");
    p.SetValues("Database", "LOJA");
    p.SetValues("User_Name", "sa");
    p.SetValues("Password", "s3nh@{forte=x");
    EXPECT_EQ(odbcConnectionString(p),
              QStringLiteral("DRIVER={FreeTDS};SERVER={servidor};PORT={1433};DATABASE={LOJA};"
                             "UID={sa};PWD={s3nh@{forte=x};TDS_Version=7.4;ClientCharset=UTF-8;"));
    struct Case {
        const char* chave;
        const char* valor;
        const char* nome;
    } ruins[] = {{"Password", "a}c;DRIVER={Outro}", "senha"},
                 {"Password", "a;b", "senha"},
                 {"User_Name", "sa}", "usuário"},
                 {"Database", "LOJA;Trusted_Connection=yes", "banco de dados"},
                 {"HostName", "srv\n", "servidor"}};
    for (const Case& c : ruins) {
        SCOPED_TRACE(c.valor);
        // Each bad case starts from a copy of the valid parameters, so only one value is wrong at
        // a time.
        TConnectionParams q = p;
        q.SetValues(QString::fromLatin1(c.chave), QString::fromLatin1(c.valor));
        try {
            odbcConnectionString(q);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.nome))) << e.Message().toStdString();
            // The message must name the setting by the case's label and must never echo the
            // refused value.
            EXPECT_FALSE(e.Message().contains(QString::fromLatin1(c.valor))) << "the value itself is not shown";
        }
    }
}

// The real driver never sees such a value: opening fails with the same message.
TEST(OdbcConnectionText, OpeningWithARefusedValueFailsBeforeTheDriver) {
    // Open builds the same text first, so the refused password stops it before any connection is
    // attempted, and Connected stays false.
    TSQLConnection c;
    c.DriverName = QStringLiteral("MSSQL");
    c.Params.SetValues("HostName", "127.0.0.1,1");
    c.Params.SetValues("Database", "LOJA");
    c.Params.SetValues("User_Name", "sa");
    c.Params.SetValues("Password", "x;DRIVER={Outro}");
    try {
        c.Open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("senha"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(c.Connected());
}

class StoredProcTest : public DataFixture {};

// Prepare reads the procedure's parameters from the server: two inputs and two outputs. Names
// match without regard to case, and one leading '@' is dropped, but '@@TOTAL' and the prefix
// 'TOTA' are refused.
TEST_F(StoredProcTest, InputAndOutputParametersByName) {
    db.exec("create procedure SOMA_TESTE (A integer, B integer) returns (TOTAL integer, TEXTO varchar(20)) as "
            "begin TOTAL = A + B; TEXTO = 'soma ' || TOTAL; end");
    TSQLStoredProc proc(&connection);
    proc.StoredProcName = QStringLiteral("soma_teste");
    proc.Prepare();
    ASSERT_EQ(proc.Params.Count(), 4);
    EXPECT_EQ(proc.ParamByName("a").ParamType, TParamType::ptInput);
    EXPECT_EQ(proc.ParamByName("TOTAL").ParamType, TParamType::ptOutput);
    proc.ParamByName("A").SetAsInteger(40);
    proc.ParamByName("B").SetAsInteger(2);
    proc.ExecProc();
    EXPECT_EQ(proc.ParamByName("TOTAL").AsInteger(), 42);
    EXPECT_EQ(proc.ParamByName("TEXTO").AsString(), QStringLiteral("soma 42"));
    // SQL Server's "@" before a parameter's name names the same parameter here.
    EXPECT_EQ(proc.ParamByName("@total").AsInteger(), 42);
    EXPECT_THROW(proc.ParamByName("@@TOTAL"), EDatabaseError);
    EXPECT_THROW(proc.ParamByName("TOTA"), EDatabaseError);

    TSQLStoredProc missing(&connection);
    missing.StoredProcName = QStringLiteral("NAO_EXISTE");
    EXPECT_THROW(missing.ExecProc(), EDatabaseError);
    TSQLStoredProc bad(&connection);
    // A procedure name carrying a second statement must be refused, and the count below shows that
    // T_ITEM kept its three rows.
    bad.StoredProcName = QStringLiteral("X; drop table T_ITEM");
    EXPECT_THROW(bad.ExecProc(), EDatabaseError);
    EXPECT_EQ(db.scalar("select count(*) from T_ITEM").toInt(), 3);
}

class DataSetModelTest : public DataFixture {};

// The model reads the dataset without moving it, with row indexes from 0 while RecNo counts from
// 1. Headers come from DisplayLabel and cells from DisplayText, so the price shows as 4,10. Last()
// emits currentRowChanged with row 2, and setCurrentRow(1) moves the dataset to its second record.
// rowCount follows filtering and drops to 0 on Close.
TEST_F(DataSetModelTest, GridShowsRowsAndFollowsTheCurrentRow) {
    auto c = chain(QStringLiteral("select ID, NOME, PRECO from T_ITEM order by ID"));
    c->cds.Open();
    c->cds.FieldByName("PRECO").DisplayFormat = QStringLiteral("#,##0.00");
    c->cds.FieldByName("NOME").DisplayLabel = QStringLiteral("Descrição");
    TDataSetModel model(&c->cds);
    QSignalSpy moved(&model, &TDataSetModel::currentRowChanged);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descrição"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Açúcar"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("4,10"));
    EXPECT_EQ(c->cds.RecNo(), 1) << "reading a cell does not move the dataset";

    c->cds.Last();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toInt(), 2);
    model.setCurrentRow(1);
    EXPECT_EQ(c->cds.FieldByName("ID").AsInteger(), 2);

    c->cds.SetFilter(QStringLiteral("PRECO > 1"));
    c->cds.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    c->cds.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

// A grid over a data source that may modify edits its dataset; a read-only source never does.
TEST_F(DataSetModelTest, AGridOverAnEditableSourceEditsTheDataSet) {
    ScopedMessageRecorder messages;
    auto c = chain(QStringLiteral("select ID, NOME, PRECO from T_ITEM order by ID"));
    c->cds.AddAggregateField(QStringLiteral("TOTAL"), QStringLiteral("SUM(PRECO)"));
    c->cds.SetAggregatesActive(true);
    c->cds.Open();
    TDataSource fonte(&c->cds);
    TDataSetModel model(&fonte);
    const QModelIndex nome = model.index(1, 1), preco = model.index(1, 2), total = model.index(1, 3);
    EXPECT_TRUE(model.flags(nome) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(total) & Qt::ItemIsEditable) << "a summary is never typed into";
    EXPECT_EQ(model.data(preco, Qt::EditRole).toString(), QStringLiteral("4,1"));

    ASSERT_TRUE(model.setData(nome, QStringLiteral("Mascavo")));
    EXPECT_EQ(c->cds.RecNo(), 2);
    EXPECT_EQ(c->cds.State(), TDataSetState::dsEdit);
    EXPECT_FALSE(model.setData(preco, QStringLiteral("abc"))) << "not a number";
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, platform::MsgStyle::Error);
    EXPECT_EQ(c->cds.FieldByName("PRECO").AsString(), QStringLiteral("4,1")) << "the field keeps its value";
    ASSERT_TRUE(model.setData(model.index(0, 2), QStringLiteral("12,5")));
    EXPECT_EQ(c->cds.RecNo(), 1) << "leaving the row posted it";
    c->cds.Post();
    EXPECT_EQ(c->cds.FieldByName("TOTAL").AsCurrency(), platform::Currency::FromRaw(169500));
    EXPECT_EQ(c->cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select NOME from T_ITEM where ID = 2").toString(), QStringLiteral("Mascavo"));
    EXPECT_EQ(db.scalar("select PRECO from T_ITEM where ID = 1").toDouble(), 12.5);

    // The false argument makes the source read-only: the grid offers no editing, setData changes
    // nothing, and Edit throws.
    TDataSource leitura(&c->cds, false);
    TDataSetModel soLeitura(&leitura);
    EXPECT_FALSE(soLeitura.flags(nome) & Qt::ItemIsEditable);
    EXPECT_FALSE(soLeitura.setData(nome, QStringLiteral("x")));
    EXPECT_EQ(c->cds.State(), TDataSetState::dsBrowse);
    EXPECT_THROW(leitura.Edit(), EDatabaseError);
}

// An event handler that refuses a move leaves the model free to follow the dataset afterwards.
TEST_F(DataSetModelTest, ARefusedMoveDoesNotLeaveTheModelStuck) {
    auto c = chain(QStringLiteral("select ID, NOME from T_ITEM order by ID"));
    c->cds.Open();
    TDataSetModel model(&c->cds);
    QSignalSpy moved(&model, &TDataSetModel::currentRowChanged);
    c->cds.AfterScroll = [](TClientDataSet&) { throw EDatabaseError(QStringLiteral("recusado")); };
    EXPECT_THROW(model.setCurrentRow(2), EDatabaseError);
    c->cds.AfterScroll = nullptr;
    c->cds.First();
    EXPECT_EQ(moved.count(), 1) << "the model still hears the dataset move";
}

// Sections separated by ';' format positive, negative and zero values. ',' turns on thousands
// grouping, and the text uses '.' for thousands and ',' for decimals. 0.005 with "0.00" gives 0,01
// and -7.4 with "0" gives -7. Floating and BCD fields must give the same text.
TEST(DisplayFormat, SectionsDigitsAndThousands) {
    TClientDataSet cds(QStringLiteral("cdsFormato"));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("VALOR"), TFieldType::ftFloat));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("PRECO"), TFieldType::ftFMTBcd, 0, 18, 4));
    cds.CreateDataSet();
    struct Case {
        const char* formato;
        double valor;
        const char* texto;
    } cases[] = {
        {",0.00;-,0.00", 1234.5, "1.234,50"},
        {",0.00;-,0.00", -1234567.126, "-1.234.567,13"},
        {"#,##0.00", 1234567.5, "1.234.567,50"},
        {"0.00", 0.005, "0,01"},
        {"0.##", 2.5, "2,5"},
        {"0", -7.4, "-7"},
        {"R$ 0.00", 3, "R$ 3,00"},
        {"0.00;(0.00);zero", -2, "(2,00)"},
        {"0.00;(0.00);zero", 0, "zero"},
    };
    for (const Case& k : cases) {
        cds.Append();
        cds.FieldByName("VALOR").SetAsFloat(k.valor);
        cds.FieldByName("PRECO").SetAsFloat(k.valor);
        cds.Post();
        for (const char* campo : {"VALOR", "PRECO"}) {
            cds.FieldByName(campo).DisplayFormat = QString::fromLatin1(k.formato);
            EXPECT_EQ(cds.FieldByName(campo).DisplayText(), QString::fromLatin1(k.texto))
                << campo << " " << k.formato << " " << k.valor;
        }
    }
}

// The server dies while changes are pending: the apply fails as a whole, the change log stays, and
// the same changes are stored once a server answers again.
class LostConnectionTest : public DataFixture {};

// After the server is killed, ApplyUpdates throws EConnectionLost for both -1 and 0 as the error
// limit. It leaves both changes logged, never calls OnReconcileError, and lets go of the
// connection. Pointing Database at a new server lets the same changes be stored without being
// entered again.
TEST_F(LostConnectionTest, ALostConnectionIsNoRefusedRowAndTheChangesWaitForAnotherTry) {
    auto servidor = std::make_unique<FirebirdServer>();
    ASSERT_TRUE(servidor->started()) << servidor->error().toStdString();
    TSQLConnection c;
    connect(c);
    c.Params.SetValues(QStringLiteral("Database"), servidor->databaseName(db.path()));
    c.KeepConnection = true;
    TDataSetChain chain(&c, QStringLiteral("Item"), QStringLiteral("select ID, NOME from T_ITEM order by ID"));
    TClientDataSet& cds = chain.cds;
    int reconciliados = 0;
    cds.OnReconcileError = [&](TClientDataSet&, const EReconcileError&, TUpdateKind, TReconcileAction& a) {
        ++reconciliados;
        a = TReconcileAction::raSkip;
    };
    cds.Open();
    for (int id : {1, 2}) {
        ASSERT_TRUE(cds.Locate("ID", id));
        cds.Edit();
        cds.FieldByName("NOME").SetAsString(QStringLiteral("Novo %1").arg(id));
        cds.Post();
    }
    servidor->kill();
    // Both values are tried so that neither an unlimited nor a zero error limit turns the lost
    // link into skipped rows.
    for (int maxErrors : {-1, 0}) {
        SCOPED_TRACE(maxErrors);
        EXPECT_THROW(cds.ApplyUpdates(maxErrors), platform::EConnectionLost);
        EXPECT_EQ(cds.ChangeCount(), 2) << "the changes wait";
        EXPECT_EQ(reconciliados, 0) << "no row was refused";
    }
    EXPECT_FALSE(c.Connected()) << "the broken link is let go";

    servidor = std::make_unique<FirebirdServer>();
    ASSERT_TRUE(servidor->started());
    c.Params.SetValues(QStringLiteral("Database"), servidor->databaseName(db.path()));
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    c.Close();
    servidor.reset();
    EXPECT_EQ(db.rows("select NOME from T_ITEM where ID in (1, 2) order by ID"),
              (QList<QVariantList>{{QStringLiteral("Novo 1")}, {QStringLiteral("Novo 2")}}));
}

class SharedNameParamsTest : public DataFixture {};

// A name written twice gives two parameters, each set by position, through the query's own text and
// through a command text the client sends; ParamByName reaches the first.
TEST_F(SharedNameParamsTest, EachOccurrenceIsAParameterOfItsOwn) {
    const QString sql = QStringLiteral("select (select count(*) from T_ITEM where TIPO = :TIPO) as A, "
                                       "(select count(*) from T_ITEM where TIPO = :TIPO) as B from RDB$DATABASE");
    for (bool viaCommandText : {false, true}) {
        SCOPED_TRACE(viaCommandText ? "command text" : "stored text");
        auto c = viaCommandText ? chain(QStringLiteral("select 1 from RDB$DATABASE"), true) : chain(sql);
        if (viaCommandText)
            c->cds.SetCommandText(sql);
        ASSERT_EQ(c->cds.Params.Count(), 2);
        c->cds.Params[0].SetAsString(QStringLiteral("GP"));
        c->cds.Params[1].SetAsString(QStringLiteral("PR"));
        c->cds.Open();
        EXPECT_EQ(c->cds.FieldByName("A").AsInteger(), 2);
        EXPECT_EQ(c->cds.FieldByName("B").AsInteger(), 1);

        c->cds.Close();
        c->cds.Params.ParamByName(QStringLiteral("tipo")).SetAsString(QStringLiteral("PR"));
        c->cds.Open();
        EXPECT_EQ(c->cds.FieldByName("A").AsInteger(), 1) << "the first parameter of the name";
        EXPECT_EQ(c->cds.FieldByName("B").AsInteger(), 1);
    }

    TSQLQuery q(&connection);
    q.SetSQL(sql);
    ASSERT_EQ(q.Params.Count(), 2);
    q.Params[0].SetAsString(QStringLiteral("XX"));
    q.Params[1].SetAsString(QStringLiteral("GP"));
    q.SetSQL(sql + QStringLiteral(" where :TIPO is not null"));
    ASSERT_EQ(q.Params.Count(), 3);
    EXPECT_EQ(q.Params[1].AsString(), QStringLiteral("GP")) << "values stay with their occurrence";
    EXPECT_EQ(q.Params[2].AsString(), QStringLiteral("XX")) << "a new occurrence takes the first value";
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Value(0).toInt(), 0);
    EXPECT_EQ(q.Value(1).toInt(), 2);
}

class TransactionSettingsTest : public DataFixture {};

// Two workstations: what one commits, the other's running transaction sees at its next statement; a row
// one holds makes the other wait no longer than its lock time-out and then fail with a clear error,
// leaving its change to be tried again.
TEST_F(TransactionSettingsTest, ReadCommittedAndABoundedWaitForAHeldRow) {
    TSQLConnection outra;
    connect(outra);
    // With a lock time-out of one, the second connection waits a bounded time for a held row
    // instead of blocking.
    outra.Params.SetValues(QStringLiteral("LockTimeout"), QStringLiteral("1"));
    outra.KeepConnection = true;
    connection.KeepConnection = true;

    outra.StartTransaction();
    auto contar = [&] {
        TSQLQuery q(&outra);
        q.SetSQL(QStringLiteral("select count(*) from T_ITEM"));
        q.Open();
        q.Next();
        return q.Value(0).toInt();
    };
    EXPECT_EQ(contar(), 3);
    TSQLQuery insere(&connection);
    insere.SetSQL(QStringLiteral("insert into T_ITEM (ID, NOME) values (4, 'Sal')"));
    EXPECT_EQ(insere.ExecSQL(), 1);
    // The count inside outra's running transaction rises from 3 to 4, so each statement reads what
    // others have committed.
    EXPECT_EQ(contar(), 4) << "a committed row is seen inside the running transaction";
    outra.Commit();

    connection.StartTransaction();
    TSQLQuery prende(&connection);
    prende.SetSQL(QStringLiteral("update T_ITEM set NOME = 'Preso' where ID = 1"));
    EXPECT_EQ(prende.ExecSQL(), 1);

    auto c = std::make_unique<TDataSetChain>(&outra, QStringLiteral("Outra"),
                                             QStringLiteral("select ID, NOME from T_ITEM where ID = 1"));
    // Matching by key only lets the update find row 1 even though the other transaction changed
    // NOME.
    c->dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
    c->cds.Open();
    c->cds.Edit();
    c->cds.FieldByName("NOME").SetAsString(QStringLiteral("Meu"));
    c->cds.Post();
    QString erro;
    c->cds.OnReconcileError = [&](TClientDataSet&, const EReconcileError& e, TUpdateKind, TReconcileAction& a) {
        erro = e.Message();
        a = TReconcileAction::raAbort;
    };
    // The held row makes the update fail after the time-out. raAbort stops the apply, which
    // reports one error and keeps the change for a later try, which succeeds once connection
    // commits.
    EXPECT_EQ(c->cds.ApplyUpdates(0), 1);
    EXPECT_TRUE(erro.startsWith(QStringLiteral("O registro está sendo alterado por outro usuário")))
        << erro.toStdString();
    EXPECT_EQ(c->cds.ChangeCount(), 1) << "the change waits to be tried again";

    connection.Commit();
    EXPECT_EQ(c->cds.ApplyUpdates(0), 0) << "once the row is free the same change goes through";
    EXPECT_EQ(db.scalar("select NOME from T_ITEM where ID = 1").toString(), QStringLiteral("Meu"));
}

class StatementReuseTest : public DataFixture {
protected:
    // NOME of T_ITEM row `id`, read by query q (its text set once).
    static QString nomeDe(TSQLQuery& q, int id) {
        // Sets ID, opens, takes the first row's NOME or "(none)", and closes, so each call is one
        // full run of the same query text.
        q.Params.ParamByName("ID").SetAsInteger(id);
        q.Open();
        const QString nome = q.Next() ? q.Value(0).toString() : QStringLiteral("(none)");
        q.Close();
        return nome;
    }
};

// Inside a reuse, a select run again is not prepared again and reads its new parameters; the connection stays
// open meanwhile. Afterwards every run prepares anew and the idle connection closes.
TEST_F(StatementReuseTest, ATextRunAgainIsPreparedOnceWhileTheReuseLasts) {
    // Inside the reuse, four runs prepare the text once and keep one connection open. An ID of 4
    // finds no row and gives "(none)". After the reuse ends, the connection closes because
    // KeepConnection is false, and each of four runs prepares again.
    connection.KeepConnection = false;
    TSQLQuery q(&connection);
    q.SetSQL(QStringLiteral("select NOME from T_ITEM where ID = :ID"));
    const QStringList esperados{QStringLiteral("Café"), QStringLiteral("Açúcar"), QStringLiteral("Arroz"),
                                QStringLiteral("(none)")};
    int preparadosAntes = 0;
    {
        TStatementReuse reuso(connection);
        preparadosAntes = connection.PreparedCount();
        QStringList lidos;
        for (int id = 1; id <= 4; ++id)
            lidos << nomeDe(q, id);
        EXPECT_EQ(lidos, esperados);
        EXPECT_EQ(connection.PreparedCount() - preparadosAntes, 1);
        EXPECT_TRUE(connection.Connected());
        EXPECT_EQ(connection.OpenCount(), 1);
    }
    EXPECT_FALSE(connection.Connected()) << "idle once the reuse is over";
    const int depois = connection.PreparedCount();
    QStringList lidos;
    for (int id = 1; id <= 4; ++id)
        lidos << nomeDe(q, id);
    EXPECT_EQ(lidos, esperados);
    EXPECT_EQ(connection.PreparedCount() - depois, 4);
}

// Once the reuse is over nothing of it stays on the connection: no statement prepared, no transaction open, as
// another workstation sees them.
TEST_F(StatementReuseTest, NothingStaysHeldOnceTheReuseEnds) {
    connection.KeepConnection = true;
    TSQLQuery qual(&connection);
    // CURRENT_CONNECTION identifies this connection so that the second connection can count its
    // statements and transactions in the monitoring tables, limited to states 0 and 1.
    qual.SetSQL(QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE"));
    qual.Open();
    ASSERT_TRUE(qual.Next());
    const qlonglong anexo = qual.Value(0).toLongLong();
    qual.Close();
    TSQLConnection outra;
    connect(outra);
    auto contar = [&](const char* tabela) {
        TSQLQuery q(&outra);
        q.SetSQL(QStringLiteral("select count(*) from %1 where MON$ATTACHMENT_ID = :ANEXO and "
                                "(MON$STATE = 0 or MON$STATE = 1)")
                     .arg(QLatin1String(tabela)));
        q.Params.ParamByName("ANEXO").SetAsLargeInt(anexo);
        q.Open();
        const int n = q.Next() ? q.Value(0).toInt() : -1;
        q.Close();
        return n;
    };
    const int statementsAntes = contar("MON$STATEMENTS");
    {
        TStatementReuse reuso(connection);
        TSQLQuery q(&connection);
        q.SetSQL(QStringLiteral("select NOME from T_ITEM where ID = :ID"));
        EXPECT_EQ(nomeDe(q, 1), QStringLiteral("Café"));
        EXPECT_EQ(contar("MON$STATEMENTS"), statementsAntes + 1) << "kept while the reuse lasts";
        // Inside the reuse, one more statement and one transaction are held. Once it ends, the
        // statement count returns to its earlier value and the transaction count to 0.
        EXPECT_EQ(contar("MON$TRANSACTIONS"), 1) << "the reads' shared transaction";
    }
    EXPECT_EQ(contar("MON$STATEMENTS"), statementsAntes);
    EXPECT_EQ(contar("MON$TRANSACTIONS"), 0);
}

// A select still open when the reuse ends reads on to its last row; a select that draws a number from a generator
// still draws it.
TEST_F(StatementReuseTest, OpenSelectsAndSelectsThatDrawNumbersWorkAsWithout) {
    db.exec("create sequence G_TESTE");
    connection.KeepConnection = false;
    auto sorteia = [&] {
        TSQLQuery g(&connection);
        g.SetSQL(QStringLiteral("select gen_id(G_TESTE, 1) from RDB$DATABASE"));
        g.Open();
        const int n = g.Next() ? g.Value(0).toInt() : -1;
        g.Close();
        return n;
    };
    // The generator must advance on every call, giving 1 before the reuse and 2 and 3 inside it,
    // so a reused select still draws a new number each time. lista, opened inside the reuse, reads
    // on to rows 2 and 3 after it ends, and once it is closed the idle connection disconnects.
    EXPECT_EQ(sorteia(), 1);
    TSQLQuery lista(&connection);
    lista.SetSQL(QStringLiteral("select ID from T_ITEM order by ID"));
    {
        TStatementReuse reuso(connection);
        lista.Open();
        ASSERT_TRUE(lista.Next());
        EXPECT_EQ(lista.Value(0).toInt(), 1);
        EXPECT_EQ(sorteia(), 2);
        EXPECT_EQ(sorteia(), 3);
    }
    QList<int> resto;
    while (lista.Next())
        resto << lista.Value(0).toInt();
    EXPECT_EQ(resto, (QList<int>{2, 3}));
    lista.Close();
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(db.scalar("select gen_id(G_TESTE, 0) from RDB$DATABASE").toInt(), 3);
}
