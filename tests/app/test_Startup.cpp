#include "FirebirdFixture.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"

#include "adjustments/DORUROR.model.ajustes.h"
#include "app/Startup.h"
#include "app/uDmCadastroSerie.h"
#include "connection/uConfigINI.h"
#include "connection/uDmConexao.h"
#include "connection/uFrConfigConexao.h"
#include "images/Imagens.Controller.h"
#include "images/Imagens.View.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/EditBtn.h"
#include "platform/widgets/MessageDialogs.h"
#include "receivables/RECEBER.model.DiaCreditoCobranca.h"
#include "receivables/uDmRegras.h"
#include "receivables/uDmRegras2.h"
#include "registry/uDmCadastro.h"
#include "registry/uDmPesquisa.h"
#include "reports/uDmRelatorios.h"
#include "sales/uDmNota.h"

#include "TempFolder.h"
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

using platform::MsgStyle;

namespace {
const QString M1 =
    QStringLiteral("As configurações do Banco de Dados não foram encontradas. Configure para iniciar o sistema.");
const QString M2 =
    QStringLiteral("Não foi possível estabelecer uma conexão com o Servidor Web. Verifique sua conexão.");
const QString M3 = QStringLiteral("Configuração do servidor Web não encontrada. Configure para iniciar a aplicação.");
const QString M4 =
    QStringLiteral("Não foi possível estabelecer uma conexão com o Servidor local. Verifique sua conexão.");
const QString M5 = QStringLiteral("Configuração do servidor local não encontrada. Configure para iniciar a aplicação.");

// The message of a connection that failed after trying: the fixed text, a blank line, and the database's or the
// driver's own reason, which holds motivo.
::testing::AssertionResult comMotivo(const QStringList& mostradas, const QString& texto, const QString& motivo) {
    if (mostradas.size() != 1)
        return ::testing::AssertionFailure() << "shown: " << mostradas.join(" | ").toStdString();
    const QString& m = mostradas.first();
    if (!m.startsWith(texto + QStringLiteral("\n\n")) || m.size() <= texto.size() + 2 ||
        !m.mid(texto.size()).contains(motivo))
        return ::testing::AssertionFailure() << "shown: " << m.toStdString();
    return ::testing::AssertionSuccess();
}
} // namespace

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::widgets::TApplication::ResetTerminated();
        aplicacao.CriarModulos();
    }
    void TearDown() override { vTipoConexao.clear(); }

    void config(const QString& texto) {
        QFile f(exe.file("config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
    }
    // Errors the gate showed, in order.
    QStringList erros() {
        QStringList l;
        for (const auto& e : messages->entries)
            if (e.style == MsgStyle::Error)
                l << e.text;
        return l;
    }
    // Drives the next configuration dialog: connects locally to the test database.
    void dialogoConectaLocal() {
        whenModal([this](QWidget* w) {
            auto* d = qobject_cast<TfrConfigConexao*>(w);
            ASSERT_NE(d, nullptr);
            d->findChild<QRadioButton*>("rbLocal")->click();
            d->findChild<platform::widgets::TEditBtn*>("edtCaminho")->setText(db.path());
            d->findChild<QPushButton*>("btnConectar")->click();
        });
    }
    void dialogoCancela() {
        whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->findChild<QPushButton*>("btnCancel")->click(); });
    }

    ScopedExecutableFolder exe;
    ScopedMessageRecorder messages;
    FirebirdDatabase db;
    TAplicacao aplicacao;
};

TEST_F(StartupTest, ModulesAreCreatedWithTheConnectionClosed) {
    EXPECT_NE(DmConexao, nullptr);
    EXPECT_NE(dmRegras, nullptr);
    EXPECT_NE(FrImagensSistema, nullptr);
    EXPECT_FALSE(DmConexao->FBConnection.Connected());
    EXPECT_EQ(DmConexao->FBConnection.OpenCount(), 0);
}

TEST_F(StartupTest, LocalSettingsThatWorkOpenDirectly) {
    config(QStringLiteral("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=%1\n").arg(db.path()));
    EXPECT_TRUE(fIniciaConexao());
    EXPECT_TRUE(messages->entries.empty());
    EXPECT_EQ(vTipoConexao, QStringLiteral("LOCAL"));
    EXPECT_EQ(frConfigConexao, nullptr);
}

TEST_F(StartupTest, NoConfigurationShowsM1ThenTheDialogAndRemembersTheChoice) {
    dialogoConectaLocal();
    EXPECT_TRUE(fIniciaConexao());
    EXPECT_EQ(erros(), QStringList{M1});
    EXPECT_EQ(vTipoConexao, QStringLiteral("LOCAL"));
    EXPECT_EQ(ConfigINI("CONEXAO", "CAMINHO"), db.path());
    EXPECT_NE(frConfigConexao, nullptr) << "the dialog stays until the program ends";
    EXPECT_FALSE(platform::widgets::TApplication::Terminated());

    // The next start opens directly.
    messages->entries.clear();
    EXPECT_TRUE(fIniciaConexao());
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(StartupTest, NoConfigurationAndTheDialogCancelledEndsOnTheBuiltInSettings) {
    dialogoCancela();
    EXPECT_THROW(fIniciaConexao(), platform::Exception) << "the built-in database cannot be opened here";
    EXPECT_EQ(erros(), QStringList{M1});
    EXPECT_TRUE(platform::widgets::TApplication::Terminated()) << "the dialog asked the program to end";
}

TEST_F(StartupTest, LocalFailureShowsM4AndADialogThatConnectsIsFreed) {
    config(QStringLiteral("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=%1/nao-existe.fdb\n").arg(db.folder()));
    dialogoConectaLocal();
    EXPECT_TRUE(fIniciaConexao());
    EXPECT_TRUE(comMotivo(erros(), M4, QStringLiteral("nao-existe.fdb")));
    EXPECT_EQ(frConfigConexao, nullptr);
    EXPECT_TRUE(DmConexao->FBConnection.Connected());
}

struct FalhaLocal {
    const char* name;
    bool comCaminho;
    const QString* mensagem;
};

// One case per process run: a cancelled dialog that cannot reconnect asks the program to end.
class StartupFalhaLocal : public StartupTest, public ::testing::WithParamInterface<FalhaLocal> {};

TEST_P(StartupFalhaLocal, CancelledDialogDoesNotRun) {
    const FalhaLocal& k = GetParam();
    config(k.comCaminho ? QStringLiteral("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=%1/nao-existe.fdb\n").arg(db.folder())
                        : QStringLiteral("[CONEXAO]\nTIPO=LOCAL\n"));
    dialogoCancela();
    EXPECT_FALSE(fIniciaConexao());
    if (k.comCaminho)
        EXPECT_TRUE(comMotivo(erros(), *k.mensagem, QStringLiteral("nao-existe.fdb")));
    else
        EXPECT_EQ(erros(), QStringList{*k.mensagem});
    EXPECT_NE(frConfigConexao, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Casos, StartupFalhaLocal,
                         ::testing::Values(FalhaLocal{"bad_path", true, &M4}, FalhaLocal{"no_path", false, &M5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, WebSettingsThatFailShowM2AndMayBeReconfiguredAsLocal) {
    // DATABASE may be empty: the server is still tried (nothing listens on this port).
    config(QStringLiteral("[CONEXAO]\nTIPO=WEB\nHOSTNAME=127.0.0.1,1\nUSUARIO=sa\nSENHA=segredo\n"));
    dialogoConectaLocal();
    EXPECT_TRUE(fIniciaConexao());
    EXPECT_TRUE(comMotivo(erros(), M2, QString()));
    EXPECT_EQ(vTipoConexao, QStringLiteral("LOCAL")) << "recorded after the dialog changed it";
}

TEST_F(StartupTest, IncompleteWebSettingsShowM3) {
    // With built-in settings that reach a database, cancelling the dialog leaves
    // the program running on them.
    DmConexao->FBConnection.Params.SetValues("Database", db.path());
    const QString inis[] = {QStringLiteral("[CONEXAO]\nTIPO=WEB\nUSUARIO=sa\nSENHA=x\n"),
                            QStringLiteral("[CONEXAO]\nTIPO=WEB\nHOSTNAME=srv\nSENHA=x\n"),
                            QStringLiteral("[CONEXAO]\nTIPO=WEB\nHOSTNAME=srv\nUSUARIO=sa\n")};
    for (const QString& ini : inis) {
        SCOPED_TRACE(ini.toStdString());
        messages->entries.clear();
        config(ini);
        dialogoCancela();
        EXPECT_TRUE(fIniciaConexao());
        EXPECT_EQ(erros(), QStringList{M3});
        EXPECT_FALSE(platform::widgets::TApplication::Terminated());
    }
}

TEST_F(StartupTest, AStoredPasswordThatCannotBeReadSaysSo) {
    DmConexao->FBConnection.Params.SetValues("Database", db.path());
    config(QStringLiteral("[CONEXAO]\nTIPO=WEB\nHOSTNAME=srv\nUSUARIO=sa\nSENHA=ENC1:"
                          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"));
    dialogoCancela();
    EXPECT_TRUE(fIniciaConexao());
    const QStringList vistos = erros();
    ASSERT_FALSE(vistos.isEmpty());
    EXPECT_TRUE(vistos.last().contains(QStringLiteral("não pôde ser lida"))) << vistos.join('\n').toStdString();
    EXPECT_FALSE(vistos.contains(M3));
}

TEST_F(StartupTest, AFailedOpeningAfterTheDialogIsShownBeforeTheProgramEnds) {
    // The real error box: the dialog's end request must not close it unseen.
    auto anterior = platform::installMessageService(std::make_shared<platform::widgets::DialogMessageService>());
    QStringList vistos;
    std::function<void()> olha = [&] {
        whenModal([&](QWidget* w) {
            if (auto* d = qobject_cast<TfrConfigConexao*>(w)) {
                d->findChild<QPushButton*>("btnCancel")->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                vistos << box->text();
                box->accept();
            }
            if (vistos.size() < 2)
                olha();
        });
    };
    olha();
    EXPECT_THROW(fIniciaConexao(), platform::Exception);
    EXPECT_TRUE(platform::widgets::TApplication::Terminated());
    try {
        DmConexao->FBConnection.Open();
    } catch (const std::exception& e) {
        platform::widgets::TApplication::ShowException(e);
    }
    platform::installMessageService(anterior);
    ASSERT_EQ(vistos.size(), 2);
    EXPECT_EQ(vistos[0], M1);
    EXPECT_FALSE(vistos[1].isEmpty()) << "the opening error was shown";
}

TEST_F(StartupTest, AnyOtherTypeOpensTheBuiltInSettingsWithoutMessages) {
    config(QStringLiteral("[CONEXAO]\nTIPO=web\n"));
    EXPECT_THROW(fIniciaConexao(), platform::Exception);
    EXPECT_TRUE(messages->entries.empty());
    // With built-in settings that reach a database, the program runs.
    DmConexao->FBConnection.Params.SetValues("Database", db.path());
    EXPECT_TRUE(fIniciaConexao());
    EXPECT_EQ(vTipoConexao, QStringLiteral("web"));
    EXPECT_TRUE(messages->entries.empty());
}

// The modules come in their fixed order, the main window last: as each one is created, the ones before it
// already exist (each finds them through its global reference) and the ones after it do not yet. All of them
// belong to the application and go with it.
TEST(StartupOrdemTest, ModulesAreCreatedInTheirFixedOrder) {
    struct Objeto {
        const char* nome;
        std::function<bool()> existe;
    };
    const std::vector<Objeto> ordem = {
        {"DmConexao", [] { return DmConexao != nullptr; }},
        {"dmImagens", [] { return dmImagens != nullptr; }},
        {"dmAjustes", [] { return dmAjustes != nullptr; }},
        {"dmCadastroSerie", [] { return dmCadastroSerie != nullptr; }},
        {"dmDiaCreditoCobranca", [] { return dmDiaCreditoCobranca != nullptr; }},
        {"dmRegras", [] { return dmRegras != nullptr; }},
        {"dmPesquisa", [] { return dmPesquisa != nullptr; }},
        {"dmCadastro", [] { return dmCadastro != nullptr; }},
        {"dmCadastroGeral", [] { return dmCadastroGeral != nullptr; }},
        {"dmRegras2", [] { return dmRegras2 != nullptr; }},
        {"dmNota", [] { return dmNota != nullptr; }},
        {"dmRelatorios", [] { return dmRelatorios != nullptr; }},
        {"FrImagensSistema", [] { return FrImagensSistema != nullptr; }},
    };
    auto existentes = [&ordem] {
        QStringList nomes;
        for (const Objeto& o : ordem)
            if (o.existe())
                nomes << QString::fromLatin1(o.nome);
        return nomes;
    };

    ASSERT_TRUE(existentes().isEmpty());
    {
        TAplicacao aplicacao;
        std::vector<QStringList> steps; // what existed as each creation ended
        aplicacao.AoCriar = [&](const QString&) { steps.push_back(existentes()); };
        aplicacao.CriarModulos();
        ASSERT_EQ(steps.size(), ordem.size());
        QStringList antes;
        for (size_t i = 0; i < ordem.size(); ++i) {
            antes << QString::fromLatin1(ordem[i].nome);
            EXPECT_EQ(steps[i].join(u' ').toStdString(), antes.join(u' ').toStdString())
                << "when " << ordem[i].nome << " was created";
        }
        EXPECT_FALSE(FrImagensSistema->isVisible()) << "the main window waits for the gate";
    }
    EXPECT_TRUE(existentes().isEmpty()) << existentes().join(u' ').toStdString();
}

// The whole start-up sequence in this process: whether the main window shows and the loop runs, by what
// the gate answers.
class SequenciaTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::widgets::TApplication::ResetTerminated();
        qApp->installEventFilter(&janelas);
    }
    void TearDown() override {
        qApp->removeEventFilter(&janelas);
        platform::widgets::TApplication::ResetTerminated();
        vTipoConexao.clear();
    }
    void config(const QString& texto) {
        QFile f(exe.file("config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
    }
    // Runs the sequence; a loop that runs with the main window up ends itself at once and says so.
    // (The dialogs' own loops run this timer too, but never with the main window shown.)
    int executar() {
        QTimer vigia;
        vigia.setInterval(0);
        QObject::connect(&vigia, &QTimer::timeout, [this] {
            if (FrImagensSistema && FrImagensSistema->isVisible()) {
                laco = true;
                platform::widgets::TApplication::Terminate();
            }
        });
        vigia.start();
        return ExecutarSequencia(aplicacao);
    }

    struct Janelas : QObject {
        bool principal = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && qobject_cast<TFrImagensSistema*>(o))
                principal = true;
            return false;
        }
    } janelas;
    bool laco = false;
    ScopedExecutableFolder exe;
    ScopedMessageRecorder messages;
    FirebirdDatabase db;
    TAplicacao aplicacao;
};

TEST_F(SequenciaTest, AGateThatAnswersFalseEndsWithoutTheLoopOrTheMainWindow) {
    config(QStringLiteral("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=%1\n").arg(exe.file("nao-existe.fdb")));
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->findChild<QPushButton*>("btnCancel")->click(); });
    EXPECT_EQ(executar(), 0);
    EXPECT_FALSE(laco) << "the event loop ran";
    EXPECT_FALSE(janelas.principal) << "the main window was shown";
    ASSERT_FALSE(messages->entries.empty());
    EXPECT_TRUE(comMotivo({messages->entries.front().text}, M4, QStringLiteral("nao-existe.fdb")));
}

TEST_F(SequenciaTest, AFailedLastOpeningIsShownAndEndsTheProgram) {
    // Neither "LOCAL" nor "WEB": the connection opens with its built-in settings, which reach no database.
    config(QStringLiteral("[CONEXAO]\nTIPO=outro\n"));
    EXPECT_EQ(executar(), 1);
    EXPECT_FALSE(laco);
    EXPECT_FALSE(janelas.principal);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_FALSE(messages->entries[0].text.isEmpty());
}

TEST_F(SequenciaTest, AnOpenGateShowsTheMainWindowAndRunsTheLoop) {
    config(QStringLiteral("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=%1\n").arg(db.path()));
    EXPECT_EQ(executar(), 0);
    EXPECT_TRUE(laco);
    EXPECT_TRUE(janelas.principal);
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
}

// The real program, stopped politely at several moments of its run: each time it ends by itself, soon,
// with status 0. The embedded engine and the Firebird client claim the stop signals when they first
// attach; a loopback port that takes the attachment and then drops it or never answers holds the
// program at the moment wanted.
enum class Momento { Rodando, CaixaDeMensagem, Anexando };

struct Parada {
    const char* name;
    Momento momento;
    int sinal;
};

class ProgramaTest : public ::testing::TestWithParam<Parada> {};

TEST_P(ProgramaTest, APoliteStopEndsTheProgramCleanly) {
    const Parada& k = GetParam();
    FirebirdDatabase db;
    TempFolder pasta;
    const QString programa = pasta.filePath(QStringLiteral("pixadro"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PIXADRO_PROGRAMA), programa));
    QFile::setPermissions(programa, QFile::permissions(programa) | QFileDevice::ExeOwner);
    auto escreve = [&](const char* nome, const QString& texto) {
        QFile f(pasta.filePath(QString::fromLatin1(nome)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
    };
    // A "server" that accepts the attachment and answers nothing.
    QTcpServer porta;
    ASSERT_TRUE(porta.listen(QHostAddress::LocalHost));
    const QString caminho = k.momento == Momento::Rodando
                                ? db.path()
                                : QStringLiteral("127.0.0.1/%1:%2").arg(porta.serverPort()).arg(db.path());
    escreve("config.ini", QStringLiteral("[CONEXAO]\r\nTIPO=LOCAL\r\nCAMINHO=%1\r\n").arg(caminho));
    escreve("pixadro.ini",
            QStringLiteral("[FIREBIRD]\r\nSENHA_SYSDBA=%1\r\n").arg(FirebirdDatabase::administratorPassword()));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(programa, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    switch (k.momento) {
    case Momento::Rodando:
        // Connected (the adjustments ran) and past the gate.
        QThread::sleep(6);
        break;
    case Momento::CaixaDeMensagem: {
        // The attachment fails: the gate shows its message box and waits for the operator.
        ASSERT_TRUE(porta.waitForNewConnection(30000)) << "the program never attached";
        porta.nextPendingConnection()->abort();
        QThread::sleep(2);
        break;
    }
    case Momento::Anexando:
        // The attachment waits for an answer that never comes.
        ASSERT_TRUE(porta.waitForNewConnection(30000)) << "the program never attached";
        QThread::sleep(1);
        break;
    }
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), k.sinal);
    const bool terminou = p.waitForFinished(30000);
    if (!terminou) {
        p.kill();
        p.waitForFinished(10000);
    }
    ASSERT_TRUE(terminou) << "the program went on running";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal instead of by itself";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Momentos, ProgramaTest,
                         ::testing::Values(Parada{"running_SIGTERM", Momento::Rodando, SIGTERM},
                                           Parada{"running_SIGINT", Momento::Rodando, SIGINT},
                                           Parada{"message_box_SIGTERM", Momento::CaixaDeMensagem, SIGTERM},
                                           Parada{"message_box_SIGINT", Momento::CaixaDeMensagem, SIGINT},
                                           Parada{"attaching_SIGTERM", Momento::Anexando, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });
