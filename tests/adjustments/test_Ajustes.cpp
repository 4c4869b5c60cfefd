#include "LogRecorder.h"
#include "ModulesFixture.h"

#include "adjustments/DORUROR.controller.ajustes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <memory>
#include <stdexcept>
#include <vector>

class AjustesTest : public ModulesFixture {
protected:
    // Connects the program to the test database (running what is pending) and
    // lets go of it again, so the test can look at the file on its own.
    bool conecta() {
        bool ok = DmConexao->ConectaLocal(db.path());
        DmConexao->FBConnection.Close();
        return ok;
    }
    // Fixed text comes back padded through a raw connection.
    QVariant realizado(int id) {
        QVariant v = db.scalar(QStringLiteral("select REALIZADO from AJUSTE where ID = %1").arg(id));
        return v.isNull() ? v : QVariant(v.toString().trimmed());
    }
    // System-table type code of a column; null when the column does not exist.
    QVariant tipoCampo(const char* tabela, const char* campo) {
        return db.scalar(QStringLiteral("select f.rdb$field_type from rdb$relation_fields r join rdb$fields f on "
                                        "r.rdb$field_source = f.rdb$field_name where r.rdb$relation_name = '%1' and "
                                        "r.rdb$field_name = '%2'")
                             .arg(QLatin1String(tabela), QLatin1String(campo)));
    }
    bool existeView() {
        return db.scalar("select count(*) from rdb$relations where rdb$relation_name = 'VWTOTAIS2'").toInt() == 1;
    }
    bool existeIndice() {
        return db.scalar("select count(*) from rdb$indices where rdb$index_name = 'INDEX_CADASTRO_ROTA'").toInt() == 1;
    }
    int menusSemRotina() { return db.scalar("select count(*) from MENUCONFIG where ROTINA is null").toInt(); }
    // Leaves only adjustment 2 pending.
    void soAjusteRota() { db.exec("update AJUSTE set REALIZADO = 'S' where ID in (1, 3)"); }

    static constexpr int Inteiro = 8;
    static constexpr int Texto = 37;
};

TEST_F(AjustesTest, FirstConnectionCarriesOutThePendingAdjustments) {
    ASSERT_GT(menusSemRotina(), 0);
    QMap<int, QVariant> rotas;
    for (const auto& r : db.rows("select CODCAD, ROTA from CADASTRO"))
        rotas[r[0].toInt()] = r[1];

    ASSERT_TRUE(conecta());
    EXPECT_EQ(runs, 1);
    for (int id : {1, 2, 3, 4})
        EXPECT_EQ(realizado(id).toString(), QStringLiteral("S")) << id;
    EXPECT_TRUE(realizado(5).isNull()) << "a null REALIZADO is never picked up";

    EXPECT_EQ(menusSemRotina(), 0);
    EXPECT_EQ(db.scalar("select count(*) from MENUCONFIG where ROTINA = 'MENU'").toInt(), 4);

    EXPECT_EQ(tipoCampo("CADASTRO", "ROTA").toInt(), Inteiro);
    EXPECT_TRUE(tipoCampo("CADASTRO", "NROTA").isNull());
    EXPECT_TRUE(existeView());
    EXPECT_TRUE(existeIndice());
    for (const auto& r : db.rows("select CODCAD, ROTA from CADASTRO")) {
        const QVariant antes = rotas[r[0].toInt()];
        const int esperado = antes.isNull() || antes.toString().trimmed().isEmpty() ? 0 : antes.toInt();
        EXPECT_EQ(r[1].toInt(), esperado) << "registry entry " << r[0].toInt();
    }
    EXPECT_GT(db.scalar("select count(*) from VWTOTAIS2").toInt(), 0) << "the view works on the new column";

    EXPECT_EQ(tipoCampo("PRODUTO", "STATUS").toInt(), 14);
    EXPECT_EQ(db.scalar("select f.rdb$character_length from rdb$relation_fields r join rdb$fields f on "
                        "r.rdb$field_source = f.rdb$field_name where r.rdb$relation_name = 'PRODUTO' and "
                        "r.rdb$field_name = 'STATUS'")
                  .toInt(),
              2);
    EXPECT_EQ(db.scalar("select count(*) from PRODUTO where STATUS is not null").toInt(), 0);
}

TEST_F(AjustesTest, SecondConnectionRunsNothingTheFirstCompleted) {
    ASSERT_TRUE(conecta());
    db.exec("update MENUCONFIG set ROTINA = null where ID = 2");
    ASSERT_TRUE(conecta());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(menusSemRotina(), 1);
}

TEST_F(AjustesTest, NothingRunsWhenEveryRowIsDone) {
    db.exec("update AJUSTE set REALIZADO = 'S'");
    const int semRotina = menusSemRotina();
    ASSERT_TRUE(conecta());
    EXPECT_EQ(menusSemRotina(), semRotina);
    EXPECT_EQ(tipoCampo("CADASTRO", "ROTA").toInt(), Texto);
}

TEST_F(AjustesTest, UnknownNumbersStayPending) {
    db.exec("insert into AJUSTE (ID, NOME, REALIZADO) values (7, 'DESCONHECIDO', 'N')");
    ASSERT_TRUE(conecta());
    ASSERT_TRUE(conecta());
    EXPECT_EQ(realizado(7).toString(), QStringLiteral("N"));
    EXPECT_EQ(realizado(3).toString(), QStringLiteral("S"));
}

TEST_F(AjustesTest, StatusAdjustmentFailureFailsTheConnectionAndStaysPending) {
    db.exec("alter table PRODUTO drop STATUS");
    EXPECT_FALSE(conecta());
    EXPECT_EQ(realizado(1).toString(), QStringLiteral("S")) << "the adjustments before it were done";
    EXPECT_EQ(realizado(3).toString(), QStringLiteral("N"));
    EXPECT_FALSE(conecta()) << "tried again at the next connection";
    EXPECT_EQ(runs, 2);
}

// A refused first adjustment stops the run there: nothing after it runs, everything stays pending and
// the connection counts as failed.
TEST_F(AjustesTest, AFailingFirstAdjustmentStopsTheOnesAfterIt) {
    ASSERT_GT(menusSemRotina(), 0);
    db.exec("create exception E_MENU_BLOQUEADO 'menu bloqueado'");
    db.exec("create trigger TR_MENU_BLOQUEADO for MENUCONFIG before update as begin exception E_MENU_BLOQUEADO; end");
    EXPECT_FALSE(conecta());
    for (int id : {1, 2, 3})
        EXPECT_EQ(realizado(id).toString(), QStringLiteral("N")) << id;
    EXPECT_EQ(tipoCampo("CADASTRO", "ROTA").toInt(), Texto) << "the route adjustment did not run";
    EXPECT_TRUE(existeView());
}

TEST_F(AjustesTest, RouteMigrationKeepsTheRoutes) {
    soAjusteRota();
    db.exec("update CADASTRO set ROTA = null");
    const auto codigos = db.rows("select first 3 CODCAD from CADASTRO order by CODCAD");
    ASSERT_EQ(codigos.size(), 3);
    const QString rotas[] = {QStringLiteral("''"), QStringLiteral("'3'"), QStringLiteral("null")};
    for (int i = 0; i < 3; ++i)
        db.exec(
            QStringLiteral("update CADASTRO set ROTA = %1 where CODCAD = %2").arg(rotas[i]).arg(codigos[i][0].toInt()));
    ASSERT_TRUE(conecta());
    QList<int> depois;
    for (int i = 0; i < 3; ++i)
        depois << db.scalar(QStringLiteral("select ROTA from CADASTRO where CODCAD = %1").arg(codigos[i][0].toInt()))
                      .toInt();
    EXPECT_EQ(depois, (QList<int>{0, 3, 0}));
    EXPECT_EQ(tipoCampo("CADASTRO", "ROTA").toInt(), Inteiro);
    EXPECT_TRUE(tipoCampo("CADASTRO", "NROTA").isNull());
    EXPECT_TRUE(existeView());
    EXPECT_TRUE(existeIndice());
    EXPECT_EQ(realizado(2).toString(), QStringLiteral("S"));
}

struct FalhaRota {
    const char* name;
    const char* preparo;
    bool view, indice, nrota;
};

class AjusteRotaFalha : public AjustesTest, public ::testing::WithParamInterface<FalhaRota> {};

TEST_P(AjusteRotaFalha, StopsWhereItFailsAndIsMarkedDone) {
    const FalhaRota& k = GetParam();
    soAjusteRota();
    db.exec(QString::fromLatin1(k.preparo));
    EXPECT_TRUE(conecta()) << "the route adjustment keeps its errors to itself";
    EXPECT_EQ(realizado(2).toString(), QStringLiteral("S"));
    EXPECT_EQ(existeView(), k.view);
    EXPECT_EQ(existeIndice(), k.indice);
    EXPECT_EQ(!tipoCampo("CADASTRO", "NROTA").isNull(), k.nrota);
    EXPECT_EQ(tipoCampo("CADASTRO", "ROTA").toInt(), Texto);
    ASSERT_TRUE(conecta());
    EXPECT_EQ(existeView(), k.view) << "not tried again";
}

INSTANTIATE_TEST_SUITE_P(Casos, AjusteRotaFalha,
                         ::testing::Values(
                             // Without the view the first drop fails and nothing else changes.
                             FalhaRota{"no_view", "drop view VWTOTAIS2", false, true, false},
                             // A route that is no number fails the conversion after the drops and the temporary column.
                             FalhaRota{"route_not_a_number", "update CADASTRO set ROTA = 'X1' where ROTA = '1'", false,
                                       false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AjustesTest, RouteAlreadyIntegerChangesNoSchema) {
    ASSERT_TRUE(conecta());
    db.exec("drop index INDEX_CADASTRO_ROTA");
    db.exec("update AJUSTE set REALIZADO = 'N' where ID = 2");
    ASSERT_TRUE(conecta());
    EXPECT_EQ(realizado(2).toString(), QStringLiteral("S"));
    EXPECT_FALSE(existeIndice()) << "the migration did not run again";
}

// A workstation that meets another's run waits for it as long as the connection waits for a row another holds;
// when the wait runs out it connects all the same, says so in the log, and leaves the adjustments pending for its
// next connection.
TEST_F(AjustesTest, AWorkstationWhoseWaitRunsOutConnectsAndLeavesTheAdjustmentsPending) {
    db.exec(QStringLiteral("create table %1 (ID integer not null primary key)").arg(TAjuste::TabelaTrava));
    platform::data::TSQLConnection outra(QStringLiteral("OutraEstacao"));
    outra.Params.SetValues("Database", db.path());
    outra.Params.SetValues("User_Name", "SYSDBA");
    outra.Params.SetValues("Password", FirebirdDatabase::administratorPassword());
    outra.KeepConnection = true;
    outra.Open();
    auto emCurso = std::make_unique<platform::data::TOwnTransaction>(outra);
    emCurso->ExecSQL(QStringLiteral("insert into %1 (ID) values (1)").arg(TAjuste::TabelaTrava));

    DmConexao->FBConnection.Params.SetValues("LockTimeout", "1");
    const int semRotina = menusSemRotina();
    {
        ScopedLogRecorder log;
        ASSERT_TRUE(conecta()) << DmConexao->MotivoFalha.toStdString();
        EXPECT_TRUE(log.text().contains(QStringLiteral("outra estação"))) << log.text().toStdString();
    }
    for (int id : {1, 2, 3})
        EXPECT_EQ(realizado(id).toString(), QStringLiteral("N")) << id;
    EXPECT_EQ(menusSemRotina(), semRotina);

    // The other run ends without carrying them out: the next connection does.
    emCurso.reset();
    ASSERT_TRUE(conecta()) << DmConexao->MotivoFalha.toStdString();
    for (int id : {1, 2, 3})
        EXPECT_EQ(realizado(id).toString(), QStringLiteral("S")) << id;
    EXPECT_EQ(menusSemRotina(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from %1").arg(TAjuste::TabelaTrava)).toInt(), 0)
        << "the lock's row is never stored";
}

// The unique index of invoice numbers: an older database without it gets it at its connection when no number is
// stored twice; with numbers stored twice the connection goes on, the operator reads which (once), and the table
// stays as it is.
TEST_F(AjustesTest, InvoiceNumbersGetTheirUniqueIndexWhenTheStoredInvoicesAllowIt) {
    auto indice = [this] {
        return db.scalar("select count(*) from rdb$indices where rdb$index_name = 'UNQ_NOTAS_NUMERO'").toInt();
    };
    ASSERT_EQ(indice(), 1) << "a new database has it";
    db.exec("drop index UNQ_NOTAS_NUMERO");
    db.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA, ID_SERIE) values ('9001', ' 01', 'NF', 1, 1)");
    db.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) values ('9002', '000001', 'NF', 1)");
    db.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) values ('9003', '1', 'NF', 1)");

    ASSERT_TRUE(conecta());
    EXPECT_EQ(indice(), 0);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, platform::MsgStyle::Warning);
    const std::string aviso = messages->entries[0].text.toStdString();
    EXPECT_NE(aviso.find("NF 000001 (empresa 1, série 1): 2 notas"), std::string::npos) << aviso;
    EXPECT_NE(aviso.find("NF 1 (empresa 1, série -): 2 notas"), std::string::npos) << aviso;
    ASSERT_TRUE(conecta());
    EXPECT_EQ(messages->entries.size(), 1u) << "told once";

    // Another database of the same program, its repeated numbers mended.
    FirebirdDatabase outro;
    outro.exec("drop index UNQ_NOTAS_NUMERO");
    outro.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) values ('9002', '000001', 'NF', 1)");
    outro.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) values ('9003', '000001', 'NE', 1)");
    ASSERT_TRUE(DmConexao->ConectaLocal(outro.path()));
    DmConexao->FBConnection.Close();
    EXPECT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(outro.scalar("select count(*) from rdb$indices where rdb$index_name = 'UNQ_NOTAS_NUMERO'").toInt(), 1);
    EXPECT_ANY_THROW(
        outro.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) values ('9004', ' 1', 'NF', 1)"));
    outro.exec("insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) values ('9004', '000001', 'NF', 2)");
}

// ---- workstations starting together --------------------------------------------------------------------------------

namespace {

// The rows of a query, each as its columns' texts joined by blanks, on a connection of its own to a database
// reached through a server.
QStringList linhasNoServidor(const QString& banco, const QString& sql) {
    const QString nome = QUuid::createUuid().toString();
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
        db.setDatabaseName(banco);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(FirebirdDatabase::administratorPassword());
        if (!db.open())
            throw std::runtime_error("cannot open " + banco.toStdString() + ": " + db.lastError().text().toStdString());
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw std::runtime_error("SQL failed: " + sql.toStdString() + ": " + q.lastError().text().toStdString());
        while (q.next()) {
            QStringList colunas;
            for (int i = 0; i < q.record().count(); ++i)
                colunas << q.value(i).toString().trimmed();
            out << colunas.join(u' ');
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return out;
}

// A workstation process of its own (tests/tools/conecta_estacao), waiting for the database to open.
class Estacao {
public:
    Estacao() {
        m_processo.setProcessChannelMode(QProcess::SeparateChannels);
        m_processo.start(QStringLiteral(PIXADRO_CONECTA_ESTACAO));
    }
    ~Estacao() { termina(); }
    // Ends the workstation and answers what it wrote to its log.
    QString termina() {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.closeWriteChannel();
            if (!m_processo.waitForFinished(10000))
                m_processo.kill();
            m_processo.waitForFinished(5000);
        }
        return erros();
    }
    // The next line the workstation writes; empty when none came in time.
    QString linha(int ms = 60000) {
        QElapsedTimer t;
        t.start();
        while (!m_processo.canReadLine() && t.elapsed() < ms)
            if (!m_processo.waitForReadyRead(int(ms - t.elapsed())))
                break;
        return m_processo.canReadLine() ? QString::fromLocal8Bit(m_processo.readLine()).trimmed() : QString();
    }
    // Gives the database to open: the workstation starts connecting when it reads it.
    void abre(const QString& banco) { m_processo.write(banco.toLocal8Bit() + '\n'); }
    void envia() { m_processo.waitForBytesWritten(10000); }
    QString erros() { return QString::fromLocal8Bit(m_processo.readAllStandardError()); }

private:
    QProcess m_processo;
};

// Everything the adjustments change in the schema and every mark they leave, one row each in AJUSTE_LOG,
// written by triggers in the same transaction as the change: a change undone leaves no row.
const char* const RegistroDosAjustes[] = {
    "create table AJUSTE_LOG (TEXTO varchar(200))",
    "create trigger AJUSTE_LOG_MARCA for AJUSTE after update as begin if (new.REALIZADO = 'S') then insert into "
    "AJUSTE_LOG (TEXTO) values ('MARCA ' || new.ID); end",
    "create trigger AJUSTE_LOG_DDL after any ddl statement as begin insert into AJUSTE_LOG (TEXTO) values "
    "(rdb$get_context('DDL_TRIGGER', 'DDL_EVENT') || ' ' || rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME')); end",
};

} // namespace

// Four workstations open a fresh database with pending adjustments at the same moment: every one connects, and
// each adjustment is carried out and marked once, as when one workstation opens it alone.
TEST(AjustesEstacoesTest, WorkstationsStartingTogetherCarryOutEachAdjustmentOnce) {
    FirebirdServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    FirebirdDatabase modelo;
    for (const char* sql : RegistroDosAjustes)
        modelo.exec(QString::fromLatin1(sql));

    constexpr int Estacoes = 4;
    constexpr int Rodadas = 20;
    std::vector<std::unique_ptr<Estacao>> estacoes;
    for (int i = 0; i < Estacoes; ++i)
        estacoes.push_back(std::make_unique<Estacao>());
    for (auto& e : estacoes)
        ASSERT_EQ(e->linha(), QStringLiteral("pronto")) << e->erros().toStdString();

    const QString consulta =
        QStringLiteral("select TEXTO, 'x' || count(*) from AJUSTE_LOG group by TEXTO order by TEXTO");
    // One workstation alone gives what each adjustment leaves.
    QStringList sozinha;
    {
        TempFolder pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("sozinha.fdb"));
        ASSERT_TRUE(QFile::copy(modelo.path(), arquivo));
        const QString banco = server.databaseName(arquivo);
        estacoes[0]->abre(banco);
        estacoes[0]->envia();
        ASSERT_EQ(estacoes[0]->linha(), QStringLiteral("ok")) << estacoes[0]->erros().toStdString();
        sozinha = linhasNoServidor(banco, consulta);
        for (const char* marca : {"MARCA 1", "MARCA 2", "MARCA 3"})
            EXPECT_TRUE(sozinha.contains(QLatin1String(marca) + QStringLiteral(" x1"))) << marca;
    }

    int rodadasComFalha = 0;
    for (int rodada = 1; rodada <= Rodadas; ++rodada) {
        SCOPED_TRACE(rodada);
        TempFolder pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("rodada.fdb"));
        ASSERT_TRUE(QFile::copy(modelo.path(), arquivo));
        const QString banco = server.databaseName(arquivo);
        // Every pipe gets its line first; then they are sent one right after the other.
        for (auto& e : estacoes)
            e->abre(banco);
        for (auto& e : estacoes)
            e->envia();
        QStringList respostas;
        for (auto& e : estacoes)
            respostas << e->linha();
        const bool todas = respostas.count(QStringLiteral("ok")) == Estacoes;
        EXPECT_TRUE(todas) << respostas.join(u'\n').toStdString();
        const QStringList depois = linhasNoServidor(banco, consulta);
        EXPECT_EQ(depois.join(u'\n').toStdString(), sozinha.join(u'\n').toStdString())
            << "each adjustment was carried out and marked once";
        EXPECT_EQ(linhasNoServidor(banco, QStringLiteral("select count(*) from AJUSTE where ID in (1, 2, 3) and "
                                                         "REALIZADO = 'S'")),
                  QStringList{QStringLiteral("3")});
        EXPECT_EQ(linhasNoServidor(banco, QStringLiteral("select count(*) from MENUCONFIG where ROTINA is null")),
                  QStringList{QStringLiteral("0")});
        // The route became an integer column and the status column came back, once.
        EXPECT_EQ(linhasNoServidor(banco, QStringLiteral("select r.RDB$RELATION_NAME, r.RDB$FIELD_NAME, "
                                                         "f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS r join RDB$FIELDS "
                                                         "f on r.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME where "
                                                         "r.RDB$FIELD_NAME in ('ROTA', 'NROTA', 'STATUS') and "
                                                         "r.RDB$RELATION_NAME in ('CADASTRO', 'PRODUTO') order by 1")),
                  (QStringList{QStringLiteral("CADASTRO ROTA 8"), QStringLiteral("PRODUTO STATUS 14")}));
        if (!todas || depois != sozinha)
            ++rodadasComFalha;
    }
    EXPECT_EQ(rodadasComFalha, 0) << "of " << Rodadas << " rounds";
    // None of them went on without the lock, or without waiting for the run of another.
    for (auto& e : estacoes) {
        const QString log = e->termina();
        EXPECT_FALSE(log.contains(QStringLiteral("Ajustes do banco de dados"))) << log.toStdString();
    }
}
