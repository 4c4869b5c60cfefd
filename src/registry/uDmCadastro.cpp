/*
 * Sets up the two registry data modules, TdmCadastro and TdmCadastroGeral, and the record, price
 * and offer routines of the first. Each module member is a Chain over the shared connection that
 * exposes a provider (dsp) and a client dataset (cds); most are opened by setting their first
 * parameter to a key and calling Open. Writes take two routes: pending rows sent by the provider
 * through Aplica, TCadastro::fGravaRegistros or ApplyUpdates, or single statements run directly by
 * qryGravarCadastro and cdsAuxCadastro. The price-table hooks, FTotOfertas and FTotaisTabPreco
 * share xQtdeOferta, m_ofertaGravada and m_ofertaContada, so FTotaisTabPreco must set the count
 * before edits adjust it.
 */
#include "registry/uDmCadastro.h"

#include "common/uBiblioteca.h"
#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "platform/core/StatusWindow.h"
#include "platform/data/DataAccess.h"
#include "platform/data/ReconcileDialog.h"
#include "receivables/uDmRegras.h"
#include "registry/uSql.h"

#include <QHash>

#include <memory>
#include <vector>

// Both module pointers start null, and nothing here assigns them, so code that reads them needs
// them set elsewhere first.
TdmCadastro* dmCadastro = nullptr;
TdmCadastroGeral* dmCadastroGeral = nullptr;

using platform::Currency;
using platform::data::currencyOf;
using platform::data::TClientDataSet;
using platform::data::TFieldType;
using platform::data::TUpdateMode;

namespace {

// "select * from TABELA where CHAVE = :CHAVE": one record (or one owner's records) by its key.
QString PorChave(const char* tabela, const char* chave) {
    // The key name is used twice, as the column and as the parameter: PorChave("BANCOS", "ID")
    // gives "select * from BANCOS where ID = :ID".
    return QStringLiteral("select * from %1 where %2 = :%2").arg(QLatin1String(tabela), QLatin1String(chave));
}

// A key parameter that holds a number.
void ChaveInteira(TClientDataSet& cds) {
    // Only the first parameter is retyped, so the dataset's query must have at least one
    // parameter; for PorChave queries that is the key.
    cds.Params[0].DataType = TFieldType::ftInteger;
}

// Applies a dataset's pending rows; a refusal is shown and the pending rows dropped. Answers whether it stored.
bool Aplica(TClientDataSet& cds, const platform::TMsgComponent& msg) {
    // A result of zero means no row was refused, and only that case answers true.
    try {
        if (cds.ApplyUpdates(0) == 0)
            return true;
        // Dropping the refused rows keeps them from going out again with the next apply on the
        // same dataset.
        cds.CancelUpdates();
        msg.Error(QStringLiteral("O registro não foi gravado: o banco de dados o recusou."));
    } catch (const std::exception& e) {
        // A failure that throws is handled like a refusal: the rows are dropped, the message is
        // shown, and the exception stops here.
        cds.CancelUpdates();
        msg.Error(QStringLiteral("O registro não foi gravado: %1").arg(platform::errorMessage(e)));
    }
    return false;
}

// A refused row of a registry dataset goes to the reconcile dialog; its answer is the action for that row.
void PerguntaAoOperador(TClientDataSet& dataSet, const platform::data::EReconcileError& erro,
                        platform::data::TUpdateKind tipo, platform::data::TReconcileAction& acao) {
    // The operator's choice in the dialog is written into acao, which the dataset then uses for
    // that one row.
    acao = platform::data::askReconcileAction(dataSet, tipo, erro);
}

} // namespace

// Most chains select one record, or one owner's rows, through PorChave and are opened by setting
// Params[0] first. ConfigMenu, AtuProduto and the later ListaRota and PesqEnderecos have no
// parameter and read the whole table, while Aux and AuxCadastro start with no SQL and get their
// text from SetCommandText before each use.
TdmCadastro::TdmCadastro()
    : Usuarios(ConexaoCompartilhada(), QStringLiteral("Usuarios"), PorChave("USUARIO", "CODUSUARIO"), true),
      Bancos(ConexaoCompartilhada(), QStringLiteral("Bancos"), PorChave("BANCOS", "ID"), true),
      Param(ConexaoCompartilhada(), QStringLiteral("Param"), PorChave("PARAMETROS", "ID"), true),
      Veiculos(ConexaoCompartilhada(), QStringLiteral("Veiculos"), PorChave("VEICULOS", "ID"), true),
      Cidades(ConexaoCompartilhada(), QStringLiteral("Cidades"),
              QStringLiteral("select ID, COD_IBGE, CIDADE, UF from CIDADES where ID = :ID"), true),
      Bairros(ConexaoCompartilhada(), QStringLiteral("Bairros"), PorChave("BAIRROS", "IDBAIRRO"), true),
      ClassCliente(ConexaoCompartilhada(), QStringLiteral("ClassCliente"), PorChave("CLASCLI", "ID"), true),
      ICMS(ConexaoCompartilhada(), QStringLiteral("ICMS"), PorChave("ICMS", "ID"), true),
      CFOP(ConexaoCompartilhada(), QStringLiteral("CFOP"), PorChave("CFOP", "CODIGO"), true),
      GrupoProdutos(ConexaoCompartilhada(), QStringLiteral("GrupoProdutos"), PorChave("GRUPOPROD", "ID"), true),
      Produto(ConexaoCompartilhada(), QStringLiteral("Produto"), PorChave("PRODUTO", "ID"), true),
      Fabricante(ConexaoCompartilhada(), QStringLiteral("Fabricante"),
                 QStringLiteral("select ID, ID_PRO, COD_PRO, NOME_PRO, PRECO, SALDO, MARCA, NUMERO, CUSTO, DATA_CUSTO, "
                                "DATA_PRECOV, RESERVA, COD_BARRA from FABRICANTES where ID = :ID"),
                 true),
      Servico(ConexaoCompartilhada(), QStringLiteral("Servico"), PorChave("SERVICO", "CODIGO"), true),
      GrupoServ(ConexaoCompartilhada(), QStringLiteral("GrupoServ"), PorChave("GRUPOSERV", "ID"), true),
      ListaServ(ConexaoCompartilhada(), QStringLiteral("ListaServ"), PorChave("LISTASERV", "ID"), true),
      MatPrima(ConexaoCompartilhada(), QStringLiteral("MatPrima"),
               QStringLiteral("select * from PRODUTO where ID = :ID and TIPO_PROD <> 'PR'"), true),
      ProdForn(ConexaoCompartilhada(), QStringLiteral("ProdForn"),
               QStringLiteral("select CODFORNECEDOR, CODPRODUTOFORN, CODIGONOSSOPRODUTO, ID, COD_BARRA from "
                              "PRODUTOFORN where CODFORNECEDOR = :CODFORNECEDOR"),
               true),
      ObsPro(ConexaoCompartilhada(), QStringLiteral("ObsPro"), PorChave("OBSPRO", "ID"), true),
      ProdConj(ConexaoCompartilhada(), QStringLiteral("ProdConj"), PorChave("CONJUGADOS", "ID"), true),
      MP_PROD(ConexaoCompartilhada(), QStringLiteral("MP_PROD"), PorChave("MP_PROD", "COD_PRO"), true),
      TabPrecoProd(
          ConexaoCompartilhada(), QStringLiteral("TabPrecoProd"),
          QStringLiteral("select a.ID, a.ID_TABPRECO, a.NOME_TAB, a.COD_PRO, a.PRECO, b.Descricao, a.EMBALADO, "
                         "b.sequencia, a.PC_OFERTA, b.ativo from PRECOPROD a, PRODUTO b where a.COD_PRO = "
                         "b.CODIGO and a.ID_TABPRECO = :ID_TABPRECO and b.ativo = 'S' order by b.sequencia"),
          true),
      CadRota(ConexaoCompartilhada(), QStringLiteral("CadRota"), PorChave("CAD_ROTA", "ID"), true),
      FichaMatPrima(ConexaoCompartilhada(), QStringLiteral("FichaMatPrima"), PorChave("MP_PROD", "ID"), true),
      FichaCj(ConexaoCompartilhada(), QStringLiteral("FichaCj"), PorChave("CONJUGADOS", "ID"), true),
      ProdAux(ConexaoCompartilhada(), QStringLiteral("ProdAux"), PorChave("PROD_AUX", "COD_PRO"), true),
      CustoFixo(ConexaoCompartilhada(), QStringLiteral("CustoFixo"), PorChave("CUSTOFIXO", "CODIGO"), true),
      TabSubs(ConexaoCompartilhada(), QStringLiteral("TabSubs"), PorChave("TABSUBS", "ID"), true),
      CadEmbalagem(ConexaoCompartilhada(), QStringLiteral("CadEmbalagem"), PorChave("EMBALAGENS", "CODIGO"), true),
      CadProdEmbala(ConexaoCompartilhada(), QStringLiteral("CadProdEmbala"), PorChave("EMBALAGENSPROD", "CODIGO"),
                    true),
      CodigoForn(ConexaoCompartilhada(), QStringLiteral("CodigoForn"),
                 QStringLiteral("select a.ID, a.COD_CLI, a.COD_PRO, a.COD_FORN, b.DESCRICAO from TABPRODFORN a "
                                "left join PRODUTO b on a.COD_PRO = b.CODIGO where a.COD_CLI = :COD_CLI"),
                 true),
      Imagens(ConexaoCompartilhada(), QStringLiteral("Imagens"), PorChave("CADIMAGENS", "ID"), true),
      GrupoCad(ConexaoCompartilhada(), QStringLiteral("GrupoCad"), PorChave("GRUPOCAD", "ID"), true),
      CadSetor(ConexaoCompartilhada(), QStringLiteral("CadSetor"), PorChave("SETOR", "ID"), true),
      ConfigMenu(ConexaoCompartilhada(), QStringLiteral("ConfigMenu"),
                 QStringLiteral("select * from MENUCONFIG order by ID"), true),
      ConfigPesq(ConexaoCompartilhada(), QStringLiteral("ConfigPesq"), PorChave("PESQUISAS", "NOME_PESQUISA"), true),
      CadContato(ConexaoCompartilhada(), QStringLiteral("CadContato"), PorChave("CONTATO", "CODCAD"), true),
      Fornecedor(ConexaoCompartilhada(), QStringLiteral("Fornecedor"),
                 QStringLiteral("select a.ID, a.COD_PRO, a.COD_FORN, b.NOME from FORN_PRODUTOS a inner join CADASTRO b "
                                "on a.COD_FORN = b.CODCAD where a.COD_PRO = :COD_PRO"),
                 true),
      Credito(ConexaoCompartilhada(), QStringLiteral("Credito"), PorChave("CREDITO", "ID"), true),
      CadFaltas(ConexaoCompartilhada(), QStringLiteral("CadFaltas"), PorChave("FALTA", "NR_REQ"), true),
      CadUnVendas(ConexaoCompartilhada(), QStringLiteral("CadUnVendas"),
                  QStringLiteral("select ID, COD_PRO, SIGLA, DESCRICAO, QTDE from UNVENDA where COD_PRO = :COD_PRO"),
                  true),
      FormaPgto(ConexaoCompartilhada(), QStringLiteral("FormaPgto"), PorChave("FORMAPGTO", "COD_PGTO"), true),
      SegmentoCad(ConexaoCompartilhada(), QStringLiteral("SegmentoCad"), PorChave("SEGMENTO_CAD", "ID"), true),
      AtuProduto(ConexaoCompartilhada(), QStringLiteral("AtuProduto"),
                 QStringLiteral("select ID, CODIGO, DESCRICAO, COD_GRUPO, UNIDADE, NCM, CEST, CFOP, TRIB_ICMS, "
                                "PERC_ICMS, PRECO, ATIVO from PRODUTO"),
                 true),
      ObsNF(ConexaoCompartilhada(), QStringLiteral("ObsNF"), PorChave("OBS_NF", "ID"), true),
      CadMarcas(ConexaoCompartilhada(), QStringLiteral("CadMarcas"), PorChave("MARCAS", "ID"), true),
      CadModelos(ConexaoCompartilhada(), QStringLiteral("CadModelos"), PorChave("MODELOS", "ID_MARCA"), true),
      Empresa(ConexaoCompartilhada(), QStringLiteral("Empresa"), PorChave("EMPRESA", "CODEMPRESA"), true),
      Contato(ConexaoCompartilhada(), QStringLiteral("Contato"), PorChave("CONTATO", "CODCONTATO"), true),
      Aux2(ConexaoCompartilhada(), QStringLiteral("Aux2"), PorChave("CADASTRO_AUX", "CODCAD"), true),
      Aux(ConexaoCompartilhada(), QStringLiteral("Aux"), QString(), true),
      AuxCadastro(ConexaoCompartilhada(), QStringLiteral("AuxCadastro"), QString(), true),
      qryGravarCadastro(ConexaoCompartilhada()) {
    // Joined and computed columns are never written: each chain writes its own table, found by its key.
    for (Chain* c : {&TabPrecoProd, &CodigoForn, &Fornecedor})
        c->dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
    // These three queries read columns of other tables (PRODUTO, CADASTRO), so the provider is
    // told which single table each one writes to.
    TabPrecoProd.dsp.UpdateTableName = QStringLiteral("PRECOPROD");
    CodigoForn.dsp.UpdateTableName = QStringLiteral("TABPRODFORN");
    Fornecedor.dsp.UpdateTableName = QStringLiteral("FORN_PRODUTOS");
    // Only datasets whose key is a number are listed. CFOP, Servico, MP_PROD, ProdAux,
    // CadEmbalagem, ConfigPesq, Fornecedor, CadFaltas and CadUnVendas keep the default type on
    // their parameter. ConfigMenu, AtuProduto, Aux and AuxCadastro are left out because their
    // queries have no parameter.
    for (TClientDataSet* cds :
         {&cdsUsuarios,     &cdsBancos,        &cdsParam,         &cdsVeiculos,  &cdsCidades,    &cdsBairros,
          &cdsClassCliente, &cdsICMS,          &cdsGrupoProdutos, &cdsProduto,   &cdsFabricante, &cdsGrupoServ,
          &cdsListaServ,    &cdsMatPrima,      &cdsProdForn,      &cdsObsPro,    &cdsProdConj,   &cdsTabPrecoProd,
          &cdsCadRota,      &cdsFichaMatPrima, &cdsFichaCj,       &cdsCustoFixo, &cdsTabSubs,    &cdsCadProdEmbala,
          &cdsCodigoForn,   &cdsImagens,       &cdsGrupoCad,      &cdsCadSetor,  &cdsCadContato, &cdsCredito,
          &cdsFormaPgto,    &cdsSegmentoCad,   &cdsObsNF,         &cdsCadMarcas, &cdsCadModelos, &cdsEmpresa,
          &cdsContato,      &cdsAux2})
        ChaveInteira(*cds);

    // cdsImportaImposto is not a Chain and has no query: its three columns are declared here, so
    // it is filled in memory.
    cdsImportaImposto.FieldDefs = {platform::data::fieldDef(QStringLiteral("ncm"), TFieldType::ftString, 10),
                                   platform::data::fieldDef(QStringLiteral("aliqNacional"), TFieldType::ftCurrency),
                                   platform::data::fieldDef(QStringLiteral("descricao"), TFieldType::ftString, 200)};

    // A row of product groups that the database refuses goes to the operator through the shared
    // reconcile dialog.
    cdsGrupoProdutos.OnReconcileError =
        [this](TClientDataSet& ds, const platform::data::EReconcileError& e, platform::data::TUpdateKind kind,
               platform::data::TReconcileAction& action) { cdsGrupoProdutosReconcileError(ds, e, kind, action); };
    // The offer counter follows the row being edited from the value it had.
    cdsTabPrecoProd.AfterEdit = [this](TClientDataSet& ds) {
        // Both values start equal: m_ofertaGravada keeps the posted offer for a later cancel, and
        // m_ofertaContada is what xQtdeOferta counts for this row right now.
        m_ofertaGravada = m_ofertaContada = currencyOf(ds, "PC_OFERTA");
    };
    // A new row has no offer yet, so it adds nothing to the count until PC_OFERTA is validated
    // with a positive value.
    cdsTabPrecoProd.AfterInsert = [this](TClientDataSet&) { m_ofertaGravada = m_ofertaContada = Currency(); };
    cdsTabPrecoProd.BeforeCancel = [this](TClientDataSet&) {
        // The row goes back to its posted offer: so does the count.
        const bool antes = m_ofertaContada > Currency();
        const bool depois = m_ofertaGravada > Currency();
        // Each side counts as 0 or 1, so the count moves by at most one per row.
        xQtdeOferta += int(depois) - int(antes);
        m_ofertaContada = m_ofertaGravada;
    };
    cdsTabPrecoProd.AfterOpen = [this](TClientDataSet& ds) {
        // Fields exist only once the dataset is open, so the handlers are attached again on every
        // open. A column missing from the result makes FindField return null, and that handler is
        // skipped.
        if (platform::data::TField* f = ds.FindField(QStringLiteral("PC_OFERTA")))
            f->OnValidate = [this](platform::data::TField& sender) { cdsTabPrecoProdPC_OFERTAValidate(sender); };
        if (platform::data::TField* f = ds.FindField(QStringLiteral("PRECO")))
            f->OnChange = [this](platform::data::TField& sender) { cdsTabPrecoProdPRECOChange(sender); };
    };
    // Ends construction with every dataset in DataSets closed, so each one is opened only when a
    // routine sets its key.
    DataModuleCreate();
}

// The list covers every chain's dataset of this module plus cdsImportaImposto, and it is what
// DataModuleCreate closes.
std::vector<platform::data::TClientDataSet*> TdmCadastro::DataSets() {
    return {&cdsUsuarios,     &cdsBancos,    &cdsParam,        &cdsVeiculos,      &cdsCidades,       &cdsBairros,
            &cdsClassCliente, &cdsICMS,      &cdsCFOP,         &cdsGrupoProdutos, &cdsProduto,       &cdsFabricante,
            &cdsServico,      &cdsGrupoServ, &cdsListaServ,    &cdsMatPrima,      &cdsProdForn,      &cdsObsPro,
            &cdsProdConj,     &cdsMP_PROD,   &cdsTabPrecoProd, &cdsCadRota,       &cdsFichaMatPrima, &cdsFichaCj,
            &cdsProdAux,      &cdsCustoFixo, &cdsTabSubs,      &cdsCadEmbalagem,  &cdsCadProdEmbala, &cdsCodigoForn,
            &cdsImagens,      &cdsGrupoCad,  &cdsCadSetor,     &cdsConfigMenu,    &cdsConfigPesq,    &cdsCadContato,
            &cdsFornecedor,   &cdsCredito,   &cdsCadFaltas,    &cdsCadUnVendas,   &cdsFormaPgto,     &cdsSegmentoCad,
            &cdsAtuProduto,   &cdsObsNF,     &cdsCadMarcas,    &cdsCadModelos,    &cdsEmpresa,       &cdsContato,
            &cdsAux2,         &cdsAux,       &cdsAuxCadastro,  &cdsImportaImposto};
}

void TdmCadastro::DataModuleCreate() {
    for (TClientDataSet* ds : DataSets())
        ds->Close();
}

// ---- records -------------------------------------------------------------------------------------------------

QString TdmCadastro::fCadastrar(TClientDataSet& vCds, const QString& vDescricao, const QString& vUnid,
                                const QString& vOrigem, const QString& vIcms, const QString& vCfop, const QString& vNcm,
                                const QString& vCodBarra, Currency vPreco) {
    // The code's width comes first: a setting that is not a whole number stores nothing.
    const QString textoDigitos = fLerConfig(QStringLiteral("PRODUTOS"), QStringLiteral("DIGITOS"));
    // toInt reads only a whole number: " 6 " gives 6, while "6a" or an empty setting sets ok
    // false.
    bool ok = false;
    const int digitos = textoDigitos.trimmed().toInt(&ok);
    if (!ok)
        throw platform::EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(textoDigitos));
    TCadastro cadastro;
    // vCds is prepared by TCadastro before any field is set, and all the FieldByName calls below
    // write into the record it leaves current.
    cadastro.pAbrirCadastro(vCds, QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("-1"));
    // The digit count from the setting goes to fGeraCodigoPro together with the prefix "PR", which
    // is also written to TIPO_PROD below.
    const QString codigo = fGeraCodigoPro(QStringLiteral("PR"), digitos);
    const int id = fGeraCodigo(QStringLiteral("PRODUTO"), QStringLiteral("ID"));
    auto texto = [&vCds](const char* campo, const QString& valor) {
        vCds.FieldByName(QLatin1String(campo)).SetAsString(valor);
    };
    // ID and CODIGO are separate keys: ID is the next number of PRODUTO.ID and CODIGO is the
    // generated product code, which is also the value returned.
    vCds.FieldByName("ID").SetAsInteger(id);
    texto("CODIGO", codigo);
    texto("DESCRICAO", vDescricao);
    texto("UNIDADE", vUnid);
    texto("ORIGEM", vOrigem);
    texto("TRIB_ICMS", vIcms);
    texto("CFOP", vCfop);
    texto("NCM", vNcm);
    vCds.FieldByName("PRECO").SetAsCurrency(vPreco);
    // A new product starts with zero stock, active, marked for integration, and typed as a
    // finished product ("PR").
    vCds.FieldByName("SALDO").SetAsCurrency(Currency());
    texto("INTEGRA_ET", QStringLiteral("S"));
    texto("ATIVO", QStringLiteral("S"));
    texto("TIPO_PROD", QStringLiteral("PR"));
    texto("COD_BARRA", vCodBarra);
    // The row is written through TCadastro, so how a refusal is reported depends on that routine
    // and not on Aplica.
    cadastro.fGravaRegistros(vCds);
    return codigo;
}

void TdmCadastro::CadastraProdutoFornecedor(const QString& CodPro, const QString& CodProForn,
                                            const QString& CodFornecedor, const QString& CodBarra) {
    cdsProdForn.Close();
    // Binding an empty supplier code means the dataset is opened only to take the new row, not to
    // show any supplier's list.
    cdsProdForn.Params[0].SetAsString(QString());
    cdsProdForn.Open();
    cdsProdForn.Append();
    cdsProdForn.FieldByName("CODFORNECEDOR").SetAsString(CodFornecedor);
    cdsProdForn.FieldByName("CODIGONOSSOPRODUTO").SetAsString(CodPro);
    cdsProdForn.FieldByName("CODPRODUTOFORN").SetAsString(CodProForn);
    cdsProdForn.FieldByName("ID").SetAsInteger(fGeraCodigo(QStringLiteral("PRODUTOFORN"), QStringLiteral("ID")));
    cdsProdForn.FieldByName("COD_BARRA").SetAsString(CodBarra);
    cdsProdForn.Post();
    // Unlike CadProdFornecedor, the write goes through TCadastro rather than Aplica, and nothing
    // is returned to say whether it was stored.
    TCadastro().fGravaRegistros(cdsProdForn);
}

bool TdmCadastro::CadProdFornecedor(int vCod_forn, const QString& vcod_pro) {
    // Opened on the product being linked, so the new row is seen among that product's suppliers.
    cdsFornecedor.Close();
    cdsFornecedor.Params[0].SetAsString(vcod_pro);
    cdsFornecedor.Open();
    cdsFornecedor.Append();
    // The ID is drawn from the forn_produtos sequence, which matches the table the provider writes
    // to (FORN_PRODUTOS).
    cdsFornecedor.FieldByName("ID").SetAsInteger(fGeraCodigo(QStringLiteral("forn_produtos"), QStringLiteral("id")));
    cdsFornecedor.FieldByName("COD_PRO").SetAsString(vcod_pro);
    cdsFornecedor.FieldByName("COD_FORN").SetAsInteger(vCod_forn);
    cdsFornecedor.Post();
    // Aplica has already dropped a refused row, so the Refresh that follows shows the product's
    // suppliers as stored, whether or not the write succeeded.
    const bool gravou = Aplica(cdsFornecedor, msg);
    cdsFornecedor.Refresh();
    return gravou;
}

void TdmCadastro::pCadUnVendas(const QString& vCodPro, const QString& vSigla, const QString& vNome, Currency vQtde) {
    // The dataset is opened on vCodPro only when closed. If it is already open on another product,
    // it stays on that product's rows and the new row still carries vCodPro in COD_PRO.
    if (!cdsCadUnVendas.Active()) {
        cdsCadUnVendas.Params[0].SetAsString(vCodPro);
        cdsCadUnVendas.Open();
    }
    cdsCadUnVendas.Append();
    cdsCadUnVendas.FieldByName("ID").SetAsInteger(fGeraCodigo(QStringLiteral("UNVENDA"), QStringLiteral("ID")));
    cdsCadUnVendas.FieldByName("COD_PRO").SetAsString(vCodPro);
    cdsCadUnVendas.FieldByName("SIGLA").SetAsString(vSigla);
    cdsCadUnVendas.FieldByName("DESCRICAO").SetAsString(vNome);
    cdsCadUnVendas.FieldByName("QTDE").SetAsCurrency(vQtde);
    cdsCadUnVendas.Post();
    // The answer from Aplica is not used: a refusal is reported only by its message.
    Aplica(cdsCadUnVendas, msg);
    cdsCadUnVendas.Refresh();
}

void TdmCadastro::GravarMatPrimaProd(int vID, const QString& vCodPro, const QString& vUnid, const QString& vTipo_pro,
                                     const QString& vDesc_mp, const QString& vTipo, const QString& vInt_Entr,
                                     const QString& vCOD_MP, double vQtde, Currency vDivisor, Currency vCusto) {
    // The connection is assigned again on each call, so the query always runs on the current
    // shared connection.
    qryGravarCadastro.SQLConnection = ConexaoCompartilhada();
    qryGravarCadastro.Close();
    qryGravarCadastro.SetSQL(
        QStringLiteral("insert into MP_PROD (COD_PRO, QTDE, UNID, DIVISOR, TIPO_PROD, CUSTO, DESCR_MP, COD_MP, TIPO, "
                       "INT_ET, ID) values (:COD_PRO, :QTDE, :UNID, :DIVISOR, :TIPO_PROD, :CUSTO, :DESCR_MP, "
                       ":COD_MP, :TIPO, :INT_ET, :ID)"));
    auto& p = qryGravarCadastro.Params;
    p.ParamByName("COD_PRO").SetAsString(vCodPro);
    // The quantity goes as text with six decimals: 2.5 becomes "2.500000".
    p.ParamByName("QTDE").SetAsString(QString::number(vQtde, 'f', 6));
    p.ParamByName("UNID").SetAsString(vUnid);
    p.ParamByName("DIVISOR").SetAsCurrency(vDivisor);
    p.ParamByName("TIPO_PROD").SetAsString(vTipo_pro);
    p.ParamByName("CUSTO").SetAsCurrency(vCusto);
    p.ParamByName("DESCR_MP").SetAsString(vDesc_mp);
    p.ParamByName("COD_MP").SetAsString(vCOD_MP);
    p.ParamByName("TIPO").SetAsString(vTipo);
    p.ParamByName("INT_ET").SetAsString(vInt_Entr);
    p.ParamByName("ID").SetAsInteger(vID);
    // The row is inserted directly, so cdsMP_PROD and cdsFichaMatPrima do not show it until they
    // are opened again, and the ID must be supplied by the caller.
    qryGravarCadastro.ExecSQL();
}

bool TdmCadastro::fCadConfigPesq(TClientDataSet& vCds, int vID, const QString& vNomePesq, const QString& vTabela,
                                 const QString& vCampo, const QString& vNomeCampo, const QString& vChaveP,
                                 const QString& vChaveE, const QString& vCampoChaveE, const QString& vTabelaChaveE,
                                 const QString& vTela, const QString& vPesq, const QString& /*vTam*/,
                                 const QString& vTipoPesq) {
    vCds.Append();
    vCds.FieldByName("ID").SetAsInteger(vID);
    // The pairs point at the caller's strings, which is valid because they are used only within
    // this call.
    const std::pair<const char*, const QString*> textos[] = {
        {"NOME_PESQUISA", &vNomePesq},    {"TABELA", &vTabela},    {"CAMPO", &vCampo},
        {"NOMECAMPO", &vNomeCampo},       {"CHAVEP", &vChaveP},    {"CHAVEE", &vChaveE},
        {"CAMPOCHAVEE", &vCampoChaveE},   {"TELA", &vTela},        {"PESQ", &vPesq},
        {"TABELACHAVEE", &vTabelaChaveE}, {"TIPOPESQ", &vTipoPesq}};
    for (const auto& [campo, valor] : textos)
        vCds.FieldByName(QLatin1String(campo)).SetAsString(*valor);
    // The row is only posted into vCds and never applied here, so the caller must send it to the
    // database. vTam is ignored, and the answer is true whenever no exception occurs.
    vCds.Post();
    return true;
}

bool TdmCadastro::FVerificaParamentro(const QString& vChave, const QString& vSigla) {
    TCriaCds auxiliares;
    // TCriaCds is set up before cdsAux is given its query here.
    auxiliares.CriarCds();
    cdsAux.Close();
    cdsAux.SetCommandText(QStringLiteral("select codigo from PARAMETROS where chave = :CHAVE and codigo = :CODIGO"));
    cdsAux.Params.ParamByName("CHAVE").SetAsString(vChave);
    cdsAux.Params.ParamByName("CODIGO").SetAsString(vSigla);
    cdsAux.Open();
    // Only whether a row exists matters: true when some PARAMETROS row has both this key and this
    // code.
    const bool existe = !cdsAux.IsEmpty();
    cdsAux.Close();
    return existe;
}

// ---- prices --------------------------------------------------------------------------------------------------

bool TdmCadastro::fAumentarPreco(const QString& vCodGrupo, Currency vPercAumen) {
    // -100% would set every price to zero and anything lower would make it negative, so -100
    // itself is refused along with lower values.
    if (vPercAumen <= Currency::FromInt(-100)) {
        msg.Warning(QStringLiteral("O percentual deve ser maior que -100%."));
        return false;
    }
    TCriaCds auxiliares;
    auxiliares.CriarCds();
    tSqlPesquisa sql;
    sql.gParametros.Add(QStringLiteral("COD_GRUPO"), vCodGrupo);
    // cdsAux holds the group's products and drives the loop and the progress bar. Its rows are not
    // changed.
    sql.AbreCds(cdsAux, QStringLiteral("select * from produto where COD_GRUPO = :COD_GRUPO"));

    // Every manufacturer price of the group in one dataset, written back in one transaction: a refusal changes
    // no price, so running the increase again never compounds it.
    Chain precos(ConexaoCompartilhada(), QStringLiteral("AumentoPreco"),
                 QStringLiteral("select ID, COD_PRO, PRECO from FABRICANTES where COD_PRO in (select CODIGO from "
                                "PRODUTO where COD_GRUPO = :COD_GRUPO) order by COD_PRO, ID"));
    precos.dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
    // Both queries filter on the same group code, so each price row read here belongs to a product
    // that cdsAux visits.
    precos.cds.Params[0].SetAsString(vCodGrupo);
    precos.cds.Open();

    // Where each product's rows lie, read once: the products are then gone through in the order read, each
    // one's rows in their order, without looking at the other products' rows.
    platform::data::TField& codPro = precos.cds.FieldByName("COD_PRO");
    platform::data::TField& preco = precos.cds.FieldByName("PRECO");
    QHash<QString, std::vector<int>> linhasDoProduto;
    // Each product code maps to the record numbers of its price rows. The numbers are read before
    // any edit and reused below, because editing PRECO leaves the record order unchanged.
    for (precos.cds.First(); !precos.cds.Eof(); precos.cds.Next())
        linhasDoProduto[codPro.AsString()].push_back(precos.cds.RecNo());

    std::unique_ptr<platform::StatusWindow> status = platform::openStatusWindow();
    status->SetText(QStringLiteral("Aguarde... "));
    // The range counts products, not price rows, and the bar advances once per product even when
    // it has no price rows.
    status->SetRange(cdsAux.RecordCount());
    try {
        platform::data::TField& codigo = cdsAux.FieldByName("CODIGO");
        for (cdsAux.First(); !cdsAux.Eof(); cdsAux.Next()) {
            const auto linhas = linhasDoProduto.constFind(codigo.AsString());
            // A product with no manufacturer rows is just counted on the status bar.
            if (linhas != linhasDoProduto.cend())
                for (const int linha : *linhas) {
                    precos.cds.SetRecNo(linha);
                    const Currency atual = preco.AsCurrency();
                    // Example: a price of 10.00 with 15 gives 10 + 10 × 15 / 100 = 11.50, and
                    // 20.00 with -10 gives 18.00. The sum is done in long double and only then
                    // turned back into Currency.
                    const long double novo =
                        atual.ToLongDouble() + atual.ToLongDouble() * vPercAumen.ToLongDouble() / 100.0L;
                    precos.cds.Edit();
                    preco.SetAsCurrency(Currency::FromLongDouble(novo));
                    precos.cds.Post();
                }
            status->Step(1);
        }
        // All edits are sent in one apply: if any row is refused, every pending change is dropped
        // and no price of the group changes.
        if (precos.cds.ApplyUpdates(0) != 0) {
            precos.cds.CancelUpdates();
            status->Close();
            msg.Error(QStringLiteral("Nenhum preço foi alterado: o banco de dados recusou a gravação."));
            return false;
        }
    } catch (const std::exception& e) {
        status->Close();
        msg.Error(QStringLiteral("Nenhum preço foi alterado: %1").arg(platform::errorMessage(e)));
        return false;
    }
    status->Close();
    // cdsAux is closed only on success, so after either failure it stays open on the group's
    // products.
    cdsAux.Close();
    msg.Information(QStringLiteral("Rotina Concluída com sucesso"));
    return true;
}

bool TdmCadastro::FMarcarTabelaPreco(bool vAtivo) {
    const QString marca = vAtivo ? QStringLiteral("S") : QStringLiteral("N");
    // Each row is marked in the dataset only, and nothing here applies the change. The cursor ends
    // past the last row, and the answer is always true.
    for (cdsTabPrecoProd.First(); !cdsTabPrecoProd.Eof(); cdsTabPrecoProd.Next()) {
        cdsTabPrecoProd.Edit();
        cdsTabPrecoProd.FieldByName("ATIVO").SetAsString(marca);
        cdsTabPrecoProd.Post();
    }
    return true;
}

bool TdmCadastro::FTotaisTabPreco() {
    // xQtdeProd is the number of rows loaded, and xQtdeOferta then counts those with an offer
    // above zero. This sets the base that the edit hooks and FTotOfertas adjust one row at a time.
    xQtdeProd = cdsTabPrecoProd.RecordCount();
    int ofertas = 0;
    for (cdsTabPrecoProd.First(); !cdsTabPrecoProd.Eof(); cdsTabPrecoProd.Next())
        if (currencyOf(cdsTabPrecoProd, "PC_OFERTA") > Currency())
            ++ofertas;
    xQtdeOferta = ofertas;
    return true;
}

bool TdmCadastro::FTotOfertas() {
    // Example: counted 0 and now 3.50 gives +1, counted 2.00 and now 0 gives -1, and counted 2.00
    // and now 4.00 leaves the count as it is. m_ofertaContada then holds the new value, so a
    // second validate of the same value changes nothing.
    const Currency nova = currencyOf(cdsTabPrecoProd, "PC_OFERTA");
    xQtdeOferta += int(nova > Currency()) - int(m_ofertaContada > Currency());
    m_ofertaContada = nova;
    return true;
}

void TdmCadastro::cdsTabPrecoProdPC_OFERTAValidate(platform::data::TField&) {
    // Each validate of PC_OFERTA updates the running offer count, and the answer of FTotOfertas is
    // not used.
    FTotOfertas();
}

void TdmCadastro::cdsTabPrecoProdPRECOChange(platform::data::TField&) {}

void TdmCadastro::Salvar() {
    // Writes only the current row's price straight to PRECOPROD by ID. The row's own pending
    // change in cdsTabPrecoProd stays as it was and can still be applied or cancelled there.
    cdsAuxCadastro.Close();
    cdsAuxCadastro.SetCommandText(QStringLiteral("update PRECOPROD set preco = :PRECO where id = :ID"));
    cdsAuxCadastro.Params.ParamByName("PRECO").SetAsCurrency(currencyOf(cdsTabPrecoProd, "PRECO"));
    cdsAuxCadastro.Params.ParamByName("ID").SetAsInteger(cdsTabPrecoProd.FieldByName("ID").AsInteger());
    cdsAuxCadastro.Execute();
}

void TdmCadastro::cdsGrupoProdutosReconcileError(TClientDataSet& DataSet, const platform::data::EReconcileError& E,
                                                 platform::data::TUpdateKind UpdateKind,
                                                 platform::data::TReconcileAction& Action) {
    // Product groups and the general registry use the same dialog, so the operator decides how
    // each refused row is handled.
    PerguntaAoOperador(DataSet, E, UpdateKind, Action);
}

// ---- general registry ----------------------------------------------------------------------------------------

TdmCadastroGeral::TdmCadastroGeral()
    : CadGeral(ConexaoCompartilhada(), QStringLiteral("CadGeral"), PorChave("CADASTRO", "CODCAD"), true),
      CadAux(ConexaoCompartilhada(), QStringLiteral("CadAux"), PorChave("CADASTRO_AUX", "CODCAD"), true),
      ClassCliente(ConexaoCompartilhada(), QStringLiteral("ClassCliente"), PorChave("CLASCLI", "ID"), true),
      ProdCliente(ConexaoCompartilhada(), QStringLiteral("ProdCliente"),
                  QStringLiteral("select ID, COD_CLIENTE, ID_PROD, COD_PROD, NOME_PROD, PRECO_PROD, PRECO_CLI, "
                                 "COD_FAB, embalado, ativo from PRODCLIENTE where ID = :ID")),
      Enderecos(ConexaoCompartilhada(), QStringLiteral("Enderecos"), PorChave("ENDERECOS", "ID"), true),
      Pesqcontrato(ConexaoCompartilhada(), QStringLiteral("Pesqcontrato"), QString(), true),
      Contrato(ConexaoCompartilhada(), QStringLiteral("Contrato"), PorChave("CONTRATO", "IDCONTRATO"), true),
      Contato(ConexaoCompartilhada(), QStringLiteral("Contato"), PorChave("CONTATO", "CODCONTATO"), true),
      CadContato(ConexaoCompartilhada(), QStringLiteral("CadContato"), PorChave("CONTATO", "CODCONTATO"), true),
      PesqContato(ConexaoCompartilhada(), QStringLiteral("PesqContato"), PorChave("CONTATO", "CODCAD"), true),
      ListaRota(ConexaoCompartilhada(), QStringLiteral("ListaRota"), QStringLiteral("select * from CAD_ROTA"), true),
      Comentarios(ConexaoCompartilhada(), QStringLiteral("Comentarios"), PorChave("COMENTARIOS", "NR_INTEG"), true),
      PesqEnderecos(ConexaoCompartilhada(), QStringLiteral("PesqEnderecos"), QStringLiteral("select * from ENDERECOS"),
                    true),
      Aux(ConexaoCompartilhada(), QStringLiteral("Aux"), QString(), true),
      AuxCadastro(ConexaoCompartilhada(), QStringLiteral("AuxCadastro"), QString(), true) {
    // Only the datasets keyed by a number are retyped here. Comentarios keeps the default type on
    // NR_INTEG, and Pesqcontrato, ListaRota, PesqEnderecos, Aux and AuxCadastro have no parameter
    // to retype.
    for (TClientDataSet* cds : {&cdsCadGeral, &cdsCadAux, &cdsClassCliente, &cdsProdCliente, &cdsEnderecos,
                                &cdsContrato, &cdsContato, &cdsCadContato, &cdsPesqContato})
        ChaveInteira(*cds);
    // A refused registry row goes to the same operator dialog as refused product groups.
    cdsCadGeral.OnReconcileError = [this](TClientDataSet& ds, const platform::data::EReconcileError& e,
                                          platform::data::TUpdateKind kind, platform::data::TReconcileAction& action) {
        cdsCadGeralReconcileError(ds, e, kind, action);
    };
}

void TdmCadastroGeral::cdsCadGeralReconcileError(TClientDataSet& DataSet, const platform::data::EReconcileError& E,
                                                 platform::data::TUpdateKind UpdateKind,
                                                 platform::data::TReconcileAction& Action) {
    PerguntaAoOperador(DataSet, E, UpdateKind, Action);
}
