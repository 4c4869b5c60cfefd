#include "lookups/uFrPesqGrupoProd.h"

#include "platform/core/Errors.h"
#include "platform/widgets/Application.h"
#include "registry/uDmPesquisa.h"

#include <QBoxLayout>

using platform::widgets::Guarded;

TfrPesqGrupoProd::TfrPesqGrupoProd(QWidget* parent) : TfrPesqMestre(parent) {
    setWindowTitle(QStringLiteral("Pesquisa - Grupo de Produtos"));
    lblPesquisar = new QLabel(QStringLiteral("Pesquisar:"), pnlTopo);
    lblPesquisar->setObjectName(QStringLiteral("lblPesquisar"));
    cboCampos = new QComboBox(pnlTopo);
    cboCampos->setObjectName(QStringLiteral("cboCampos"));
    cboCampos->setEditable(true);
    cboCampos->setMinimumWidth(160);
    lblConteudo = new QLabel(QStringLiteral("Conteúdo:"), pnlTopo);
    lblConteudo->setObjectName(QStringLiteral("lblConteudo"));
    auto* topo = static_cast<QBoxLayout*>(pnlTopo->layout());
    topo->insertWidget(0, lblPesquisar);
    topo->insertWidget(1, cboCampos);
    topo->insertWidget(2, lblConteudo);
    btnPesquisar->setToolTip(QStringLiteral("Pesquisar registro"));
    // No popup menu on this grid.
    menuGridPesquisa->clear();
    EvDBGrid3D1->SetDataSource(&dmPesquisa->dtsPesqGrupoProdutos);
    EvDBGrid3D1->SetColumns({{QStringLiteral("CODIGO"), QStringLiteral("Código"), 60},
                             {QStringLiteral("NOME"), QStringLiteral("Nome"), 340},
                             {QStringLiteral("PERC_COMI"), QStringLiteral("% Comissão"), 85}});
    EvDBGrid3D1->OnTitleClick = [this](int coluna) {
        if (platform::data::TField* f = EvDBGrid3D1->ColumnField(coluna))
            fOrganizaColunas(dmPesquisa->cdsPesqGrupoProdutos, f->FieldName());
    };
    connect(btnPesquisar, &QToolButton::clicked, this, Guarded(this, &TfrPesqGrupoProd::btnPesquisarClick));
    resize(560, 420);

    fDestroiIndiceColunas(dmPesquisa->cdsPesqGrupoProdutos);
    fCriaIndiceColunas(dmPesquisa->cdsPesqGrupoProdutos);
}

TfrPesqGrupoProd::~TfrPesqGrupoProd() = default;

void TfrPesqGrupoProd::FormShow() {
    TfrPesqMestre::FormShow();
    dmPesquisa->cdsPesqGrupoProdutos.Close();
    fPreencheCombo(QStringLiteral("GRUPOPROD"), cboCampos);
    edtConteudo->setFocus();
}

void TfrPesqGrupoProd::btnPesquisarClick() {
    platform::data::TClientDataSet& cds = dmPesquisa->cdsPesqGrupoProdutos;
    try {
        QString sql = QStringLiteral("select *  from GRUPOPROD");
        const bool comCampo = !cboCampos->currentText().isEmpty();
        if (comCampo) {
            // The column comes from the search configuration, never from what was typed.
            const QString campo = fColunaPesquisa(fDefineCampo(QStringLiteral("GRUPOPROD"), cboCampos->currentText()));
            sql += QStringLiteral(" where ") + fCondicaoPadrao(campo, QStringLiteral("CONTEUDO"));
        }
        cds.Close();
        cds.SetCommandText(sql);
        if (comCampo)
            cds.Params.ParamByName("CONTEUDO").SetAsString(fPadraoComeca(edtConteudo->text()));
        cds.Open();
        pnlTotal->setText(TextoTotal(cds.RecordCount()));
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro ao realizar pesquisa:  ") + platform::errorMessage(e));
    }
}

void TfrPesqGrupoProd::done(int result) {
    fDestroiIndiceColunas(dmPesquisa->cdsPesqGrupoProdutos);
    TfrPesqMestre::done(result);
}
