#include "images/Imagens.View.h"

#include "common/Generico.controller.lib.h"
#include "connection/uConfigINI.h"
#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Editar.h"
#include "images/Imagens.Miniaturas.Grade.h"
#include "images/uCamera.h"
#include "images/uImportarPasta.h"
#include "lookups/uFrPesqGrupoProd.h"
#include "lookups/uFrPesqProdutos.h"
#include "lookups/uSelPesq.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"
#include "platform/core/TextHelpers.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/EditBtn.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/WebBrowser.h"
#include "registry/uDmPesquisa.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using platform::widgets::Guarded;

TFrImagensSistema* FrImagensSistema = nullptr;

namespace {

const QStringList kSistemas = {QStringLiteral("PR - PRODUTO"), QStringLiteral("GP - GRUPO DE PRODUTOS"),
                               QStringLiteral("CG - CADASTRO GERAL")};
// The shapes offered for the selection: width over height, 0 for a free rectangle.
const std::pair<const char*, double> kProporcoes[] = {
    {"Livre", 0.0}, {"1:1", 1.0}, {"4:3", 4.0 / 3.0}, {"3:4", 3.0 / 4.0}, {"16:9", 16.0 / 9.0}};
const QStringList kTiposImagem = {QString(), QStringLiteral("PR - PRINCIPAL"), QStringLiteral("NM -NORMAL ")};

QString codigoCombo(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? QString() : platform::ComboItemCode(combo->currentText());
}

QLabel* rotulo(const QString& texto, QWidget* parent) {
    auto* l = new QLabel(texto, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: #2F4F6F;"));
    return l;
}

QComboBox* lista(const char* nome, const QStringList& itens, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(nome));
    c->addItems(itens);
    c->setCurrentIndex(-1);
    c->setMinimumWidth(260);
    return c;
}

// The welcome page's picture: a soft gradient with a frame of photographs drawn over it.
QImage figuraBoasVindas() {
    QImage img(960, 600, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, 0, img.height());
    fundo.setColorAt(0, QColor(0xEA, 0xF0, 0xF6));
    fundo.setColorAt(1, QColor(0xC9, 0xD6, 0xE3));
    p.fillRect(img.rect(), fundo);
    const QColor molduras[] = {QColor(0x8C, 0xA8, 0xC4), QColor(0x69, 0x8D, 0xB1), QColor(0x41, 0x65, 0x8A)};
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(330 + i * 150, 400);
        p.rotate(-12 + i * 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawRoundedRect(QRect(-76, -56, 160, 120), 6, 6);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRect(-80, -60, 160, 120), 6, 6);
        p.setBrush(molduras[i]);
        p.drawRect(QRect(-70, -50, 140, 84));
        p.setBrush(QColor(255, 255, 255, 170));
        QPolygon monte;
        monte << QPoint(-70, 34) << QPoint(-30, -10) << QPoint(0, 18) << QPoint(30, -20) << QPoint(70, 34);
        p.drawPolygon(monte);
        p.drawEllipse(QPoint(40, -30), 9, 9);
        p.restore();
    }
    return img;
}

} // namespace

TFrImagensSistema::TFrImagensSistema(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrImagensSistema"));
    setWindowTitle(QStringLiteral("Sistema de Tratamento e Cadastro de Imagens"));
    // Its designed size, within the screen it opens on (shown maximized where a window manager allows it).
    QSize tamanho(1366, 768);
    if (const QScreen* tela = screen())
        tamanho = tamanho.boundedTo(tela->availableGeometry().size());
    resize(tamanho);

    auto* central = new QWidget(this);
    auto* linha = new QHBoxLayout(central);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    criarMenu(central);
    auto* direita = new QWidget(central);
    auto* pilha = new QVBoxLayout(direita);
    pilha->setContentsMargins(0, 0, 0, 0);
    pilha->setSpacing(0);
    PageControl1 = new QStackedWidget(direita);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    pilha->addWidget(PageControl1, 1);
    PageControl1->addWidget(criarPaginaInicio());
    PageControl1->addWidget(criarPaginaDados());
    PageControl1->addWidget(criarPaginaPesquisa());
    PageControl1->addWidget(criarPaginaFotos());
    PageControl1->addWidget(criarPaginaAjuda());
    pilha->addWidget(criarBarraBotoes(direita));

    linha->addWidget(pnlMenu);
    linha->addWidget(direita, 1);
    setCentralWidget(central);
    ligarEventos();
}

// The left column: the four entries of the menu and "Fechar" at the bottom.
void TFrImagensSistema::criarMenu(QWidget* central) {
    pnlMenu = new QWidget(central);
    pnlMenu->setObjectName(QStringLiteral("pnlMenu"));
    pnlMenu->setFixedWidth(200);
    pnlMenu->setAttribute(Qt::WA_StyledBackground);
    pnlMenu->setStyleSheet(QStringLiteral(
        "#pnlMenu { background: #698DB1; } QPushButton { color: white; border: none; padding: 14px 12px; "
        "text-align: left; font-weight: bold; font-size: 11pt; } QPushButton:hover { background: #7C9CBD; } "
        "QPushButton:disabled { color: #B4C6D8; }"));
    auto* coluna = new QVBoxLayout(pnlMenu);
    coluna->setContentsMargins(0, 12, 0, 12);
    coluna->setSpacing(2);
    auto botaoMenu = [&](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, pnlMenu);
        b->setObjectName(QLatin1String(nome));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        coluna->addWidget(b);
        return b;
    };
    btnNovo = botaoMenu("btnNovo", QStringLiteral("Adicionar Imagem"));
    btnPesquisar = botaoMenu("btnPesquisar", QStringLiteral("Pesquisar Imagens"));
    btnVideos = botaoMenu("btnVideos", QStringLiteral("      Videos"));
    SpeedButton2 = botaoMenu("SpeedButton2", QStringLiteral("   Manual"));
    coluna->addStretch(1);
    btnFechar = botaoMenu("btnFechar", QStringLiteral("Fechar"));
}

// 0: welcome.
QWidget* TFrImagensSistema::criarPaginaInicio() {
    tabInicio = new QWidget(PageControl1);
    tabInicio->setObjectName(QStringLiteral("tabInicio"));
    auto* fundo = new platform::widgets::TImage(tabInicio);
    fundo->setObjectName(QStringLiteral("imgInicio"));
    fundo->Stretch = true;
    fundo->SetPicture(figuraBoasVindas());
    auto* camadas = new QGridLayout(tabInicio);
    camadas->setContentsMargins(0, 0, 0, 0);
    camadas->addWidget(fundo, 0, 0);
    auto* titulo = new QLabel(QStringLiteral("Tratamento e Cadastro de Imagens"), tabInicio);
    titulo->setObjectName(QStringLiteral("lblTitulo"));
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setStyleSheet(
        QStringLiteral("color: #41658A; font-size: 28pt; font-weight: bold; background: transparent;"));
    auto* sobre = new QVBoxLayout;
    sobre->addSpacing(90);
    sobre->addWidget(titulo);
    sobre->addStretch(1);
    camadas->addLayout(sobre, 0, 0);
    return tabInicio;
}

// 1: the record and the picture's data.
QWidget* TFrImagensSistema::criarPaginaDados() {
    tabDadosProdutos = new QWidget(PageControl1);
    tabDadosProdutos->setObjectName(QStringLiteral("tabDadosProdutos"));
    auto* v = new QVBoxLayout(tabDadosProdutos);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(16);
    auto* gSistema = new QGroupBox(QStringLiteral("Sistema"), tabDadosProdutos);
    auto* fs = new QGridLayout(gSistema);
    cbSistema = lista("cbSistema", kSistemas, gSistema);
    fs->addWidget(rotulo(QStringLiteral("SISTEMA"), gSistema), 0, 0);
    fs->addWidget(cbSistema, 1, 0);
    fs->setColumnStretch(1, 1);
    v->addWidget(gSistema);

    auto* gDados = new QGroupBox(QStringLiteral("Selecionar Dados"), tabDadosProdutos);
    auto* fd = new QGridLayout(gDados);
    edtCodigo = new platform::widgets::TEditBtn(gDados);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtCodigo->setMaxLength(10);
    edtCodigo->setFixedWidth(180);
    edtDescricao = new QLineEdit(gDados);
    edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
    edtDescricao->setEnabled(false);
    fd->addWidget(rotulo(QStringLiteral("CÓDIGO"), gDados), 0, 0);
    fd->addWidget(rotulo(QStringLiteral("DESCRIÇÃO"), gDados), 0, 1);
    fd->addWidget(edtCodigo, 1, 0);
    fd->addWidget(edtDescricao, 1, 1);
    fd->setColumnStretch(1, 1);
    v->addWidget(gDados);

    auto* gImagem = new QGroupBox(QStringLiteral("Dados da Imagem"), tabDadosProdutos);
    auto* fi = new QGridLayout(gImagem);
    edtDescricaoImagem = new QLineEdit(gImagem);
    edtDescricaoImagem->setObjectName(QStringLiteral("edtDescricaoImagem"));
    edtDescricaoImagem->setMaxLength(100);
    cbTipoImg = lista("cbTipoImg", kTiposImagem, gImagem);
    cbTipoImg->setMinimumWidth(180);
    fi->addWidget(rotulo(QStringLiteral("DESCRIÇÃO FOTO   "), gImagem), 0, 0);
    fi->addWidget(rotulo(QStringLiteral("TIPO IMAGEM"), gImagem), 0, 1);
    fi->addWidget(edtDescricaoImagem, 1, 0);
    fi->addWidget(cbTipoImg, 1, 1);
    fi->setColumnStretch(0, 1);
    v->addWidget(gImagem);

    btnAddFoto = new QPushButton(QStringLiteral("Adicionar Foto"), tabDadosProdutos);
    btnAddFoto->setObjectName(QStringLiteral("btnAddFoto"));
    btnAddFoto->setMinimumSize(160, 36);
    auto* h = new QHBoxLayout;
    h->addWidget(btnAddFoto);
    auto* btnImportarPasta = new QPushButton(QStringLiteral("Importar Pasta"), tabDadosProdutos);
    btnImportarPasta->setObjectName(QStringLiteral("btnImportarPasta"));
    btnImportarPasta->setMinimumSize(160, 36);
    connect(btnImportarPasta, &QPushButton::clicked, this, Guarded([this] { TfrImportarPasta(this).exec(); }));
    h->addWidget(btnImportarPasta);
    h->addStretch(1);
    v->addLayout(h);
    v->addStretch(1);
    return tabDadosProdutos;
}

// 2: search, results and preview.
QWidget* TFrImagensSistema::criarPaginaPesquisa() {
    TabPesquisa = new QWidget(PageControl1);
    TabPesquisa->setObjectName(QStringLiteral("TabPesquisa"));
    auto* v = new QVBoxLayout(TabPesquisa);
    v->setContentsMargins(16, 16, 16, 16);
    auto* barra = new QGridLayout;
    ComboBox1 = lista("ComboBox1", kSistemas, TabPesquisa);
    edtDescricaoDados = new QLineEdit(TabPesquisa);
    edtDescricaoDados->setObjectName(QStringLiteral("edtDescricaoDados"));
    // As long as the description column it searches.
    edtDescricaoDados->setMaxLength(100);
    SpeedButton1 = new QToolButton(TabPesquisa);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Pesquisar"));
    SpeedButton1->setToolTip(QStringLiteral("Pesquisar"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barra->addWidget(rotulo(QStringLiteral("SISTEMA"), TabPesquisa), 0, 0);
    barra->addWidget(rotulo(QStringLiteral("DESCRIÇÃO"), TabPesquisa), 0, 1);
    barra->addWidget(ComboBox1, 1, 0);
    barra->addWidget(edtDescricaoDados, 1, 1);
    barra->addWidget(SpeedButton1, 1, 2);
    barra->setColumnStretch(1, 1);
    v->addLayout(barra);

    auto* corpo = new QHBoxLayout;
    EvDBGrid3D1 = new platform::widgets::TDataGrid(TabPesquisa);
    EvDBGrid3D1->setObjectName(QStringLiteral("EvDBGrid3D1"));
    EvDBGrid3D1->setMinimumWidth(480);
    EvDBGrid3D1->setContextMenuPolicy(Qt::CustomContextMenu);
    EvDBGrid3D1->verticalHeader()->setVisible(false);
    PopupMenu1 = new QMenu(EvDBGrid3D1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Excluir1 = PopupMenu1->addAction(QStringLiteral("Excluir"));
    Excluir1->setObjectName(QStringLiteral("Excluir1"));
    corpo->addWidget(EvDBGrid3D1, 0);
    Image3 = new platform::widgets::TImage(TabPesquisa);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->Center = true;
    Image3->Proportional = true;
    Image3->setMinimumSize(200, 200);
    Image3->EmptyText = QStringLiteral("sem imagem");
    corpo->addWidget(Image3, 1);
    v->addLayout(corpo, 1);
    return TabPesquisa;
}

// 3: editing: the working picture on the left, the copy area on the right.
QWidget* TFrImagensSistema::criarPaginaFotos() {
    tabFotos = new QWidget(PageControl1);
    tabFotos->setObjectName(QStringLiteral("tabFotos"));
    tabFotos->setWindowTitle(QStringLiteral("Editar Imagens"));
    auto* h = new QHBoxLayout(tabFotos);
    h->setContentsMargins(8, 8, 8, 8);
    pnlPrincipal = new QFrame(tabFotos);
    pnlPrincipal->setObjectName(QStringLiteral("pnlPrincipal"));
    pnlPrincipal->setFrameShape(QFrame::StyledPanel);
    auto* p = new QVBoxLayout(pnlPrincipal);
    p->setContentsMargins(4, 4, 4, 4);
    auto* medidas = new QHBoxLayout;
    lblLargura = new QLabel(QStringLiteral("Largura PX"), pnlPrincipal);
    lblLargura->setObjectName(QStringLiteral("lblLargura"));
    lblAltura = new QLabel(QStringLiteral("Altura PX"), pnlPrincipal);
    lblAltura->setObjectName(QStringLiteral("lblAltura"));
    medidas->addWidget(lblLargura);
    medidas->addSpacing(24);
    medidas->addWidget(lblAltura);
    medidas->addStretch(1);
    // The zoom: the cut-out is always taken from the picture's own pixels, whatever is shown.
    lblZoom = new QLabel(pnlPrincipal);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    lblZoom->setText(QStringLiteral("100 %"));
    btnZoomAjustar = new QToolButton(pnlPrincipal);
    btnZoomAjustar->setObjectName(QStringLiteral("btnZoomAjustar"));
    btnZoomAjustar->setText(QStringLiteral("Ajustar"));
    btnZoomAjustar->setToolTip(QStringLiteral("Mostrar a imagem inteira (Ctrl+0)"));
    btnZoom100 = new QToolButton(pnlPrincipal);
    btnZoom100->setObjectName(QStringLiteral("btnZoom100"));
    btnZoom100->setText(QStringLiteral("100%"));
    btnZoom100->setToolTip(QStringLiteral("Tamanho real (Ctrl+1); Ctrl + roda do mouse aproxima e afasta"));
    // The selection's extras: a fixed shape, and handles to move and resize it (arrows nudge it).
    cbProporcao = new QComboBox(pnlPrincipal);
    cbProporcao->setObjectName(QStringLiteral("cbProporcao"));
    cbProporcao->setToolTip(QStringLiteral("Proporção do recorte"));
    for (const auto& [texto, proporcao] : kProporcoes)
        cbProporcao->addItem(QString::fromUtf8(texto), proporcao);
    btnAlcas = new QToolButton(pnlPrincipal);
    btnAlcas->setObjectName(QStringLiteral("btnAlcas"));
    btnAlcas->setText(QStringLiteral("Ajustar seleção"));
    btnAlcas->setToolTip(QStringLiteral("Arraste o recorte para movê-lo ou um canto para mudar o tamanho; as "
                                        "setas movem um pixel (Shift: dez)"));
    btnAlcas->setCheckable(true);
    medidas->addWidget(cbProporcao);
    medidas->addWidget(btnAlcas);
    medidas->addSpacing(16);
    medidas->addWidget(lblZoom);
    medidas->addWidget(btnZoomAjustar);
    medidas->addWidget(btnZoom100);
    p->addLayout(medidas);
    ScrollBox1 = new QScrollArea(pnlPrincipal);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1 = new platform::widgets::TImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->AutoSize = true;
    Image1->setCursor(Qt::CrossCursor);
    Image1->resize(0, 0);
    ScrollBox1->setWidget(Image1);
    ScrollBox1->viewport()->setAcceptDrops(true);
    ScrollBox1->viewport()->installEventFilter(this);
    Image1->installEventFilter(this);
    m_rolagem = new QTimer(this);
    m_rolagem->setInterval(30);
    connect(m_rolagem, &QTimer::timeout, this, &TFrImagensSistema::pRolarArrastando);
    p->addWidget(ScrollBox1, 1);
    h->addWidget(pnlPrincipal, 0);

    auto* copia = new QFrame(tabFotos);
    copia->setObjectName(QStringLiteral("pnlCopia"));
    copia->setFrameShape(QFrame::StyledPanel);
    copia->setAttribute(Qt::WA_StyledBackground);
    copia->setStyleSheet(QStringLiteral("#pnlCopia { background: white; }"));
    auto* c = new QVBoxLayout(copia);
    Image2 = new platform::widgets::TImage(copia);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->Center = true;
    Image2->Proportional = true;
    c->addWidget(Image2);
    h->addWidget(copia, 1);
    return tabFotos;
}

// 4: help pages.
QWidget* TFrImagensSistema::criarPaginaAjuda() {
    tabWeb = new QWidget(PageControl1);
    tabWeb->setObjectName(QStringLiteral("tabWeb"));
    auto* v = new QVBoxLayout(tabWeb);
    v->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new platform::widgets::TWebBrowser(tabWeb);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    v->addWidget(WebBrowser1);
    return tabWeb;
}

// The bottom bar of the data and editing pages.
QWidget* TFrImagensSistema::criarBarraBotoes(QWidget* direita) {
    pnlBotoes = new QFrame(direita);
    pnlBotoes->setObjectName(QStringLiteral("pnlBotoes"));
    pnlBotoes->setAttribute(Qt::WA_StyledBackground);
    pnlBotoes->setStyleSheet(QStringLiteral("#pnlBotoes { background: #8CA8C4; } QPushButton { min-width: 96px; "
                                            "min-height: 30px; } #lblTamanhoCopia { color: #1F3A56; }"));
    {
        auto* h = new QHBoxLayout(pnlBotoes);
        h->setContentsMargins(8, 6, 8, 6);
        auto botao = [&](const char* nome, const QString& texto) {
            auto* b = new QPushButton(texto, pnlBotoes);
            b->setObjectName(QLatin1String(nome));
            h->addWidget(b);
            return b;
        };
        btnVoltar = botao("btnVoltar", QStringLiteral("<<<<"));
        btnAbrir = botao("btnAbrir", QStringLiteral("Abir Imagem"));
        btnCopiar = botao("btnCopiar", QStringLiteral("Copiar"));
        btnWebCan = botao("btnWebCan", QStringLiteral("WebCam"));
        h->addStretch(1);
        lblTamanhoCopia = new QLabel(pnlBotoes);
        lblTamanhoCopia->setObjectName(QStringLiteral("lblTamanhoCopia"));
        h->addWidget(lblTamanhoCopia);
        h->addSpacing(16);
        btnSalvar = botao("btnSalvar", QStringLiteral("Salvar"));
        btnCancelar = botao("btnCancelar", QStringLiteral("Cancelar"));
    }
    btnCopiar->setEnabled(false);
    return pnlBotoes;
}

void TFrImagensSistema::ligarEventos() {
    connect(btnNovo, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnNovoClick));
    connect(btnPesquisar, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnPesquisarClick));
    connect(btnVideos, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnVideosClick));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::SpeedButton2Click));
    connect(btnFechar, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnFecharClick));
    edtCodigo->OnBtnClick = Guarded(this, &TFrImagensSistema::edtCodigoBtnClick);
    // Another kind of record: the description shown belongs to a record of the former kind.
    connect(cbSistema, &QComboBox::currentIndexChanged, edtDescricao, &QLineEdit::clear);
    connect(btnAddFoto, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnAddFotoClick));
    connect(btnAbrir, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnAbrirClick));
    connect(btnCopiar, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnCopiarClick));
    connect(btnWebCan, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnWebCanClick));
    connect(btnVoltar, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnVoltarClick));
    connect(btnSalvar, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnSalvarClick));
    connect(btnCancelar, &QPushButton::clicked, this, Guarded(this, &TFrImagensSistema::btnCancelarClick));
    connect(SpeedButton1, &QToolButton::clicked, this, Guarded(this, &TFrImagensSistema::SpeedButton1Click));
    connect(edtDescricaoDados, &QLineEdit::returnPressed, this, Guarded(this, &TFrImagensSistema::SpeedButton1Click));
    connect(EvDBGrid3D1, &QAbstractItemView::clicked, this, Guarded(this, &TFrImagensSistema::EvDBGrid3D1CellClick));
    connect(EvDBGrid3D1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(EvDBGrid3D1->viewport()->mapToGlobal(pos)); });
    connect(Excluir1, &QAction::triggered, this, Guarded(this, &TFrImagensSistema::Excluir1Click));
    connect(btnZoomAjustar, &QToolButton::clicked, this, &TFrImagensSistema::pZoomAjustar);
    connect(btnZoom100, &QToolButton::clicked, this, [this] { pDefinirZoom(1.0); });
    auto* ajustar = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
    connect(ajustar, &QShortcut::activated, this, &TFrImagensSistema::pZoomAjustar);
    auto* real = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(real, &QShortcut::activated, this, [this] { pDefinirZoom(1.0); });
    connect(cbProporcao, &QComboBox::currentIndexChanged, this, [this] {
        if (m_fObjImagem)
            m_fObjImagem->ObjTratarImg()->SetProporcao(cbProporcao->currentData().toDouble());
    });
    connect(btnAlcas, &QToolButton::toggled, this, [this](bool ligado) {
        if (m_fObjImagem)
            m_fObjImagem->ObjTratarImg()->SetAjustarSelecao(ligado);
    });
    const std::pair<int, QPoint> setas[] = {
        {Qt::Key_Left, {-1, 0}}, {Qt::Key_Right, {1, 0}}, {Qt::Key_Up, {0, -1}}, {Qt::Key_Down, {0, 1}}};
    for (const auto& [tecla, passo] : setas)
        for (const int vezes : {1, 10}) {
            auto* atalho = new QShortcut(QKeySequence(vezes == 10 ? (Qt::SHIFT | tecla) : tecla), this);
            atalho->setObjectName(QStringLiteral("atalhoMover%1x%2").arg(tecla).arg(vezes));
            connect(atalho, &QShortcut::activated, this,
                    Guarded([this, d = passo * vezes] { pMoverSelecao(d.x(), d.y()); }));
        }
    auto* colar = new QShortcut(QKeySequence::Paste, this);
    colar->setContext(Qt::WindowShortcut);
    connect(colar, &QShortcut::activated, this, Guarded(this, &TFrImagensSistema::pColarImagem));
}

TFrImagensSistema::~TFrImagensSistema() = default;

void TFrImagensSistema::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_mostrada) {
        m_mostrada = true;
        FormShow();
    }
}

void TFrImagensSistema::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFrImagensSistema::FormShow() {
    PageControl1->setCurrentIndex(0);
    pnlBotoes->setVisible(false);
    btnNovo->setEnabled(true);
    btnPesquisar->setEnabled(true);
    btnFechar->setEnabled(true);
    btnAddFoto->setEnabled(false);
    btnSalvar->setEnabled(false);
    btnCancelar->setEnabled(false);
    btnWebCan->setVisible(false);
    btnAbrir->setVisible(false);
    btnCopiar->setVisible(false);
    btnVoltar->setVisible(false);

    m_fObjImagem = std::make_unique<TImagensDao>(&TImagesnEditar::Criar);
    TImagesnEditar* editor = m_fObjImagem->ObjTratarImg();
    editor->SetimagemPrincipal(Image1);
    editor->SetimageCopia(Image2);
    editor->Setlargura(lblLargura);
    editor->Setaltura(lblAltura);
    editor->OnCopia = [this] { pMostrarTamanhoCopia(); };
    // The thumbnails first; the fields under their own titles.
    EvDBGrid3D1->SetColumns({TMiniaturasGrade::Coluna(),
                             {QStringLiteral("CODIGO"), QString(), 100},
                             {QStringLiteral("DESCRICAO"), QString(), 300},
                             {QStringLiteral("TIPO"), QString(), 56}});
    EvDBGrid3D1->SetDataSet(m_fObjImagem->cdsPesquisa());
    new TMiniaturasGrade(EvDBGrid3D1, 0, m_fObjImagem.get());
    Image1->OnDropFile = [this](const QString& caminho) { pSoltarArquivo(caminho); };
}

void TFrImagensSistema::quadrarPainel() {
    pnlPrincipal->setFixedWidth(pnlPrincipal->height());
}

void TFrImagensSistema::FormActivate() {
    quadrarPainel();
}

void TFrImagensSistema::btnNovoClick() {
    pDefineModo(QStringLiteral("NOVO"));
}

void TFrImagensSistema::btnPesquisarClick() {
    edtDescricaoDados->clear();
    pDefineModo(QStringLiteral("PESQUISAR"));
}

QUrl TFrImagensSistema::SiteAjuda() {
    const QUrl site(LerConfiguracaoInstalacao(QStringLiteral("AJUDA"), QStringLiteral("SITE"), QString()).trimmed());
    const QString esquema = site.scheme().toLower();
    if (!site.isValid() || site.host().isEmpty() ||
        (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
        return {};
    return site;
}

QUrl TFrImagensSistema::ManualLocal() {
    const QString pasta = platform::executableFolder();
    QStringList lugares{pasta + QStringLiteral("manual/index.html"),
                        pasta + QStringLiteral("../../share/pixadro/manual/index.html")};
#ifdef PIXADRO_MANUAL_DIR
    lugares << QStringLiteral(PIXADRO_MANUAL_DIR "/index.html");
#endif
    for (const QString& lugar : lugares) {
        if (QFileInfo(lugar).isFile())
            return QUrl::fromLocalFile(QFileInfo(lugar).canonicalFilePath());
    }
    return {};
}

void TFrImagensSistema::pAjuda(const QString& vCaminho, bool vManual) {
    PageControl1->setCurrentIndex(4);
    TLib lib;
    const bool internet = lib.FVerificaInternet();
    if (internet)
        lib.EmulatedIE(11900);
    QUrl site = SiteAjuda();
    if (site.isEmpty()) {
        // No site of the maker here: the manual comes with the program, with or without a connection.
        if (vManual) {
            const QUrl local = ManualLocal();
            if (!local.isEmpty())
                WebBrowser1->Navigate(local);
        }
        return;
    }
    if (!internet)
        return;
    site.setPath(vCaminho);
    site.setQuery(QString());
    site.setFragment(QString());
    WebBrowser1->Navigate(site);
}

void TFrImagensSistema::btnVideosClick() {
    pAjuda(QStringLiteral("/pixadro/index.html"), false);
}

void TFrImagensSistema::SpeedButton2Click() {
    pAjuda(QStringLiteral("/pixadro/manual.pdf"), true);
}

void TFrImagensSistema::btnFecharClick() {
    close();
}

void TFrImagensSistema::edtCodigoBtnClick() {
    // "PR" and "GP" open the product and product-group lookups; every other kind takes the code
    // as the operator types it.
    const QString sistema = codigoCombo(cbSistema);
    if (sistema == QLatin1String("PR"))
        pSelecionaProduto();
    else if (sistema == QLatin1String("GP"))
        pSelecionaGrupo();
}

void TFrImagensSistema::pSelecionaProduto() {
    tSelPesq sel;
    sel.SelProduto(dmPesquisa->cdsPesqProduto, TfrPesqProdutos::staticMetaObject, nullptr, QString());
    if (!sel.xCodPro.isEmpty()) {
        edtCodigo->setText(sel.xCodPro);
        edtDescricao->setText(sel.xDescPro);
    }
}

void TFrImagensSistema::pSelecionaGrupo() {
    platform::data::TClientDataSet& grupos = dmPesquisa->cdsPesqGrupoProdutos;
    TfrPesqGrupoProd dialogo;
    grupos.SetFiltered(false);
    grupos.SetFilter(QStringLiteral(" TIPO = 'GP'"));
    grupos.SetFiltered(true);
    struct SemFiltro {
        platform::data::TClientDataSet& ds;
        ~SemFiltro() { ds.SetFiltered(false); }
    } semFiltro{grupos};
    if (dialogo.exec() != QDialog::Accepted)
        return;
    if (grupos.Active() && !grupos.IsEmpty()) {
        edtCodigo->setText(grupos.FieldByName("CODIGO").AsString());
        edtDescricao->setText(grupos.FieldByName("NOME").AsString());
    } else {
        edtCodigo->setFocus();
    }
}

void TFrImagensSistema::btnAddFotoClick() {
    pDefineModo(QStringLiteral("ADDFOTO"));
    quadrarPainel();
    m_fObjImagem->ObjTratarImg()->Execute();
}

void TFrImagensSistema::pImagemCarregada() {
    btnCopiar->setEnabled(true);
    btnSalvar->setEnabled(true);
}

void TFrImagensSistema::btnAbrirClick() {
    m_fObjImagem->ObjTratarImg()->pAbrirImagem();
    // Also when the operator cancelled the file dialog.
    pImagemCarregada();
}

void TFrImagensSistema::pSoltarArquivo(const QString& vCaminho) {
    m_fObjImagem->ObjTratarImg()->pCarregarArquivo(vCaminho);
    pImagemCarregada();
}

void TFrImagensSistema::pMoverSelecao(int dx, int dy) {
    if (PageControl1->currentIndex() != 3 || !btnAbrir->isVisible() || !m_fObjImagem)
        return;
    m_fObjImagem->ObjTratarImg()->pMoverSelecao(dx, dy);
}

void TFrImagensSistema::pDefinirZoom(double vZoom) {
    Image1->SetZoom(std::clamp(vZoom, kZoomMinimo, kZoomMaximo));
    lblZoom->setText(QStringLiteral("%1 %").arg(qRound(Image1->Zoom() * 100)));
}

void TFrImagensSistema::pZoomAjustar() {
    const QSize figura = Image1->Picture().size();
    if (figura.isEmpty())
        return;
    const QSize vista = ScrollBox1->viewport()->size();
    // Never larger than its own size: fitting only shrinks a picture bigger than the view.
    pDefinirZoom(std::min({1.0, double(vista.width()) / figura.width(), double(vista.height()) / figura.height()}));
}

void TFrImagensSistema::pRolarArrastando() {
    // While a drag goes on near an edge of the view or beyond it, the view moves that way and the
    // selection follows the pointer, so a drag can cover the whole picture.
    QWidget* vista = ScrollBox1->viewport();
    const QPoint p = m_ponteiroNaVista;
    const int margem = 24;
    auto passo = [margem](int pos, int tamanho) {
        if (pos < margem)
            return -std::min(40, margem - pos);
        if (pos > tamanho - margem)
            return std::min(40, pos - (tamanho - margem));
        return 0;
    };
    const int dx = passo(p.x(), vista->width()), dy = passo(p.y(), vista->height());
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    const int antesH = h->value(), antesV = v->value();
    h->setValue(antesH + dx);
    v->setValue(antesV + dy);
    if (h->value() == antesH && v->value() == antesV)
        return;
    const QPoint naImagem = Image1->mapFrom(vista, p);
    QMouseEvent mover(QEvent::MouseMove, QPointF(naImagem), QPointF(Image1->mapToGlobal(naImagem)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Image1, &mover);
}

bool TFrImagensSistema::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_rolagem->start();
            break;
        case QEvent::MouseMove:
            m_ponteiroNaVista =
                Image1->mapTo(ScrollBox1->viewport(), static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            m_rolagem->stop();
            break;
        default:
            break;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Wheel &&
        (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        const int passos = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        if (passos != 0)
            pDefinirZoom(Image1->Zoom() * std::pow(1.25, passos));
        return true;
    }
    // A file dropped anywhere on the working area opens as "Abir Imagem" would.
    if (watched == ScrollBox1->viewport() && btnAbrir->isVisible()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() &&
                e->mimeData()->urls().first().isLocalFile()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() &&
                e->mimeData()->urls().first().isLocalFile()) {
                e->acceptProposedAction();
                pSoltarArquivo(e->mimeData()->urls().first().toLocalFile());
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrImagensSistema::btnCopiarClick() {
    btnCopiar->setEnabled(false);
    btnSalvar->setEnabled(true);
}

void TFrImagensSistema::btnWebCanClick() {
    if (!frWebCam) {
        // Kept for the rest of the run, so that its picture survives from one capture to the next.
        frWebCam = new TfrWebCam(this);
        connect(frWebCam, &QObject::destroyed, [] { frWebCam = nullptr; });
    }
    if (frWebCam->exec() != QDialog::Accepted)
        return;
    QImage bitmap = frWebCam->cxImage1->Picture();
    if (!bitmap.isNull())
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    TImagesnEditar* editor = m_fObjImagem->ObjTratarImg();
    editor->pAtribuirImagem(bitmap);
    editor->Execute();
    PageControl1->setCurrentIndex(3);
}

void TFrImagensSistema::btnVoltarClick() {
    pDefineModo(QStringLiteral("VOLTAR"));
}

void TFrImagensSistema::btnSalvarClick() {
    pSalvarImagem();
}

void TFrImagensSistema::btnCancelarClick() {
    pDefineModo(QStringLiteral("CANCELAR"));
}

void TFrImagensSistema::pDefineModo(const QString& vModo) {
    struct Modo {
        const char* nome;
        int pagina; // -1: unchanged
        int botoes; // pnlBotoes shown: 1, hidden: 0, unchanged: -1
        bool menu;  // btnNovo, btnPesquisar, btnFechar
        bool addFoto;
        bool salvar; // btnSalvar, btnCancelar
        bool edicao; // btnWebCan, btnAbrir, btnCopiar, btnVoltar shown
    };
    static const Modo modos[] = {
        {"NOVO", 1, 1, false, true, true, false},     {"PESQUISAR", 2, 0, true, false, false, false},
        {"SALVAR", 0, 0, true, false, false, false},  {"CANCELAR", 0, 0, true, false, false, false},
        {"ADDFOTO", 3, -1, false, false, true, true}, {"VOLTAR", 1, -1, false, true, true, false},
    };
    for (const Modo& m : modos) {
        if (vModo != QLatin1String(m.nome))
            continue;
        PageControl1->setCurrentIndex(m.pagina);
        if (m.botoes >= 0)
            pnlBotoes->setVisible(m.botoes == 1);
        // The help pages would cover the editing: they wait until the picture is saved or cancelled.
        for (QPushButton* b : {btnNovo, btnPesquisar, btnVideos, SpeedButton2, btnFechar})
            b->setEnabled(m.menu);
        btnAddFoto->setEnabled(m.addFoto);
        btnSalvar->setEnabled(m.salvar);
        btnCancelar->setEnabled(m.salvar);
        for (QPushButton* b : {btnWebCan, btnAbrir, btnCopiar, btnVoltar})
            b->setVisible(m.edicao);
        if (m.pagina == 1)
            cbSistema->setFocus();
        return;
    }
}

void TFrImagensSistema::pSalvarImagem() {
    m_fObjImagem->Setcodigo(edtCodigo->text());
    m_fObjImagem->Setdescricao(edtDescricaoImagem->text());
    m_fObjImagem->Settipo(codigoCombo(cbTipoImg));
    m_fObjImagem->Setsist(codigoCombo(cbSistema));
    const QByteArray jpeg = m_fObjImagem->ObjTratarImg()->Recorte();
    if (jpeg.isEmpty()) {
        platform::messages().Msg(platform::MsgStyle::Warning,
                                 QStringLiteral("Não há recorte para salvar. Abra uma imagem e arraste sobre ela para "
                                                "escolher a área que será salva."));
        return;
    }
    m_fObjImagem->Setimg(jpeg);
    if (m_fObjImagem->fCadastrar()) {
        pDefineModo(QStringLiteral("SALVAR"));
        pLimparImagens();
        platform::messages().ShowMessage(QStringLiteral("Registro salvo com sucesso!"));
    } else {
        platform::messages().Msg(platform::MsgStyle::Error,
                                 QStringLiteral("A imagem não foi salva. Nada foi alterado; tente novamente.\n\n") +
                                     m_fObjImagem->UltimoErro());
    }
}

void TFrImagensSistema::pLimparImagens() {
    edtDescricaoImagem->clear();
    Image1->ClearPicture();
    m_fObjImagem->ObjTratarImg()->pLimparRecorte();
    pMostrarTamanhoCopia();
}

void TFrImagensSistema::pMostrarTamanhoCopia() {
    const QByteArray& recorte = m_fObjImagem->ObjTratarImg()->Recorte();
    if (recorte.isEmpty() || !Image2->HasPicture()) {
        lblTamanhoCopia->clear();
        return;
    }
    // Stored as Base64: four characters for every three bytes.
    const qint64 armazenado = (recorte.size() + 2) / 3 * 4;
    lblTamanhoCopia->setText(
        QStringLiteral("Recorte: %1 x %2 pixels  ·  %3 KB ao salvar")
            .arg(Image2->Picture().width())
            .arg(Image2->Picture().height())
            .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(armazenado / 1024.0, 'f', 1)));
}

void TFrImagensSistema::SpeedButton1Click() {
    const QString sistema = codigoCombo(ComboBox1);
    if (sistema.isEmpty()) {
        platform::messages().ShowMessage(QStringLiteral("Defina um sistema."));
        return;
    }
    Image3->ClearPicture();
    m_fObjImagem->fPesquisar(edtDescricaoDados->text(), sistema);
}

void TFrImagensSistema::EvDBGrid3D1CellClick() {
    platform::data::TClientDataSet* cds = m_fObjImagem->cdsPesquisa();
    if (!cds->Active() || cds->IsEmpty())
        return;
    // The preview shows this row's picture or nothing, never the one shown before.
    Image3->ClearPicture();
    const QByteArray texto = m_fObjImagem->fLerImagem(cds->FieldByName("id").AsInteger());
    if (!texto.isEmpty())
        m_fObjImagem->ObjTratarImg()->pDecodeImg(Image3, texto);
}

void TFrImagensSistema::Excluir1Click() {
    platform::data::TClientDataSet* cds = m_fObjImagem->cdsPesquisa();
    if (!cds->Active() || cds->IsEmpty())
        throw platform::EDatabaseError(QStringLiteral("Não há imagem selecionada para excluir."));
    m_fObjImagem->FExcluir(QString::number(cds->FieldByName("id").AsInteger()));
    Image3->ClearPicture();
}

void TFrImagensSistema::pColarImagem() {
    if (PageControl1->currentIndex() != 3 || !btnAbrir->isVisible())
        return;
    const QMimeData* dados = QApplication::clipboard()->mimeData();
    TImagesnEditar* editor = m_fObjImagem->ObjTratarImg();
    if (dados && dados->hasImage()) {
        editor->pAtribuirImagem(qvariant_cast<QImage>(dados->imageData()));
    } else if (dados && dados->hasUrls() && !dados->urls().isEmpty() && dados->urls().first().isLocalFile()) {
        editor->pCarregarArquivo(dados->urls().first().toLocalFile());
    } else {
        platform::messages().Msg(platform::MsgStyle::Warning,
                                 QStringLiteral("A área de transferência não contém uma imagem."));
        return;
    }
    pImagemCarregada();
}
