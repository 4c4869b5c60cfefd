#include "lookups/uFrPesqMestre.h"

#include "common/uBiblioteca.h"
#include "lookups/uFrColunas.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Errors.h"
#include "platform/data/DataAccess.h"
#include "platform/widgets/Application.h"
#include "receivables/uDmRegras.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

using platform::data::TClientDataSet;
using platform::widgets::Guarded;

TfrPesqMestre::TfrPesqMestre(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    pnlTopo = new QFrame(this);
    pnlTopo->setObjectName(QStringLiteral("pnlTopo"));
    edtConteudo = new QLineEdit(pnlTopo);
    edtConteudo->setObjectName(QStringLiteral("edtConteudo"));
    btnPesquisar = new QToolButton(pnlTopo);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    btnPesquisar->setText(QStringLiteral("Pesquisar"));
    btnPesquisar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnPesquisar->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    auto* topo = new QHBoxLayout(pnlTopo);
    topo->addWidget(edtConteudo, 1);
    topo->addWidget(btnPesquisar);

    EvDBGrid3D1 = new platform::widgets::TDataGrid(this);
    EvDBGrid3D1->setObjectName(QStringLiteral("EvDBGrid3D1"));
    EvDBGrid3D1->setContextMenuPolicy(Qt::CustomContextMenu);
    menuGridPesquisa = new QMenu(this);
    menuGridPesquisa->setObjectName(QStringLiteral("menuGridPesquisa"));
    InserirColuna = menuGridPesquisa->addAction(QStringLiteral("Inserir Coluna"));
    InserirColuna->setObjectName(QStringLiteral("InserirColuna"));
    DeletarColuna = menuGridPesquisa->addAction(QStringLiteral("Deletar Coluna"));
    DeletarColuna->setObjectName(QStringLiteral("DeletarColuna"));
    SalvarConfiguracao = menuGridPesquisa->addAction(QStringLiteral("Salvar Configuração"));
    SalvarConfiguracao->setObjectName(QStringLiteral("SalvarConfiguracao"));
    menuGridPesquisa->addSeparator();
    connect(EvDBGrid3D1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!menuGridPesquisa->actions().isEmpty())
            menuGridPesquisa->popup(EvDBGrid3D1->viewport()->mapToGlobal(pos));
    });

    pnlTotal = new QLabel(this);
    pnlTotal->setObjectName(QStringLiteral("pnlTotal"));
    pnlTotal->setFrameShape(QFrame::Panel);
    pnlTotal->setFrameShadow(QFrame::Sunken);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    btnOK->hide();
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTopo);
    layout->addWidget(EvDBGrid3D1, 1);
    layout->addWidget(pnlTotal);

    // Typed letters go in as capitals.
    connect(edtConteudo, &QLineEdit::textEdited, edtConteudo, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = edtConteudo->cursorPosition();
            edtConteudo->setText(upper);
            edtConteudo->setCursorPosition(pos);
        }
    });
    edtConteudo->installEventFilter(this);
    escolheComEnter(EvDBGrid3D1);
    connect(EvDBGrid3D1, &QAbstractItemView::doubleClicked, btnOK, &QPushButton::click);
}

TfrPesqMestre::~TfrPesqMestre() = default;

QString TfrPesqMestre::TextoTotal(int registros) {
    if (registros <= 0)
        return QStringLiteral("Nenhum registro encontrado.");
    if (registros == 1)
        return QStringLiteral("1 Registro encontrado.");
    return QString::number(registros) + QStringLiteral(" Registros encontrados.");
}

void TfrPesqMestre::escolheComEnter(QWidget* grid) {
    grid->installEventFilter(this);
}

void TfrPesqMestre::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_mostrado) {
        m_mostrado = true;
        Guarded(this, &TfrPesqMestre::FormShow)();
    }
}

void TfrPesqMestre::FormShow() {
    Lib.DefinePadraoGrid(EvDBGrid3D1);
}

bool TfrPesqMestre::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtConteudo) {
                EvDBGrid3D1->setFocus();
                return true;
            }
            if (qobject_cast<platform::widgets::TDataGrid*>(watched)) {
                btnOK->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- shared routines -----------------------------------------------------------------------------------

int fCriaIndiceColunas(TClientDataSet& vCds) {
    try {
        for (int i = 0; i < vCds.FieldCount(); ++i) {
            const QString campo = vCds.Fields(i).FieldName();
            vCds.IndexDefs.Add(QStringLiteral("a") + campo, campo, 0);
            vCds.IndexDefs.Add(QStringLiteral("d") + campo, campo, platform::data::ixDescending);
        }
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fCriaIndiceColunas]:  ") +
                                         platform::errorMessage(e));
    }
    return 0;
}

int fDestroiIndiceColunas(TClientDataSet& vCds) {
    try {
        vCds.IndexDefs.Clear();
        vCds.SetIndexName(QString());
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fDestroiIndiceColunas]:  ") +
                                         platform::errorMessage(e));
    }
    return 0;
}

int fOrganizaColunas(TClientDataSet& vCds, const QString& vCampo) {
    try {
        const QString ascendente = QStringLiteral("a") + vCampo;
        vCds.SetIndexName(vCds.IndexName() != ascendente ? ascendente : QStringLiteral("d") + vCampo);
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fOrganizaColunas]:  ") +
                                         platform::errorMessage(e));
    }
    return 0;
}

namespace {
// Opens the auxiliary dataset on PESQUISAS with a text whose parameters are the given name/value pairs.
TClientDataSet& abrirPesquisas(const QString& vSql, const platform::data::ParamTexts& vValores) {
    TClientDataSet& cds = ChainAux->cds;
    cds.Close();
    cds.SetCommandText(vSql);
    platform::data::setParamsAsString(cds.Params, vValores);
    cds.Open();
    return cds;
}
} // namespace

void fPreencheCombo(const QString& vPesquisa, QComboBox* vCombo) {
    try {
        if (vCombo->count() > 0)
            return;
        TCriaCds cria;
        cria.CriarCds();
        TClientDataSet& cds = abrirPesquisas(QStringLiteral("select NOMECAMPO from PESQUISAS where NOME_PESQUISA = "
                                                            ":NOME_PESQUISA and PESQ = 'S' order by NOMECAMPO"),
                                             {{QStringLiteral("NOME_PESQUISA"), vPesquisa}});
        vCombo->addItem(QString());
        for (cds.First(); !cds.Eof(); cds.Next())
            vCombo->addItem(cds.FieldByName("NOMECAMPO").AsString());
        cds.Close();
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fPreencheCombo]: ") +
                                         platform::errorMessage(e));
    }
}

namespace {
QString escapado(const QString& texto) {
    QString e;
    for (const QChar c : texto) {
        if (c == u'\\' || c == u'%' || c == u'_')
            e += u'\\';
        e += c;
    }
    return e;
}
} // namespace

QString fCondicaoPadrao(const QString& vColuna, const QString& vParametro) {
    return vColuna + QStringLiteral(" like :") + vParametro + QStringLiteral(" escape '\\'");
}

QString fPadraoComeca(const QString& vTexto) {
    return escapado(vTexto) + u'%';
}

QString fPadraoContem(const QString& vTexto) {
    return u'%' + escapado(vTexto) + u'%';
}

void pAdicionarColunas(const QMetaObject& vClasse, platform::widgets::TDataGrid* vGrid, const QString& vPesquisa) {
    TClientDataSet& colunas = dmRegras->cdsColunas;
    colunas.Close();
    colunas.CreateDataSet();
    {
        TCriaCds cria;
        cria.CriarCds();
        TClientDataSet& cds =
            abrirPesquisas(QStringLiteral("select CAMPO, NOMECAMPO from PESQUISAS where "
                                          "NOME_PESQUISA = :NOME_PESQUISA and TELA = 'S' order by ID"),
                           {{QStringLiteral("NOME_PESQUISA"), vPesquisa}});
        for (cds.First(); !cds.Eof(); cds.Next()) {
            colunas.Append();
            colunas.FieldByName("CAMPO").SetAsString(cds.FieldByName("CAMPO").AsString());
            colunas.FieldByName("DESCRICAO").SetAsString(cds.FieldByName("NOMECAMPO").AsString());
            colunas.Post();
        }
        cds.Close();
    }
    colunas.First();
    vGridDestino = vGrid;
    struct Esquece {
        ~Esquece() { vGridDestino = nullptr; }
    } esquece;
    fCriarDialogo(vClasse)->exec();
}

void pCarregarGrid(platform::widgets::TDataGrid* vGrid, const QString& vNome) {
    const QString arquivo = platform::gridLayoutPath(vNome + QStringLiteral(".txt"));
    if (QFile::exists(arquivo))
        vGrid->LoadColumns(arquivo);
}

void pSalvarGrid(platform::widgets::TDataGrid* vGrid, const QString& vNome) {
    if (!vGrid->SaveColumns(platform::gridLayoutPath(vNome + QStringLiteral(".txt"))))
        throw platform::Exception(QStringLiteral("Não foi possível gravar o arquivo %1.txt.").arg(vNome));
}
