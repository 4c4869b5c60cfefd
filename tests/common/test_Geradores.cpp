/*
 * Tests the code and number generators and the dataset helpers of uBiblioteca on the local
 * database set up by LocalModulesFixture. The generators covered are max-plus-one codes, product
 * codes by type, invoice numbers by type, company and series, and counters from stored procedures
 * and the CONTROLE table. Each failure check asserts exactly one entry in messages: the free
 * functions give a non-plain one, while TGerarCodigos and TCadastro give a plain one. The tests
 * set globals such as vCodEmpresaAtual, vIdSerieAtual and vTipoConexao, and GeradoresTest clears
 * the first two afterwards. The last test runs several processes at once against a Firebird server
 * and checks that no number is drawn twice.
 */
#include "ModulesFixture.h"

#include "common/uBiblioteca.h"
#include "connection/uConfigINI.h"
#include "platform/core/Errors.h"

#include "TempFolder.h"
#include <QProcess>
#include <QSet>

#include <memory>
#include <optional>

using platform::MsgStyle;

class GeradoresTest : public LocalModulesFixture {
protected:
    void SetUp() override {
        LocalModulesFixture::SetUp();
        // vCodEmpresaAtual is optional. Giving it a value here stops config.ini from being read,
        // and TearDown resets it so the next test starts unset.
        vCodEmpresaAtual = 1;
    }
    void TearDown() override {
        vIdSerieAtual.clear();
        vCodEmpresaAtual.reset();
        LocalModulesFixture::TearDown();
    }
};

TEST(ZeroEsquerda, PadsButKeepsLongNumbers) {
    // 1234 padded to 10 digits gets six zeros. A number longer than the width comes back whole.
    EXPECT_EQ(fZeroEsquerda(1234, 10), QStringLiteral("0000001234"));
    EXPECT_EQ(fZeroEsquerda(1, 6), QStringLiteral("000001"));
    EXPECT_EQ(fZeroEsquerda(1234567, 6), QStringLiteral("1234567"));
}

// Nulls take no part in the maximum, so 41 and 7 give 42, and an empty table gives 1. Table and
// column names are matched regardless of case.
TEST_F(GeradoresTest, MaxPlusOne) {
    db.exec("create table T_VAZIA (ID integer)");
    db.exec("create table T_NUMEROS (ID integer)");
    db.exec("insert into T_NUMEROS values (41)");
    db.exec("insert into T_NUMEROS values (7)");
    db.exec("insert into T_NUMEROS values (null)");
    TGerarCodigos gerador;
    EXPECT_EQ(fGeraCodigo("T_VAZIA", "ID"), 1);
    EXPECT_EQ(fGeraCodigo("t_numeros", "id"), 42);
    EXPECT_EQ(gerador.fGeraCodigo("T_VAZIA", "ID"), 1);
    EXPECT_EQ(gerador.fGeraCodigo("T_NUMEROS", "ID"), 42);
    EXPECT_EQ(ChainAux, nullptr) << "the auxiliary chains are released afterwards";
    EXPECT_TRUE(messages->entries.empty());

    struct Case {
        bool plano;
        const char* tabela;
    } erros[] = {{false, "NAO_EXISTE"}, {true, "NAO_EXISTE"}, {false, "IMG; drop table T_NUMEROS"}};
    for (const Case& k : erros) {
        messages->entries.clear();
        // Any failure returns 0 and shows exactly one message.
        EXPECT_EQ(k.plano ? gerador.fGeraCodigo(k.tabela, "ID") : fGeraCodigo(k.tabela, "ID"), 0);
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].plain, k.plano);
        EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fGeraCodigo]:  ")));
    }
    EXPECT_EQ(db.scalar("select count(*) from T_NUMEROS").toInt(), 3);
}

TEST_F(GeradoresTest, TwoWorkstationsWithTheSameMaxPlusOneCannotBothStoreIt) {
    const int id = fGeraCodigo("IMG", "ID");
    platform::data::TSQLConnection outra;
    outra.Params = DmConexao->FBConnection.Params;
    // A second connection with the same parameters works out max plus one on its own, as a second
    // workstation would, so both get the same number.
    const int idOutra = [&] {
        platform::data::TDataSetChain c(&outra, "Outra", "select max(ID) as codigo from IMG");
        c.cds.Open();
        return c.cds.FieldByName("codigo").IsNull() ? 1 : c.cds.FieldByName("codigo").AsInteger() + 1;
    }();
    ASSERT_EQ(id, idOutra);
    auto insere = [](platform::data::TSQLConnection* c, int n) {
        platform::data::TSQLQuery q(c);
        q.SetSQL("insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG) values (:ID, '1', 'x', 'PR', 'AA==')");
        q.Params.ParamByName("ID").SetAsInteger(n);
        q.ExecSQL();
    };
    insere(&DmConexao->FBConnection, id);
    // The primary key refuses the second row, so a clash surfaces as EDatabaseError, and only one
    // row with that ID is stored.
    EXPECT_THROW(insere(&outra, idOutra), platform::EDatabaseError) << "the key refuses the second row";
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from IMG where ID = %1").arg(id)).toInt(), 1);
}

TEST_F(GeradoresTest, ProductCodesByType) {
    db.exec("delete from PRODUTO");
    // The next code is one above the highest numeric code of that type, padded to 6: PR goes 99 to
    // 100, and MP goes 100005 to 100006. An empty table gives 000001.
    EXPECT_EQ(fGeraCodigoPro("PR", 6), QStringLiteral("000001"));
    db.exec("insert into PRODUTO (ID, CODIGO, DESCRICAO, TIPO_PROD) values (1, '000099', 'A', 'PR')");
    db.exec("insert into PRODUTO (ID, CODIGO, DESCRICAO, TIPO_PROD) values (2, '100005', 'B', 'MP')");
    EXPECT_EQ(fGeraCodigoPro("PR", 6), QStringLiteral("000100"));
    EXPECT_EQ(fGeraCodigoPro("MP", 6), QStringLiteral("100006"));
    db.exec("insert into PRODUTO (ID, CODIGO, DESCRICAO, TIPO_PROD) values (3, 'ABC', 'C', 'PR')");
    // Once a PR code that is no number exists, the result is empty text and an Error-style
    // message.
    EXPECT_EQ(fGeraCodigoPro("PR", 6), QString());
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fGeraCodigoPro]:  ")));
}

TEST_F(GeradoresTest, InvoiceNumbersByTypeCompanyAndSeries) {
    db.exec("delete from NOTAS");
    EXPECT_EQ(fGeraNrNota("NF"), QStringLiteral("000001"));
    db.exec(
        "insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA, ID_SERIE) values ('1', '   000123', 'NF', 1, 1)");
    db.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA, ID_SERIE) values ('2', '000500', 'NF', 2, 1)");
    db.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA, ID_SERIE) values ('3', '000900', 'NE', 1, 2)");
    // The leading spaces in "   000123" are ignored, giving 124. With MULTIEMPRESA set to SIM, the
    // company-2 note with 500 takes no part.
    EXPECT_EQ(fGeraNrNota("NF"), QStringLiteral("000124")) << "company 1 only: MULTIEMPRESA is SIM";
    vCodEmpresaAtual = 2;
    EXPECT_EQ(fGeraNrNota("NF"), QStringLiteral("000501"));
    db.exec("update CONFIG set VALOR = 'NAO' where CONTEUDO = 'MULTIEMPRESA'");
    vIdSerieAtual = QStringLiteral("2");
    // With MULTIEMPRESA set to NAO the company no longer filters: series 2 has no NF, and its NE
    // note belongs to company 1 yet still gives 901.
    EXPECT_EQ(fGeraNrNota("NF"), QStringLiteral("000001")) << "no NF in series 2";
    EXPECT_EQ(fGeraNrNota("NE"), QStringLiteral("000901"));
}

// Numbers are compared as numbers (as texts "1000000" sorts below "999999"); a text that is no number takes no
// part. The company is the installation's, read once from config.ini.
TEST_F(GeradoresTest, InvoiceNumbersCompareAsNumbersForTheInstallationsCompany) {
    db.exec("delete from NOTAS");
    // The spaces around 2 are trimmed when the code is read.
    GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral(" 2 "));
    // Clearing the cached company forces fGeraNrNota to read config.ini.
    vCodEmpresaAtual.reset();
    struct Caso {
        const char* nrNota;
        int empresa;
        const char* proxima;
    } casos[] = {
        {"999999", 2, "1000000"},  {"1000000", 2, "1000001"}, {"S/N", 2, "1000001"},
        {"0999998", 2, "1000001"}, {"7000000", 1, "1000001"},
    };
    int chave = 0;
    for (const Caso& c : casos) {
        db.exec(QStringLiteral("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) values ('%1', '%2', 'NF', "
                               "%3)")
                    .arg(++chave)
                    .arg(QLatin1String(c.nrNota))
                    .arg(c.empresa));
        // Trace: 999999 gives 1000000, which now has seven digits. S/N and 0999998 do not raise
        // the maximum, and neither does the company-1 note.
        EXPECT_EQ(fGeraNrNota("NF"), QLatin1String(c.proxima)) << c.nrNota;
    }
    EXPECT_EQ(vCodEmpresaAtual, 2);
    GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("1"));
    // config.ini now says 1, but the cached company 2 is still used.
    EXPECT_EQ(fGeraNrNota("NF"), QStringLiteral("1000001")) << "read once";

    // A code that is no company is an error naming the setting, and is read again next time.
    for (const char* codigo : {"abc", "0", "-3", "1.5"}) {
        // None of these codes is a positive whole number. Each one throws, and the cache is
        // cleared before each try so the file is read again.
        GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QLatin1String(codigo));
        vCodEmpresaAtual.reset();
        try {
            fGeraNrNota("NF");
            ADD_FAILURE() << codigo;
        } catch (const platform::Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("[EMPRESA] CODIGO"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(vCodEmpresaAtual.has_value());
    }
    GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QString());
    // An empty value falls back to company 1.
    EXPECT_EQ(fCodEmpresaAtual(), 1) << "none named: company 1";
}

TEST_F(GeradoresTest, StoredProcedureNumbers) {
    const QString a = fCriaNrInteg();
    const QString b = fCriaNrInteg();
    // The procedure's counter returns 1001 and then 1002, padded to 10 digits.
    EXPECT_EQ(a, QStringLiteral("0000001001"));
    EXPECT_EQ(b, QStringLiteral("0000001002"));
    const int item = fCriaNrItensNF();
    EXPECT_EQ(fCriaNrItensNF(), item + 1);
    // Outside local mode the names carry SQL Server's "@"; on a Firebird database they still name the
    // procedure's parameters.
    vTipoConexao = QStringLiteral("WEB");
    // The counters keep counting under the WEB connection type.
    EXPECT_EQ(fCriaNrInteg(), QStringLiteral("0000001003"));
    EXPECT_EQ(fCriaNrItensNF(), item + 2);
    EXPECT_TRUE(messages->entries.empty());
    // A procedure without the asked output is still an error, shown.
    db.exec("create or alter procedure CRIANRINTEG returns (OUTRO integer) as begin OUTRO = 1; end");
    EXPECT_EQ(fCriaNrInteg(), QString());
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fCriaNrInteg]:  ")));
}

TEST_F(GeradoresTest, ControlCounters) {
    TGerarCodigos gerador;
    EXPECT_EQ(gerador.fCriaNrInteg(), QStringLiteral("0000001001"));
    // The class method stores the new value in CONTROLE.NR_INTEG.
    EXPECT_EQ(db.scalar("select NR_INTEG from CONTROLE").toInt(), 1001);
    db.exec("update CONTROLE set NR_PEDIDO = null");
    platform::data::TDataSetChain pedido(&DmConexao->FBConnection, "Pedido", {}, true);
    // A null NR_PEDIDO counts as 0, so the first order number is 000001, padded to 6, and each
    // call stores the new value.
    EXPECT_EQ(gerador.fCriaNrPedido(pedido.cds), QStringLiteral("000001"));
    EXPECT_EQ(gerador.fCriaNrPedido(pedido.cds), QStringLiteral("000002"));
    EXPECT_EQ(db.scalar("select NR_PEDIDO from CONTROLE").toInt(), 2);
    db.exec("delete from CONTROLE");
    // With no CONTROLE row the result is empty and one plain message is shown.
    EXPECT_EQ(gerador.fCriaNrInteg(), QString());
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_TRUE(messages->entries[0].plain);
    EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fCriaNrInteg]:  ")));
}

class DatasetHelpersTest : public GeradoresTest {};

TEST_F(DatasetHelpersTest, SavingAppliesOrDiscardsAndCloses) {
    platform::data::TDataSetChain c(&DmConexao->FBConnection, "Grupo", "select * from CAD_ROTA where ID = :ID");
    TCadastro cadastro;
    // Nothing pending: yes, and closed.
    cadastro.pAbrirCadastro(c.cds, "", "I", "1");
    EXPECT_TRUE(c.cds.Active());
    // With nothing pending, the helper returns true and closes the dataset.
    EXPECT_TRUE(fGravaRegistros(c.cds));
    EXPECT_FALSE(c.cds.Active());
    // An edit goes through.
    cadastro.pAbrirCadastro(c.cds, "E", "I", "1");
    // Mode "E" opens the record for editing, and saving writes it to CAD_ROTA.
    EXPECT_EQ(c.cds.State(), platform::data::TDataSetState::dsEdit);
    c.cds.FieldByName("DESCRICAO").SetAsString("ROTA NOVA");
    EXPECT_TRUE(cadastro.fGravaRegistros(c.cds));
    EXPECT_EQ(db.scalar("select DESCRICAO from CAD_ROTA where ID = 1").toString(), QStringLiteral("ROTA NOVA"));
    // A key that matches nothing opens empty and appends.
    cadastro.pAbrirCadastro(c.cds, "I", "I", "999");
    EXPECT_EQ(c.cds.State(), platform::data::TDataSetState::dsInsert);
    // A refused row: no, database unchanged, dataset closed with its edits gone.
    c.cds.FieldByName("ID").SetAsInteger(2); // exists already
    c.cds.FieldByName("DESCRICAO").SetAsString("DUPLICADA");
    // A duplicate key gives false, closes the dataset with its changes dropped, and shows no
    // message.
    EXPECT_FALSE(fGravaRegistros(c.cds));
    EXPECT_FALSE(c.cds.Active());
    EXPECT_EQ(c.cds.ChangeCount(), 0);
    EXPECT_NE(db.scalar("select DESCRICAO from CAD_ROTA where ID = 2").toString(), QStringLiteral("DUPLICADA"));
    EXPECT_TRUE(messages->entries.empty()) << "a refused row is not shown here";
    // A key that is not numeric makes pAbrirCadastro throw.
    EXPECT_THROW(cadastro.pAbrirCadastro(c.cds, "E", "I", "um"), platform::Exception);
}

TEST_F(DatasetHelpersTest, ErrorsWhileSavingAreShownAndLeaveTheDataset) {
    platform::data::TDataSetChain c(&DmConexao->FBConnection, "Grupo", "select * from CAD_ROTA where ID = :ID");
    TCadastro cadastro;
    struct Case {
        bool plano;
    } cases[] = {{true}, {false}};
    for (const Case& k : cases) {
        messages->entries.clear();
        cadastro.pAbrirCadastro(c.cds, "I", "I", "999");
        // ID is required: posting fails.
        const bool ok = k.plano ? cadastro.fGravaRegistros(c.cds) : fGravaRegistros(c.cds);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(c.cds.Active()) << "left as the error found it";
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].plain, k.plano);
        EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fGravaRegistros]: ")));
        // Cancel and Close let the next case reopen the dataset.
        c.cds.Cancel();
        c.cds.Close();
    }
}

TEST_F(DatasetHelpersTest, AuxiliaryChainsLiveWithTheirCreator) {
    {
        TCriaCds cria;
        // CriarCds makes both auxiliary chains, and they work on the module's connection.
        cria.CriarCds();
        ASSERT_NE(ChainAux, nullptr);
        ASSERT_NE(ChainAux2, nullptr);
        ChainAux->cds.SetCommandText("select count(*) as N from PRODUTO");
        ChainAux->cds.Open();
        EXPECT_GT(ChainAux->cds.FieldByName("N").AsInteger(), 0);
        cria.ManterConex();
    }
    // Leaving the creator's scope clears both globals.
    EXPECT_EQ(ChainAux, nullptr);
    EXPECT_EQ(ChainAux2, nullptr);
}

namespace {
// A token that lives exactly as long as the dataset: an observer the dataset keeps holds it.
std::weak_ptr<int> lifeOf(platform::data::TClientDataSet& cds) {
    auto token = std::make_shared<int>(0);
    // The observer's lambda holds the only strong copy of the token, so the weak pointer expires
    // exactly when the dataset drops its observers.
    cds.AddObserver([token](platform::data::TDataEvent) {});
    return token;
}
} // namespace

TEST_F(DatasetHelpersTest, CreatingTheAuxiliaryChainsAgainReleasesTheFormerOnes) {
    struct Case {
        const char* what;
        bool sameCreator;
    } cases[] = {{"the same creator twice", true}, {"a second creator inside the first one's work", false}};
    for (const Case& k : cases) {
        std::weak_ptr<int> former, former2;
        {
            TCriaCds cria;
            std::optional<TCriaCds> outro;
            cria.CriarCds();
            former = lifeOf(ChainAux->cds);
            former2 = lifeOf(ChainAux2->cds);
            // emplace builds the second creator only in the second case. It is destroyed before
            // cria, the reverse of declaration order.
            TCriaCds& segundo = k.sameCreator ? cria : outro.emplace();
            segundo.CriarCds();
            if (k.sameCreator) {
                // Calling CriarCds again on the same creator releases the former chains at once.
                // With a second creator they need only be gone once both creators end.
                EXPECT_TRUE(former.expired()) << k.what;
                EXPECT_TRUE(former2.expired()) << k.what;
            }
            ChainAux->cds.SetCommandText("select count(*) as N from PRODUTO");
            ChainAux->cds.Open();
            EXPECT_GT(ChainAux->cds.FieldByName("N").AsInteger(), 0) << k.what;
            ChainAux->cds.Close();
        }
        EXPECT_EQ(ChainAux, nullptr) << k.what;
        EXPECT_EQ(ChainAux2, nullptr) << k.what;
        EXPECT_TRUE(former.expired()) << k.what << ": the first chains outlived their creators";
        EXPECT_TRUE(former2.expired()) << k.what << ": the first chains outlived their creators";
    }
}

// A database made without the demo data still has its counters.
TEST_F(GeradoresTest, AnEmptyDatabaseStartsWithItsCounters) {
    TempFolder pasta;
    const QString vazio = pasta.filePath(QStringLiteral("vazio.fdb"));
    QProcess cria;
    // The script builds a database file with no demo data, and the test waits up to 120 seconds
    // for it.
    cria.start(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/create-database"), {QStringLiteral("--empty"), vazio});
    ASSERT_TRUE(cria.waitForFinished(120000));
    ASSERT_EQ(cria.exitCode(), 0) << cria.readAllStandardError().toStdString();
    // The fixture's connection is closed before the test connects to the new file.
    DmConexao->FBConnection.Close();
    ASSERT_TRUE(DmConexao->ConectaLocal(vazio));
    TGerarCodigos gerador;
    // An empty database starts the counter at 1, shown padded to 10 digits.
    EXPECT_EQ(gerador.fCriaNrInteg(), QStringLiteral("0000000001"));
    // Every table the number routines are asked about by the program's modules is there, empty.
    for (const char* tabela : {"IMG", "PRODUTO", "PRODUTOFORN", "forn_produtos", "UNVENDA", "cidades"}) {
        EXPECT_EQ(fGeraCodigo(tabela, "ID"), 1) << tabela;
        // The column name is given in mixed case, as some callers pass it.
        EXPECT_EQ(gerador.fGeraCodigo(tabela, "Id"), 1) << tabela;
    }
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
    DmConexao->FBConnection.Close();
}

class GeradoresServidorTest : public ModulesFixture {};

TEST_F(GeradoresServidorTest, WorkstationsDrawingAtOnceNeverShareANumber) {
    // A running server lets the separate processes open the same database at the same time.
    FirebirdServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString banco = server.databaseName(db.path());
    // The adjustments run once before the workstations start.
    ASSERT_TRUE(DmConexao->ConectaLocal(banco));
    DmConexao->FBConnection.Close();

    // Each of the three processes draws 40 numbers in each mode.
    constexpr int Cada = 40;
    for (const char* modo : {"controle", "procedimento"}) {
        SCOPED_TRACE(modo);
        std::vector<std::unique_ptr<QProcess>> estacoes;
        for (int i = 0; i < 3; ++i) {
            auto p = std::make_unique<QProcess>();
            // The arguments are the database, the number of draws and the mode.
            p->start(QStringLiteral(PIXADRO_SORTEIA_NUMEROS),
                     {banco, QString::number(Cada), QString::fromLatin1(modo)});
            estacoes.push_back(std::move(p));
        }
        QSet<QString> numeros;
        int total = 0;
        for (auto& p : estacoes) {
            ASSERT_TRUE(p->waitForFinished(180000));
            ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            // Each process prints one number per line, and blank lines are skipped.
            for (const QString& n : QString::fromLatin1(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
                numeros.insert(n);
                ++total;
            }
        }
        EXPECT_EQ(total, 3 * Cada);
        // The set can only match the total if no number appeared twice.
        EXPECT_EQ(numeros.size(), total) << "a number was handed out twice";
    }
    platform::data::TDataSetChain controle(&DmConexao->FBConnection, "Controle", "select NR_INTEG from CONTROLE");
    controle.cds.Open();
    // 1000 + 3 × 40 = 1120.
    EXPECT_EQ(controle.cds.FieldByName("NR_INTEG").AsInteger(), 1000 + 3 * Cada)
        << "every number handed out was stored";
}
