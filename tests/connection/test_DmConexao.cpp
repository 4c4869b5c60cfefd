/*
 * Tests the connection module DmConexao and the test database db from ModulesFixture. It covers
 * the built-in connection settings, local connections through ConectaLocal, server attempts
 * through ConectaServer, and the failure text kept in MotivoFalha. The fixture's runs counter
 * shows how often the adjustments ran, and the tests tie it to each opening of the connection. A
 * second fixture class holds the test that starts a Firebird server and shares its database
 * between two connections.
 */
#include "LogRecorder.h"
#include "ModulesFixture.h"

#include "connection/uConfigINI.h"

#include <QFile>

using platform::data::TDataSetChain;

class DmConexaoTest : public ModulesFixture {};

TEST_F(DmConexaoTest, BuiltInSettingsUntilAnOperationChangesThem) {
    // These are the values before any connect call changes them.
    auto& c = DmConexao->FBConnection;
    EXPECT_EQ(c.ConnectionName, QStringLiteral("FBConnection"));
    EXPECT_EQ(c.DriverName, QStringLiteral("Firebird"));
    EXPECT_EQ(c.GetDriverFunc, QStringLiteral("getSQLDriverINTERBASE"));
    EXPECT_FALSE(c.LoginPrompt);
    EXPECT_FALSE(c.KeepConnection);
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(c.Params.Values("database"), QStringLiteral("c:\\zavovevozu\\sistema\\ZEDUVUDE.FDB"));
    EXPECT_EQ(c.Params.Values("Password"), QStringLiteral("masterkey"));
    EXPECT_EQ(c.Params.Values("IsolationLevel"), QStringLiteral("ReadCommitted"));
}

TEST_F(DmConexaoTest, AdministratorPasswordIsAnInstallationSetting) {
    {
        // The inner scope closes the file, so the setting is on disk before it is read.
        QFile f(exe.file("pixadro.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[FIREBIRD]\nSENHA_SYSDBA=outra\n");
    }
    // The administrator password comes from FIREBIRD/SENHA_SYSDBA in pixadro.ini.
    EXPECT_EQ(TDmConexao::SenhaAdministrador(), QStringLiteral("outra"));
    // The embedded engine does not check it; the value still reaches the connection.
    EXPECT_TRUE(DmConexao->ConectaLocal(db.path()));
    EXPECT_EQ(DmConexao->FBConnection.Params.Values("PASSWORD"), QStringLiteral("outra"));
}

TEST_F(DmConexaoTest, LocalConnectionRunsTheAdjustmentsAtEveryOpening) {
    ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(DmConexao->FBConnection.Params.Values("ServerCharSet"), QStringLiteral("WIN1252"));
    // Nothing is open: the connection stays open until a statement ends.
    TDataSetChain a(&DmConexao->FBConnection, "A", "select count(*) from PRODUTO");
    a.cds.Open();
    // KeepConnection is off, so the connection closes once the statement is done.
    EXPECT_FALSE(DmConexao->FBConnection.Connected()) << "closes when its last statement ends";
    TDataSetChain b(&DmConexao->FBConnection, "B", "select count(*) from CADASTRO");
    // A second statement reopens the connection, and the adjustments run again.
    b.cds.Open();
    EXPECT_EQ(runs, 2) << "each reopening runs the adjustment runner again";
    EXPECT_EQ(DmConexao->FBConnection.OpenCount(), 2);

    TTesteConexao teste;
    teste.FbConecta = &DmConexao->FBConnection;
    // The connection test opens it once more, the third run of the adjustments.
    EXPECT_TRUE(teste.TesteConexao());
    EXPECT_EQ(runs, 3);
}

TEST_F(DmConexaoTest, BadLocalPathsAnswerFalse) {
    QFile notFirebird(db.folder() + "/texto.fdb");
    ASSERT_TRUE(notFirebird.open(QIODevice::WriteOnly));
    // A file that exists but is not a database.
    notFirebird.write(QByteArray(16384, 'x'));
    notFirebird.close();
    // Each reason opens with a line in Portuguese, then the database's own text.
    const std::pair<QString, const char*> cases[] = {
        {QString(), ""},
        {db.folder() + "/nao-existe.fdb", "O arquivo do banco de dados não pôde ser aberto"},
        {notFirebird.fileName(), "O arquivo não é um banco de dados do Firebird."},
        {db.folder(), "O arquivo do banco de dados não pôde ser aberto"},
        {"127.0.0.1/1:" + db.path(), "O servidor do banco de dados não respondeu"},
    };
    // Each path gets a fresh log recorder, so exactly one warning belongs to it.
    for (const auto& [path, lead] : cases) {
        ScopedLogRecorder log;
        EXPECT_FALSE(DmConexao->ConectaLocal(path)) << path.toStdString();
        EXPECT_FALSE(DmConexao->FBConnection.Connected());
        // An empty path is refused before any attempt, so there is no reason and no warning.
        if (path.isEmpty()) {
            EXPECT_TRUE(DmConexao->MotivoFalha.isEmpty()) << "nothing was tried";
            EXPECT_TRUE(log.warnings().isEmpty());
            continue;
        }
        // The database's own reason is kept for the caller's message, and written to the log.
        EXPECT_TRUE(DmConexao->MotivoFalha.startsWith(QString::fromUtf8(lead))) << DmConexao->MotivoFalha.toStdString();
        EXPECT_GE(DmConexao->MotivoFalha.count(u'\n'), 1) << "Firebird's text follows";
        ASSERT_EQ(log.warnings().size(), 1);
        EXPECT_TRUE(log.text().contains(path)) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(DmConexao->MotivoFalha)) << log.text().toStdString();
    }
    // Only this successful connection ran the adjustments, so runs stays at 1.
    EXPECT_TRUE(DmConexao->ConectaLocal(db.path()));
    EXPECT_TRUE(DmConexao->MotivoFalha.isEmpty()) << "a success clears it";
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(messages->entries.empty()) << "the connect operations show nothing";
}

TEST_F(DmConexaoTest, ServerConnectionNeedsHostUserAndPassword) {
    struct Case {
        const char *host, *user, *password;
    } cases[] = {{"", "sa", "x"}, {"srv", "", "x"}, {"srv", "sa", ""}};
    // Any empty host, user or password answers false before the driver settings are touched.
    for (const Case& k : cases) {
        EXPECT_FALSE(DmConexao->ConectaServer(k.host, "db", k.user, "getsqldrivermssql", k.password));
        EXPECT_EQ(DmConexao->FBConnection.DriverName, QStringLiteral("Firebird")) << "untouched";
    }
}

TEST_F(DmConexaoTest, FailedServerAttemptDoesNotSpoilTheNextLocalConnection) {
    // Nothing listens on this port: the SQL Server attempt fails.
    {
        ScopedLogRecorder log;
        // Nothing listens on port 1, so the attempt fails with the driver's reason.
        EXPECT_FALSE(DmConexao->ConectaServer("127.0.0.1,1", "banco", "sa", "x", "segredo"));
        EXPECT_FALSE(DmConexao->MotivoFalha.isEmpty()) << "the driver's reason is kept";
        EXPECT_TRUE(log.text().contains(DmConexao->MotivoFalha)) << log.text().toStdString();
        EXPECT_FALSE(log.text().contains("segredo")) << "the password stays out of the log";
    }
    // The failed attempt leaves the server driver settings in place, and ConectaLocal must restore
    // the Firebird ones.
    EXPECT_EQ(DmConexao->FBConnection.DriverName, QStringLiteral("MSSQL"));
    EXPECT_EQ(DmConexao->FBConnection.VendorLib, QStringLiteral("sqlncli10.dll"));
    EXPECT_TRUE(DmConexao->ConectaLocal(db.path()));
    EXPECT_EQ(DmConexao->FBConnection.DriverName, QStringLiteral("Firebird"));
    EXPECT_EQ(runs, 1);
}

TEST_F(DmConexaoTest, FailingAdjustmentFailsTheOpening) {
    // Marks adjustment 3 as not done and drops the column it uses, so the next opening runs it and
    // the database refuses it.
    db.exec("update AJUSTE set REALIZADO = 'N' where ID = 3");
    db.exec("alter table PRODUTO drop STATUS");
    ScopedLogRecorder log;
    EXPECT_FALSE(DmConexao->ConectaLocal(db.path()));
    // Why: the adjustment's statement was refused by the database.
    EXPECT_TRUE(DmConexao->MotivoFalha.contains("STATUS")) << DmConexao->MotivoFalha.toStdString();
    EXPECT_TRUE(log.text().contains(DmConexao->MotivoFalha)) << log.text().toStdString();
    TTesteConexao teste;
    teste.FbConecta = &DmConexao->FBConnection;
    // The connection test runs the same failing adjustment and fails as well.
    EXPECT_FALSE(teste.TesteConexao());
}

class DmConexaoServerTest : public ModulesFixture {};

TEST_F(DmConexaoServerTest, WorkstationsShareOneServer) {
    FirebirdServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // Connects by the server's name for the database instead of a plain file path.
    ASSERT_TRUE(DmConexao->ConectaLocal(server.databaseName(db.path())));
    EXPECT_EQ(runs, 1);

    // A second workstation on the same server sees what the first one saved.
    platform::data::TSQLConnection outra;
    // A second, separate connection to the same server database, as another workstation would open
    // it.
    outra.Params.SetValues("Database", server.databaseName(db.path()));
    outra.Params.SetValues("User_Name", "SYSDBA");
    outra.Params.SetValues("Password", FirebirdDatabase::administratorPassword());
    TDataSetChain ajustes(&outra, "Ajustes", "select count(*) from AJUSTE where ID in (1, 2, 3) and REALIZADO = 'S'");
    ajustes.cds.Open();
    // Adjustments 1 to 3 were all marked done through the server.
    EXPECT_EQ(ajustes.cds.Fields(0).AsInteger(), 3) << "the adjustments ran through the server";
    TDataSetChain escreve(&DmConexao->FBConnection, "Escreve",
                          "select CODIGO, DESCRICAO from PRODUTO where CODIGO = :C");
    escreve.cds.Params.ParamByName("C").SetAsString("000001");
    escreve.cds.Open();
    ASSERT_EQ(escreve.cds.RecordCount(), 1);
    escreve.cds.Edit();
    escreve.cds.FieldByName("DESCRICAO").SetAsString(QStringLiteral("Visto por todos"));
    escreve.cds.Post();
    // The update must be applied without errors before the other connection reads the row.
    ASSERT_EQ(escreve.cds.ApplyUpdates(0), 0);
    TDataSetChain le(&outra, "Le", "select DESCRICAO from PRODUTO where CODIGO = '000001'");
    le.cds.Open();
    EXPECT_EQ(le.cds.FieldByName("DESCRICAO").AsString(), QStringLiteral("Visto por todos"));

    // A wrong password is refused by the server.
    outra.Close();
    outra.Params.SetValues("Password", "errada");
    EXPECT_THROW(outra.Open(), platform::EDatabaseError);
}
