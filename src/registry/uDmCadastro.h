#pragma once

#include "platform/core/Currency.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageService.h"
#include "platform/data/DataSetChain.h"

#include <QString>

#include <vector>

// The registry maintenance modules: editing datasets that load one record (or the records of one owner) by key
// and write it back, and the routines that create or change records in bulk. Every editing dataset selects by
// one named parameter; routines set it by position.
class TdmCadastro {
public:
    TdmCadastro();
    TdmCadastro(const TdmCadastro&) = delete;
    TdmCadastro& operator=(const TdmCadastro&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;
    using Currency = platform::Currency;

    platform::TMsgComponent msg;
    platform::TOpenDialog OpenDialog1;

    // The editing chains, one per table; cds<Name> is the client dataset of chain <Name>.
    Chain Usuarios, Bancos, Param, Veiculos, Cidades, Bairros, ClassCliente, ICMS, CFOP, GrupoProdutos, Produto,
        Fabricante, Servico, GrupoServ, ListaServ, MatPrima, ProdForn, ObsPro, ProdConj, MP_PROD, TabPrecoProd, CadRota,
        FichaMatPrima, FichaCj, ProdAux, CustoFixo, TabSubs, CadEmbalagem, CadProdEmbala, CodigoForn, Imagens, GrupoCad,
        CadSetor, ConfigMenu, ConfigPesq, CadContato, Fornecedor, Credito, CadFaltas, CadUnVendas, FormaPgto,
        SegmentoCad, AtuProduto, ObsNF, CadMarcas, CadModelos, Empresa, Contato, Aux2;
    // No stored text: routines give them one.
    Chain Aux, AuxCadastro;

    TClientDataSet& cdsUsuarios = Usuarios.cds;
    TClientDataSet& cdsBancos = Bancos.cds;
    TClientDataSet& cdsParam = Param.cds;
    TClientDataSet& cdsVeiculos = Veiculos.cds;
    TClientDataSet& cdsCidades = Cidades.cds;
    TClientDataSet& cdsBairros = Bairros.cds;
    TClientDataSet& cdsClassCliente = ClassCliente.cds;
    TClientDataSet& cdsICMS = ICMS.cds;
    TClientDataSet& cdsCFOP = CFOP.cds;
    TClientDataSet& cdsGrupoProdutos = GrupoProdutos.cds;
    TClientDataSet& cdsProduto = Produto.cds;
    TClientDataSet& cdsFabricante = Fabricante.cds;
    TClientDataSet& cdsServico = Servico.cds;
    TClientDataSet& cdsGrupoServ = GrupoServ.cds;
    TClientDataSet& cdsListaServ = ListaServ.cds;
    TClientDataSet& cdsMatPrima = MatPrima.cds;
    TClientDataSet& cdsProdForn = ProdForn.cds;
    TClientDataSet& cdsObsPro = ObsPro.cds;
    TClientDataSet& cdsProdConj = ProdConj.cds;
    TClientDataSet& cdsMP_PROD = MP_PROD.cds;
    TClientDataSet& cdsTabPrecoProd = TabPrecoProd.cds;
    TClientDataSet& cdsCadRota = CadRota.cds;
    TClientDataSet& cdsFichaMatPrima = FichaMatPrima.cds;
    TClientDataSet& cdsFichaCj = FichaCj.cds;
    TClientDataSet& cdsProdAux = ProdAux.cds;
    TClientDataSet& cdsCustoFixo = CustoFixo.cds;
    TClientDataSet& cdsTabSubs = TabSubs.cds;
    TClientDataSet& cdsCadEmbalagem = CadEmbalagem.cds;
    TClientDataSet& cdsCadProdEmbala = CadProdEmbala.cds;
    TClientDataSet& cdsCodigoForn = CodigoForn.cds;
    TClientDataSet& cdsImagens = Imagens.cds;
    TClientDataSet& cdsGrupoCad = GrupoCad.cds;
    TClientDataSet& cdsCadSetor = CadSetor.cds;
    TClientDataSet& cdsConfigMenu = ConfigMenu.cds;
    TClientDataSet& cdsConfigPesq = ConfigPesq.cds;
    TClientDataSet& cdsCadContato = CadContato.cds;
    TClientDataSet& cdsFornecedor = Fornecedor.cds;
    TClientDataSet& cdsCredito = Credito.cds;
    TClientDataSet& cdsCadFaltas = CadFaltas.cds;
    TClientDataSet& cdsCadUnVendas = CadUnVendas.cds;
    TClientDataSet& cdsFormaPgto = FormaPgto.cds;
    TClientDataSet& cdsSegmentoCad = SegmentoCad.cds;
    TClientDataSet& cdsAtuProduto = AtuProduto.cds;
    TClientDataSet& cdsObsNF = ObsNF.cds;
    TClientDataSet& cdsCadMarcas = CadMarcas.cds;
    TClientDataSet& cdsCadModelos = CadModelos.cds;
    TClientDataSet& cdsEmpresa = Empresa.cds;
    TClientDataSet& cdsContato = Contato.cds;
    TClientDataSet& cdsAux2 = Aux2.cds;
    TClientDataSet& cdsAux = Aux.cds;
    TClientDataSet& cdsAuxCadastro = AuxCadastro.cds;
    // In memory only: ncm, aliqNacional, descricao.
    TClientDataSet cdsImportaImposto{QStringLiteral("cdsImportaImposto")};
    // Statements run straight on the database.
    platform::data::TSQLQuery qryGravarCadastro;

    // Rows of the open price table, and those with an offer price above zero.
    int xQtdeProd = 0;
    int xQtdeOferta = 0;

    std::vector<TClientDataSet*> DataSets();
    void DataModuleCreate();

    // Creates and stores a finished product through vCds (a dataset over PRODUTO); answers its new code.
    QString fCadastrar(TClientDataSet& vCds, const QString& vDescricao, const QString& vUnid, const QString& vOrigem,
                       const QString& vIcms, const QString& vCfop, const QString& vNcm, const QString& vCodBarra,
                       Currency vPreco);
    // Stores a supplier's own code for one of our products.
    void CadastraProdutoFornecedor(const QString& CodPro, const QString& CodProForn, const QString& CodFornecedor,
                                   const QString& CodBarra);
    // Links a supplier to a product; answers whether it was stored (a refusal is shown).
    bool CadProdFornecedor(int vCod_forn, const QString& vcod_pro);
    // Stores a sales unit of a product; a refusal is shown.
    void pCadUnVendas(const QString& vCodPro, const QString& vSigla, const QString& vNome, Currency vQtde);
    // Inserts one raw-material line of a product (MP_PROD).
    void GravarMatPrimaProd(int vID, const QString& vCodPro, const QString& vUnid, const QString& vTipo_pro,
                            const QString& vDesc_mp, const QString& vTipo, const QString& vInt_Entr,
                            const QString& vCOD_MP, double vQtde, Currency vDivisor, Currency vCusto);
    // Appends one search-configuration row to vCds (over PESQUISAS) and posts it; the caller applies.
    bool fCadConfigPesq(TClientDataSet& vCds, int vID, const QString& vNomePesq, const QString& vTabela,
                        const QString& vCampo, const QString& vNomeCampo, const QString& vChaveP,
                        const QString& vChaveE, const QString& vCampoChaveE, const QString& vTabelaChaveE,
                        const QString& vTela, const QString& vPesq, const QString& vTam, const QString& vTipoPesq);
    // Raises the manufacturers' prices of every product of a group by a percentage, all or nothing; answers
    // whether the prices were changed. A percentage of -100 or below is refused.
    bool fAumentarPreco(const QString& vCodGrupo, Currency vPercAumen);
    // Whether PARAMETROS holds the key and code.
    bool FVerificaParamentro(const QString& vChave, const QString& vSigla);
    // Marks every row of the open price table active ("S") or not ("N"); the changes stay pending.
    bool FMarcarTabelaPreco(bool vAtivo);
    // Recounts xQtdeProd and xQtdeOferta.
    bool FTotaisTabPreco();
    // Follows an offer price being validated: counts the change from the row's old value to its new one.
    bool FTotOfertas();
    // Writes the current price-table row's price straight to PRECOPROD.
    void Salvar();

    // Loads the CEST codes (TAB_CEST) and the municipalities (CIDADES) from a spreadsheet the operator picks.
    void AtualizarTabelaCest();
    void AtualizarTabelaIbge();

    void cdsGrupoProdutosReconcileError(TClientDataSet& DataSet, const platform::data::EReconcileError& E,
                                        platform::data::TUpdateKind UpdateKind,
                                        platform::data::TReconcileAction& Action);
    void cdsTabPrecoProdPC_OFERTAValidate(platform::data::TField& Sender);
    void cdsTabPrecoProdPRECOChange(platform::data::TField& Sender);

private:
    // The offer price of the price-table row being edited as the counter last saw it, and as it was posted.
    Currency m_ofertaContada;
    Currency m_ofertaGravada;
};

class TdmCadastroGeral {
public:
    TdmCadastroGeral();
    TdmCadastroGeral(const TdmCadastroGeral&) = delete;
    TdmCadastroGeral& operator=(const TdmCadastroGeral&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    platform::TMsgComponent msg;
    platform::TOpenDialog OpenDialog1;

    Chain CadGeral, CadAux, ClassCliente, ProdCliente, Enderecos, Pesqcontrato, Contrato, Contato, CadContato,
        PesqContato, ListaRota, Comentarios, PesqEnderecos, Aux, AuxCadastro;

    // One registry entry (CADASTRO by CODCAD); its refused rows go to the reconcile dialog.
    TClientDataSet& cdsCadGeral = CadGeral.cds;
    TClientDataSet& cdsCadAux = CadAux.cds;
    TClientDataSet& cdsClassCliente = ClassCliente.cds;
    // A customer's own price of one product (PRODCLIENTE, by ID).
    TClientDataSet& cdsProdCliente = ProdCliente.cds;
    TClientDataSet& cdsEnderecos = Enderecos.cds;
    TClientDataSet& cdsPesqcontrato = Pesqcontrato.cds;
    TClientDataSet& cdsContrato = Contrato.cds;
    TClientDataSet& cdsContato = Contato.cds;
    TClientDataSet& cdsCadContato = CadContato.cds;
    TClientDataSet& cdsPesqContato = PesqContato.cds;
    TClientDataSet& cdsListaRota = ListaRota.cds;
    TClientDataSet& cdsComentarios = Comentarios.cds;
    TClientDataSet& cdsPesqEnderecos = PesqEnderecos.cds;
    TClientDataSet& cdsAux = Aux.cds;
    TClientDataSet& cdsAuxCadastro = AuxCadastro.cds;

    void AtualizarTabelaCest();
    void AtualizarTabelaIbge();

    void cdsCadGeralReconcileError(TClientDataSet& DataSet, const platform::data::EReconcileError& E,
                                   platform::data::TUpdateKind UpdateKind, platform::data::TReconcileAction& Action);
};

extern TdmCadastro* dmCadastro;
extern TdmCadastroGeral* dmCadastroGeral;
