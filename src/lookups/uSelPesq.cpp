#include "lookups/uSelPesq.h"

#include "common/uBiblioteca.h"
#include "lookups/uFrPesqMestre.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"

#include <QComboBox>
#include <QLineEdit>

using platform::data::TClientDataSet;

namespace {
QString texto(TClientDataSet& cds, const char* campo) {
    return cds.FieldByName(QString::fromLatin1(campo)).AsString();
}
platform::Currency dinheiro(TClientDataSet& cds, const char* campo) {
    return cds.FieldByName(QString::fromLatin1(campo)).AsCurrency();
}
} // namespace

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
        xEstoqueMin = dinheiro(vCds, "ESTOQUE_MIM");
        xModelo = texto(vCds, "MODELO");
        xMarca = texto(vCds, "MARCA");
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
        xCodCli = texto(vCds, "CODCAD");
        xNomeCLi = texto(vCds, "NOME");
        xfone = texto(vCds, "telefone");
        xCnpj = texto(vCds, "cnpj");
        xEndereco = texto(vCds, "ENDERECO");
        xPesqCompl = texto(vCds, "ENDCOMPL");
        xCidade = texto(vCds, "CIDADE");
        xCep = texto(vCds, "CEP");
        xNumero = texto(vCds, "NUMERO");
        xBairro = texto(vCds, "BAIRRO");
        xUf = texto(vCds, "UF");
        xCel = texto(vCds, "CELULAR");
        xCodTabPro = texto(vCds, "ID_TABPRECO");
    } else {
        for (QString* f :
             {&xCodCli, &xNomeCLi, &xEndereco, &xCidade, &xCep, &xNumero, &xBairro, &xUf, &xCel, &xCodTabPro})
            f->clear();
    }
}

void tSelPesq::SelBanco(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (escolheu(*dialogo)) {
        xPesqCodBanco = texto(vCds, "CODBANCO");
        xPesqNomBanco = texto(vCds, "NOMEBANCO");
    } else {
        xPesqCodBanco.clear();
        xPesqNomBanco.clear();
    }
}

void tSelPesq::SelMDF(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (escolheu(*dialogo)) {
        xNrMDf = texto(vCds, "NR_MDF");
        xChaveMdf = texto(vCds, "chave");
    }
}

void tSelPesq::PesqEndereco(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog*) {
    std::unique_ptr<QDialog> dialogo = fCriarDialogo(vClasse);
    if (auto* comFonte = dynamic_cast<TComDtsCadastro*>(dialogo.get()))
        comFonte->dtscadastro().DataSet = &vCds;
    if (escolheu(*dialogo)) {
        xPesqEndereco = texto(vCds, "ENDERECO");
        xPesqNumero = texto(vCds, "NUMERO");
        xPesqBairro = texto(vCds, "BAIRRO");
        xPesqCidade = texto(vCds, "CIDADE");
        xPesqUf = texto(vCds, "UF");
        xPesqCep = texto(vCds, "CEP");
        xPesqCompl = texto(vCds, "COMPLEMENTO");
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
        xCodigoFab = texto(vCds, "NUMERO");
        xMarcaFab = texto(vCds, "MARCA");
        xPrecoFab = dinheiro(vCds, "PRECO");
        xCustoFab = dinheiro(vCds, "CUSTO");
        xSaldoFav = dinheiro(vCds, "SALDO");
        xCod_proFab = texto(vCds, "COD_PRO");
        xDescrFab = texto(vCds, "NOME_PRO");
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
    vCds.Params.ParamByName(QStringLiteral("CODIGO")).SetAsString(vCodigo);
    vCds.Open();
    if (vCds.IsEmpty()) {
        platform::messages().ShowMessage(QStringLiteral("Produto não encontrado.Verifique!"));
        return;
    }
    lerProduto(vCds);
}

void tSelPesq::lerProduto(TClientDataSet& vCds) {
    xCodPro = texto(vCds, "codigo");
    xDescPro = texto(vCds, "descricao");
    xUnidade = texto(vCds, "UNIDADE");
    xPcCusto = dinheiro(vCds, "PC_CUSTO");
    xPcUnit = dinheiro(vCds, "PRECO");
    xPercDesc = dinheiro(vCds, "PERC_DESC");
    xVrDesconto = dinheiro(vCds, "PRECO_PROMO");
    xSaldoProd = dinheiro(vCds, "SALDO");
    xCodbarra = texto(vCds, "COD_BARRA");
    xIntegraEstoque = texto(vCds, "INTEGRA_ET");
    xAplDesc = texto(vCds, "APL_DESC");
    fPcAtacado = dinheiro(vCds, "PRECO_ATACADO");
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
        cds.Params.ParamByName(QStringLiteral("CODCAD")).SetAsInteger(vCodigo);
        if (comTipo)
            cds.Params.ParamByName(QStringLiteral("TIPO")).SetAsString(vTipo);
        cds.Open();
        xNomeCLi = cds.IsEmpty() ? QString() : texto(cds, "nome");
        xCodTabPro = cds.IsEmpty() ? QString() : texto(cds, "ID_TABPRECO");
        cds.Close();
        return xNomeCLi;
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fBuscaNomeCadastro]:  ") +
                                         platform::errorMessage(e));
        return QString();
    }
}
