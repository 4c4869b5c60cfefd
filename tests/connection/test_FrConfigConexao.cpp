/*
 * Tests the connection settings dialog TfrConfigConexao by driving its widgets with QTest mouse
 * and key events, then checking the widgets, the messages recorded through the fixture, the INI
 * file on disk and the DmConexao connection. FrConfigConexaoTest creates a fresh dialog for each
 * case through abre() and reads results back through config(), conexao() and warnings(). INI
 * values are always written with GravaINI before abre(), because the dialog reads them when it
 * opens. FrConfigConexaoServicoTest adds a local TinyHttpServer and installation settings so the
 * HTTP lookup behind "Busca Conexao do Servidor" can be checked request by request. Several tests
 * snapshot the whole config file first to show that a refused or failed attempt leaves it byte for
 * byte unchanged.
 */
#include "ModulesFixture.h"
#include "TinyHttpServer.h"

#include "connection/uConfigINI.h"
#include "connection/uFrConfigConexao.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Errors.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/Secrets.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/EditBtn.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <memory>

using platform::MsgStyle;
using platform::widgets::TApplication;

namespace {

// Returns an empty array when the file cannot be opened, so a missing config file compares equal
// to an empty one in the before/after checks.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clicks a radio button on its indicator, as an operator does.
void clickRadio(QRadioButton* rb) {
    // QTest's default click point is the widget centre. Here the click goes 8 pixels in from the
    // left edge at half the height instead.
    QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(8, rb->height() / 2));
}

} // namespace

// Base fixture for the dialog tests. It holds the dialog that abre() created, and helpers that
// read the INI and the recorded messages without going through the dialog.
class FrConfigConexaoTest : public ModulesFixture {
protected:
    void SetUp() override {
        // Clears the terminated flag before the base fixture starts. Closing the dialog on a
        // broken connection sets this flag, and later Terminated() checks must begin from false.
        TApplication::ResetTerminated();
        ModulesFixture::SetUp();
    }
    void TearDown() override {
        // The dialog is destroyed before the base fixture tears down, so it never outlives what
        // the fixture sets up.
        dialog.reset();
        ModulesFixture::TearDown();
    }

    // Creates the dialog as start-up does and shows it without blocking.
    TfrConfigConexao& abre() {
        // Assigning a new dialog destroys the one from the previous call. A loop that calls abre()
        // once per case therefore gets a dialog that has read the current INI values.
        dialog = std::make_unique<TfrConfigConexao>();
        // Points the global frConfigConexao at this instance, so code that reaches the dialog
        // through that global sees the one under test.
        frConfigConexao = dialog.get();
        dialog->show();
        return *dialog;
    }

    // Looks the widget up by object name. A missing widget records a non-fatal failure naming it
    // and returns nullptr, so callers that dereference the result fail loudly rather than
    // silently.
    template <typename T> T* controle(const char* name) {
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Reads the raw INI text as UTF-8. Tests use it for key order and to prove a password never
    // appears there in plain text.
    QString config() const { return QString::fromUtf8(readFile(platform::configIniPath())); }
    // Reads one CONEXAO key as the application reads it. SENHA comes back in plain text (497) even
    // though the file holds it protected (500).
    QString conexao(const char* key) const { return ConfigINI(QStringLiteral("CONEXAO"), QString::fromLatin1(key)); }

    // Keeps only entries that are not plain and have Warning style. This leaves out the plain
    // messages that the lookup service reports.
    std::vector<MessageRecorder::Entry> warnings() const {
        std::vector<MessageRecorder::Entry> list;
        for (const auto& e : recorder().entries)
            if (!e.plain && e.style == MsgStyle::Warning)
                list.push_back(e);
        return list;
    }
    // const_cast lets the const helpers above reach the recorder through the fixture's messages
    // object.
    const MessageRecorder& recorder() const { return *const_cast<ScopedMessageRecorder&>(messages).operator->(); }

    std::unique_ptr<TfrConfigConexao> dialog;
};

// Pins the captions, hints, sizes and object names that the rest of the tests and the application
// code look widgets up by.
TEST_F(FrConfigConexaoTest, ControlsCarryTheirCaptionsAndHints) {
    abre();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Configurando a Conexão"));
    EXPECT_EQ(dialog->size(), QSize(405, 406));
    // Equal minimum and maximum sizes mean the operator cannot resize the window.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "fixed border";

    auto* pages = controle<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Servidor Firebird"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Servidor SQLServer"));
    EXPECT_EQ(pages->currentIndex(), 0) << "the Firebird page is shown first";

    const struct {
        const char* name;
        QString text;
    } buttons[] = {
        {"rbLocal", QStringLiteral("Conectar o banco de dados do sistema em um servidor local.")},
        {"rbServer", QStringLiteral("Conectar o bando de dados do sistema em um servidor WEB.")},
        {"BitBtn1", QStringLiteral("Busca Conexao do Servidor")},
        {"btnConectar", QStringLiteral("Conectar")},
        {"btnCancel", QStringLiteral("Cancelar")},
    };
    for (const auto& b : buttons) {
        // The null check keeps a missing button from crashing the loop. controle has already
        // recorded the failure.
        if (auto* w = controle<QAbstractButton>(b.name)) {
            EXPECT_EQ(w->text(), b.text) << b.name;
        }
    }
    EXPECT_EQ(controle<QPushButton>("btnConectar")->toolTip(), QStringLiteral("Conectar banco de dados"));
    EXPECT_EQ(controle<QPushButton>("btnCancel")->toolTip(), QStringLiteral("Cancelar conectar"));

    // Each edit box with the label that names it.
    const struct {
        const char* name;
        QString label;
    } edits[] = {
        {"edtCaminho", QStringLiteral("Caminho do Banco:")},
        {"edtHost", QStringLiteral("HOST:")},
        {"edtDataBase", QStringLiteral("DataBase:")},
        {"edtUsuario", QStringLiteral("Nome do Usuário:")},
        {"edtSenha", QStringLiteral("Senha:")},
        {"edtGetDriver", QStringLiteral("GetDriver")},
    };
    for (const auto& e : edits) {
        auto* edit = controle<QLineEdit>(e.name);
        QString caption;
        // The caption is taken from the label whose buddy is this edit. If no label points at it,
        // caption stays empty and the comparison below fails.
        for (auto* label : dialog->findChildren<QLabel*>())
            if (label->buddy() == edit)
                caption = label->text();
        EXPECT_EQ(caption, e.label) << e.name;
    }
    auto* senha = controle<QLineEdit>("edtSenha");
    EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
    // Asks the edit's own style for the character used to mask passwords, and expects '*'.
    EXPECT_EQ(senha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, senha), int('*'));

    QStringList groups;
    for (auto* g : dialog->findChildren<QGroupBox*>())
        groups << g->title();
    // Sorted because findChildren gives no useful order. The trailing space in "String de Conexão
    // " is part of the expected title.
    groups.sort();
    EXPECT_EQ(groups, QStringList({QStringLiteral("Conexão WEB"), QStringLiteral("String de Conexão ")}));
    EXPECT_EQ(dialog->OpenDialog1.Filter, QStringLiteral("Banco de Dados Tarvel|*.fdb"));
    EXPECT_FALSE(dialog->wConectado);
}

// Each case writes TIPO, opens a new dialog and checks which radio is checked and which fields are
// enabled. All the stored values must show whatever the mode.
TEST_F(FrConfigConexaoTest, FormShowFollowsTheConnectionType) {
    GravaINI("CONEXAO", "CAMINHO", "C:\\DADOS\\BD.FDB");
    GravaINI("CONEXAO", "HOSTNAME", "servidor");
    GravaINI("CONEXAO", "USUARIO", "sa");
    GravaINI("CONEXAO", "SENHA", "segredo");
    GravaINI("CONEXAO", "DATABASE", "banco");
    GravaINI("CONEXAO", "GETDRIVERFUNC", "getSQLDriverMSSQL");
    // GravaINI protects SENHA on write, so the plain value must not be in the file while the
    // dialog still shows it in plain text (189).
    ASSERT_FALSE(config().contains("segredo")) << "the password is stored protected";

    const struct {
        QString tipo;
        bool local, server, caminhoOn, webOn;
    } cases[] = {
        {QStringLiteral("WEB"), false, true, false, true},
        {QStringLiteral("LOCAL"), true, false, true, false},
        {QString(), false, false, false, false},
        {QStringLiteral("local"), false, false, true, true},
        {QStringLiteral("OUTRO"), false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo.toStdString());
        // Written before abre() so that the new dialog reads this case's TIPO when it is shown.
        GravaINI("CONEXAO", "TIPO", c.tipo);
        abre();
        EXPECT_EQ(dialog->rbLocal->isChecked(), c.local);
        EXPECT_EQ(dialog->rbServer->isChecked(), c.server);
        EXPECT_EQ(dialog->edtCaminho->isEnabled(), c.caminhoOn);
        EXPECT_EQ(controle<QToolButton>("edtCaminhoBtn")->isEnabled(), c.caminhoOn) << "the browse button";
        EXPECT_EQ(dialog->edtHost->isEnabled(), c.webOn);
        EXPECT_EQ(dialog->edtUsuario->isEnabled(), c.webOn);
        EXPECT_EQ(dialog->edtSenha->isEnabled(), c.webOn);
        // DataBase and GetDriver are enabled in every mode, unlike the path and web fields.
        EXPECT_TRUE(dialog->edtDataBase->isEnabled());
        EXPECT_TRUE(dialog->edtGetDriver->isEnabled());

        EXPECT_EQ(dialog->edtCaminho->text(), QStringLiteral("C:\\DADOS\\BD.FDB"));
        EXPECT_EQ(dialog->edtHost->text(), QStringLiteral("servidor"));
        EXPECT_EQ(dialog->edtUsuario->text(), QStringLiteral("sa"));
        EXPECT_EQ(dialog->edtSenha->text(), QStringLiteral("segredo")) << "read back plain";
        EXPECT_EQ(dialog->edtDataBase->text(), QStringLiteral("banco"));
        EXPECT_EQ(dialog->edtGetDriver->text(), QStringLiteral("getSQLDriverMSSQL"));
    }
    // No case may produce any message, not even an unknown or empty TIPO.
    EXPECT_TRUE(messages->entries.empty());
}

// rbLocal and rbServer sit on different tab pages but must still act as one exclusive group and
// toggle the fields of both modes.
TEST_F(FrConfigConexaoTest, RadioButtonsStayExclusiveAcrossPages) {
    GravaINI("CONEXAO", "TIPO", "LOCAL");
    abre();
    auto* pages = dialog->PageControl1;

    // Brings up the SQL Server page first, as an operator would have to, before clicking rbServer.
    pages->setCurrentIndex(1);
    clickRadio(dialog->rbServer);
    EXPECT_TRUE(dialog->rbServer->isChecked());
    EXPECT_FALSE(dialog->rbLocal->isChecked());
    EXPECT_FALSE(dialog->edtCaminho->isEnabled());
    EXPECT_TRUE(dialog->edtHost->isEnabled());
    EXPECT_TRUE(dialog->edtUsuario->isEnabled());
    EXPECT_TRUE(dialog->edtSenha->isEnabled());

    // A second click on an already checked radio must not uncheck it, as a lone checkable button
    // would.
    clickRadio(dialog->rbServer);
    EXPECT_TRUE(dialog->rbServer->isChecked()) << "clicking the checked button keeps it checked";
    EXPECT_FALSE(dialog->rbLocal->isChecked());

    pages->setCurrentIndex(0);
    clickRadio(dialog->rbLocal);
    EXPECT_TRUE(dialog->rbLocal->isChecked());
    EXPECT_FALSE(dialog->rbServer->isChecked());
    EXPECT_TRUE(dialog->edtCaminho->isEnabled());
    EXPECT_FALSE(dialog->edtHost->isEnabled());
    EXPECT_FALSE(dialog->edtUsuario->isEnabled());
    EXPECT_FALSE(dialog->edtSenha->isEnabled());
    EXPECT_TRUE(dialog->edtDataBase->isEnabled());
    EXPECT_TRUE(dialog->edtGetDriver->isEnabled());
}

// Replaces the file chooser with a lambda that returns chosen and captures the filter it was
// given. Each click of the browse button then shows how the dialog rewrites the chosen path.
TEST_F(FrConfigConexaoTest, BrowseButtonPutsTheChosenFileInNetworkForm) {
    GravaINI("CONEXAO", "TIPO", "LOCAL");
    GravaINI("CONEXAO", "CAMINHO", "ANTIGO.FDB");
    abre();
    QString filterShown;
    QString chosen;
    // The lambda captures chosen and filterShown by reference, so setting chosen before each click
    // decides what the chooser returns.
    dialog->OpenDialog1.Choose = [&](QWidget* parent, const QString& filter) {
        EXPECT_EQ(parent, dialog.get());
        filterShown = filter;
        return chosen;
    };

    const struct {
        const char* chosen;
        const char* expected;
    } cases[] = {
        {R"(\\SERVIDOR\C\BASE\X.FDB)", R"(\\SERVIDOR\C:\BASE\X.FDB)"},
        {R"(c:\base\x.fdb)", R"(C:\BASE\X.FDB)"},
        {R"(\\servidor\d\dados\x.fdb)", R"(\\SERVIDOR\D:\DADOS\X.FDB)"},
        {R"(\\SRV\E\A\F\G\X.FDB)", R"(\\SRV\E:\A\F:\G:\X.FDB)"},
        {R"(\\SERVIDOR\DADOS\X.FDB)", R"(\\SERVIDOR\DADOS\X.FDB)"},
        {R"(\\SERVIDOR\H\X.FDB)", R"(\\SERVIDOR\H\X.FDB)"},
        {R"(C:\A\C\X.FDB)", R"(C:\A\C\X.FDB)"},
        // A file of this machine keeps its case, or it could not be opened.
        {"/home/op/dados/banco.fdb", "/home/op/dados/banco.fdb"},
        {"", "ANTIGO.FDB"}, // cancelled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // The edit is reset before each case, so each result depends only on that case's choice.
        dialog->edtCaminho->setText(QStringLiteral("ANTIGO.FDB"));
        chosen = QString::fromLatin1(c.chosen);
        // Clicks the button built into the edit, the same one checked as edtCaminhoBtn earlier.
        QTest::mouseClick(dialog->edtCaminho->button(), Qt::LeftButton);
        EXPECT_EQ(dialog->edtCaminho->text(), QString::fromLatin1(c.expected));
    }
    // The pipe-separated filter from 149 reaches the chooser rewritten as "Name (*.fdb)".
    EXPECT_EQ(filterShown, QStringLiteral("Banco de Dados Tarvel (*.fdb)"));

    // From the keyboard: Alt+Down in the edit box presses its button.
    chosen = QStringLiteral("\\\\SRV\\C\\TECLADO.FDB");
    // Alt+Down on the edit must run the same path as a click, including the colon insertion.
    QTest::keyClick(dialog->edtCaminho, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(dialog->edtCaminho->text(), QStringLiteral("\\\\SRV\\C:\\TECLADO.FDB"));
    EXPECT_EQ(conexao("CAMINHO"), QStringLiteral("ANTIGO.FDB")) << "nothing is saved before Conectar";
}

// Each case fills the fields, picks a mode and presses Conectar. It expects exactly one warning,
// focus on the offending field with its page brought up, and neither a database open nor an INI
// write.
TEST_F(FrConfigConexaoTest, ConectarChecksTheInputBeforeTrying) {
    enum Modo { Nenhum, Web, Local };
    const struct {
        Modo modo;
        const char *host, *usuario, *senha, *caminho;
        QString aviso;
        // An empty string means no mode was chosen, so there is no field to focus but no attempt
        // either.
        const char* foco; // nullptr: the attempt was made and failed
    } cases[] = {
        {Nenhum, "srv", "sa", "x", "C:\\X.FDB", QStringLiteral("Você deve marcar e configurar um tipo de conexão."),
         ""},
        {Web, "", "sa", "x", "", QStringLiteral("Informe o HOST."), "edtHost"},
        {Web, "srv", "", "x", "", QStringLiteral("Informe o nome do usuário."), "edtUsuario"},
        {Web, "srv", "sa", "", "", QStringLiteral("Informe a senha de acesso."), "edtSenha"},
        {Local, "srv", "sa", "x", "", QStringLiteral("Informe o caminho do Banco de Dados."), "edtCaminho"},
        // Blanks pass the first test but are trimmed away: the attempt fails at once.
        {Web, " \t ", "sa", "x", "",
         QStringLiteral("Não foi possível conectar ao servidor WEB. Verifique as configurações."), nullptr},
    };
    // TIPO "OUTRO" opens the dialog with neither radio checked, so the Nenhum case really has no
    // mode.
    GravaINI("CONEXAO", "TIPO", "OUTRO");
    // Snapshot of the file, compared after all cases to prove that no case wrote anything.
    const QByteArray before = readFile(platform::configIniPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aviso.toStdString());
        messages->entries.clear();
        abre();
        if (c.modo == Web) {
            dialog->PageControl1->setCurrentIndex(1);
            clickRadio(dialog->rbServer);
        } else if (c.modo == Local) {
            clickRadio(dialog->rbLocal);
        }
        dialog->edtHost->setText(QString::fromLatin1(c.host));
        dialog->edtUsuario->setText(QString::fromLatin1(c.usuario));
        dialog->edtSenha->setText(QString::fromLatin1(c.senha));
        dialog->edtCaminho->setText(QString::fromLatin1(c.caminho));
        // Where the operator presses the button from must not matter.
        dialog->PageControl1->setCurrentIndex(c.modo == Web ? 0 : 1);
        dialog->btnConectar->setFocus();
        dialog->wConectado = true;

        QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);

        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
        EXPECT_EQ(messages->entries[0].text, c.aviso);
        if (c.foco && *c.foco) {
            auto* field = controle<QWidget>(c.foco);
            EXPECT_EQ(dialog->focusWidget(), field);
            EXPECT_TRUE(dialog->PageControl1->currentWidget()->isAncestorOf(field)) << "its page is brought up";
        }
        // With foco null the expectation is false, and for the warning cases it stays true.
        EXPECT_EQ(dialog->wConectado, c.foco != nullptr) << "a failed attempt clears it; a warning does not";
        EXPECT_TRUE(dialog->isVisible());
        // Even the whitespace-host case fails before the driver name changes: compare 399, where a
        // real web attempt leaves it at MSSQL.
        EXPECT_EQ(DmConexao->FBConnection.OpenCount(), 0);
        EXPECT_EQ(DmConexao->FBConnection.DriverName, QStringLiteral("Firebird")) << "nothing was tried";
    }
    EXPECT_EQ(readFile(platform::configIniPath()), before);
}

// HOSTNAME is stored first to show that a local save leaves the web mode's keys alone.
TEST_F(FrConfigConexaoTest, LocalConnectionIsStoredAndClosesTheDialog) {
    GravaINI("CONEXAO", "HOSTNAME", "servidor");
    abre();
    clickRadio(dialog->rbLocal);
    // db.path() names the fixture's working database, so this attempt succeeds.
    dialog->edtCaminho->setText(db.path());

    QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);

    // Exactly one message, the success notice. The joined texts are printed if anything else shows
    // up.
    ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join('\n').toStdString();
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Information);
    EXPECT_EQ(messages->entries[0].text, QStringLiteral("Conexão feita com sucesso."));
    EXPECT_TRUE(dialog->wConectado);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    EXPECT_EQ(conexao("CAMINHO"), db.path());
    EXPECT_EQ(conexao("TIPO"), QStringLiteral("LOCAL"));
    // CAMINHO is written before TIPO, so its key sits earlier in the file.
    EXPECT_LT(config().indexOf("CAMINHO="), config().indexOf("TIPO=")) << "CAMINHO first, then TIPO";
    EXPECT_EQ(conexao("HOSTNAME"), QStringLiteral("servidor")) << "the other mode's keys stay";

    EXPECT_EQ(DmConexao->FBConnection.Params.Values("DATABASE"), db.path());
    // runs counts two: once for this connection, once for the check made when the dialog closes.
    EXPECT_EQ(runs, 2) << "the connection, then the closing test";
    EXPECT_FALSE(TApplication::Terminated());
}

// A local attempt on a missing file must show one warning that carries the database's reason,
// leave wConectado false, keep the dialog open and leave the INI unchanged.
TEST_F(FrConfigConexaoTest, FailedLocalConnectionKeepsTheSettings) {
    GravaINI("CONEXAO", "TIPO", "LOCAL");
    GravaINI("CONEXAO", "CAMINHO", "C:\\DADOS\\BD.FDB");
    const QByteArray before = readFile(platform::configIniPath());
    abre();
    dialog->edtCaminho->setText(db.folder() + "/nao-existe.fdb");
    // Preset true so that the failure is seen clearing it.
    dialog->wConectado = true;

    QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);

    ASSERT_EQ(warnings().size(), 1u);
    // The fixed text, a blank line, and the database's own reason, which names the file it could not open.
    const QString falha = QStringLiteral("Não foi possível conectar ao servidor LOCAL. Verifique as configurações.");
    EXPECT_TRUE(warnings()[0].text.startsWith(falha + QStringLiteral("\n\n"))) << warnings()[0].text.toStdString();
    // Searches only the part after the fixed text, so the file name must come from the database's
    // reason.
    EXPECT_TRUE(warnings()[0].text.mid(falha.size()).contains(QStringLiteral("nao-existe.fdb")))
        << warnings()[0].text.toStdString();
    EXPECT_EQ(messages->entries.size(), 1u);
    EXPECT_FALSE(dialog->wConectado);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(readFile(platform::configIniPath()), before);
    // No connection ran, so the closing check was never reached either.
    EXPECT_EQ(runs, 0);
}

// A failed SQL Server attempt must save nothing. The same dialog must still connect in local mode
// afterwards, and the web values must never reach the file or any message.
TEST_F(FrConfigConexaoTest, FailedWebAttemptWritesNothingAndLocalStillConnects) {
    GravaINI("CONEXAO", "TIPO", "WEB");
    GravaINI("CONEXAO", "HOSTNAME", "antigo");
    const QByteArray before = readFile(platform::configIniPath());
    abre();
    dialog->PageControl1->setCurrentIndex(1);
    // Nothing listens on this port: the SQL Server attempt fails.
    dialog->edtHost->setText(" 127.0.0.1,1 ");
    dialog->edtUsuario->setText("sa");
    dialog->edtSenha->setText("senha-do-sql");
    dialog->edtDataBase->setText("banco");

    QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);

    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
    // The fixed text, a blank line, and the driver's own reason.
    const QString falha = QStringLiteral("Não foi possível conectar ao servidor WEB. Verifique as configurações.");
    EXPECT_TRUE(messages->entries[0].text.startsWith(falha + QStringLiteral("\n\n")))
        << messages->entries[0].text.toStdString();
    // Longer than the fixed text plus the blank line, so a driver reason follows.
    EXPECT_GT(messages->entries[0].text.size(), falha.size() + 2);
    EXPECT_FALSE(dialog->wConectado);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(readFile(platform::configIniPath()), before);
    EXPECT_EQ(DmConexao->FBConnection.Params.Values("HOSTNAME"), QStringLiteral("127.0.0.1,1")) << "trimmed";
    // Unlike the checks at 321, this attempt got far enough to switch the connection to the SQL
    // Server driver.
    EXPECT_EQ(DmConexao->FBConnection.DriverName, QStringLiteral("MSSQL"));

    dialog->PageControl1->setCurrentIndex(0);
    // Switching to local on the same dialog: the failed web attempt must not block a later local
    // one.
    clickRadio(dialog->rbLocal);
    dialog->edtCaminho->setText(db.path());
    QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);

    EXPECT_TRUE(dialog->wConectado);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Conexão feita com sucesso."));
    // The successful local attempt switched the driver back to Firebird.
    EXPECT_EQ(DmConexao->FBConnection.DriverName, QStringLiteral("Firebird"));
    EXPECT_EQ(conexao("TIPO"), QStringLiteral("LOCAL"));
    // HOSTNAME keeps the value written before the dialog opened, so the failed web attempt stored
    // nothing.
    EXPECT_EQ(conexao("HOSTNAME"), QStringLiteral("antigo")) << "the web values were never saved";
    EXPECT_FALSE(config().contains("senha-do-sql"));
    // The password typed for the web attempt must appear in no message, including the failure
    // text.
    for (const QString& text : messages->texts())
        EXPECT_FALSE(text.contains("senha-do-sql"));
}

// A value the SQL Server connection cannot carry is still refused without trying, and the warning says
// which value and why, so that the operator knows what to change.
TEST_F(FrConfigConexaoTest, AWebValueTheConnectionCannotCarryIsNamedInTheWarning) {
    // Each case puts '}' or ';' into one field. The warning must start with the fixed text, name
    // the field in quotes, state the forbidden characters and never echo the password.
    const QString falha = QStringLiteral("Não foi possível conectar ao servidor WEB. Verifique as configurações.");
    const struct {
        const char *host, *usuario, *senha, *campo;
    } cases[] = {
        {"127.0.0.1,1", "sa", "abc;SERVER=outro", "senha"},
        {"127.0.0.1,1", "sa", "abc}def", "senha"},
        {"127.0.0.1,1", "s;a", "segredo", "usuário"},
        {"srv}x", "sa", "segredo", "servidor"},
    };
    GravaINI("CONEXAO", "TIPO", "WEB");
    const QByteArray before = readFile(platform::configIniPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.campo);
        messages->entries.clear();
        abre();
        dialog->PageControl1->setCurrentIndex(1);
        dialog->edtHost->setText(QString::fromUtf8(c.host));
        dialog->edtUsuario->setText(QString::fromUtf8(c.usuario));
        dialog->edtSenha->setText(QString::fromUtf8(c.senha));

        QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);

        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
        const QString texto = messages->entries[0].text;
        EXPECT_TRUE(texto.startsWith(falha)) << qPrintable(texto);
        // campo is the field's name as the warning spells it, in quotes.
        EXPECT_TRUE(texto.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.campo)))) << qPrintable(texto);
        EXPECT_TRUE(texto.contains(QStringLiteral("não pode conter \"}\", \";\""))) << qPrintable(texto);
        // This holds even when the password itself is the rejected value.
        EXPECT_FALSE(texto.contains(QString::fromUtf8(c.senha))) << "the password is never shown";
        EXPECT_FALSE(dialog->wConectado);
        EXPECT_TRUE(dialog->isVisible());
    }
    // The file must be unchanged after all refused cases.
    EXPECT_EQ(readFile(platform::configIniPath()), before);

    // Any other failure gives the driver's own reason instead.
    messages->entries.clear();
    dialog->edtHost->setText(QStringLiteral("127.0.0.1,1"));
    dialog->edtUsuario->setText(QStringLiteral("sa"));
    dialog->edtSenha->setText(QStringLiteral("segredo"));
    QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);
    ASSERT_EQ(messages->entries.size(), 1u);
    const QString texto = messages->entries[0].text;
    EXPECT_TRUE(texto.startsWith(falha + QStringLiteral("\n\n"))) << qPrintable(texto);
    // A plain driver failure must not be reported as a forbidden-character problem.
    EXPECT_FALSE(texto.contains(QStringLiteral("não pode conter"))) << qPrintable(texto);
    EXPECT_FALSE(texto.contains(QStringLiteral("segredo"))) << "the password is never shown";
}

// The web mode's success, with a stand-in where SQL Server would answer: the settings are stored in
// their order, the password protected, and the dialog closes connected.
TEST_F(FrConfigConexaoTest, AWebConnectionThatOpensIsStoredAndClosesTheDialog) {
    // aberturas records one line per server opening with driver, host, database and user, so the
    // test sees exactly what was passed in.
    QStringList aberturas;
    // Replaces the server opening with a lambda, so success is reached without a running SQL
    // Server.
    DmConexao->AbrirServidor = [&](platform::data::TSQLConnection& c) {
        aberturas << c.DriverName + u' ' + c.Params.Values("HOSTNAME") + u' ' + c.Params.Values("DATABASE") + u' ' +
                         c.Params.Values("USER_NAME");
    };
    abre();
    dialog->PageControl1->setCurrentIndex(1);
    clickRadio(dialog->rbServer);
    // Every field is padded with spaces so the test can check that each value is trimmed before
    // use and before saving.
    dialog->edtHost->setText(" servidor,1433 ");
    dialog->edtDataBase->setText(" LOJA ");
    dialog->edtUsuario->setText(" sa ");
    dialog->edtSenha->setText(" s3nh@ ");
    dialog->edtGetDriver->setText(" getsqldrivermssql ");

    QTest::mouseClick(dialog->btnConectar, Qt::LeftButton);
    // Cleared right after the click because the lambda holds a reference to the local aberturas,
    // which would dangle once the test returns.
    DmConexao->AbrirServidor = nullptr;

    // Exactly one opening, with trimmed values. The database opened is "LOJA", not the padded
    // text.
    EXPECT_EQ(aberturas, QStringList{QStringLiteral("MSSQL servidor,1433 LOJA sa")});
    EXPECT_TRUE(dialog->wConectado);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_FALSE(messages->entries.empty());
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Information);
    EXPECT_EQ(messages->entries[0].text, QStringLiteral("Conexão feita com sucesso."));
    EXPECT_EQ(conexao("TIPO"), QStringLiteral("WEB"));
    EXPECT_EQ(conexao("HOSTNAME"), QStringLiteral("servidor,1433"));
    EXPECT_EQ(conexao("DATABASE"), QStringLiteral("LOJA"));
    EXPECT_EQ(conexao("USUARIO"), QStringLiteral("sa"));
    EXPECT_EQ(conexao("SENHA"), QStringLiteral("s3nh@"));
    // Trimmed but not re-cased: the lower-case driver function name is kept as typed.
    EXPECT_EQ(conexao("GETDRIVERFUNC"), QStringLiteral("getsqldrivermssql"));
    const QString texto = config();
    EXPECT_FALSE(texto.contains("s3nh@")) << "the password is stored protected";
    // Each key's offset must be greater than the one before. A missing key gives -1 and fails the
    // check.
    int anterior = -1;
    for (const char* chave : {"USUARIO=", "SENHA=", "HOSTNAME=", "DATABASE=", "GETDRIVERFUNC=", "TIPO="}) {
        const int at = int(texto.indexOf(chave));
        EXPECT_GT(at, anterior) << chave << " in its place";
        anterior = at;
    }
}

// Cancelling or closing the dialog tests the current connection. The program ends only when that
// test fails, and it does so without showing a message.
TEST_F(FrConfigConexaoTest, ClosingTestsTheConnectionAndEndsTheProgramWhenItFails) {

    // A connection that opens: "Cancelar" only closes the dialog.
    ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    abre();
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->wConectado);
    // Two runs: the ConectaLocal above and the reopening done on close.
    EXPECT_EQ(runs, 2) << "the closing test reopened the connection";
    EXPECT_FALSE(TApplication::Terminated());

    // A connection that cannot be opened: closing the window ends the program.
    EXPECT_FALSE(DmConexao->ConectaLocal(db.folder() + "/nao-existe.fdb"));
    abre();
    // Closing the window without a button takes the same closing path as Cancelar.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(TApplication::Terminated());
    // The program ends without showing anything to the operator.
    EXPECT_TRUE(messages->entries.empty());
}

// The lookup service behind "Busca Conexao do Servidor", served from this machine.
class FrConfigConexaoServicoTest : public FrConfigConexaoTest {
protected:
    // Points the installation settings at the local server and stores the service user and a
    // protected password. It also stores the CNPJ the lookup sends, then opens the dialog, so each
    // test starts with it on screen.
    void SetUp() override {
        FrConfigConexaoTest::SetUp();
        // Stops setup if the local server could not listen, since every test here depends on it.
        ASSERT_TRUE(server.listening());
        instalacao("URL", server.baseUrl("/datasnap/rest/TServerMethods1"));
        instalacao("USUARIO", "pixadro");
        // The password is stored protected with the key at secretKeyPath. Its colon shows that the
        // Basic credentials carry it unchanged (563).
        instalacao("SENHA", platform::protectSecret("s3nh@:x", platform::secretKeyPath()));
        GravaINI("EMPRESA", "CNPJ", cnpj);
        GravaINI("CONEXAO", "TIPO", "LOCAL");
        GravaINI("CONEXAO", "CAMINHO", "ANTIGO.FDB");
        abre();
    }
    void instalacao(const char* key, const QString& value) {
        platform::WritePrivateProfileString("SERVICO_CONEXAO", key, value, platform::installationSettingsPath());
    }

    TinyHttpServer server;
    const QString cnpj = QStringLiteral("12.345.678/0001-90");
};

TEST_F(FrConfigConexaoServicoTest, RequestCarriesTheCnpjTheCredentialsAndTheHeaders) {
    // The service returns the path with '-' in place of '\', and the dialog turns it back (555).
    server.reply(200, "OK", R"({"caminho":"C:-DADOS-BD.FDB"})");
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);

    EXPECT_EQ(dialog->edtCaminho->text(), QStringLiteral("C:\\DADOS\\BD.FDB"));
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
    EXPECT_EQ(conexao("CAMINHO"), QStringLiteral("ANTIGO.FDB")) << "nothing is saved before Conectar";
    ASSERT_EQ(server.requests.size(), 1u);
    const auto& r = server.requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/datasnap/rest/TServerMethods1/ConexaoServidor");
    // The '/' in the CNPJ is percent-encoded as %2F.
    EXPECT_EQ(r.query, "cnpj=12.345.678%2F0001-90");
    // Basic authentication: "user:password" in base64, with the password decrypted from the
    // installation settings.
    EXPECT_EQ(r.header("Authorization"), "Basic " + QByteArray("pixadro:s3nh@:x").toBase64());
    EXPECT_EQ(r.header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(r.header("Accept-Charset"), "utf-8, *;q=0.8");

    // A value with separators stays one parameter.
    dialog->BuscaCaminhoConexao(QStringLiteral("1&cnpj=2 +3/ã"));
    ASSERT_EQ(server.requests.size(), 2u);
    // & becomes %26, = becomes %3D, the space becomes %20 rather than '+', + becomes %2B, /
    // becomes %2F and ã becomes its UTF-8 bytes %C3%A3, so the value stays one parameter.
    EXPECT_EQ(server.requests[1].query, "cnpj=1%26cnpj%3D2%20%2B3%2F%C3%A3");
    const QUrlQuery query(QString::fromLatin1(server.requests[1].query));
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue("cnpj", QUrl::FullyDecoded), QStringLiteral("1&cnpj=2 +3/ã"));
}

// What decides the outcome is the body, not the status code. A JSON object with a string "caminho"
// fills the edit, even under status 500.
TEST_F(FrConfigConexaoServicoTest, RepliesAreReadByTheirContent) {
    const QString semCaminho = QStringLiteral("Caminho não encontrado na resposta do servidor.");
    const struct {
        int status;
        QByteArray body, type;
        QString caminho; // edtCaminho afterwards
        QString aviso;   // the plain message, if any
    } cases[] = {
        {200, "{\"caminho\":\" \\tC:-DADOS-BD.FDB\\r\\n\"}", "application/json", "C:\\DADOS\\BD.FDB", {}},
        {200, R"({"caminho":"\\\\SRV-C:-BASE-X.FDB"})", "application/json", "\\\\SRV\\C:\\BASE\\X.FDB", {}},
        {500, R"({"caminho":"D:-X.FDB"})", "application/json", "D:\\X.FDB", {}},
        {200, R"({"outro":"C:-X.FDB"})", "application/json", "ANTIGO.FDB", semCaminho},
        {200, R"(["C:-X.FDB"])", "application/json", "ANTIGO.FDB", semCaminho},
        {200, R"("C:-X.FDB")", "application/json", "ANTIGO.FDB", semCaminho},
        {200, R"({"caminho":12})", "application/json", "ANTIGO.FDB", semCaminho},
        {200, "<html><body>erro</body></html>", "text/html", "ANTIGO.FDB", QStringLiteral("Erro no JSON")},
        {200, "", "application/json", "ANTIGO.FDB", QStringLiteral("Erro no JSON")},
        {200, R"({"caminho":"C:-X.FDB"} {})", "application/json", "ANTIGO.FDB", QStringLiteral("Erro no JSON")},
        {404, "Not Found", "text/plain", "ANTIGO.FDB", QStringLiteral("Erro no JSON")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        messages->entries.clear();
        // Reset each time, so a case that must not change the edit is checked against a known
        // value.
        dialog->edtCaminho->setText(QStringLiteral("ANTIGO.FDB"));
        server.reply(c.status, c.status == 200 ? "OK" : "Erro", c.body, c.type);

        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);

        EXPECT_EQ(dialog->edtCaminho->text(), c.caminho);
        if (c.aviso.isEmpty()) {
            EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
        } else {
            ASSERT_EQ(messages->entries.size(), 1u);
            // Lookup problems are shown as plain messages, which warnings() leaves out.
            EXPECT_TRUE(messages->entries[0].plain);
            EXPECT_EQ(messages->entries[0].text, c.aviso);
        }
    }
    // One request per case, with no retries.
    EXPECT_EQ(server.requests.size(), std::size(cases));
}

// Sets redirectPath so the server answers the lookup path with a redirect to redirectLocation.
// Other requests get the normal reply.
TEST_F(FrConfigConexaoServicoTest, CredentialsNeverFollowARedirectToAnotherHostAndHugeRepliesAreRefused) {
    TinyHttpServer outro;
    outro.reply(200, "OK", R"({"caminho":"E:-OUTRO.FDB"})");
    const QByteArray recurso = "/datasnap/rest/TServerMethods1/ConexaoServidor";
    server.redirectPath = recurso;
    server.reply(200, "OK", R"({"caminho":"C:-MESMO.FDB"})");

    // Within the same host and port: followed.
    server.redirectLocation = server.baseUrl("/outro/ConexaoServidor").toLatin1();
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(dialog->edtCaminho->text(), QStringLiteral("C:\\MESMO.FDB"));
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].path, "/outro/ConexaoServidor");

    // To another port: refused before anything is sent there.
    dialog->edtCaminho->setText(QStringLiteral("ANTIGO.FDB"));
    // A redirect to another port must be refused before any request goes there, so the credentials
    // never leave the first server.
    server.redirectLocation = outro.baseUrl("/roubo").toLatin1();
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("redirecionou")))
        << messages->entries[0].text.toStdString();
    EXPECT_TRUE(outro.requests.empty()) << "nothing reached the other host";
    EXPECT_EQ(dialog->edtCaminho->text(), QStringLiteral("ANTIGO.FDB"));

    // A reply above 1 MB.
    messages->entries.clear();
    // With the redirect cleared, the oversized reply is served directly.
    server.redirectPath.clear();
    // A 2 MB body, twice the limit the error message names.
    server.reply(200, "OK", "{\"caminho\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}");
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("1 MB"))) << messages->entries[0].text.toStdString();
    EXPECT_EQ(dialog->edtCaminho->text(), QStringLiteral("ANTIGO.FDB"));
}

// Each case writes a URL that cannot be used: a closed port, an empty value, or text without a
// scheme. The error must reach the application's standard error box without showing the password.
TEST_F(FrConfigConexaoServicoTest, UnreachableServiceReachesTheStandardErrorBox) {
    const struct {
        QString url;
        QString erro;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/rest").arg(TinyHttpServer::closedPort()),
         QStringLiteral("Não foi possível consultar o serviço de conexão (http://127.0.0.1:")},
        {QString(), QStringLiteral("O endereço do serviço de conexão não está configurado")},
        {QStringLiteral("servidor sem esquema"), QStringLiteral("O endereço do serviço de conexão é inválido")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        messages->entries.clear();
        // Overwrites the URL from SetUp, so the local server is never contacted (678).
        instalacao("URL", c.url);

        // Clicked: the application's standard error box shows it.
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
        EXPECT_TRUE(messages->entries[0].text.startsWith(c.erro)) << messages->entries[0].text.toStdString();
        EXPECT_FALSE(messages->entries[0].text.contains("s3nh@")) << "the password is never shown";
        EXPECT_EQ(dialog->edtCaminho->text(), QStringLiteral("ANTIGO.FDB"));

        // The handler itself does not catch it.
        EXPECT_THROW(dialog->BitBtn1Click(), platform::Exception);
    }
    EXPECT_TRUE(server.requests.empty());
}

// Fills every field with long values, saves a screenshot of each page, and checks that each
// visible control lies inside the dialog and its page at no less than its minimum size.
TEST_F(FrConfigConexaoTest, LayoutShowsEveryControlWhole) {
    GravaINI("CONEXAO", "TIPO", "WEB");
    GravaINI("CONEXAO", "CAMINHO", "\\\\SERVIDOR\\C:\\DADOS\\SISTEMA\\BANCO.FDB");
    GravaINI("CONEXAO", "HOSTNAME", "servidor.exemplo.com.br");
    GravaINI("CONEXAO", "DATABASE", "PIXADRO");
    GravaINI("CONEXAO", "USUARIO", "sa");
    GravaINI("CONEXAO", "SENHA", "segredo");
    GravaINI("CONEXAO", "GETDRIVERFUNC", "getSQLDriverMSSQL");
    abre();
    // Waits until the window is exposed, so the layout geometry is final before it is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

    // Screenshots go to the folder in PIXADRO_SCREENSHOTS, or to ./screenshots under the current
    // directory.
    const QString folder = qEnvironmentVariable("PIXADRO_SCREENSHOTS", QDir::currentPath() + "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const char* files[] = {"frConfigConexao-firebird.png", "frConfigConexao-sqlserver.png"};
    for (int page = 0; page < 2; ++page) {
        dialog->PageControl1->setCurrentIndex(page);
        EXPECT_TRUE(dialog->grab().save(folder + "/" + files[page])) << folder.toStdString();

        QWidget* current = dialog->PageControl1->currentWidget();
        for (QWidget* w : current->findChildren<QWidget*>()) {
            // Hidden widgets and tool buttons are skipped. Only visible controls of the current
            // page are measured.
            if (!w->isVisible() || qobject_cast<QToolButton*>(w))
                continue;
            const std::string name = (w->objectName() + " " + w->metaObject()->className()).toStdString();
            // Maps the widget's origin to dialog coordinates, so the rectangle can be compared
            // with the dialog's own.
            const QRect inDialog(w->mapTo(dialog.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(dialog->rect().contains(inDialog)) << name;
            EXPECT_TRUE(current->rect().contains(QRect(w->mapTo(current, QPoint(0, 0)), w->size()))) << name;
            // Controls whose height depends on their width are wrapping captions. They must be
            // tall enough for every line at their current width.
            if (w->hasHeightForWidth()) {
                // A caption that wraps: every line of it must fit.
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << " is cut";
                EXPECT_GE(w->height(), w->heightForWidth(w->width())) << name << " is cut";
            } else {
                // Labels and buttons must get their full preferred width, so their text is never
                // elided. Other widgets only need their minimum width.
                if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
                    EXPECT_GE(w->width(), w->sizeHint().width()) << name << " is cut";
                }
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << " is cut";
                EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << " is cut";
            }
        }
    }
    // The two dialog buttons are outside the pages, so the loop above did not measure them.
    for (QPushButton* b : {dialog->btnConectar, dialog->btnCancel})
        EXPECT_GE(b->width(), b->sizeHint().width());
    QTabBar* tabs = dialog->PageControl1->tabBar();
    EXPECT_GE(tabs->width(), tabs->sizeHint().width()) << "a tab caption is elided";

    // Labels of the web page line up on their right edge; fields on their left.
    QSet<int> labelRight, fieldLeft;
    for (QLineEdit* e :
         {dialog->edtHost, dialog->edtDataBase, dialog->edtUsuario, dialog->edtSenha, dialog->edtGetDriver}) {
        fieldLeft << e->x();
        for (auto* label : dialog->findChildren<QLabel*>())
            if (label->buddy() == e)
                labelRight << label->x() + label->width();
    }
    EXPECT_EQ(fieldLeft.size(), 1);
    EXPECT_EQ(labelRight.size(), 1);
}
