#include "lookups/uFrPesqProdutos.h"

#include "common/uFuncoes.h"
#include "connection/uDmConexao.h"
#include "lookups/uFrColunas.h"
#include "lookups/uFrComentatios.h"
#include "platform/core/Errors.h"
#include "platform/core/TextHelpers.h"
#include "platform/data/DataAccess.h"
#include "platform/widgets/Application.h"
#include "receivables/uDmRegras.h"
#include "registry/uDmPesquisa.h"
#include "registry/uSql.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

using platform::data::TClientDataSet;
using platform::widgets::Guarded;

namespace {

const QString kLayout = QStringLiteral("GridFormPesqProd");

// The columns every product search reads.
const QString kSelecao = QStringLiteral(
    " select a.ID, a.CODIGO, a.ESTOQUE_MIM, a.COD_BARRA, a.COD_REDUZ, a.descr_reduz,a.ult_pccusto,a.localizacao,"
    "a.obs,a.COD_GRUPO, a.DESCRICAO, a.PC_CUSTO, a.PRECO,  a.SALDO,a.redu7,a.redu12,a.redu18,a.TIPO_PROD, "
    "a.UNIDADE, a.NCM, a.ORIGEM, a.TRIB_ICMS, a.MARCA, a.MODELO, a.ENCOMENDA, a.APL_DESC, a.NR_INTEG, "
    "a.INTEGRA_ET, a.TIPO_ALIQ,  a.COMISSAO,a.PESO_BRUTO,a.perc_icms,a.nr_serie,a.marg_contr,a.status,a.validade,"
    "a.preco_promo,a.validade_promo,a.retorno,a.PESO_LIQ, a.IPI, a.MOD_PIS, a.MOD_COFINS, a.ALIQ_CRED, a.CFOP, "
    "a.saldo_pd,a.saldo_pc,a.perc_subs,a.saldo_inv,a.reserva,a.ativo,a.codanp,a.LOCALIZACAO,a.Cest,a.PERC_DESC,"
    "a.obs,MARG_CONTR,a.CUSTO_MEDIO,a.ULT_PCCUSTO,a.PRECO_ATACADO, a.COD_ORIGINAL from PRODUTO a ");

const QString kFabricante = QStringLiteral(
    "select fab.numero, fab.marca,a.ID, a.CODIGO, a.ESTOQUE_MIM, a.COD_BARRA, a.COD_REDUZ, a.descr_reduz,"
    "a.ult_pccusto,a.localizacao,a.obs,a.COD_GRUPO, a.DESCRICAO, a.PC_CUSTO, a.PRECO,a.SALDO,a.redu7,a.redu12,"
    "a.redu18,a.TIPO_PROD, a.UNIDADE, a.NCM, a.ORIGEM, a.TRIB_ICMS, a.MARCA, a.MODELO, a.ENCOMENDA, a.APL_DESC, "
    "a.NR_INTEG, a.INTEGRA_ET, a.TIPO_ALIQ,a.COMISSAO,a.PESO_BRUTO,a.perc_icms,a.nr_serie,a.marg_contr,a.status,"
    "a.validade,a.preco_promo,a.validade_promo,a.retorno,a.PESO_LIQ, a.IPI, a.MOD_PIS, a.MOD_COFINS, a.ALIQ_CRED, "
    "a.CFOP,a.saldo_pd,a.saldo_pc,a.perc_subs,a.saldo_inv,a.reserva,a.ativo,a.codanp,a.LOCALIZACAO,a.Cest,"
    "a.PERC_DESC,a.obs,MARG_CONTR,a.CUSTO_MEDIO,a.ULT_PCCUSTO,a.PRECO_ATACADO from fabricantes fab inner join "
    "PRODUTO a on (fab.cod_pro = a.codigo)");

QRadioButton* radio(const QString& nome, const QString& texto, QWidget* pai) {
    auto* r = new QRadioButton(texto, pai);
    r->setObjectName(nome);
    return r;
}

} // namespace

TfrPesqProdutos::TfrPesqProdutos(QWidget* parent) : TfrPesqMestre(parent) {
    setWindowTitle(QStringLiteral("Pesquisa - Produtos"));
    btnPesquisar->setText(QStringLiteral("Pesquisa"));
    btnPesquisar->setToolTip(QStringLiteral("Pesquisar produto"));

    auto* opcoes = new QWidget(pnlTopo);
    auto* grade = new QGridLayout(opcoes);
    grade->setContentsMargins(0, 0, 0, 0);
    rbCodigo = radio(QStringLiteral("rbCodigo"), QStringLiteral("[F2] Código"), opcoes);
    rbDescricao = radio(QStringLiteral("rbDescricao"), QStringLiteral("[F3] Descrição"), opcoes);
    rbCdBarra = radio(QStringLiteral("rbCdBarra"), QStringLiteral("[F4] Código de Barra"), opcoes);
    rbFabricante = radio(QStringLiteral("rbFabricante"), QStringLiteral("[F5] Código do Fabricante"), opcoes);
    rbProduto = radio(QStringLiteral("rbProduto"), QStringLiteral("Produto"), opcoes);
    rbMatPrima = radio(QStringLiteral("rbMatPrima"), QStringLiteral("Matéria Prima"), opcoes);
    rbInicio = radio(QStringLiteral("rbInicio"), QStringLiteral("Do inicío"), opcoes);
    rbparte = radio(QStringLiteral("rbparte"), QStringLiteral("Qualquer parte"), opcoes);
    ckIncremental = new QCheckBox(QStringLiteral("Pesquisa Incremental"), opcoes);
    ckIncremental->setObjectName(QStringLiteral("ckIncremental"));
    ckIncremental->setChecked(true);
    auto* modos = new QButtonGroup(this);
    for (QRadioButton* r : {rbCodigo, rbDescricao, rbCdBarra, rbFabricante})
        modos->addButton(r);
    auto* tipos = new QButtonGroup(this);
    tipos->addButton(rbProduto);
    tipos->addButton(rbMatPrima);
    auto* posicoes = new QButtonGroup(this);
    posicoes->addButton(rbInicio);
    posicoes->addButton(rbparte);
    rbProduto->setChecked(true);
    rbInicio->setChecked(true);
    grade->addWidget(rbCodigo, 0, 0);
    grade->addWidget(rbDescricao, 0, 1);
    grade->addWidget(rbCdBarra, 0, 2);
    grade->addWidget(rbFabricante, 0, 3);
    grade->addWidget(rbProduto, 1, 0);
    grade->addWidget(rbMatPrima, 1, 1);
    grade->addWidget(rbInicio, 1, 2);
    grade->addWidget(rbparte, 1, 3);
    grade->addWidget(ckIncremental, 1, 4);
    auto* topo = static_cast<QBoxLayout*>(pnlTopo->layout());
    auto* coluna = new QVBoxLayout;
    topo->removeWidget(edtConteudo);
    coluna->addWidget(edtConteudo);
    coluna->addWidget(opcoes);
    topo->insertLayout(0, coluna, 1);

    edtTabela = new QLineEdit(this);
    edtTabela->setObjectName(QStringLiteral("edtTabela"));
    edtTabela->hide();
    lblTipo = new QLabel(QStringLiteral("lblTipo"), this);
    lblTipo->setObjectName(QStringLiteral("lblTipo"));
    lblTipo->hide();

    pnlApl = new QFrame(this);
    pnlApl->setObjectName(QStringLiteral("pnlApl"));
    EvDBGrid3D2 = new platform::widgets::TDataGrid(pnlApl);
    EvDBGrid3D2->setObjectName(QStringLiteral("EvDBGrid3D2"));
    EvDBGrid3D2->SetDataSet(&dmPesquisa->cdsPesqApli);
    EvDBGrid3D2->SetColumns({{QStringLiteral("OBS"), QStringLiteral("Aplicação"), 600}});
    EvDBGrid3D2->setMaximumHeight(110);
    auto* apl = new QVBoxLayout(pnlApl);
    apl->setContentsMargins(0, 0, 0, 0);
    apl->addWidget(EvDBGrid3D2);
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, pnlApl);
    escolheComEnter(EvDBGrid3D2);

    dtsPesquisa.DataSet = &dmPesquisa->cdsPesqProduto;
    EvDBGrid3D1->SetDataSource(&dtsPesquisa);
    EvDBGrid3D1->SetColumns({{QStringLiteral("CODIGO"), QStringLiteral("Código"), 60},
                             {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 330},
                             {QStringLiteral("PRECO"), QStringLiteral("Preço"), 80},
                             {QStringLiteral("SALDO"), QStringLiteral("Saldo"), 80}});
    EvDBGrid3D1->OnTitleClick = [this](int c) { ordenar(EvDBGrid3D1, c); };
    EvDBGrid3D2->OnTitleClick = [this](int c) { ordenar(EvDBGrid3D2, c); };
    InserirComentario = menuGridPesquisa->addAction(QStringLiteral("Inserir Comentário"));
    InserirComentario->setObjectName(QStringLiteral("InserirComentario"));

    imgProduto = new QLabel(this);
    imgProduto->setObjectName(QStringLiteral("imgProduto"));
    imgProduto->setFixedSize(200, 200);
    imgProduto->setAlignment(Qt::AlignCenter);
    imgProduto->setFrameShape(QFrame::StyledPanel);
    {
        auto* principal = static_cast<QVBoxLayout*>(layout());
        const int at = principal->indexOf(EvDBGrid3D1);
        principal->removeWidget(EvDBGrid3D1);
        auto* linha = new QHBoxLayout;
        linha->addWidget(EvDBGrid3D1, 1);
        linha->addWidget(imgProduto, 0, Qt::AlignTop);
        principal->insertLayout(at, linha, 1);
    }
    connect(EvDBGrid3D1->DataModel(), &platform::data::TDataSetModel::currentRowChanged, this,
            [this] { Guarded(this, &TfrPesqProdutos::mostrarFoto)(); });

    connect(btnPesquisar, &QToolButton::clicked, this, Guarded(this, &TfrPesqProdutos::btnPesquisarClick));
    btnPesquisar->installEventFilter(this);
    btnOK->installEventFilter(this);
    connect(edtConteudo, &QLineEdit::textChanged, this, [this] {
        if (isVisible())
            Guarded(this, &TfrPesqProdutos::acPesquisa)();
    });
    for (QRadioButton* r : {rbCodigo, rbDescricao, rbCdBarra, rbFabricante})
        connect(r, &QRadioButton::clicked, edtConteudo, [this] { edtConteudo->setFocus(); });
    const std::pair<Qt::Key, QRadioButton*> atalhos[] = {
        {Qt::Key_F2, rbCodigo}, {Qt::Key_F3, rbDescricao}, {Qt::Key_F4, rbCdBarra}, {Qt::Key_F5, rbFabricante}};
    for (const auto& [tecla, r] : atalhos) {
        auto* atalho = new QShortcut(QKeySequence(tecla), this);
        connect(atalho, &QShortcut::activated, r, [r = r] { r->setChecked(true); });
    }
    connect(InserirColuna, &QAction::triggered, this, Guarded([this] {
                pAdicionarColunas(TfrColunas::staticMetaObject, EvDBGrid3D1, QStringLiteral("PRODUTO"));
            }));
    connect(DeletarColuna, &QAction::triggered, this, Guarded([this] { pDeletarColuna(EvDBGrid3D1); }));
    connect(SalvarConfiguracao, &QAction::triggered, this, Guarded(this, &TfrPesqProdutos::SalvarConfiguracaoClick));
    connect(InserirComentario, &QAction::triggered, this, Guarded(this, &TfrPesqProdutos::InserirComentarioClick));
    connect(EvDBGrid3D2, &QAbstractItemView::doubleClicked, this, Guarded(this, &TfrPesqProdutos::EvDBGrid3D2DblClick));
    resize(760, 520);
}

TfrPesqProdutos::~TfrPesqProdutos() = default;

void TfrPesqProdutos::FormShow() {
    TfrPesqMestre::FormShow();
    // The notes grid paints its current row as the results grid does.
    EvDBGrid3D2->SetColorActiveRow(EvDBGrid3D1->ColorActiveRow());
    dmPesquisa->cdsPesqProduto.Close();
    pCarregarGrid(EvDBGrid3D1, kLayout);
    if (fLerConfig(QStringLiteral("SISTEMA"), QStringLiteral("SISTVENDA")) != QLatin1String("DOZARIRIDA"))
        pnlApl->hide();
    if (fLerConfig(QStringLiteral("PRODUTOS"), QStringLiteral("PESQPADRAO")) == QLatin1String("MP"))
        rbMatPrima->setChecked(true);
    else
        rbProduto->setChecked(true);
    if (fLerConfig(QStringLiteral("PRODUTOS"), QStringLiteral("TIPOPESQUISA")) == QLatin1String("PARTE"))
        rbparte->setChecked(true);
    else
        rbInicio->setChecked(true);
    if (lblTipo->text() == QLatin1String("Barra"))
        rbCdBarra->setChecked(true);
    else
        rbDescricao->setChecked(true);
    if (!edtConteudo->text().isEmpty())
        acPesquisa();
    edtConteudo->setFocus();
}

void TfrPesqProdutos::acPesquisa() {
    TClientDataSet& cds = dmPesquisa->cdsPesqProduto;
    try {
        QString sql;
        QStringList condicoes;
        platform::data::ParamTexts valores;
        QString ordem = QStringLiteral("DESCRICAO");
        const QString texto = edtConteudo->text();
        // A price table chosen by the caller ("code-type"): an order's table prices the products.
        const QStringList tabela = edtTabela->text().split(u'-');
        const bool porTabela =
            fLerConfig(QStringLiteral("PRODUTOS"), QStringLiteral("TABPRECOPEDIDO")) == QLatin1String("SIM") &&
            tabela.value(1) == QLatin1String("PD");
        tSqlPesquisa sqls;
        const bool fabricante = !texto.isEmpty() && !texto.contains(u'%') && rbFabricante->isChecked();

        if (fabricante) {
            // The manufacturer's reference alone decides: active or not, product or raw material.
            sql = kFabricante;
            sql.chop(1);
            sql += QStringLiteral(" and fab.numero = :NUMERO)");
            valores.push_back({QStringLiteral("NUMERO"), texto});
            ordem = QStringLiteral("fab.numero");
        } else {
            if (porTabela) {
                // The builder's text already holds the activity condition and its parameter.
                sql = sqls.fBuscaProdutoTabela(tabela.value(0));
            } else {
                sql = kSelecao;
                condicoes << QStringLiteral("a.ATIVO = 'S'");
            }
            condicoes << (rbProduto->isChecked() ? QStringLiteral("a.TIPO_PROD = 'PR'")
                                                 : QStringLiteral("a.TIPO_PROD = 'MP'"));
            if (texto.contains(u'%')) {
                int n = 0;
                for (const QString& parte : texto.split(u'%', Qt::SkipEmptyParts)) {
                    const QString p = QStringLiteral("PARTE%1").arg(n++);
                    condicoes << fCondicaoPadrao(QStringLiteral("a.descricao"), p);
                    valores.push_back({p, fPadraoContem(parte)});
                }
            } else if (!texto.isEmpty() && rbCodigo->isChecked()) {
                condicoes << fCondicaoPadrao(QStringLiteral("a.CODIGO"), QStringLiteral("CONTEUDO"));
                valores.push_back({QStringLiteral("CONTEUDO"), fPadraoContem(texto)});
                ordem = QStringLiteral("a.CODIGO");
            } else if (!texto.isEmpty() && rbDescricao->isChecked()) {
                condicoes << fCondicaoPadrao(QStringLiteral("a.DESCRICAO"), QStringLiteral("CONTEUDO"));
                valores.push_back(
                    {QStringLiteral("CONTEUDO"), rbparte->isChecked() ? fPadraoContem(texto) : fPadraoComeca(texto)});
                ordem = QStringLiteral("a.DESCRICAO");
            } else if (!texto.isEmpty() && rbCdBarra->isChecked()) {
                condicoes << fCondicaoPadrao(QStringLiteral("a.COD_BARRA"), QStringLiteral("CONTEUDO"));
                valores.push_back({QStringLiteral("CONTEUDO"), fPadraoComeca(platform::Trim(texto))});
                ordem = QStringLiteral("a.COD_BARRA");
            }
            sql += (porTabela ? QStringLiteral(" and ") : QStringLiteral("where ")) +
                   condicoes.join(QStringLiteral(" and "));
        }
        sql += QStringLiteral(" order by ") + ordem;

        cds.Close();
        cds.SetCommandText(sql);
        if (porTabela && !fabricante)
            sqls.pAplicaParametros(cds.Params);
        platform::data::setParamsAsString(cds.Params, valores);
        cds.Open();
        for (const char* campo : {"PC_CUSTO", "PRECO"})
            if (platform::data::TField* f = cds.FindField(QString::fromLatin1(campo)))
                pFormataCampoValor(*f);
        fDestroiIndiceColunas(cds);
        fCriaIndiceColunas(cds);
        pnlTotal->setText(TextoTotal(cds.RecordCount()));
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro ao realizar pesquisa:  ") + platform::errorMessage(e));
    }
}

void TfrPesqProdutos::mostrarFoto() {
    TClientDataSet& cds = dmPesquisa->cdsPesqProduto;
    const QString codigo = cds.Active() && !cds.IsEmpty() ? cds.FieldByName("CODIGO").AsString() : QString();
    if (m_fotoLida && codigo == m_codigoDaFoto)
        return;
    m_fotoLida = true;
    m_codigoDaFoto = codigo;
    imgProduto->clear();
    const QImage foto = dmPesquisa->fImagemPrincipalProduto(codigo);
    if (!foto.isNull())
        imgProduto->setPixmap(QPixmap::fromImage(
            foto.scaled(imgProduto->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfrPesqProdutos::btnPesquisarClick() {
    acPesquisa();
    EvDBGrid3D1->setFocus();
}

void TfrPesqProdutos::ordenar(platform::widgets::TDataGrid* grade, int coluna) {
    const auto colunas = grade->Columns();
    if (coluna >= 0 && size_t(coluna) < colunas.size())
        fOrganizaColunas(dmPesquisa->cdsPesqProduto, colunas[size_t(coluna)].FieldName);
}

void TfrPesqProdutos::SalvarConfiguracaoClick() {
    pSalvarGrid(EvDBGrid3D1, kLayout);
    msg.Information(QStringLiteral("Configurações salvas."));
}

void TfrPesqProdutos::InserirComentarioClick() {
    TClientDataSet& cds = dmPesquisa->cdsPesqProduto;
    if (!cds.Active() || cds.IsEmpty()) {
        msg.Warning(QStringLiteral("Selecione um produto."));
        return;
    }
    pAbrirComentarios(TfrComentarios::staticMetaObject, frComentarios, cds.FieldByName("NR_INTEG").AsString(),
                      cds.FieldByName("CODIGO").AsString(), cds.FieldByName("DESCRICAO").AsString());
}

void TfrPesqProdutos::EvDBGrid3D2DblClick() {
    TClientDataSet& notas = dmPesquisa->cdsPesqApli;
    if (notas.Active() && !notas.IsEmpty())
        platform::messages().ShowMessage(notas.FieldByName("OBS").AsString());
}

bool TfrPesqProdutos::eventFilter(QObject* watched, QEvent* event) {
    // Leaving a text that is not empty with incremental search on goes to the results; so does leaving the
    // search button or the hidden OK button.
    if (event->type() == QEvent::FocusOut && isVisible()) {
        const bool texto = watched == edtConteudo && !edtConteudo->text().isEmpty() && ckIncremental->isChecked();
        if (texto || watched == btnPesquisar || watched == btnOK)
            EvDBGrid3D1->setFocus();
    }
    return TfrPesqMestre::eventFilter(watched, event);
}

void TfrPesqProdutos::done(int result) {
    fDestroiIndiceColunas(dmPesquisa->cdsPesqProduto);
    TfrPesqMestre::done(result);
}
