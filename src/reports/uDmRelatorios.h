#pragma once

#include "connection/uDmConexao.h"
#include "platform/core/Currency.h"
#include "platform/data/DataSetChain.h"
#include "platform/data/DataSource.h"

#include <QDate>
#include <QString>

#include <vector>

// Where the payment tree of the cash report is drawn: top nodes (one per day) and their children. A
// screen hands an adapter over its tree control; the module only says what goes where.
class TArvore {
public:
    virtual ~TArvore() = default;
    virtual void Limpa() = 0;
    // Adds a top node and answers its handle for AdicionaFilho.
    virtual int AdicionaRaiz(const QString& texto) = 0;
    virtual void AdicionaFilho(int raiz, const QString& texto) = 0;
};

// The data behind the printed reports: one chain (query, provider, client dataset) per report, the
// in-memory tables the loss and stock reports are built in, and the routines that build them.
// Report screens open a dataset with its stored text or give it a text of their own.
class TdmRelatorios {
public:
    TdmRelatorios();
    TdmRelatorios(const TdmRelatorios&) = delete;
    TdmRelatorios& operator=(const TdmRelatorios&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;
    using TDataSource = platform::data::TDataSource;
    using Currency = platform::Currency;

    // In-memory tables, created empty by the routines that fill them.
    // Losses: cod_cli, cod_pro, nome, descricao, qtdeTotal (delivered), qtdeQuebra (returned), qtdeCorde (cut
    // from the order), media (average unit price, or the day's price in the daily report), dataEmi (daily only).
    TClientDataSet cdsRelQuebra{QStringLiteral("cdsRelQuebra")};
    TClientDataSet cdsResultado{QStringLiteral("cdsResultado")};
    TClientDataSet cdsVendasPorPeriodo{QStringLiteral("cdsVendasPorPeriodo")};
    TClientDataSet cdsEtiqueta{QStringLiteral("cdsEtiqueta")};
    TClientDataSet cdsRelEstDiarios{QStringLiteral("cdsRelEstDiarios")};

    // Working datasets without a stored text.
    Chain Aux{ConexaoCompartilhada(), QStringLiteral("Aux")};
    TClientDataSet& cdsAux = Aux.cds;
    Chain Aux2{ConexaoCompartilhada(), QStringLiteral("Aux2")};
    TClientDataSet& cdsAux2 = Aux2.cds;

    // Filled here, with fixed fields.
    Chain VendasXCompras{ConexaoCompartilhada(), QStringLiteral("VendasXCompras")};
    TClientDataSet& cdsVendasXCompras = VendasXCompras.cds;
    Chain RelFaltas{ConexaoCompartilhada(), QStringLiteral("RelFaltas")};
    TClientDataSet& cdsRelFaltas = RelFaltas.cds;
    Chain RelCreditoChain{ConexaoCompartilhada(), QStringLiteral("RelCredito")};
    TClientDataSet& cdsRelCredito = RelCreditoChain.cds;
    // The company's names, CNPJ and telephone (parameter CODEMPRESA).
    Chain Empresa{ConexaoCompartilhada(), QStringLiteral("Empresa")};
    TClientDataSet& cdsEmpresa = Empresa.cds;

    // Report datasets with a stored text.
    Chain RelCadGeral{ConexaoCompartilhada(), QStringLiteral("RelCadGeral")};
    TClientDataSet& cdsRelCadGeral = RelCadGeral.cds;
    Chain RelCadProd{ConexaoCompartilhada(), QStringLiteral("RelCadProd")};
    TClientDataSet& cdsRelCadProd = RelCadProd.cds;
    Chain RelGestComp{ConexaoCompartilhada(), QStringLiteral("RelGestComp")};
    TClientDataSet& cdsRelGestComp = RelGestComp.cds;
    Chain RelEstoq{ConexaoCompartilhada(), QStringLiteral("RelEstoq")};
    TClientDataSet& cdsRelEstoq = RelEstoq.cds;
    Chain RelCusto{ConexaoCompartilhada(), QStringLiteral("RelCusto")};
    TClientDataSet& cdsRelCusto = RelCusto.cds;
    Chain RelContasReceb{ConexaoCompartilhada(), QStringLiteral("RelContasReceb")};
    TClientDataSet& cdsRelContasReceb = RelContasReceb.cds;
    Chain RelContPag{ConexaoCompartilhada(), QStringLiteral("RelContPag")};
    TClientDataSet& cdsRelContPag = RelContPag.cds;
    Chain RelFluxoCaixa{ConexaoCompartilhada(), QStringLiteral("RelFluxoCaixa")};
    TClientDataSet& cdsRelFluxoCaixa = RelFluxoCaixa.cds;
    Chain RelCaixa{ConexaoCompartilhada(), QStringLiteral("RelCaixa")};
    TClientDataSet& cdsRelCaixa = RelCaixa.cds;
    Chain RelPedido{ConexaoCompartilhada(), QStringLiteral("RelPedido")};
    TClientDataSet& cdsRelPedido = RelPedido.cds;
    Chain RelBancos{ConexaoCompartilhada(), QStringLiteral("RelBancos")};
    TClientDataSet& cdsRelBancos = RelBancos.cds;
    Chain SaldoCaixa{ConexaoCompartilhada(), QStringLiteral("SaldoCaixa")};
    TClientDataSet& cdsSaldoCaixa = SaldoCaixa.cds;
    Chain RelMatPrima{ConexaoCompartilhada(), QStringLiteral("RelMatPrima")};
    TClientDataSet& cdsRelMatPrima = RelMatPrima.cds;
    Chain RelPLConta{ConexaoCompartilhada(), QStringLiteral("RelPLConta")};
    TClientDataSet& cdsRelPLConta = RelPLConta.cds;
    // Its provider takes no text of the client.
    Chain RelCCusto{ConexaoCompartilhada(), QStringLiteral("RelCCusto")};
    TClientDataSet& cdsRelCCusto = RelCCusto.cds;
    Chain RelNatOper{ConexaoCompartilhada(), QStringLiteral("RelNatOper")};
    TClientDataSet& cdsRelNatOper = RelNatOper.cds;
    Chain RelICMS{ConexaoCompartilhada(), QStringLiteral("RelICMS")};
    TClientDataSet& cdsRelICMS = RelICMS.cds;
    Chain RelObsNf{ConexaoCompartilhada(), QStringLiteral("RelObsNf")};
    TClientDataSet& cdsRelObsNf = RelObsNf.cds;
    Chain SaldoEstoque{ConexaoCompartilhada(), QStringLiteral("SaldoEstoque")};
    TClientDataSet& cdsSaldoEstoque = SaldoEstoque.cds;
    Chain RelEntrega{ConexaoCompartilhada(), QStringLiteral("RelEntrega")};
    TClientDataSet& cdsRelEntrega = RelEntrega.cds;
    Chain RelPDVD{ConexaoCompartilhada(), QStringLiteral("RelPDVD")};
    TClientDataSet& cdsRelPDVD = RelPDVD.cds;
    Chain RelComentario{ConexaoCompartilhada(), QStringLiteral("RelComentario")};
    TClientDataSet& cdsRelComentario = RelComentario.cds;
    Chain RelCaixaSint{ConexaoCompartilhada(), QStringLiteral("RelCaixaSint")};
    TClientDataSet& cdsRelCaixaSint = RelCaixaSint.cds;
    Chain MovVendas{ConexaoCompartilhada(), QStringLiteral("MovVendas")};
    TClientDataSet& cdsMovVendas = MovVendas.cds;
    // The items of one order (parameter NR_INTEG); its provider takes no text of the client.
    Chain RelItensPD{ConexaoCompartilhada(), QStringLiteral("RelItensPD")};
    TClientDataSet& cdsRelItensPD = RelItensPD.cds;
    Chain RelPDCaixa{ConexaoCompartilhada(), QStringLiteral("RelPDCaixa")};
    TClientDataSet& cdsRelPDCaixa = RelPDCaixa.cds;
    Chain RelItensNota{ConexaoCompartilhada(), QStringLiteral("RelItensNota")};
    TClientDataSet& cdsRelItensNota = RelItensNota.cds;
    Chain RelNota{ConexaoCompartilhada(), QStringLiteral("RelNota")};
    TClientDataSet& cdsRelNota = RelNota.cds;
    Chain RelPedidoCusto{ConexaoCompartilhada(), QStringLiteral("RelPedidoCusto")};
    TClientDataSet& cdsRelPedidoCusto = RelPedidoCusto.cds;
    Chain RelDespesa{ConexaoCompartilhada(), QStringLiteral("RelDespesa")};
    TClientDataSet& cdsRelDespesa = RelDespesa.cds;
    Chain RelServMotoboy{ConexaoCompartilhada(), QStringLiteral("RelServMotoboy")};
    TClientDataSet& cdsRelServMotoboy = RelServMotoboy.cds;
    Chain RelCentralDoc{ConexaoCompartilhada(), QStringLiteral("RelCentralDoc")};
    TClientDataSet& cdsRelCentralDoc = RelCentralDoc.cds;
    Chain RelContrato{ConexaoCompartilhada(), QStringLiteral("RelContrato")};
    TClientDataSet& cdsRelContrato = RelContrato.cds;
    Chain RelSuporte{ConexaoCompartilhada(), QStringLiteral("RelSuporte")};
    TClientDataSet& cdsRelSuporte = RelSuporte.cds;
    Chain RelPagamento{ConexaoCompartilhada(), QStringLiteral("RelPagamento")};
    TClientDataSet& cdsRelPagamento = RelPagamento.cds;
    Chain RelContasPagar{ConexaoCompartilhada(), QStringLiteral("RelContasPagar")};
    TClientDataSet& cdsRelContasPagar = RelContasPagar.cds;
    Chain Notas{ConexaoCompartilhada(), QStringLiteral("Notas")};
    TClientDataSet& cdsNotas = Notas.cds;
    Chain Cupom{ConexaoCompartilhada(), QStringLiteral("Cupom")};
    TClientDataSet& cdsCupom = Cupom.cds;
    Chain Compras{ConexaoCompartilhada(), QStringLiteral("Compras")};
    TClientDataSet& cdsCompras = Compras.cds;
    Chain Arquivos{ConexaoCompartilhada(), QStringLiteral("Arquivos")};
    TClientDataSet& cdsArquivos = Arquivos.cds;
    Chain RelOrcamento{ConexaoCompartilhada(), QStringLiteral("RelOrcamento")};
    TClientDataSet& cdsRelOrcamento = RelOrcamento.cds;
    Chain RelSat{ConexaoCompartilhada(), QStringLiteral("RelSat")};
    TClientDataSet& cdsRelSat = RelSat.cds;
    // One protocol with the registry name (parameter ID).
    Chain RelProtocolo{ConexaoCompartilhada(), QStringLiteral("RelProtocolo")};
    TClientDataSet& cdsRelProtocolo = RelProtocolo.cds;

    // What the report screens bind to.
    TDataSource dtsRelQuebra{&cdsRelQuebra};
    TDataSource dtsResultado{&cdsResultado};
    TDataSource dtsVendasPorPeriodo{&cdsVendasPorPeriodo};
    TDataSource dtsEtiqueta{&cdsEtiqueta};
    TDataSource dtsRelEstDiarios{&cdsRelEstDiarios};
    TDataSource dtsVendasXCompras{&cdsVendasXCompras};
    TDataSource dtsRelFaltas{&cdsRelFaltas};
    TDataSource dtsRelCredito{&cdsRelCredito};
    TDataSource dtsEmpresa{&cdsEmpresa};
    TDataSource dtsRelCadGeral{&cdsRelCadGeral};
    TDataSource dtsRelCadProd{&cdsRelCadProd};
    TDataSource dtsRelGestComp{&cdsRelGestComp};
    TDataSource dtsRelEstoq{&cdsRelEstoq};
    TDataSource dtsRelCusto{&cdsRelCusto};
    TDataSource dtsRelContasReceb{&cdsRelContasReceb};
    TDataSource dtsRelContPag{&cdsRelContPag};
    TDataSource dtsRelFluxoCaixa{&cdsRelFluxoCaixa};
    TDataSource dtsRelCaixa{&cdsRelCaixa};
    TDataSource dtsRelPedido{&cdsRelPedido};
    TDataSource dtsRelBancos{&cdsRelBancos};
    TDataSource dtsSaldoCaixa{&cdsSaldoCaixa};
    TDataSource dtsRelMatPrima{&cdsRelMatPrima};
    TDataSource dtsRelPLConta{&cdsRelPLConta};
    TDataSource dtsRelCCusto{&cdsRelCCusto};
    TDataSource dtsRelNatOper{&cdsRelNatOper};
    TDataSource dtsRelICMS{&cdsRelICMS};
    TDataSource dtsRelObsNf{&cdsRelObsNf};
    TDataSource dtsSaldoEstoque{&cdsSaldoEstoque};
    TDataSource dtsRelEntrega{&cdsRelEntrega};
    TDataSource dtsRelPDVD{&cdsRelPDVD};
    TDataSource dtsRelComentario{&cdsRelComentario};
    TDataSource dtsRelCaixaSint{&cdsRelCaixaSint};
    TDataSource dtsMovVendas{&cdsMovVendas};
    TDataSource dtsRelItensPD{&cdsRelItensPD};
    TDataSource dtsRelPDCaixa{&cdsRelPDCaixa};
    TDataSource dtsRelItensNota{&cdsRelItensNota};
    TDataSource dtsRelNota{&cdsRelNota};
    TDataSource dtsRelPedidoCusto{&cdsRelPedidoCusto};
    TDataSource dtsRelDespesa{&cdsRelDespesa};
    TDataSource dtsRelServMotoboy{&cdsRelServMotoboy};
    TDataSource dtsRelCentralDoc{&cdsRelCentralDoc};
    // The contracts are shown, never changed from the report.
    TDataSource dtsRelContrato{&cdsRelContrato, false};
    TDataSource dtsRelSuporte{&cdsRelSuporte};
    TDataSource dtsRelPagamento{&cdsRelPagamento};
    TDataSource dtsRelContasPagar{&cdsRelContasPagar};
    TDataSource dtsNotas{&cdsNotas};
    TDataSource dtsCupom{&cdsCupom};
    TDataSource dtsCompras{&cdsCompras};
    TDataSource dtsArquivos{&cdsArquivos};
    TDataSource dtsRelOrcamento{&cdsRelOrcamento};
    TDataSource dtsRelSat{&cdsRelSat};
    TDataSource dtsRelProtocolo{&cdsRelProtocolo};

    // Every client dataset of the module.
    std::vector<TClientDataSet*> DataSets();
    // The report datasets a screen opens with their stored text, by name ("cdsRelCaixa").
    std::vector<TClientDataSet*> RelatoriosComTexto();

    void DataModuleCreate();

    // The losses of a period per customer and product: what was delivered (TOTAL), cut from the orders and
    // returned; the average price of the period. vCodCli empty: every customer. vMostrarQuebra keeps only
    // the rows with returns.
    void pMontarRelQuebras(const QDate& vDataIni, const QDate& vDataFim, const QString& vCodCli, const QString& vCodPro,
                           bool vMostrarQuebra);
    // Adds one customer/product line to cdsRelQuebra or adds its quantities to the line already there; the
    // average is weighted by the delivered quantities. A negative cut (more delivered than ordered) counts 0.
    void PreencheQuebra(const QString& vCodCli, const QString& vNome, const QString& vCodPro, const QString& vDescricao,
                        Currency vQtdeTotal, Currency vQtdeQuebra, Currency vQtdeCorte, Currency vMedia);
    // The returns of a period one line per returned item, each with the unit price the customer paid for
    // that product on the day of the return.
    void pMontarRelQuebrasDiario(const QDate& vDataIni, const QDate& vDataFim, const QString& vCodCli,
                                 const QString& vCodPro, bool vMostrarQuebra);
    // vPcUnit above zero: every line of that customer, product and day takes the price. Otherwise a returned
    // quantity adds a line; a line with neither price nor quantity adds nothing.
    void pPreencheQuebraDia(const QString& vCodCli, const QString& vNome, const QString& vCodPro,
                            const QString& vDescricao, Currency vQtdeQuebra, Currency vPcUnit, const QDate& vData);

    // Sales against purchases per product of one day; products sold but not bought count 0 bought.
    void ComprasNotas(const QDate& vData);
    void cdsVendasXComprasSALDOANTERIORValidate(platform::data::TField& Sender);

    // The shortage requests of a period (and of one product when given); true when there is any.
    bool RelatorioFaltas(const QDate& vDataIni, const QDate& vDataFim, const QString& vCodPro);
    // The customer credit movements, of one movement (vID) and/or customer when given; true when any.
    bool RelCredito(const QString& vID, const QString& vCodCLi);

    // Fills the payment tree from vCds (columns data_emi, valortotal, descricao, COD_PGTO, valor): one top
    // node per day "dd/MM/yyyy > total", one child per payment. Always answers false.
    bool GerarTreeViewPGTO(TClientDataSet& vCds, TArvore& vArvore);

private:
    // The steps of the constructor, in order: each gives a group of the module's datasets its text, fields,
    // parameter types and events.

    // The in-memory tables the loss and stock reports are built in.
    void DefineTabelasEmMemoria();
    // The working datasets, whose texts the routines give.
    void DefineAuxiliares();
    // Sales against purchases, with its opening balance that recomputes the balance.
    void DefineVendasXCompras();
    // The shortage requests and the customer credit movements, with their fixed fields.
    void DefineFaltasECredito();
    // The company's names, CNPJ and telephone.
    void DefineEmpresa();
    // The registry and stock reports: entries, products, stock, raw materials, fiscal operations, ICMS, stock balances,
    // comments and the data dictionary.
    void DefineRelatoriosDeCadastro();
    // The financial reports: receivables, payables, cash, banks, accounts, cost centres, payments and expenses.
    void DefineRelatoriosFinanceiros();
    // The order reports: costs, products sold, deliveries, items, margins and quotes.
    void DefineRelatoriosDePedidos();
    // The invoice and purchase reports: purchases, invoice messages, invoices and their items, the sales and purchase
    // totals, and the SAT report.
    void DefineRelatoriosDeNotasECompras();
    // The service reports: deliveries by motorcycle, documents, contracts, support calls and protocols.
    void DefineRelatoriosDeServicos();
};

extern TdmRelatorios* dmRelatorios;
