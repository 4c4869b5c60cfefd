#pragma once

#include "platform/data/ClientDataSet.h"
#include "platform/data/Params.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// Values from outside (codes, names, search words, document numbers, dates) that a text carries as named
// parameters, in the order they were recorded. Names match without regard to case; a name recorded again
// takes the new value.
class TParametrosSql {
public:
    struct TParametro {
        QString Nome;
        QVariant Valor;
    };

    void Add(const QString& vNome, const QVariant& vValor);
    void Clear() { m_itens.clear(); }
    bool IsEmpty() const { return m_itens.empty(); }
    int Count() const { return int(m_itens.size()); }
    const TParametro& operator[](int i) const { return m_itens.at(size_t(i)); }
    bool Contains(const QString& vNome) const;
    // The value recorded under that name; null when there is none.
    QVariant Value(const QString& vNome) const;
    // Binds every recorded value to the parameters of that name in vParams (to each of them when the text
    // holds the name more than once). A name that vParams lacks raises EDatabaseError and nothing is bound.
    void AssignTo(platform::data::TParams& vParams) const;

    auto begin() const { return m_itens.begin(); }
    auto end() const { return m_itens.end(); }

private:
    std::vector<TParametro> m_itens;
};

// A waiting window as the host builds it. The GUI registers a real form behind this; the registry library only
// says what goes on it and never sees a widget.
class TFormAguarde {
public:
    virtual ~TFormAguarde() = default;
    // Shows the form without waiting for it to close.
    virtual void Show() = 0;
    virtual void AdicionaLabel(const QString& vCaption, int vTop) = 0;
    virtual void AdicionaGauge(int vTop, int vWidth, int vHeight) = 0;
};

// A form class: creates a form through the application, which owns it, and answers it.
using TFormAguardeClass = std::function<TFormAguarde*()>;

// The suite's catalogue of SELECT texts for its search screens, registers and printed documents, and the two
// operations that load such a text into a client dataset. An instance serves one request: create it, ask for a
// text, hand the text (or one of your own) to AbreCds or ExecutaCds with your own client dataset, free it.
//
// Builders cannot fail. Values that come from outside never enter a text: the builders that take them write
// named parameters (":NAME") and record the values in gParametros, which AbreCds and ExecutaCds bind and then
// empty. A caller that extends a builder's text keeps the same instance: it appends its own conditions (with
// their own parameters added to gParametros) and hands the whole text to AbreCds; when it opens the text
// through a dataset of its own instead, pAplicaParametros binds the recorded values to that dataset's Params.
// Integer codes are written in decimal, and dates only from date values, as 'dd.mm.yyyy' literals.
//
// Texts that end in "where " (SqlPagar, SqlPesqCompras, SqlPesqContasReceber) are open: the caller must append
// at least one condition before the text is valid.
class tSqlPesquisa {
public:
    // Working text of the builders that compose in several steps; after such a builder returns it holds the
    // same text as the result.
    QString gSql;
    // Outcome of the last AbreCds: how many rows the dataset received.
    QString gMsg;
    // Outside values the last builder put into its text as named parameters, or that a caller recorded for a
    // text of its own.
    TParametrosSql gParametros;

    // Loads the rows of vSQl into vCds: closes it, sets its command text, binds gParametros (then empties
    // it) and opens it; then sets gMsg. A failure to open reaches the caller, and gMsg keeps its value.
    void AbreCds(platform::data::TClientDataSet& vCds, const QString& vSQl);
    // Runs vSQl through vCds as a command that returns no rows, binding gParametros (then emptying it). Any
    // failure is absorbed: nothing is shown and the caller goes on.
    void ExecutaCds(platform::data::TClientDataSet& vCds, const QString& vSQl);
    // Binds gParametros to vParams and empties it, for a caller that opens the text through a dataset of
    // its own. Raises EDatabaseError when vParams lacks a recorded name (gParametros is emptied all the same).
    void pAplicaParametros(platform::data::TParams& vParams);

    // Creates through vClasse a form owned by the application, shows it without waiting and places on it the
    // label "Aguarde..." and a progress gauge. vForm is not updated.
    void gBarraProgresso(const TFormAguardeClass& vClasse, TFormAguarde* vForm);

    // The company record: company data, tax rates, electronic-invoice settings, print layout, mail settings.
    // Leaves gSql untouched.
    QString CarregaSqlEmpresa(int vCodEmp);
    // Active products with their price in one price table (parameter ID_TABPRECO) and their own wholesale price.
    // The text ends with the activity condition and has no ORDER BY: further conditions begin with "and".
    QString fBuscaProdutoTabela(const QString& vTabela);

    QString SqlAtualizaLoteProduto();
    QString SqlBoleto();
    QString SqlCadRota();
    QString SqlCadVeiculo();
    QString SqlCaixa();
    QString SqlCentralDoc(int vCodCad);
    QString SqlCentroDeCusto();
    QString SqlContrDespesas(int vCodCad);
    QString SqlFichaProducao();
    QString SqlGerarMDF();
    QString SqlGrupoProduto();
    QString SqlGrupoServico();
    QString SqlImportaPdNota();
    QString SqlImpressaoRomaneio();
    QString SqlLanItensPD();
    QString SqlListaServicos();
    QString SqlPagar();
    QString SqlParametros();
    QString SqlPedididoCompra();
    QString SqlPedidoLote();
    QString SqlPedidoVD();
    QString SqlPesqBairro();
    QString SqlPesqCadastro();
    QString SqlPesqCidades();
    QString SqlPesqCompras();
    QString SqlPesqContasReceber();
    QString SqlPesqContatos();
    QString SqlPesqEmbalagens();
    QString SqlPesqEntrega();
    // Stock movements of one product (COD_PRO) between two dates (DATA_INI, DATA_FIM, ends included); the
    // dates are texts the caller has already put in the database's date form.
    QString SqlPesqEstoque(const QString& vCodPro, const QString& vDataIni, const QString& vDataFim);
    // Brands above id 0; an empty argument adds no filter. vMarca may stand anywhere in the description.
    QString SqlPesqMarcas(const QString& vCod, const QString& vMarca);
    QString SqlPesqMatPrima();
    QString SqlPesqProduto();
    // Registry segments, optionally of one segment code. vNome takes no part.
    QString SqlPesqSegmento(const QString& vCodSegmento, const QString& vNome);
    QString SqlPesqMDF();
    // Service orders issued between two dates (ends included), optionally of a customer name (anywhere in
    // it), an order number and a customer code.
    QString SQlPesqPedidoOS(const QString& vNome, const QString& vNumPed, const QString& vCodCLi, const QDate& vDataIni,
                            const QDate& vDataFim);
    // Orders issued between two dates (ends included), optionally matching a search word (upper-cased) in the
    // order number or the customer name, or at the start of the customer code.
    QString SQLPesqPedidoParam(const QString& vParam, const QDate& vDataIni, const QDate& vDataFim);
    QString SqlPrecoProdCli();
    // Receivables whose document number lies between two texts (ends included), for the payment-form print-out.
    QString SqlRelBoleto(const QString& vPerIni, const QString& vPerFim);
    // One order, for its print-out.
    QString SqlRelPedido(const QString& vNrInteg);
    QString SqlTabContrato(int vCodCad);
    QString SqlTabelaPreco();
};
