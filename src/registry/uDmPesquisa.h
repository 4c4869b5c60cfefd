#pragma once

#include "platform/core/MessageService.h"
#include "platform/data/DataSetChain.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqlQuery.h"

#include <QImage>
#include <QString>

#include <vector>

// The suite's shared module of search datasets: each search is a query, a provider over it and a
// client dataset that grids bind to. Screens open a dataset with its stored text or give it a text of
// their own (its provider allows that unless said otherwise).
class TdmPesquisa {
public:
    TdmPesquisa();
    TdmPesquisa(const TdmPesquisa&) = delete;
    TdmPesquisa& operator=(const TdmPesquisa&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    platform::TMsgComponent msg;

    // Products, for the product lookup; after every scroll the product's application notes follow.
    Chain PesqProduto;
    TClientDataSet& cdsPesqProduto = PesqProduto.cds;
    // The application notes of one product (parameter COD_PRO); its provider takes no text of the client.
    Chain PesqApli;
    TClientDataSet& cdsPesqApli = PesqApli.cds;
    // The product groups, for the product-group lookup.
    Chain PesqGrupoProdutos;
    TClientDataSet& cdsPesqGrupoProdutos = PesqGrupoProdutos.cds;
    platform::data::TDataSource dtsPesqGrupoProdutos{&cdsPesqGrupoProdutos, false};

    // Products of the product search; after every scroll the manufacturers' numbers follow (VENDAS/EXIBFAB).
    Chain PesqCadPro;
    TClientDataSet& cdsPesqCadPro = PesqCadPro.cds;
    // The manufacturers' numbers of one product (parameter cod_pro).
    Chain BuscaFabProd;
    TClientDataSet& cdsBuscaFabProd = BuscaFabProd.cds;
    // Registry entries found by the general-registry search.
    Chain PesqCadastroChain;
    TClientDataSet& cdsPesqCadastro = PesqCadastroChain.cds;
    // One registry entry with its accounts (48 fixed fields), read by TBuscaCadastro.
    Chain PesqCadGeralChain;
    TClientDataSet& cdsPesqCadGeral = PesqCadGeralChain.cds;
    // Active entries of one price table (parameter ID_TABPRECO), ordered by fantasia.
    Chain LocCadastro;
    TClientDataSet& cdsLocCadastro = LocCadastro.cds;
    // Credit movements with the customer's name.
    Chain PesqCredito;
    TClientDataSet& cdsPesqCredito = PesqCredito.cds;
    // Credit totals of one customer: TOTALENTRADA, TOTALSAIDA and SALDO (parameter cod_cli, once per total).
    Chain PesqSaldoCredito;
    TClientDataSet& cdsPesqSaldoCredito = PesqSaldoCredito.cds;
    // Purchased items for label printing; filled by SelecionaComprasEtiqueta.
    Chain SelecComprasEtiq;
    TClientDataSet& cdsSelecComprasEtiq = SelecComprasEtiq.cds;

    // The price tables, in their order (ID_TABPRECO, NOME_TAB).
    Chain PesqProdPreco;
    TClientDataSet& cdsPesqProdPreco = PesqProdPreco.cds;
    // The special prices of the customers; PRECO_CLI decimal(15, 2).
    Chain PesqProdCliente;
    TClientDataSet& cdsPesqProdCliente = PesqProdCliente.cds;
    // The operations log; OBS is a text blob shown as its whole text.
    Chain PesqLog;
    TClientDataSet& cdsPesqLog = PesqLog.cds;
    // The invoice messages; MSG is a text blob shown as its whole text.
    Chain PesqObsNF;
    TClientDataSet& cdsPesqObsNF = PesqObsNF.cds;

    // Plain selections for the registry screens of the suite.
    Chain PesqContato;
    TClientDataSet& cdsPesqContato = PesqContato.cds;
    Chain PesqUsuarios;
    TClientDataSet& cdsPesqUsuarios = PesqUsuarios.cds;
    Chain PesqBancos;
    TClientDataSet& cdsPesqBancos = PesqBancos.cds;
    Chain PesqParam;
    TClientDataSet& cdsPesqParam = PesqParam.cds;
    Chain PesqVeiculos;
    TClientDataSet& cdsPesqVeiculos = PesqVeiculos.cds;
    Chain LocVeiculo;
    TClientDataSet& cdsLocVeiculo = LocVeiculo.cds;
    Chain PesqCadVeiculo;
    TClientDataSet& cdsPesqCadVeiculo = PesqCadVeiculo.cds;
    Chain PesqCidade;
    TClientDataSet& cdsPesqCidade = PesqCidade.cds;
    Chain PesqBairros;
    TClientDataSet& cdsPesqBairros = PesqBairros.cds;
    Chain PesqClassCliente;
    TClientDataSet& cdsPesqClassCliente = PesqClassCliente.cds;
    Chain PesqICMS;
    TClientDataSet& cdsPesqICMS = PesqICMS.cds;
    Chain PesqCFOP;
    TClientDataSet& cdsPesqCFOP = PesqCFOP.cds;
    // The manufacturers' numbers of one product (parameter cod_pro) with the stock reserved by open orders.
    Chain PesqFabricante;
    TClientDataSet& cdsPesqFabricante = PesqFabricante.cds;
    Chain PesqServico;
    TClientDataSet& cdsPesqServico = PesqServico.cds;
    Chain PesqGrupoServ;
    TClientDataSet& cdsPesqGrupoServ = PesqGrupoServ.cds;
    Chain PesqListaServ;
    TClientDataSet& cdsPesqListaServ = PesqListaServ.cds;
    // Products of type 'MP' (raw materials).
    Chain PesqMatPrima;
    TClientDataSet& cdsPesqMatPrima = PesqMatPrima.cds;
    Chain PesqEnderecos;
    TClientDataSet& cdsPesqEnderecos = PesqEnderecos.cds;
    Chain PesqPDCli;
    TClientDataSet& cdsPesqPDCli = PesqPDCli.cds;
    Chain PesqPD;
    TClientDataSet& cdsPesqPD = PesqPD.cds;
    Chain PesqPDAberto;
    TClientDataSet& cdsPesqPDAberto = PesqPDAberto.cds;
    Chain PesqObsPro;
    TClientDataSet& cdsPesqObsPro = PesqObsPro.cds;
    // Manufacturer rows whose COD_BARRA or numero is the parameter numero.
    Chain LocalizaFab;
    TClientDataSet& cdsLocalizaFab = LocalizaFab.cds;
    // Order numbers; its provider takes no text of the client.
    Chain PedidoCp;
    TClientDataSet& cdsPedidoCp = PedidoCp.cds;
    // Purchased items with their purchase, newest first.
    Chain HistProd;
    TClientDataSet& cdsHistProd = HistProd.cds;
    // The combined products of one product (parameter CODIGO).
    Chain PesqConjugado;
    TClientDataSet& cdsPesqConjugado = PesqConjugado.cds;
    Chain PesqTabProd;
    TClientDataSet& cdsPesqTabProd = PesqTabProd.cds;
    Chain PesqTabProduto;
    TClientDataSet& cdsPesqTabProduto = PesqTabProduto.cds;
    Chain PesqRotas;
    TClientDataSet& cdsPesqRotas = PesqRotas.cds;
    Chain PesqFichaProd;
    TClientDataSet& cdsPesqFichaProd = PesqFichaProd.cds;
    Chain PesqCustoFixo;
    TClientDataSet& cdsPesqCustoFixo = PesqCustoFixo.cds;
    // Tax substitution rows of one product (parameter cod_pro).
    Chain PesqTabSubs;
    TClientDataSet& cdsPesqTabSubs = PesqTabSubs.cds;
    Chain PesqEmbalagens;
    TClientDataSet& cdsPesqEmbalagens = PesqEmbalagens.cds;
    Chain LocEmbalagens;
    TClientDataSet& cdsLocEmbalagens = LocEmbalagens.cds;
    // The packings of one product (parameter cod_pro) with their description.
    Chain PesqProdEmbala;
    TClientDataSet& cdsPesqProdEmbala = PesqProdEmbala.cds;
    Chain PesqFormaPgto;
    TClientDataSet& cdsPesqFormaPgto = PesqFormaPgto.cds;
    // The pictures of one entry (parameter NR_INTEG).
    Chain PesqImagensP;
    TClientDataSet& cdsPesqImagensP = PesqImagensP.cds;
    Chain PesqGrupoCad;
    TClientDataSet& cdsPesqGrupoCad = PesqGrupoCad.cds;
    // Stock movements (view vwmovimento).
    Chain PesqAux;
    TClientDataSet& cdsPesqAux = PesqAux.cds;
    Chain PesqSetor;
    TClientDataSet& cdsPesqSetor = PesqSetor.cds;
    // The names of the configured searches.
    Chain PesqConfig;
    TClientDataSet& cdsPesqConfig = PesqConfig.cds;
    // The raw materials of one product (parameter COD_PRO), each with its cost PC_MPPROD; TOTAL = SUM(PC_MPPROD).
    Chain PesqFichaMatPrima;
    TClientDataSet& cdsPesqFichaMatPrima = PesqFichaMatPrima.cds;
    // The combined products of one product (parameter CODIGO), each with its cost PC_CJPROD; TOTAL = SUM(PC_CJPROD).
    Chain PesqFichaCj;
    TClientDataSet& cdsPesqFichaCj = PesqFichaCj.cds;
    // The companies, by CODEMPRESA.
    Chain PesqEmpresa;
    TClientDataSet& cdsPesqEmpresa = PesqEmpresa.cds;
    platform::data::TDataSource dtsPesqEmpresa{&cdsPesqEmpresa};
    // Shortage requests with their product.
    Chain PesqCadFaltas;
    TClientDataSet& cdsPesqCadFaltas = PesqCadFaltas.cds;
    Chain PesqSegmentoCad;
    TClientDataSet& cdsPesqSegmentoCad = PesqSegmentoCad.cds;
    Chain PesqMarcas;
    TClientDataSet& cdsPesqMarcas = PesqMarcas.cds;
    // Open shortage requests (status 'AB') of one product (parameter cod_pro).
    Chain ProdFalta;
    TClientDataSet& cdsProdFalta = ProdFalta.cds;

    // The special price of one product for one customer (parameters cod_cliente integer, cod_prod text).
    platform::data::TSQLQuery qryPesqPrecoEspec;

    // Every client dataset of the module.
    std::vector<TClientDataSet*> DataSets();

    // Fills cdsPesqCadastro. vCampo is the caption of the search field ("CNPJ / CPF", "Telefone" or a caption of
    // the search configuration of CADASTRO); vAtivo "S" keeps every entry not marked 'Z', anything else only the
    // active ones; vRegistro "TODOS", empty or a registry type followed by its caption ("CL - CLIENTE"); vTipo "Q"
    // matches anywhere, "I" at the beginning. vIncremento takes no part. A CNPJ/CPF or telephone that cannot be
    // written in its usual form is refused with a warning and the dataset is left alone; a failure to open is a
    // warning "Erro ao realizar pesquisa:  " with the error.
    void PesqCadGeral(const QString& vCampo, const QString& vConteudo, const QString& vAtivo, const QString& vRegistro,
                      const QString& vIncremento, const QString& vTipo);
    // Fills cdsPesqCadPro. vFabricante other than "N": the product of the manufacturer number vConteudo. Otherwise
    // the finished products by activity and, with vCampo and vConteudo, by the configured column: vIncremento "S"
    // partial (vTipo "Q" anywhere, "I" at the beginning), otherwise equal. Ordered by PRODUTOS/ORDERBY, the
    // searched column or DESCRICAO. A failure to open is an information "Erro ao realizar pesquisa:  ".
    void PesqCadProduto(const QString& vCampo, const QString& vConteudo, const QString& vAtivo,
                        const QString& vIncremento, const QString& vTipo, const QString& vFabricante);
    // Opens cdsLocCadastro for the price table vTabela.
    void PesqCadastro(int vTabela);
    // Opens cdsPesqSaldoCredito for the customer vCodCli (digits; anything else raises the conversion error).
    // Answers whether the customer's balance is positive.
    bool fCredito(const QString& vCodCli);
    // Opens cdsPesqCredito, of the customer vCodCli when it is not blank; answers the empty text.
    QString fPesquisarCredito(const QString& vCodCli);
    // The text of the product shortage list, with the selection flag ST = 'N'.
    QString fPesqFatas();
    // The main picture of product vCodPro (its latest picture of type "PR"), decoded from table IMG; a null
    // image when the product has none or what is stored is not a picture. Database errors reach the caller.
    QImage fImagemPrincipalProduto(const QString& vCodPro);
    // Fills cdsSelecComprasEtiq with the items of the purchases not written off: vTipoQtde "Total" one label per
    // unit bought, otherwise vQtde labels per item; vSelecao "Parcial" only items whose price changed since.
    void SelecionaComprasEtiqueta(const QString& vSelecao, const QString& vTipoQtde, int vQtde);

    // Reopens the product prices of the current price table (cdsTabPrecoProd of the registry module).
    void AbrirTabela();
    // Stores the customer price of the current cdsPesqProdCliente row through cdsProdCliente; a refused save
    // is given up without a message.
    void GravaProduto();
    void GravaPrecoProduto();

    // Event handlers as the module binds them.
    void DataModuleCreate();
    void cdsPesqProdPrecoAfterScroll(TClientDataSet& DataSet);
    void cdsPesqProdClientePRECO_CLIValidate(platform::data::TField& Sender);
    // Not bound here: a screen attaches it to PC_CUSTO of cdsPesqCadPro. Writes the cost into the product's
    // PC_CUSTO and ULT_PCCUSTO.
    void cdsPesqCadProPC_CUSTOChange(platform::data::TField& Sender);
    void cdsPesqProdutoAfterScroll(TClientDataSet& DataSet);
    void cdsPesqCadProAfterScroll(TClientDataSet& DataSet);
    // The whole text of the blob, where a grid would show "(MEMO)".
    void cdsPesqLogOBSGetText(platform::data::TField& Sender, QString& Text, bool DisplayText);
    void cdsPesqObsNFMSGGetText(platform::data::TField& Sender, QString& Text, bool DisplayText);
};

extern TdmPesquisa* dmPesquisa;

// TABELA + "." + CAMPO of the search configuration row (PESQUISAS) of that table and caption; "." when there
// is none. A failure shows "Erro na função [fDefineCampo]: " and the error in the plain message box.
QString fDefineCampo(const QString& vTabela, const QString& vNomeCampo);

// A configured column as TABELA.CAMPO (plain identifiers) before it enters a statement; anything else raises.
QString fColunaPesquisa(const QString& vColuna);
// A configured ordering: one or more plain column names (COLUNA or TABELA.COLUNA) separated by commas; anything
// else raises.
QString fOrdemPesquisa(const QString& vOrdem);

// The data of one registry entry; also opens a product's application notes.
class TBuscaCadastro {
public:
    int gCodCad = 0;
    QString gNome;
    QString gCod_PlConta;
    QString gDescricaoConta;
    QString gCodCcusto;

    // Reads the registry entry vCodigo through cdsPesqCadGeral; answers false when there is none.
    bool FBuscaCadastro(int vCodigo);
    // Opens cdsPesqApli for the product vCodPro.
    void FBuscaAplicProd(const QString& vCodPro);
};
