#include "lookups/uSelPesq.h"

#include "common/uBiblioteca.h"
#include "lookups/uFrPesqMestre.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"
#include "platform/data/DataAccess.h"

#include <QComboBox>
#include <QLineEdit>

using platform::data::TClientDataSet;

bool tSelPesq::escolheu(QDialog& dialogo) {
    return dialogo.exec() == QDialog::Accepted;
}

void tSelPesq::SelProduto(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*, const QString& vUltPesq) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (auto* conteudo = dialogo->findChild<QLineEdit*>(QStringLiteral("edtConteudo")))
        conteudo->setText(vUltPesq);
    // OK with no current row reads empty values.
    if (escolheu(*dialogo) && vCds.Active()) {
        lerProduto(vCds);
        xEstoqueMin = platform::data::currencyOf(vCds, "ESTOQUE_MIM");
        xModelo = platform::data::textOf(vCds, "MODELO");
        xMarca = platform::data::textOf(vCds, "MARCA");
    } else {
        xCodPro.clear();
        xDescPro.clear();
        xUnidade.clear();
        xModelo.clear();
        xMarca.clear();
        xPcCusto = xPcUnit = xPercDesc = xVrDesconto = xEstoqueMin = xSaldoProd = fPcAtacado = Currency();
    }
}

void tSelPesq::SelCadastro(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*, const QString& vTipo,
                           const QString& vEmp) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (auto* tipo = dialogo->findChild<QComboBox*>(QStringLiteral("cboTipo"))) {
        tipo->setCurrentText(vTipo);
        tipo->setEnabled(true);
    }
    if (auto* emp = dialogo->findChild<QLineEdit*>(QStringLiteral("edtcodemp")))
        emp->setText(vEmp);
    if (escolheu(*dialogo)) {
        xCodCli = platform::data::textOf(vCds, "CODCAD");
        xNomeCLi = platform::data::textOf(vCds, "NOME");
        xfone = platform::data::textOf(vCds, "telefone");
        xCnpj = platform::data::textOf(vCds, "cnpj");
        xEndereco = platform::data::textOf(vCds, "ENDERECO");
        xPesqCompl = platform::data::textOf(vCds, "ENDCOMPL");
        xCidade = platform::data::textOf(vCds, "CIDADE");
        xCep = platform::data::textOf(vCds, "CEP");
        xNumero = platform::data::textOf(vCds, "NUMERO");
        xBairro = platform::data::textOf(vCds, "BAIRRO");
        xUf = platform::data::textOf(vCds, "UF");
        xCel = platform::data::textOf(vCds, "CELULAR");
        xCodTabPro = platform::data::textOf(vCds, "ID_TABPRECO");
    } else {
        for (QString* f :
             {&xCodCli, &xNomeCLi, &xEndereco, &xCidade, &xCep, &xNumero, &xBairro, &xUf, &xCel, &xCodTabPro})
            f->clear();
    }
}

void tSelPesq::SelBanco(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (escolheu(*dialogo)) {
        xPesqCodBanco = platform::data::textOf(vCds, "CODBANCO");
        xPesqNomBanco = platform::data::textOf(vCds, "NOMEBANCO");
    } else {
        xPesqCodBanco.clear();
        xPesqNomBanco.clear();
    }
}

void tSelPesq::SelMDF(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (escolheu(*dialogo)) {
        xNrMDf = platform::data::textOf(vCds, "NR_MDF");
        xChaveMdf = platform::data::textOf(vCds, "chave");
    }
}

void tSelPesq::PesqEndereco(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (auto* comFonte = dynamic_cast<TComDtsCadastro*>(dialogo.get()))
        comFonte->dtscadastro().DataSet = &vCds;
    if (escolheu(*dialogo)) {
        xPesqEndereco = platform::data::textOf(vCds, "ENDERECO");
        xPesqNumero = platform::data::textOf(vCds, "NUMERO");
        xPesqBairro = platform::data::textOf(vCds, "BAIRRO");
        xPesqCidade = platform::data::textOf(vCds, "CIDADE");
        xPesqUf = platform::data::textOf(vCds, "UF");
        xPesqCep = platform::data::textOf(vCds, "CEP");
        xPesqCompl = platform::data::textOf(vCds, "COMPLEMENTO");
    }
}

bool tSelPesq::fBuscaFabricante(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*, const QString& COD_PRO) {
    try {
        vCds.SetFiltered(false);
        vCds.Close();
        if (vCds.Params.Count() > 0)
            vCds.Params[0].SetAsString(COD_PRO);
        vCds.Open();
        if (vCds.IsEmpty())
            return false;
        std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
        if (!escolheu(*dialogo))
            return false;
        xCodigoFab = platform::data::textOf(vCds, "NUMERO");
        xMarcaFab = platform::data::textOf(vCds, "MARCA");
        xPrecoFab = platform::data::currencyOf(vCds, "PRECO");
        xCustoFab = platform::data::currencyOf(vCds, "CUSTO");
        xSaldoFav = platform::data::currencyOf(vCds, "SALDO");
        xCod_proFab = platform::data::textOf(vCds, "COD_PRO");
        xDescrFab = platform::data::textOf(vCds, "NOME_PRO");
        return true;
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fBuscaFabricante]:  ") +
                                         platform::errorMessage(e));
        return false;
    }
}

void tSelPesq::SelProdutoCodigo(TClientDataSet& vCds, const QString& vCodigo) {
    xCodPro.clear();
    xDescPro.clear();
    xUnidade.clear();
    xPcCusto = xPcUnit = xPercDesc = xVrDesconto = xEstoqueMin = xSaldoProd = Currency();
    xAplDesc = xIntegraEstoque = QStringLiteral("N");
    vCds.Close();
    const QString coluna = vCodigo.size() > 8 ? QStringLiteral("COD_BARRA") : QStringLiteral("codigo");
    vCds.SetCommandText(QStringLiteral("select codigo, descricao, preco, pc_custo, unidade, perc_desc, preco_promo, "
                                       "saldo, cod_barra, integra_et, apl_desc, preco_atacado from PRODUTO where "
                                       "ativo = 'S' and ") +
                        coluna + QStringLiteral(" = :CODIGO"));
    vCds.Params.ParamByName("CODIGO").SetAsString(vCodigo);
    vCds.Open();
    if (vCds.IsEmpty()) {
        platform::messages().ShowMessage(QStringLiteral("Produto não encontrado.Verifique!"));
        return;
    }
    lerProduto(vCds);
}

void tSelPesq::lerProduto(TClientDataSet& vCds) {
    xCodPro = platform::data::textOf(vCds, "codigo");
    xDescPro = platform::data::textOf(vCds, "descricao");
    xUnidade = platform::data::textOf(vCds, "UNIDADE");
    xPcCusto = platform::data::currencyOf(vCds, "PC_CUSTO");
    xPcUnit = platform::data::currencyOf(vCds, "PRECO");
    xPercDesc = platform::data::currencyOf(vCds, "PERC_DESC");
    xVrDesconto = platform::data::currencyOf(vCds, "PRECO_PROMO");
    xSaldoProd = platform::data::currencyOf(vCds, "SALDO");
    xCodbarra = platform::data::textOf(vCds, "COD_BARRA");
    xIntegraEstoque = platform::data::textOf(vCds, "INTEGRA_ET");
    xAplDesc = platform::data::textOf(vCds, "APL_DESC");
    fPcAtacado = platform::data::currencyOf(vCds, "PRECO_ATACADO");
}

QString tSelPesq::FBuscaNomeCadastro(int vCodigo, const QString& vTipo) {
    try {
        TCriaCds cria;
        cria.CriarCds();
        TClientDataSet& cds = ChainAux->cds;
        cds.Close();
        const bool comTipo = !vTipo.trimmed().isEmpty();
        cds.SetCommandText(QStringLiteral("select codcad, ID_TABPRECO, nome from cadastro where codcad = :CODCAD") +
                           (comTipo ? QStringLiteral(" and TIPO = :TIPO") : QString()));
        cds.Params.ParamByName("CODCAD").SetAsInteger(vCodigo);
        if (comTipo)
            cds.Params.ParamByName("TIPO").SetAsString(vTipo);
        cds.Open();
        xNomeCLi = cds.IsEmpty() ? QString() : platform::data::textOf(cds, "nome");
        xCodTabPro = cds.IsEmpty() ? QString() : platform::data::textOf(cds, "ID_TABPRECO");
        cds.Close();
        return xNomeCLi;
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fBuscaNomeCadastro]:  ") +
                                         platform::errorMessage(e));
        return QString();
    }
}
