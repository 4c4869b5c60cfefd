#pragma once

#include "connection/uDmConexao.h"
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
    Chain PesqProduto{ConexaoCompartilhada(), QStringLiteral("PesqProduto")};
    TClientDataSet& cdsPesqProduto = PesqProduto.cds;
    // The application notes of one product (parameter COD_PRO); its provider takes no text of the client.
    Chain PesqApli{ConexaoCompartilhada(), QStringLiteral("PesqApli")};
    TClientDataSet& cdsPesqApli = PesqApli.cds;
    // The product groups, for the product-group lookup.
    Chain PesqGrupoProdutos{ConexaoCompartilhada(), QStringLiteral("PesqGrupoProdutos")};
    TClientDataSet& cdsPesqGrupoProdutos = PesqGrupoProdutos.cds;
    platform::data::TDataSource dtsPesqGrupoProdutos{&cdsPesqGrupoProdutos, false};

    // Products of the product search; after every scroll the manufacturers' numbers follow (VENDAS/EXIBFAB).
    Chain PesqCadPro{ConexaoCompartilhada(), QStringLiteral("PesqCadPro")};
    TClientDataSet& cdsPesqCadPro = PesqCadPro.cds;
    // The manufacturers' numbers of one product (parameter cod_pro).
    Chain BuscaFabProd{ConexaoCompartilhada(), QStringLiteral("BuscaFabProd")};
    TClientDataSet& cdsBuscaFabProd = BuscaFabProd.cds;
    // Registry entries found by the general-registry search.
    Chain PesqCadastroChain{ConexaoCompartilhada(), QStringLiteral("PesqCadastro")};
    TClientDataSet& cdsPesqCadastro = PesqCadastroChain.cds;
    // One registry entry with its accounts (48 fixed fields), read by TBuscaCadastro.
    Chain PesqCadGeralChain{ConexaoCompartilhada(), QStringLiteral("PesqCadGeral")};
    TClientDataSet& cdsPesqCadGeral = PesqCadGeralChain.cds;
    // Active entries of one price table (parameter ID_TABPRECO), ordered by fantasia.
    Chain LocCadastro{ConexaoCompartilhada(), QStringLiteral("LocCadastro")};
    TClientDataSet& cdsLocCadastro = LocCadastro.cds;
    // Credit movements with the customer's name.
    Chain PesqCredito{ConexaoCompartilhada(), QStringLiteral("PesqCredito")};
    TClientDataSet& cdsPesqCredito = PesqCredito.cds;
    // Credit totals of one customer: TOTALENTRADA, TOTALSAIDA and SALDO (parameter cod_cli, once per total).
    Chain PesqSaldoCredito{ConexaoCompartilhada(), QStringLiteral("PesqSaldoCredito")};
    TClientDataSet& cdsPesqSaldoCredito = PesqSaldoCredito.cds;
    // Purchased items for label printing; filled by SelecionaComprasEtiqueta.
    Chain SelecComprasEtiq{ConexaoCompartilhada(), QStringLiteral("SelecComprasEtiq")};
    TClientDataSet& cdsSelecComprasEtiq = SelecComprasEtiq.cds;

    // The price tables, in their order (ID_TABPRECO, NOME_TAB).
    Chain PesqProdPreco{ConexaoCompartilhada(), QStringLiteral("PesqProdPreco")};
    TClientDataSet& cdsPesqProdPreco = PesqProdPreco.cds;
    // The special prices of the customers; PRECO_CLI decimal(15, 2).
    Chain PesqProdCliente{ConexaoCompartilhada(), QStringLiteral("PesqProdCliente")};
    TClientDataSet& cdsPesqProdCliente = PesqProdCliente.cds;
    // The operations log; OBS is a text blob shown as its whole text.
    Chain PesqLog{ConexaoCompartilhada(), QStringLiteral("PesqLog")};
    TClientDataSet& cdsPesqLog = PesqLog.cds;
    // The invoice messages; MSG is a text blob shown as its whole text.
    Chain PesqObsNF{ConexaoCompartilhada(), QStringLiteral("PesqObsNF")};
    TClientDataSet& cdsPesqObsNF = PesqObsNF.cds;

    // Plain selections for the registry screens of the suite.
    Chain PesqContato{ConexaoCompartilhada(), QStringLiteral("PesqContato")};
    TClientDataSet& cdsPesqContato = PesqContato.cds;
    Chain PesqUsuarios{ConexaoCompartilhada(), QStringLiteral("PesqUsuarios")};
    TClientDataSet& cdsPesqUsuarios = PesqUsuarios.cds;
    Chain PesqBancos{ConexaoCompartilhada(), QStringLiteral("PesqBancos")};
    TClientDataSet& cdsPesqBancos = PesqBancos.cds;
    Chain PesqParam{ConexaoCompartilhada(), QStringLiteral("PesqParam")};
    TClientDataSet& cdsPesqParam = PesqParam.cds;
    Chain PesqVeiculos{ConexaoCompartilhada(), QStringLiteral("PesqVeiculos")};
    TClientDataSet& cdsPesqVeiculos = PesqVeiculos.cds;
    Chain LocVeiculo{ConexaoCompartilhada(), QStringLiteral("LocVeiculo")};
    TClientDataSet& cdsLocVeiculo = LocVeiculo.cds;
    Chain PesqCadVeiculo{ConexaoCompartilhada(), QStringLiteral("PesqCadVeiculo")};
    TClientDataSet& cdsPesqCadVeiculo = PesqCadVeiculo.cds;
    Chain PesqCidade{ConexaoCompartilhada(), QStringLiteral("PesqCidade")};
    TClientDataSet& cdsPesqCidade = PesqCidade.cds;
    Chain PesqBairros{ConexaoCompartilhada(), QStringLiteral("PesqBairros")};
    TClientDataSet& cdsPesqBairros = PesqBairros.cds;
    Chain PesqClassCliente{ConexaoCompartilhada(), QStringLiteral("PesqClassCliente")};
    TClientDataSet& cdsPesqClassCliente = PesqClassCliente.cds;
    Chain PesqICMS{ConexaoCompartilhada(), QStringLiteral("PesqICMS")};
    TClientDataSet& cdsPesqICMS = PesqICMS.cds;
    Chain PesqCFOP{ConexaoCompartilhada(), QStringLiteral("PesqCFOP")};
    TClientDataSet& cdsPesqCFOP = PesqCFOP.cds;
    // The manufacturers' numbers of one product (parameter cod_pro) with the stock reserved by open orders.
    Chain PesqFabricante{ConexaoCompartilhada(), QStringLiteral("PesqFabricante")};
    TClientDataSet& cdsPesqFabricante = PesqFabricante.cds;
    Chain PesqServico{ConexaoCompartilhada(), QStringLiteral("PesqServico")};
    TClientDataSet& cdsPesqServico = PesqServico.cds;
    Chain PesqGrupoServ{ConexaoCompartilhada(), QStringLiteral("PesqGrupoServ")};
    TClientDataSet& cdsPesqGrupoServ = PesqGrupoServ.cds;
    Chain PesqListaServ{ConexaoCompartilhada(), QStringLiteral("PesqListaServ")};
    TClientDataSet& cdsPesqListaServ = PesqListaServ.cds;
    // Products of type 'MP' (raw materials).
    Chain PesqMatPrima{ConexaoCompartilhada(), QStringLiteral("PesqMatPrima")};
    TClientDataSet& cdsPesqMatPrima = PesqMatPrima.cds;
    Chain PesqEnderecos{ConexaoCompartilhada(), QStringLiteral("PesqEnderecos")};
    TClientDataSet& cdsPesqEnderecos = PesqEnderecos.cds;
    Chain PesqPDCli{ConexaoCompartilhada(), QStringLiteral("PesqPDCli")};
    TClientDataSet& cdsPesqPDCli = PesqPDCli.cds;
    Chain PesqPD{ConexaoCompartilhada(), QStringLiteral("PesqPD")};
    TClientDataSet& cdsPesqPD = PesqPD.cds;
    Chain PesqPDAberto{ConexaoCompartilhada(), QStringLiteral("PesqPDAberto")};
    TClientDataSet& cdsPesqPDAberto = PesqPDAberto.cds;
    Chain PesqObsPro{ConexaoCompartilhada(), QStringLiteral("PesqObsPro")};
    TClientDataSet& cdsPesqObsPro = PesqObsPro.cds;
    // Manufacturer rows whose COD_BARRA or numero is the parameter numero.
    Chain LocalizaFab{ConexaoCompartilhada(), QStringLiteral("LocalizaFab")};
    TClientDataSet& cdsLocalizaFab = LocalizaFab.cds;
    // Order numbers; its provider takes no text of the client.
    Chain PedidoCp{ConexaoCompartilhada(), QStringLiteral("PedidoCp")};
    TClientDataSet& cdsPedidoCp = PedidoCp.cds;
    // Purchased items with their purchase, newest first.
    Chain HistProd{ConexaoCompartilhada(), QStringLiteral("HistProd")};
    TClientDataSet& cdsHistProd = HistProd.cds;
    // The combined products of one product (parameter CODIGO).
    Chain PesqConjugado{ConexaoCompartilhada(), QStringLiteral("PesqConjugado")};
    TClientDataSet& cdsPesqConjugado = PesqConjugado.cds;
    Chain PesqTabProd{ConexaoCompartilhada(), QStringLiteral("PesqTabProd")};
    TClientDataSet& cdsPesqTabProd = PesqTabProd.cds;
    Chain PesqTabProduto{ConexaoCompartilhada(), QStringLiteral("PesqTabProduto")};
    TClientDataSet& cdsPesqTabProduto = PesqTabProduto.cds;
    Chain PesqRotas{ConexaoCompartilhada(), QStringLiteral("PesqRotas")};
    TClientDataSet& cdsPesqRotas = PesqRotas.cds;
    Chain PesqFichaProd{ConexaoCompartilhada(), QStringLiteral("PesqFichaProd")};
    TClientDataSet& cdsPesqFichaProd = PesqFichaProd.cds;
    Chain PesqCustoFixo{ConexaoCompartilhada(), QStringLiteral("PesqCustoFixo")};
    TClientDataSet& cdsPesqCustoFixo = PesqCustoFixo.cds;
    // Tax substitution rows of one product (parameter cod_pro).
    Chain PesqTabSubs{ConexaoCompartilhada(), QStringLiteral("PesqTabSubs")};
    TClientDataSet& cdsPesqTabSubs = PesqTabSubs.cds;
    Chain PesqEmbalagens{ConexaoCompartilhada(), QStringLiteral("PesqEmbalagens")};
    TClientDataSet& cdsPesqEmbalagens = PesqEmbalagens.cds;
    Chain LocEmbalagens{ConexaoCompartilhada(), QStringLiteral("LocEmbalagens")};
    TClientDataSet& cdsLocEmbalagens = LocEmbalagens.cds;
    // The packings of one product (parameter cod_pro) with their description.
    Chain PesqProdEmbala{ConexaoCompartilhada(), QStringLiteral("PesqProdEmbala")};
    TClientDataSet& cdsPesqProdEmbala = PesqProdEmbala.cds;
    Chain PesqFormaPgto{ConexaoCompartilhada(), QStringLiteral("PesqFormaPgto")};
    TClientDataSet& cdsPesqFormaPgto = PesqFormaPgto.cds;
    // The pictures of one entry (parameter NR_INTEG).
    Chain PesqImagensP{ConexaoCompartilhada(), QStringLiteral("PesqImagensP")};
    TClientDataSet& cdsPesqImagensP = PesqImagensP.cds;
    Chain PesqGrupoCad{ConexaoCompartilhada(), QStringLiteral("PesqGrupoCad")};
    TClientDataSet& cdsPesqGrupoCad = PesqGrupoCad.cds;
    // Stock movements (view vwmovimento).
    Chain PesqAux{ConexaoCompartilhada(), QStringLiteral("PesqAux")};
    TClientDataSet& cdsPesqAux = PesqAux.cds;
    Chain PesqSetor{ConexaoCompartilhada(), QStringLiteral("PesqSetor")};
    TClientDataSet& cdsPesqSetor = PesqSetor.cds;
    // The names of the configured searches.
    Chain PesqConfig{ConexaoCompartilhada(), QStringLiteral("PesqConfig")};
    TClientDataSet& cdsPesqConfig = PesqConfig.cds;
    // The raw materials of one product (parameter COD_PRO), each with its cost PC_MPPROD; TOTAL = SUM(PC_MPPROD).
    Chain PesqFichaMatPrima{ConexaoCompartilhada(), QStringLiteral("PesqFichaMatPrima")};
    TClientDataSet& cdsPesqFichaMatPrima = PesqFichaMatPrima.cds;
    // The combined products of one product (parameter CODIGO), each with its cost PC_CJPROD; TOTAL = SUM(PC_CJPROD).
    Chain PesqFichaCj{ConexaoCompartilhada(), QStringLiteral("PesqFichaCj")};
    TClientDataSet& cdsPesqFichaCj = PesqFichaCj.cds;
    // The companies, by CODEMPRESA.
    Chain PesqEmpresa{ConexaoCompartilhada(), QStringLiteral("PesqEmpresa")};
    TClientDataSet& cdsPesqEmpresa = PesqEmpresa.cds;
    platform::data::TDataSource dtsPesqEmpresa{&cdsPesqEmpresa};
    // Shortage requests with their product.
    Chain PesqCadFaltas{ConexaoCompartilhada(), QStringLiteral("PesqCadFaltas")};
    TClientDataSet& cdsPesqCadFaltas = PesqCadFaltas.cds;
    Chain PesqSegmentoCad{ConexaoCompartilhada(), QStringLiteral("PesqSegmentoCad")};
    TClientDataSet& cdsPesqSegmentoCad = PesqSegmentoCad.cds;
    Chain PesqMarcas{ConexaoCompartilhada(), QStringLiteral("PesqMarcas")};
    TClientDataSet& cdsPesqMarcas = PesqMarcas.cds;
    // Open shortage requests (status 'AB') of one product (parameter cod_pro).
    Chain ProdFalta{ConexaoCompartilhada(), QStringLiteral("ProdFalta")};
    TClientDataSet& cdsProdFalta = ProdFalta.cds;

    // The special price of one product for one customer (parameters cod_cliente integer, cod_prod text).
    platform::data::TSQLQuery qryPesqPrecoEspec{ConexaoCompartilhada()};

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

private:
    // The steps of the constructor, in order: each gives a group of the module's datasets its text, fields,
    // parameter types and events.

    // The product lookup with the product's application notes, and the product-group lookup.
    void DefineConsultasDeProdutoEGrupo();
    // The product search with the manufacturers' numbers of the product.
    void DefinePesquisaDeProdutos();
    // The registry searches: the entries found, one entry with its accounts, the entries of a price table.
    void DefinePesquisasDeCadastro();
    // The credit movements and a customer's credit totals.
    void DefinePesquisasDeCredito();
    // The price tables, the customers' special prices and the query of one special price.
    void DefinePrecosDosClientes();
    // The operations log and the invoice messages, their blobs shown as text.
    void DefineLogEMensagensDaNota();
    // The plain selections of the registry screens: contacts, users, banks, vehicles, places, taxes, addresses, routes,
    // payment forms, pictures, groups, sectors, the configured searches and the companies.
    void DefineSelecoesDosCadastros();
    // The selections about products: labels, manufacturers, raw materials, notes, purchase history, combined products,
    // price tables, tax substitution, packings, stock movements, brands and shortages.
    void DefineSelecoesDeProdutos();
    // The cost sheets of a product (raw materials and combined products), each with its total.
    void DefineFichasDeCusto();
    // The services, their groups and their list.
    void DefineSelecoesDeServicos();
    // The orders, the open quotes and the order numbers.
    void DefineSelecoesDePedidos();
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
