#include "connection/uFrConfigConexao.h"

#include "connection/uConfigINI.h"
#include "connection/uDmConexao.h"
#include "platform/core/MessageService.h"
#include "platform/core/TextHelpers.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/EditBtn.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

TfrConfigConexao* frConfigConexao = nullptr;

using platform::messages;
using platform::MsgStyle;

namespace {

const QString kConexao = QStringLiteral("CONEXAO");

// A radio button whose caption wraps at blanks when the button is narrower than the caption. Its
// text stays the caption as written; only the drawing breaks it into lines.
class WrappingRadioButton : public QRadioButton {
public:
    explicit WrappingRadioButton(const QString& text) : QRadioButton(text) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QRect text =
            fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - textLeft()), 100000), kFlags, this->text());
        return qMax(text.height(), indicator().height()) + 2 * kMargin;
    }
    QSize minimumSizeHint() const override {
        int widest = 0;
        for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = qMax(widest, fontMetrics().horizontalAdvance(word));
        const int width = textLeft() + widest + 2 * kMargin;
        return {width, heightForWidth(width)};
    }
    QSize sizeHint() const override {
        const int width = textLeft() + fontMetrics().horizontalAdvance(text()) + 2 * kMargin;
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect =
            QRect(QPoint(0, kMargin + qMax(0, (fontMetrics().height() - indicator().height()) / 2)), indicator());
        painter.drawPrimitive(QStyle::PE_IndicatorRadioButton, option);
        painter.drawItemText(textArea(), kFlags, palette(), isEnabled(), text(), QPalette::WindowText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = fontMetrics().boundingRect(textArea(), kFlags, text()).adjusted(-2, -1, 2, 1);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
    // The indicator and the caption's lines answer a click, as with a one-line radio button.
    bool hitButton(const QPoint& pos) const override {
        return pos.x() < textLeft() || fontMetrics().boundingRect(textArea(), kFlags, text()).contains(pos);
    }

private:
    static constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    static constexpr int kMargin = 2;

    QSize indicator() const {
        return {style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this),
                style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this)};
    }
    QRect textArea() const { return {textLeft(), kMargin, width() - textLeft(), height() - 2 * kMargin}; }
    int textLeft() const {
        return indicator().width() + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
    }
};

QLabel* rotulo(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TOpenDialog::TOpenDialog() {
    Choose = [](QWidget* parent, const QString& nameFilter) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), nameFilter);
    };
}

bool TOpenDialog::Execute(QWidget* parent) {
    const qsizetype bar = Filter.indexOf(QLatin1Char('|'));
    const QString nameFilter =
        bar < 0 ? Filter : Filter.left(bar) + QStringLiteral(" (") + Filter.mid(bar + 1) + QLatin1Char(')');
    const QString chosen = Choose ? Choose(parent, nameFilter) : QString();
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

TfrConfigConexao::TfrConfigConexao(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frConfigConexao"));
    setWindowTitle(QStringLiteral("Configurando a Conexão"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(405, 406);
    OpenDialog1.Filter = QStringLiteral("Banco de Dados Tarvel|*.fdb");

    // Page "Servidor Firebird".
    auto* tsFirebird = new QWidget;
    tsFirebird->setObjectName(QStringLiteral("tsFirebird"));
    auto* gbLocal = new QGroupBox(QStringLiteral("String de Conexão "));
    gbLocal->setObjectName(QStringLiteral("gbLocal"));
    rbLocal = new WrappingRadioButton(QStringLiteral("Conectar o banco de dados do sistema em um servidor local."));
    rbLocal->setObjectName(QStringLiteral("rbLocal"));
    edtCaminho = new platform::widgets::TEditBtn;
    edtCaminho->setObjectName(QStringLiteral("edtCaminho"));
    BitBtn1 = new QPushButton(QStringLiteral("Busca Conexao do Servidor"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    {
        auto* box = new QVBoxLayout(gbLocal);
        box->setSpacing(6);
        box->addWidget(rbLocal);
        box->addSpacing(10);
        auto* caption = rotulo(QStringLiteral("Caminho do Banco:"), edtCaminho);
        caption->setObjectName(QStringLiteral("lblCaminho"));
        box->addWidget(caption);
        box->addWidget(edtCaminho);
        box->addSpacing(4);
        auto* busca = new QHBoxLayout;
        busca->addStretch();
        busca->addWidget(BitBtn1);
        box->addLayout(busca);
        auto* page = new QVBoxLayout(tsFirebird);
        page->addWidget(gbLocal);
        page->addStretch();
    }

    // Page "Servidor SQLServer".
    auto* tsSQLServer = new QWidget;
    tsSQLServer->setObjectName(QStringLiteral("tsSQLServer"));
    auto* gbWeb = new QGroupBox(QStringLiteral("Conexão WEB"));
    gbWeb->setObjectName(QStringLiteral("gbWeb"));
    rbServer = new WrappingRadioButton(QStringLiteral("Conectar o bando de dados do sistema em um servidor WEB."));
    rbServer->setObjectName(QStringLiteral("rbServer"));
    auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtHost = edit("edtHost");
    edtDataBase = edit("edtDataBase");
    edtUsuario = edit("edtUsuario");
    edtSenha = edit("edtSenha");
    edtSenha->setEchoMode(QLineEdit::Password);
    edtSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // typed characters show as '*'
    edtGetDriver = edit("edtGetDriver");
    {
        auto* box = new QVBoxLayout(gbWeb);
        box->setSpacing(6);
        box->addWidget(rbServer);
        box->addSpacing(10);
        auto* form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->setRowWrapPolicy(QFormLayout::DontWrapRows);
        form->setVerticalSpacing(8);
        form->addRow(rotulo(QStringLiteral("HOST:"), edtHost), edtHost);
        form->addRow(rotulo(QStringLiteral("DataBase:"), edtDataBase), edtDataBase);
        form->addRow(rotulo(QStringLiteral("Nome do Usuário:"), edtUsuario), edtUsuario);
        form->addRow(rotulo(QStringLiteral("Senha:"), edtSenha), edtSenha);
        form->addRow(rotulo(QStringLiteral("GetDriver"), edtGetDriver), edtGetDriver);
        box->addLayout(form);
        auto* page = new QVBoxLayout(tsSQLServer);
        page->addWidget(gbWeb);
        page->addStretch();
    }

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(tsFirebird, QStringLiteral("Servidor Firebird"));
    PageControl1->addTab(tsSQLServer, QStringLiteral("Servidor SQLServer"));

    // Bottom bar.
    btnConectar = new QPushButton(QStringLiteral("Conectar"));
    btnConectar->setObjectName(QStringLiteral("btnConectar"));
    btnConectar->setToolTip(QStringLiteral("Conectar banco de dados"));
    btnConectar->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancelar"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancelar conectar"));
    btnCancel->setAutoDefault(false);
    for (QPushButton* b : {btnConectar, btnCancel})
        b->setMinimumWidth(90);

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(btnConectar);
    bar->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(8);
    main->addWidget(PageControl1, 1);
    main->addLayout(bar);

    // The radio buttons sit on different pages; the click handlers keep them exclusive.
    rbLocal->setAutoExclusive(false);
    rbServer->setAutoExclusive(false);
    // An error that escapes a handler goes to the application's standard error box right here.
    auto handler = [this](void (TfrConfigConexao::*method)()) { return platform::widgets::Guarded(this, method); };
    connect(rbLocal, &QRadioButton::clicked, this, handler(&TfrConfigConexao::rbLocalClick));
    connect(rbServer, &QRadioButton::clicked, this, handler(&TfrConfigConexao::rbServerClick));
    connect(edtCaminho, &platform::widgets::TEditBtn::buttonClicked, this,
            handler(&TfrConfigConexao::edtCaminhoBtnClick));
    connect(BitBtn1, &QPushButton::clicked, this, handler(&TfrConfigConexao::BitBtn1Click));
    connect(btnConectar, &QPushButton::clicked, this, handler(&TfrConfigConexao::btnConectarClick));
    connect(btnCancel, &QPushButton::clicked, this, handler(&TfrConfigConexao::btnCancelClick));
}

TfrConfigConexao::~TfrConfigConexao() {
    if (frConfigConexao == this)
        frConfigConexao = nullptr;
}

void TfrConfigConexao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrConfigConexao::done(int result) {
    // Every way of closing ends here: the buttons, Esc and the window's close button. After a polite
    // stop the program is ending: the connection is not tried again.
    if (isVisible() && !platform::widgets::TApplication::StopRequested())
        FormClose();
    QDialog::done(result);
}

void TfrConfigConexao::modoLocal() {
    edtCaminho->setEnabled(true);
    edtHost->setEnabled(false);
    edtSenha->setEnabled(false);
    edtUsuario->setEnabled(false);
}

void TfrConfigConexao::modoServidor() {
    edtCaminho->setEnabled(false);
    edtHost->setEnabled(true);
    edtSenha->setEnabled(true);
    edtUsuario->setEnabled(true);
}

void TfrConfigConexao::focar(QWidget* widget) {
    // Bring the page that holds the field to the front, then give it the focus.
    for (int i = 0; i < PageControl1->count(); ++i) {
        if (PageControl1->widget(i)->isAncestorOf(widget))
            PageControl1->setCurrentIndex(i);
    }
    widget->setFocus(Qt::OtherFocusReason);
}

void TfrConfigConexao::FormShow() {
    const QString tipo = ConfigINI(kConexao, QStringLiteral("TIPO"));
    rbLocal->setChecked(false);
    rbServer->setChecked(false);
    edtCaminho->setEnabled(true);
    edtHost->setEnabled(true);
    edtSenha->setEnabled(true);
    edtUsuario->setEnabled(true);
    if (tipo == QLatin1String("WEB")) {
        rbServer->setChecked(true);
        modoServidor();
    }
    if (tipo == QLatin1String("LOCAL")) {
        rbLocal->setChecked(true);
        modoLocal();
    }
    if (tipo.isEmpty()) {
        edtCaminho->setEnabled(false);
        edtHost->setEnabled(false);
        edtSenha->setEnabled(false);
        edtUsuario->setEnabled(false);
    }
    edtCaminho->setText(ConfigINI(kConexao, QStringLiteral("CAMINHO")));
    edtHost->setText(ConfigINI(kConexao, QStringLiteral("HOSTNAME")));
    edtUsuario->setText(ConfigINI(kConexao, QStringLiteral("USUARIO")));
    edtSenha->setText(ConfigINI(kConexao, QStringLiteral("SENHA")));
    edtGetDriver->setText(ConfigINI(kConexao, QStringLiteral("GETDRIVERFUNC")));
    edtDataBase->setText(ConfigINI(kConexao, QStringLiteral("DATABASE")));
}

void TfrConfigConexao::rbLocalClick() {
    // A click always leaves the clicked radio button checked.
    rbLocal->setChecked(true);
    if (rbServer->isChecked())
        rbServer->setChecked(false);
    modoLocal();
}

void TfrConfigConexao::rbServerClick() {
    rbServer->setChecked(true);
    if (rbLocal->isChecked())
        rbLocal->setChecked(false);
    modoServidor();
}

void TfrConfigConexao::edtCaminhoBtnClick() {
    if (!OpenDialog1.Execute(this))
        return;
    // Windows names (a drive letter or a network share) are taken in capitals;
    // a name of this machine's own file system keeps its case, which matters here.
    QString caminho = OpenDialog1.FileName;
    static const QRegularExpression windows(QStringLiteral("^([A-Za-z]:|\\\\)"));
    if (windows.match(caminho).hasMatch())
        caminho = caminho.toUpper();
    if (caminho.startsWith(QLatin1String("\\\\"))) {
        // A share named after a drive letter becomes the Firebird network form with the drive letter.
        for (const char* letra : {"C", "D", "E", "F", "G"}) {
            const QString share = QLatin1Char('\\') + QLatin1String(letra) + QLatin1Char('\\');
            const QString drive = QLatin1Char('\\') + QLatin1String(letra) + QStringLiteral(":\\");
            caminho.replace(share, drive);
        }
    }
    edtCaminho->setText(caminho);
}

void TfrConfigConexao::BitBtn1Click() {
    BuscaCaminhoConexao(ConfigINI(QStringLiteral("EMPRESA"), QStringLiteral("CNPJ")));
}

void TfrConfigConexao::BuscaCaminhoConexao(const QString& cnpj) {
    ServicoConexao.ClearParams();
    ServicoConexao.AddParam(QStringLiteral("cnpj"), cnpj);
    const TRespostaServico resposta = ServicoConexao.Execute();
    const TCaminhoServidor leitura = fCaminhoDaResposta(resposta.Content);
    switch (leitura.Leitura) {
    case TLeituraCaminho::SemJson:
        messages().ShowMessage(QStringLiteral("Erro no JSON"));
        return;
    case TLeituraCaminho::SemCaminho:
        messages().ShowMessage(QStringLiteral("Caminho não encontrado na resposta do servidor."));
        return;
    case TLeituraCaminho::Caminho:
        edtCaminho->setText(leitura.Caminho);
        return;
    }
}

void TfrConfigConexao::btnConectarClick() {
    if (!rbServer->isChecked() && !rbLocal->isChecked()) {
        messages().Msg(MsgStyle::Warning, QStringLiteral("Você deve marcar e configurar um tipo de conexão."));
        return;
    }
    if (rbServer->isChecked()) {
        const struct {
            QLineEdit* campo;
            QString aviso;
        } obrigatorios[] = {{edtHost, QStringLiteral("Informe o HOST.")},
                            {edtUsuario, QStringLiteral("Informe o nome do usuário.")},
                            {edtSenha, QStringLiteral("Informe a senha de acesso.")}};
        for (const auto& o : obrigatorios) {
            if (o.campo->text().isEmpty()) {
                messages().Msg(MsgStyle::Warning, o.aviso);
                focar(o.campo);
                return;
            }
        }
        const QString host = platform::Trim(edtHost->text());
        const QString dataBase = platform::Trim(edtDataBase->text());
        const QString usuario = platform::Trim(edtUsuario->text());
        const QString getDriver = platform::Trim(edtGetDriver->text());
        const QString senha = platform::Trim(edtSenha->text());
        if (DmConexao->ConectaServer(host, dataBase, usuario, getDriver, senha)) {
            GravaINI(kConexao, QStringLiteral("USUARIO"), usuario);
            GravaINI(kConexao, QStringLiteral("SENHA"), senha); // stored in protected form by GravaINI
            GravaINI(kConexao, QStringLiteral("HOSTNAME"), host);
            GravaINI(kConexao, QStringLiteral("DATABASE"), dataBase);
            GravaINI(kConexao, QStringLiteral("GETDRIVERFUNC"), getDriver);
            GravaINI(kConexao, QStringLiteral("TIPO"), QStringLiteral("WEB"));
            messages().Msg(MsgStyle::Information, QStringLiteral("Conexão feita com sucesso."));
            wConectado = true;
            accept();
        } else {
            // Why: the server's own message, or which setting the connection cannot carry.
            messages().Msg(MsgStyle::Warning,
                           DmConexao->ComMotivoFalha(QStringLiteral(
                               "Não foi possível conectar ao servidor WEB. Verifique as configurações.")));
            wConectado = false;
        }
        return;
    }
    if (edtCaminho->text().isEmpty()) {
        messages().Msg(MsgStyle::Warning, QStringLiteral("Informe o caminho do Banco de Dados."));
        focar(edtCaminho);
        return;
    }
    const QString caminho = edtCaminho->text();
    if (DmConexao->ConectaLocal(caminho)) {
        GravaINI(kConexao, QStringLiteral("CAMINHO"), caminho);
        GravaINI(kConexao, QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
        messages().Msg(MsgStyle::Information, QStringLiteral("Conexão feita com sucesso."));
        wConectado = true;
        accept();
    } else {
        messages().Msg(MsgStyle::Warning,
                       DmConexao->ComMotivoFalha(
                           QStringLiteral("Não foi possível conectar ao servidor LOCAL. Verifique as configurações.")));
        wConectado = false;
    }
}

void TfrConfigConexao::btnCancelClick() {
    reject();
}

void TfrConfigConexao::FormClose() {
    TTesteConexao teste;
    teste.FbConecta = DmConexao ? &DmConexao->FBConnection : nullptr;
    if (!teste.FbConecta || !teste.TesteConexao())
        platform::widgets::TApplication::Terminate();
}
