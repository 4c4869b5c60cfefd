/*
 * Defines the search datasets of the registry and builds, at run time, the statements for the
 * searches the operator runs over registry entries, products, credit and label purchases. The
 * constructor fills each dataset chain with its statement text, parameter types and fields, hooks
 * the scroll, validate and display handlers, and then closes every dataset listed by DataSets.
 * Searches close a dataset, give it a new text, bind named parameters and reopen it through
 * abrirComTexto. Column and ordering names that come from configuration tables are checked by
 * fColunaPesquisa and fOrdemPesquisa before they are put into a statement. Scroll and validate
 * handlers go through the global modules dmCadastro, dmCadastroGeral and dmPesquisa, so those
 * modules must exist before the handlers run.
 */
#include "registry/uDmPesquisa.h"

#include "common/uBiblioteca.h"
#include "common/uFuncoes.h"
#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "platform/data/DataAccess.h"
#include "receivables/uDmRegras.h"
#include "registry/uDmCadastro.h"
#include "registry/uSql.h"

#include <QRegularExpression>

#include <utility>

// Starts null. TBuscaCadastro and the handlers reach the search datasets only through this
// pointer, so it must point to a live module before FBuscaCadastro or FBuscaAplicProd run.
TdmPesquisa* dmPesquisa = nullptr;

using platform::data::addFields;
using platform::data::setParamType;
using platform::data::TClientDataSet;
using platform::data::TFieldType;

namespace {

// Puts a newline between each pair of parts and nowhere else. {"select", "", "OBS from OBSPRO"}
// therefore gives three lines with an empty middle one. A part that must run on into the next one
// has to end with its own comma or blank.
QString linhas(std::initializer_list<const char*> partes) {
    QStringList l;
    for (const char* p : partes)
        l << QString::fromUtf8(p);
    return l.join(u'\n');
}

using Parametros = platform::data::ParamTexts;

// Closes the dataset, gives it the text, binds the named text parameters and opens it.
void abrirComTexto(TClientDataSet& cds, const QString& texto, const Parametros& parametros = {}) {
    // The dataset is closed before its text changes, so Open runs the new statement. The
    // parameters are bound after the text is set, so they apply to the statement just given.
    cds.Close();
    cds.SetCommandText(texto);
    platform::data::setParamsAsString(cds.Params, parametros);
    cds.Open();
}

// The registry columns of cdsPesqCadastro. colunasCadGeral below repeats them and adds the seller,
// price table, accounts, notes, company and nf_perc columns.
const QString colunasCadastro = QStringLiteral(
    "CODCAD, NOME, FANTASIA, ENDERECO, NUMERO, ENDCOMPL, BAIRRO, CIDADE, COD_IBGE, UF, CEP, TELEFONE, CELULAR, FAX, "
    "EMAIL, WEBSITE, CNPJ, IE, IM, DATA, TIPO, TP_JUR, ATIVIDADE, LIMITE_CRED, CLASFIC, SUFRAMA, SIMPLES, NR_INTEG, "
    "PERC_DESC, PERC_COMI, COD_TRANS, NOME_TRANS, NR_PARCELAS, COND_PGTO, ATIVO, SEQU_ROTA, DIA_SEMA_AC, TIPO_FECHAM, "
    "CFOP, ROTA, INDFINAL");

const QString colunasCadGeral = QStringLiteral(
    "CODCAD, NOME, FANTASIA, ENDERECO, NUMERO, ENDCOMPL, BAIRRO, CIDADE, COD_IBGE, UF, CEP, TELEFONE, CELULAR, FAX, "
    "EMAIL, WEBSITE, CNPJ, IE, IM, DATA, TIPO, TP_JUR, ATIVIDADE, LIMITE_CRED, CLASFIC, SUFRAMA, NR_INTEG, PERC_DESC, "
    "PERC_COMI, COD_TRANS, NOME_TRANS, NR_PARCELAS, COND_PGTO, ATIVO, CFOP, simples, rota, INDFINAL, COD_VEND, "
    "NOME_VEND, TABPRECO, ID_TABPRECO, formul_nf, CODPLCONTA, CODCENTROCUST, OBS, codemp, nf_perc");

// A whole statement with no where clause, so fPesquisarCredito can append its own filter and
// ordering. Because of the inner join, each credit carries its customer's name, and a credit whose
// cod_cli has no CADASTRO row is not listed.
const QString colunasCredito =
    QStringLiteral("select a.id, a.cod_cli, a.data, a.valor, a.nr_integ, a.e_s, a.nr_pedido, b.nome from credito a "
                   "inner join cadastro b on a.cod_cli = b.codcad");

// Has no from clause. PesqVeiculos and PesqCadVeiculo each append one.
const QString colunasVeiculos = QStringLiteral("select ID, COD_CLI, NOME_CLI, PLACA, ANO_FABR, ANO_MOD, MODELO, COR, "
                                               "MOTORISTA, MARCA, OBS, CHASSIS, CATEGORIA, KM, "
                                               "NOME_SEGURO, NOM_CORRETORA, FONE_CORRETORA, NR_APOLICE, DT_VIGEN");

// Activity condition shared by the registry and product searches.
QString condicaoAtivo(const QString& vAtivo) {
    // "S" lists every entry except those marked 'Z'. Any other value, including an empty one,
    // lists only active entries ('S'). The result always begins with " where", so callers append
    // further conditions with " and".
    return vAtivo == QLatin1String("S") ? QStringLiteral(" where ATIVO <> 'Z'") : QStringLiteral(" where ATIVO = 'S'");
}

// A name starts with a letter or an underscore and continues with letters, digits, underscores or
// '$'. Blanks, quotes and operators can never match.
const QString identificador = QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*");

} // namespace

// Accepts only a qualified name of the form TABLE.COLUMN, such as "PRODUTO.DESCRICAO", and returns
// it unchanged. "DESCRICAO" alone, "P.DESCRICAO desc" or an empty text throw EDatabaseError, which
// the search methods catch and show as a message, so the statement is never opened with that name.
QString fColunaPesquisa(const QString& vColuna) {
    static const QRegularExpression coluna(QStringLiteral("^%1\\.%1$").arg(identificador));
    if (!coluna.match(vColuna).hasMatch())
        throw platform::EDatabaseError(QStringLiteral("Coluna de pesquisa inválida: \"%1\".").arg(vColuna));
    return vColuna;
}

// Accepts a comma-separated list of names, each with or without a table prefix, such as "
// DESCRICAO, p.CODIGO " (returned trimmed). A direction word is refused: in "DESCRICAO desc" the
// pattern expects a comma or the end after the blank, so the whole ordering throws instead of
// reaching the statement.
QString fOrdemPesquisa(const QString& vOrdem) {
    static const QRegularExpression ordem(
        QStringLiteral("^\\s*%1(\\.%1)?\\s*(,\\s*%1(\\.%1)?\\s*)*$").arg(identificador));
    if (!ordem.match(vOrdem).hasMatch())
        throw platform::EDatabaseError(QStringLiteral("Ordenação de pesquisa inválida: \"%1\".").arg(vOrdem));
    return vOrdem.trimmed();
}

// Every Define step only sets up texts, fields and handlers. DataModuleCreate runs last, so each
// dataset it closes has already been defined.
TdmPesquisa::TdmPesquisa() {
    DefineConsultasDeProdutoEGrupo();
    DefinePesquisaDeProdutos();
    DefinePesquisasDeCadastro();
    DefinePesquisasDeCredito();
    DefinePrecosDosClientes();
    DefineLogEMensagensDaNota();
    DefineSelecoesDosCadastros();
    DefineSelecoesDeProdutos();
    DefineFichasDeCusto();
    DefineSelecoesDeServicos();
    DefineSelecoesDePedidos();
    DataModuleCreate();
}

void TdmPesquisa::DefineConsultasDeProdutoEGrupo() {
    using enum TFieldType;
    // The empty "" part puts an empty line between COD_ORIGINAL and the from clause; the statement
    // is unchanged by it.
    PesqProduto.define(
        linhas({"select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, PRECO, "
                "REDU7, REDU12, REDU18,",
                "SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, TRIB_ICMS, MARCA, MODELO, ENCOMENDA, APL_DESC, "
                "NR_INTEG, INTEGRA_ET, TIPO_ALIQ,",
                "COMISSAO,PESO_BRUTO, PESO_LIQ, IPI, MOD_PIS, MOD_COFINS,",
                " ALIQ_CRED, CFOP,ATIVO,CODANP,"
                "LOCALIZACAO,CEST,",
                "PERC_DESC, PRECO_PROMO,obs,MARG_CONTR,PRECO_ATACADO,", "COD_ORIGINAL", "", "  from PRODUTO"}),
        true);
    // poQuoteNames makes the provider put quotes around table and column names in the statements
    // it generates.
    PesqProduto.dsp.Options |= platform::data::poQuoteNames;
    // Each scroll of the product list reloads that product's application notes.
    cdsPesqProduto.AfterScroll = [this](TClientDataSet& ds) { cdsPesqProdutoAfterScroll(ds); };
    // The COD_PRO parameter is typed as text below, so the product code is bound as a string even
    // before a value is given.
    PesqApli.define(linhas({"select", "", "OBS    from  OBSPRO", "where", "COD_PRO=:COD_PRO  "}));
    cdsPesqApli.Params.ParamByName("COD_PRO").DataType = ftString;
    addFields(cdsPesqApli, {{"OBS", ftString, 300}});
    PesqGrupoProdutos.define(linhas({"select", "ID,", "CODIGO,", "NOME,", "PERC_COMI,", "Tipo", "from GRUPOPROD"}),
                             true);
    // These persistent fields fix the types and sizes the group grid sees, whatever types the
    // server reports.
    addFields(cdsPesqGrupoProdutos, {{"ID", ftInteger, 0, 0, 0, true},
                                     {"NOME", ftString, 50},
                                     {"PERC_COMI", ftFMTBcd, 0, 15, 2},
                                     {"TIPO", ftFixedChar, 2},
                                     {"CODIGO", ftString, 5}});
}

void TdmPesquisa::DefinePesquisaDeProdutos() {
    using enum TFieldType;
    // Shares its statement text with PesqCadProduto, which appends the activity, type and search
    // conditions to the same text.
    PesqCadPro.define(tSqlPesquisa().SqlPesqProduto(), true);
    PesqCadPro.dsp.Options |= platform::data::poQuoteNames;
    // The manufacturer numbers follow the selected product. cdsPesqCadProAfterScroll does this
    // only when the configuration asks for it.
    cdsPesqCadPro.AfterScroll = [this](TClientDataSet& ds) { cdsPesqCadProAfterScroll(ds); };
    BuscaFabProd.define(
        QStringLiteral("select ID, COD_PRO, NOME_PRO, PRECO, MARCA, NUMERO, saldo, custo, cod_barra from "
                       "fabricantes where cod_pro = :cod_pro"),
        true);
    cdsBuscaFabProd.Params.ParamByName("cod_pro").DataType = ftString;
}

void TdmPesquisa::DefinePesquisasDeCadastro() {
    using enum TFieldType;
    // Both chains read CADASTRO with the same base columns. The general one also carries the
    // fields added below, which mirror colunasCadGeral.
    PesqCadastroChain.define(QStringLiteral("select %1 from cadastro").arg(colunasCadastro), true);
    PesqCadGeralChain.define(QStringLiteral("select %1 from cadastro").arg(colunasCadGeral), true);
    addFields(cdsPesqCadGeral, {{"CODCAD", ftInteger},
                                {"NOME", ftString, 80},
                                {"FANTASIA", ftString, 60},
                                {"ENDERECO", ftString, 80},
                                {"NUMERO", ftString, 10},
                                {"ENDCOMPL", ftString, 40},
                                {"BAIRRO", ftString, 40},
                                {"CIDADE", ftString, 40},
                                {"COD_IBGE", ftString, 7},
                                {"UF", ftFixedChar, 2},
                                {"CEP", ftString, 9},
                                {"TELEFONE", ftString, 20},
                                {"CELULAR", ftString, 20},
                                {"FAX", ftString, 20},
                                {"EMAIL", ftString, 80},
                                {"WEBSITE", ftString, 80},
                                {"CNPJ", ftString, 18},
                                {"IE", ftString, 20},
                                {"IM", ftString, 20},
                                {"DATA", ftDate},
                                {"TIPO", ftString, 2},
                                {"TP_JUR", ftFixedChar, 1},
                                {"ATIVIDADE", ftString, 40},
                                {"LIMITE_CRED", ftFMTBcd, 0, 15, 2},
                                {"CLASFIC", ftString, 10},
                                {"SUFRAMA", ftString, 10},
                                {"NR_INTEG", ftString, 10},
                                {"PERC_DESC", ftFMTBcd, 0, 9, 2},
                                {"PERC_COMI", ftFMTBcd, 0, 9, 2},
                                {"COD_TRANS", ftInteger},
                                {"NOME_TRANS", ftString, 80},
                                {"NR_PARCELAS", ftInteger},
                                {"COND_PGTO", ftString, 30},
                                {"ATIVO", ftFixedChar, 1},
                                {"CFOP", ftString, 5},
                                {"SIMPLES", ftFixedChar, 1},
                                {"ROTA", ftString, 10},
                                {"INDFINAL", ftFixedChar, 1},
                                {"COD_VEND", ftInteger},
                                {"NOME_VEND", ftString, 80},
                                {"TABPRECO", ftString, 30},
                                {"ID_TABPRECO", ftInteger},
                                {"FORMUL_NF", ftString, 10},
                                {"CODPLCONTA", ftString, 5},
                                {"CODCENTROCUST", ftString, 5},
                                {"OBS", ftString, 500},
                                {"CODEMP", ftInteger},
                                {"NF_PERC", ftFMTBcd, 0, 9, 2}});
    // Lists only the active entries tied to one price table, ordered by trade name.
    // PesqCadastro(int) rebinds ID_TABPRECO and reopens it.
    LocCadastro.define(QStringLiteral("select codcad, fantasia, nome from cadastro where ativo = 'S' and ID_TABPRECO = "
                                      ":ID_TABPRECO order by fantasia"),
                       true);
    cdsLocCadastro.Params.ParamByName("ID_TABPRECO").DataType = ftInteger;
    addFields(cdsLocCadastro, {{"CODCAD", ftInteger}, {"FANTASIA", ftString, 60}, {"NOME", ftString, 80}});
}

void TdmPesquisa::DefinePesquisasDeCredito() {
    using enum TFieldType;
    PesqCredito.define(colunasCredito, true);
    addFields(cdsPesqCredito, {{"ID", ftInteger},
                               {"COD_CLI", ftInteger},
                               {"DATA", ftDate},
                               {"VALOR", ftFMTBcd, 0, 15, 2},
                               {"NR_INTEG", ftString, 10},
                               {"E_S", ftFixedChar, 1},
                               {"NR_PEDIDO", ftString, 10},
                               {"NOME", ftString, 80}});
    // Returns one row from Firebird's single-row rdb$database. The same :cod_cli appears twice,
    // once in each subquery, which is why fCredito sets both positional parameters. Coalesce turns
    // a customer without credits into 0, so the three columns are never null. For example, entries
    // of 150.00 and outflows of 40.00 give SALDO 110.0000.
    PesqSaldoCredito.define(
        QStringLiteral("select t.totalentrada, t.totalsaida, cast(t.totalentrada - t.totalsaida as numeric(18,4)) "
                       "as Saldo from (select cast(coalesce((select sum(valor) from credito where cod_cli = :cod_cli "
                       "and E_S = 'E'), 0) as numeric(18,4)) as totalentrada, cast(coalesce((select sum(valor) from "
                       "credito where cod_cli = :cod_cli and E_S = 'S'), 0) as numeric(18,4)) as totalsaida from "
                       "rdb$database) t"),
        true);
    setParamType(cdsPesqSaldoCredito.Params, "cod_cli", ftInteger);
    addFields(
        cdsPesqSaldoCredito,
        {{"TOTALENTRADA", ftFMTBcd, 0, 18, 4}, {"TOTALSAIDA", ftFMTBcd, 0, 18, 4}, {"SALDO", ftFMTBcd, 0, 18, 4}});
}

void TdmPesquisa::DefinePrecosDosClientes() {
    using enum TFieldType;
    PesqProdPreco.define(QStringLiteral("select ID_TABPRECO, NOME_TAB from PRECOPROD order by sequencia"), true);
    // Scrolling to a price table loads the entries tied to it and opens that table's products in
    // dmCadastro.
    cdsPesqProdPreco.AfterScroll = [this](TClientDataSet& ds) { cdsPesqProdPrecoAfterScroll(ds); };
    addFields(cdsPesqProdPreco, {{"ID_TABPRECO", ftInteger}, {"NOME_TAB", ftString, 30}});
    PesqProdCliente.define(
        QStringLiteral("select ID, COD_CLIENTE, ID_PROD, COD_PROD, NOME_PROD, PRECO_PROD, PRECO_CLI, "
                       "COD_FAB, embalado, ativo from PRODCLIENTE"),
        true);
    addFields(cdsPesqProdCliente, {{"ID", ftInteger, 0},
                                   {"COD_CLIENTE", ftInteger},
                                   {"ID_PROD", ftInteger},
                                   {"COD_PROD", ftString, 15},
                                   {"NOME_PROD", ftString, 100},
                                   {"PRECO_PROD", ftFMTBcd, 0, 15, 4},
                                   {"PRECO_CLI", ftFMTBcd, 0, 15, 2},
                                   {"COD_FAB", ftString, 30},
                                   {"EMBALADO", ftFixedChar, 1},
                                   {"ATIVO", ftFixedChar, 1}});
    // Each accepted edit of a customer's price is written straight to PRODCLIENTE through
    // GravaProduto, one row at a time.
    cdsPesqProdCliente.FieldByName("PRECO_CLI").OnValidate = [this](platform::data::TField& f) {
        cdsPesqProdClientePRECO_CLIValidate(f);
    };
    // Looks up one customer's own price for one product code. Both parameters are typed here so
    // they can be bound before the query opens.
    qryPesqPrecoEspec.SetSQL(
        QStringLiteral("select PRECO_CLI from PRODCLIENTE where COD_CLIENTE = :cod_cliente and COD_PROD = :cod_prod"));
    qryPesqPrecoEspec.Params.ParamByName("cod_cliente").DataType = ftInteger;
    qryPesqPrecoEspec.Params.ParamByName("cod_prod").DataType = ftString;
}

void TdmPesquisa::DefineLogEMensagensDaNota() {
    using enum TFieldType;
    PesqLog.define(QStringLiteral("select NR_INTEG, DATA, HORA, USUARIO, TPOPER, OBS, IDENTIFIC, SIGLA from TABLOG"),
                   true);
    addFields(cdsPesqLog, {{"NR_INTEG", ftString, 10},
                           {"DATA", ftDate},
                           {"HORA", ftTime},
                           {"USUARIO", ftString, 15},
                           {"TPOPER", ftString, 10},
                           {"OBS", ftMemo},
                           {"IDENTIFIC", ftString, 30},
                           {"SIGLA", ftString, 3}});
    // The display text is the full text of the OBS memo, so grids show the note itself.
    cdsPesqLog.FieldByName("OBS").OnGetText = [this](platform::data::TField& f, QString& t, bool d) {
        cdsPesqLogOBSGetText(f, t, d);
    };
    PesqObsNF.define(QStringLiteral("select ID, DADOS, MSG from OBS_NF"), true);
    addFields(cdsPesqObsNF, {{"ID", ftInteger}, {"DADOS", ftString, 60}, {"MSG", ftMemo}});
    // The same treatment as OBS above: the display text is the full text of the memo.
    cdsPesqObsNF.FieldByName("MSG").OnGetText = [this](platform::data::TField& f, QString& t, bool d) {
        cdsPesqObsNFMSGGetText(f, t, d);
    };
}

void TdmPesquisa::DefineSelecoesDosCadastros() {
    using enum TFieldType;
    PesqContato.define(
        QStringLiteral(
            "select CODCONTATO, NOME, NOMECAD, CODCAD, FONE, CEL, EMAIL, DATA, DATANASC, CARGO, SETOR from CONTATO"),
        true);
    PesqUsuarios.define(
        QStringLiteral("select CODUSUARIO, NOME, ADM, CADASTROS, VENDAS, FINANCEIRO, ESTOQUE, RELATORIOS from usuario"),
        true);
    PesqBancos.define(
        QStringLiteral("select ID, CODBANCO, NOMEBANCO, COD_AGEN, CONTA, DIASCOBRANCA from bancos order by codbanco"),
        true);
    PesqParam.define(QStringLiteral("select ID, CHAVE, CODIGO, DESCRICAO from PARAMETROS"), true);
    PesqVeiculos.define(colunasVeiculos + QStringLiteral(" from VEICULOS"), true);
    LocVeiculo.define(
        QStringLiteral("select ID, PLACA, MODELO, MARCA, COR, COD_CLI, NOME_CLI, MOTORISTA from VEICULOS"), true);
    PesqCadVeiculo.define(colunasVeiculos + QStringLiteral(" from Veiculos"), true);
    PesqCidade.define(QStringLiteral("select ID, COD_IBGE, CIDADE, UF from CIDADES"), true);
    PesqBairros.define(QStringLiteral("select IDBAIRRO, BAIRRO, CIDADE, CEP, UF, VALOR_A, TAXA_A from BAIRROS"), true);
    PesqClassCliente.define(QStringLiteral("select ID, DESCRICAO from CLASCLI"), true);
    PesqICMS.define(QStringLiteral("select ID, UF, ICMS_EMIS, ICMS_INT, IVA, FCP from ICMS"), true);
    PesqCFOP.define(QStringLiteral("select CODIGO, DESCRICAO, TRIB_ICMS from CFOP"), true);
    PesqEnderecos.define(
        QStringLiteral("select ID, CODCAD, ENDERECO, NUMERO, ENDCOMPL, BAIRRO, CIDADE, UF, CEP from ENDERECOS"), true);
    PesqRotas.define(QStringLiteral("select ID, DESCRICAO, ID_VEICULO, DESC_LINHA, EMBALADO from CAD_ROTA"), true);
    PesqCustoFixo.define(QStringLiteral("select CODIGO, DESCRICAO, VALOR from CUSTOFIXO"), true);
    PesqFormaPgto.define(QStringLiteral("select COD_PGTO, DESCRICAO, TIPO, PARCELAS from FORMAPGTO"), true);
    // Only the pictures of one entry, chosen by NR_INTEG, which is bound as text.
    PesqImagensP.define(
        QStringLiteral("select ID, NR_INTEG, DESCRICAO, IMAGEM from CADIMAGENS where NR_INTEG = :NR_INTEG"), true);
    setParamType(cdsPesqImagensP.Params, "NR_INTEG", ftString);
    PesqGrupoCad.define(QStringLiteral("select ID, CODIGO, NOME from GRUPOCAD"), true);
    PesqSetor.define(QStringLiteral("select ID, DESCRICAO from setor order by id"), true);
    PesqConfig.define(QStringLiteral("select distinct Nome_Pesquisa from PESQUISAS"), true);
    PesqEmpresa.define(QStringLiteral("select * from EMPRESA order by CODEMPRESA"), true);
    PesqSegmentoCad.define(QStringLiteral("select ID, COD_SEGMENTO, DESCRICAO from SEGMENTO_CAD"), true);
}

void TdmPesquisa::DefineSelecoesDeProdutos() {
    using enum TFieldType;
    // Defined with an empty text. SelecionaComprasEtiqueta gives it a statement each time it runs.
    SelecComprasEtiq.define({}, true);
    // The left join keeps manufacturers whose product has no row in vwSaldo_reserva; their RESERVA
    // column is then null.
    PesqFabricante.define(
        QStringLiteral("select a.ID, a.COD_PRO, a.NOME_PRO, a.NUMERO, a.MARCA, a.PRECO, a.CUSTO, a.SALDO, "
                       "a.COD_BARRA, b.RESERVA from fabricantes a left join vwSaldo_reserva b on "
                       "a.cod_pro = b.cod_pro where a.cod_pro = :cod_pro"),
        true);
    setParamType(cdsPesqFabricante.Params, "cod_pro", ftString);
    PesqMatPrima.define(
        QStringLiteral(
            "select ID, CODIGO, DESCRICAO, UNIDADE, PC_CUSTO, SALDO, ATIVO from PRODUTO where TIPO_PROD = 'MP'"),
        true);
    PesqObsPro.define(QStringLiteral("select ID, COD_PRO, OBS from OBSPRO"), true);
    // Matches one typed value against both the bar code and the manufacturer number. Both uses of
    // :numero take the same parameter, which is typed once as text.
    LocalizaFab.define(
        QStringLiteral("select ID, COD_PRO, NOME_PRO, NUMERO, MARCA, PRECO, CUSTO, SALDO, COD_BARRA from "
                       "fabricantes where COD_BARRA = :numero or numero = :numero"),
        true);
    setParamType(cdsLocalizaFab.Params, "numero", ftString);
    HistProd.define(
        QStringLiteral("select a.NR_INTEG, a.COD_PRO, a.DESCRICAO, a.UNIDADE, a.QTDE, a.PC_UNIT, a.PC_TOTAL, "
                       "a.PC_VENDA, b.NR_NOTA, b.ENTRADA, b.DATA_EMI, b.COD_CLI, b.NOME from itens_cp a inner "
                       "join compras b on a.nr_integ = b.nr_integ order by b.ENTRADA desc, a.NR_INTEG desc"),
        true);
    PesqConjugado.define(
        QStringLiteral("select ID, CODIGO, COD_CONJ, DESCRICAO, QTDE from conjugados where CODIGO = :CODIGO"), true);
    setParamType(cdsPesqConjugado.Params, "CODIGO", ftString);
    PesqTabProd.define(
        QStringLiteral("select ID, CODIGO, DESCRICAO, UNIDADE, PRECO, PRECO_ATACADO, SEQUENCIA, ATIVO from "
                       "PRODUTO order by sequencia"),
        true);
    PesqTabProduto.define(
        QStringLiteral("select ID, ID_TABPRECO, NOME_TAB, COD_PRO, PRECO, PC_OFERTA, EMBALADO, SEQUENCIA "
                       "from PRECOPROD order by sequencia"),
        true);
    PesqFichaProd.define(
        QStringLiteral("select ID, CODIGO, DESCRICAO, UNIDADE, TIPO_PROD, PC_CUSTO, PRECO, MARG_CONTR from PRODUTO"),
        true);
    PesqTabSubs.define(QStringLiteral("select ID, COD_PRO, UF, IVA, ALIQ_INT from TABSUBS where cod_pro = :cod_pro"),
                       true);
    setParamType(cdsPesqTabSubs.Params, "cod_pro", ftString);
    PesqEmbalagens.define(QStringLiteral("select CODIGO, DESCRICAO from EMBALAGENS"), true);
    LocEmbalagens.define(QStringLiteral("select CODIGO, DESCRICAO from EMBALAGENS"), true);
    PesqProdEmbala.define(
        QStringLiteral("select a.CODIGO, a.COD_PRO, a.COD_EMB, b.DESCRICAO, a.QTDE from EMBALAGENSPROD a "
                       "inner join EMBALAGENS b on a.COD_EMB = b.CODIGO where a.cod_pro = :cod_pro"),
        true);
    setParamType(cdsPesqProdEmbala.Params, "cod_pro", ftString);
    PesqAux.define(QStringLiteral("select COD_PRO, DATA, E_S, QTDE, NR_INTEG from vwmovimento"), true);
    PesqCadFaltas.define(
        QStringLiteral("select a.NR_REQ, a.HORA, a.DATA_EMI, a.DATA_ENTRE, a.COD_PRO, a.COD_FABR, a.UNID, "
                       "a.QTDE, a.PC_CUSTO, a.STATUS, a.NR_INTIT, a.NR_INTEG, a.OBS, b.DESCRICAO, b.PRECO "
                       "from falta a inner join produto b on a.cod_pro = b.codigo"),
        true);
    PesqMarcas.define(QStringLiteral("select ID, DESCRICAO from marcas"), true);
    ProdFalta.define(
        QStringLiteral("select NR_REQ, DATA_EMI, DATA_ENTRE, COD_PRO, COD_FABR, UNID, QTDE, PC_CUSTO, STATUS, "
                       "OBS from falta where status = 'AB' and cod_pro = :cod_pro"),
        true);
    setParamType(cdsProdFalta.Params, "cod_pro", ftString);
}

void TdmPesquisa::DefineFichasDeCusto() {
    using enum TFieldType;
    // Lists every raw-material line of a product, each with its cost: PC_MPPROD is the quantity
    // times the raw material's cost. The left join keeps a line whose COD_MP has no PRODUTO row,
    // with a null cost. For example, a line of 2.5 at 4.00 and a line of 1 at 3.00 give 10.0000
    // and 3.0000.
    PesqFichaMatPrima.define(
        QStringLiteral("select a.ID, a.COD_PRO, a.COD_MP, a.DESCR_MP, a.QTDE, a.UNID, b.PC_CUSTO, "
                       "cast(a.QTDE * b.PC_CUSTO as numeric(18,4)) as PC_MPPROD from MP_PROD a left "
                       "join PRODUTO b on a.COD_MP = b.CODIGO where a.COD_PRO = :COD_PRO"),
        true);
    setParamType(cdsPesqFichaMatPrima.Params, "COD_PRO", ftString);
    // TOTAL sums PC_MPPROD over the open rows. Aggregates must be switched on before the total is
    // kept up to date.
    cdsPesqFichaMatPrima.AddAggregateField(QStringLiteral("TOTAL"), QStringLiteral("SUM(PC_MPPROD)"));
    cdsPesqFichaMatPrima.SetAggregatesActive(true);
    // The same costing for the conjugated products of CODIGO. The PC_CJPROD lines are summed into
    // TOTAL below.
    PesqFichaCj.define(
        QStringLiteral("select a.ID, a.CODIGO, a.COD_CONJ, a.DESCRICAO, a.QTDE, b.PC_CUSTO, cast(a.QTDE * "
                       "b.PC_CUSTO as numeric(18,4)) as PC_CJPROD from CONJUGADOS a left join PRODUTO b on "
                       "a.COD_CONJ = b.CODIGO where a.CODIGO = :CODIGO"),
        true);
    setParamType(cdsPesqFichaCj.Params, "CODIGO", ftString);
    cdsPesqFichaCj.AddAggregateField(QStringLiteral("TOTAL"), QStringLiteral("SUM(PC_CJPROD)"));
    cdsPesqFichaCj.SetAggregatesActive(true);
}

void TdmPesquisa::DefineSelecoesDeServicos() {
    PesqServico.define(QStringLiteral("select CODIGO, DESCRICAO, COD_GRUPO, COD_LISTA, PRECO, PERC_ISS from SERVICO"),
                       true);
    PesqGrupoServ.define(QStringLiteral("select ID, CODIGO, NOME, PERC_COMI from GRUPOSERV"), true);
    PesqListaServ.define(QStringLiteral("select ID, CODIGO, DESCRICAO from LISTASERV"), true);
}

void TdmPesquisa::DefineSelecoesDePedidos() {
    PesqPDCli.define(QStringLiteral("select * from PEDIDO"), true);
    PesqPD.define(QStringLiteral("select * from PEDIDO"), true);
    PesqPDAberto.define(QStringLiteral("select * from orcamento"), true);
    // Defined without the second argument, unlike the other chains.
    PedidoCp.define(QStringLiteral("select NR_INTEG, NR_PEDIDO from PEDIDO"));
}

// The datasets that DataModuleCreate closes. A chain added to the module stays open after creation
// unless its dataset is also listed here.
std::vector<platform::data::TClientDataSet*> TdmPesquisa::DataSets() {
    return {&cdsPesqProduto,      &cdsPesqApli,          &cdsPesqGrupoProdutos, &cdsPesqCadPro,    &cdsBuscaFabProd,
            &cdsPesqCadastro,     &cdsPesqCadGeral,      &cdsLocCadastro,       &cdsPesqCredito,   &cdsPesqSaldoCredito,
            &cdsSelecComprasEtiq, &cdsPesqProdPreco,     &cdsPesqProdCliente,   &cdsPesqLog,       &cdsPesqObsNF,
            &cdsPesqContato,      &cdsPesqUsuarios,      &cdsPesqBancos,        &cdsPesqParam,     &cdsPesqVeiculos,
            &cdsLocVeiculo,       &cdsPesqCadVeiculo,    &cdsPesqCidade,        &cdsPesqBairros,   &cdsPesqClassCliente,
            &cdsPesqICMS,         &cdsPesqCFOP,          &cdsPesqFabricante,    &cdsPesqServico,   &cdsPesqGrupoServ,
            &cdsPesqListaServ,    &cdsPesqMatPrima,      &cdsPesqEnderecos,     &cdsPesqPDCli,     &cdsPesqPD,
            &cdsPesqPDAberto,     &cdsPesqObsPro,        &cdsLocalizaFab,       &cdsPedidoCp,      &cdsHistProd,
            &cdsPesqConjugado,    &cdsPesqTabProd,       &cdsPesqTabProduto,    &cdsPesqRotas,     &cdsPesqFichaProd,
            &cdsPesqCustoFixo,    &cdsPesqTabSubs,       &cdsPesqEmbalagens,    &cdsLocEmbalagens, &cdsPesqProdEmbala,
            &cdsPesqFormaPgto,    &cdsPesqImagensP,      &cdsPesqGrupoCad,      &cdsPesqAux,       &cdsPesqSetor,
            &cdsPesqConfig,       &cdsPesqFichaMatPrima, &cdsPesqFichaCj,       &cdsPesqEmpresa,   &cdsPesqCadFaltas,
            &cdsPesqSegmentoCad,  &cdsPesqMarcas,        &cdsProdFalta};
}

void TdmPesquisa::DataModuleCreate() {
    for (TClientDataSet* ds : DataSets())
        ds->Close();
}

void TdmPesquisa::cdsPesqProdutoAfterScroll(TClientDataSet& DataSet) {
    // The notes follow the product; an empty result keeps the notes shown before.
    if (DataSet.RecordCount() <= 0)
        return;
    // FBuscaAplicProd reopens cdsPesqApli with this product's code, so the notes dataset always
    // matches the current row.
    TBuscaCadastro busca;
    busca.FBuscaAplicProd(DataSet.FieldByName("codigo").AsString());
}

void TdmPesquisa::AbrirTabela() {
    // Requires dmCadastro to exist. Params[0] is the single key parameter of that editing dataset,
    // bound to the selected table's ID_TABPRECO.
    TClientDataSet& tabela = dmCadastro->cdsTabPrecoProd;
    tabela.Close();
    tabela.Params[0].SetAsInteger(cdsPesqProdPreco.FieldByName("ID_TABPRECO").AsInteger());
    tabela.Open();
    // Any filter left on the price table is cleared after it opens, so all of its rows are
    // visible.
    tabela.SetFiltered(false);
}

void TdmPesquisa::cdsPesqProdPrecoAfterScroll(TClientDataSet& DataSet) {
    if (DataSet.IsEmpty())
        return;
    // Loads the entries of the table first, then the table's own product rows.
    PesqCadastro(DataSet.FieldByName("ID_TABPRECO").AsInteger());
    AbrirTabela();
}

void TdmPesquisa::GravaProduto() {
    // Copies the edited price of the current cdsPesqProdCliente row into the PRODCLIENTE record
    // with the same ID: the record is opened by that ID, edited, posted and applied.
    TClientDataSet& preco = dmCadastroGeral->cdsProdCliente;
    preco.Close();
    preco.Params[0].SetAsInteger(cdsPesqProdCliente.FieldByName("ID").AsInteger());
    preco.Open();
    preco.Edit();
    preco.FieldByName("PRECO_CLI").SetValue(cdsPesqProdCliente.FieldByName("PRECO_CLI").Value());
    preco.Post();
    // Applying allows zero errors. When the server refuses the row, the pending change is
    // cancelled, so the editing dataset no longer holds the refused price while the search grid
    // still shows the new value.
    if (preco.ApplyUpdates(0) > 0)
        preco.CancelUpdates();
}

// The same write as the price validation. Callers can store the current row without editing the
// field.
void TdmPesquisa::GravaPrecoProduto() {
    GravaProduto();
}

void TdmPesquisa::cdsPesqProdClientePRECO_CLIValidate(platform::data::TField&) {
    GravaProduto();
}

void TdmPesquisa::cdsPesqCadProPC_CUSTOChange(platform::data::TField&) {
    // Loads the PRODUTO record with the same ID as the searched row and copies the new cost into
    // both PC_CUSTO and ULT_PCCUSTO. fGravaRegistros then stores the record.
    TCadastro cadastro;
    TClientDataSet& produto = dmCadastro->cdsProduto;
    produto.Close();
    produto.Params[0].SetAsInteger(cdsPesqCadPro.FieldByName("ID").AsInteger());
    produto.Open();
    produto.Edit();
    const QVariant custo = cdsPesqCadPro.FieldByName("PC_CUSTO").Value();
    produto.FieldByName("PC_CUSTO").SetValue(custo);
    produto.FieldByName("ULT_PCCUSTO").SetValue(custo);
    cadastro.fGravaRegistros(produto);
}

void TdmPesquisa::cdsPesqCadProAfterScroll(TClientDataSet& DataSet) {
    // Only the exact value "SIM" turns this on. Any other setting leaves the manufacturer dataset
    // as it was.
    if (fLerConfig(QStringLiteral("VENDAS"), QStringLiteral("EXIBFAB")) != QLatin1String("SIM"))
        return;
    // The product search may have left its manufacturer-number text in the dataset; the numbers of the current
    // product come from the stored text.
    if (!cdsBuscaFabProd.CommandText().isEmpty())
        cdsBuscaFabProd.SetCommandText({});
    // After the text switch, the parameter list may not hold cod_pro: the manufacturer-number
    // search binds NUMERO instead. The parameter is created before ParamByName looks it up.
    if (!cdsBuscaFabProd.Params.FindParam(QStringLiteral("cod_pro")))
        cdsBuscaFabProd.Params.CreateParam(QStringLiteral("cod_pro"));
    cdsBuscaFabProd.Close();
    cdsBuscaFabProd.Params.ParamByName("cod_pro").SetAsString(DataSet.FieldByName("CODIGO").AsString());
    cdsBuscaFabProd.Open();
}

void TdmPesquisa::cdsPesqLogOBSGetText(platform::data::TField& Sender, QString& Text, bool DisplayText) {
    Q_UNUSED(DisplayText);
    Text = Sender.AsString();
}

void TdmPesquisa::cdsPesqObsNFMSGGetText(platform::data::TField& Sender, QString& Text, bool DisplayText) {
    Q_UNUSED(DisplayText);
    Text = Sender.AsString();
}

void TdmPesquisa::PesqCadGeral(const QString& vCampo, const QString& vConteudo, const QString& vAtivo,
                               const QString& vRegistro, const QString& vIncremento, const QString& vTipo) {
    Q_UNUSED(vIncremento);
    // The result always goes to cdsPesqCadastro. Each branch appends conditions after the activity
    // clause and ends with an order by.
    QString sql = QStringLiteral("select %1 from CADASTRO").arg(colunasCadastro) + condicaoAtivo(vAtivo);
    Parametros parametros;
    const bool comTipo = !vRegistro.isEmpty() && vRegistro != QLatin1String("TODOS");
    auto condicaoTipo = [&] {
        if (!comTipo)
            return;
        sql += QStringLiteral(" and TIPO = :TIPO");
        parametros.emplace_back(QStringLiteral("TIPO"), vRegistro.left(2));
    };

    try {
        if (vCampo.isEmpty() || vConteudo.isEmpty()) {
            condicaoTipo();
            sql += QStringLiteral(" order by NOME");
        } else if (vCampo == QLatin1String("CNPJ / CPF")) {
            // Blanks typed between the groups of digits are dropped with the punctuation.
            const QString numeros = fTiraPontuacao(vConteudo).remove(u' ');
            QString documento;
            // Only digits are accepted. Eleven digits become a CPF, so "12345678901" is searched
            // as "123.456.789-01". Fourteen become a CNPJ, so "11222333000144" becomes
            // "11.222.333/0001-44". Any other length warns and returns without reopening the
            // dataset, so the previous result stays on screen.
            if (fSoNumeros(numeros) && numeros.size() == 11)
                documento =
                    numeros.mid(0, 3) + u'.' + numeros.mid(3, 3) + u'.' + numeros.mid(6, 3) + u'-' + numeros.mid(9, 2);
            else if (fSoNumeros(numeros) && numeros.size() == 14)
                documento = numeros.mid(0, 2) + u'.' + numeros.mid(2, 3) + u'.' + numeros.mid(5, 3) + u'/' +
                            numeros.mid(8, 4) + u'-' + numeros.mid(12, 2);
            if (documento.isEmpty()) {
                msg.Warning(QStringLiteral("CNPJ / CPF informado não é válido. Verifque."));
                return;
            }
            sql += QStringLiteral(" and CNPJ = :CNPJ");
            parametros.emplace_back(QStringLiteral("CNPJ"), documento);
            condicaoTipo();
        } else if (vCampo == QLatin1String("Telefone")) {
            // Blanks typed between the groups of digits are dropped with the punctuation.
            const QString numeros = fTiraPontuacao(vConteudo).remove(u' ');
            // Exactly ten digits, area code included. "1133334444" is searched as "(11)3333-4444"
            // (no blank after the parenthesis), and eleven digits are refused.
            if (!fSoNumeros(numeros) || numeros.size() != 10) {
                msg.Warning(
                    QStringLiteral("O número do telefone informado não é válido. Lembre-se de informar o DDD."));
                return;
            }
            sql += QStringLiteral(" and TELEFONE = :TELEFONE");
            parametros.emplace_back(QStringLiteral("TELEFONE"),
                                    u'(' + numeros.left(2) + u')' + numeros.mid(2, 4) + u'-' + numeros.mid(6, 4));
            condicaoTipo();
        } else {
            // The displayed field name is mapped to TABLE.COLUMN through PESQUISAS. A name with no
            // mapping throws in fColunaPesquisa, which is caught below and shown as a warning.
            const QString coluna = fColunaPesquisa(fDefineCampo(QStringLiteral("CADASTRO"), vCampo));
            // "Q" searches for the text anywhere in the column (%text%), and "I" searches for
            // columns that start with it (text%). Any other kind adds no content condition and
            // only orders by the chosen column.
            if (vTipo == QLatin1String("Q") || vTipo == QLatin1String("I")) {
                sql += QStringLiteral(" and %1 like :CONTEUDO").arg(coluna);
                parametros.emplace_back(QStringLiteral("CONTEUDO"),
                                        vTipo == QLatin1String("Q") ? u'%' + vConteudo + u'%' : vConteudo + u'%');
                condicaoTipo();
            }
            sql += QStringLiteral(" order by %1").arg(coluna);
        }
        abrirComTexto(cdsPesqCadastro, sql, parametros);
    } catch (const std::exception& e) {
        msg.Warning(QStringLiteral("Erro ao realizar pesquisa:  ") + platform::errorMessage(e));
    }
}

void TdmPesquisa::PesqCadProduto(const QString& vCampo, const QString& vConteudo, const QString& vAtivo,
                                 const QString& vIncremento, const QString& vTipo, const QString& vFabricante) {
    try {
        if (vFabricante != QLatin1String("N")) {
            // Any value other than "N", an empty one included, searches by manufacturer number.
            // The product code is read from the current row of the result, and that single product
            // is then loaded. The rest of the search is skipped.
            abrirComTexto(cdsBuscaFabProd,
                          QStringLiteral("select ID, COD_PRO, NOME_PRO, PRECO, MARCA, NUMERO, saldo, custo from "
                                         "fabricantes where numero = :NUMERO"),
                          {{QStringLiteral("NUMERO"), vConteudo}});
            const QString codPro = cdsBuscaFabProd.FieldByName("COD_PRO").AsString();
            abrirComTexto(cdsPesqCadPro,
                          QStringLiteral("select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, "
                                         "PC_CUSTO, PRECO, MARG_CONTR, SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, "
                                         "TRIB_ICMS, MARCA, MODELO, ENCOMENDA, APL_DESC, NR_INTEG, INTEGRA_ET, "
                                         "TIPO_ALIQ, COMISSAO, CFOP, INTEGRA_ET, PERC_ICMS, ATIVO, SEQUENCIA from "
                                         "PRODUTO where codigo = :CODIGO"),
                          {{QStringLiteral("CODIGO"), codPro}});
            return;
        }

        // Only finished products (TIPO_PROD = 'PR') are searched here, under the same activity
        // rule as the registry search.
        QString sql = tSqlPesquisa().SqlPesqProduto() + condicaoAtivo(vAtivo) + QStringLiteral(" and TIPO_PROD = 'PR'");
        Parametros parametros;
        QString coluna;
        if (!vCampo.isEmpty() && !vConteudo.isEmpty()) {
            coluna = fColunaPesquisa(fDefineCampo(QStringLiteral("PRODUTO"), vCampo));
            // "S" means a search while typing: only "Q" and "I" add a like condition, as in the
            // registry search. Any other value matches the whole content exactly.
            if (vIncremento == QLatin1String("S")) {
                if (vTipo == QLatin1String("Q") || vTipo == QLatin1String("I")) {
                    sql += QStringLiteral(" and %1 like :CONTEUDO").arg(coluna);
                    parametros.emplace_back(QStringLiteral("CONTEUDO"),
                                            vTipo == QLatin1String("Q") ? u'%' + vConteudo + u'%' : vConteudo + u'%');
                }
            } else {
                sql += QStringLiteral(" and %1 = :CONTEUDO").arg(coluna);
                parametros.emplace_back(QStringLiteral("CONTEUDO"), vConteudo);
            }
        }

        // A configured ordering wins, but only after it passes fOrdemPesquisa. Without one,
        // results follow the searched column, and with no column they follow DESCRICAO.
        const QString ordem = fLerConfig(QStringLiteral("PRODUTOS"), QStringLiteral("ORDERBY"));
        if (!ordem.isEmpty())
            sql += QStringLiteral(" order by %1").arg(fOrdemPesquisa(ordem));
        else if (!coluna.isEmpty())
            sql += QStringLiteral(" order by %1").arg(coluna);
        else
            sql += QStringLiteral(" order by DESCRICAO");

        abrirComTexto(cdsPesqCadPro, sql, parametros);
        // The money display format of the common library: thousands separators, two decimals.
        for (const char* nome : {"PC_CUSTO", "PRECO", "MARG_CONTR"})
            cdsPesqCadPro.FieldByName(QString::fromLatin1(nome)).DisplayFormat = QStringLiteral(",0.00;-,0.00");
    } catch (const std::exception& e) {
        // Errors here are shown as information, while the registry search shows them as a warning.
        msg.Information(QStringLiteral("Erro ao realizar pesquisa:  ") + platform::errorMessage(e));
    }
}

void TdmPesquisa::PesqCadastro(int vTabela) {
    cdsLocCadastro.Close();
    cdsLocCadastro.Params.ParamByName("ID_TABPRECO").SetAsInteger(vTabela);
    cdsLocCadastro.Open();
}

bool TdmPesquisa::fCredito(const QString& vCodCli) {
    // The customer code text is converted to an integer with convertToFieldType, and that integer
    // is bound to both uses of cod_cli.
    const int codigo = platform::data::convertToFieldType(vCodCli, TFieldType::ftInteger, 0).toInt();
    cdsPesqSaldoCredito.Close();
    cdsPesqSaldoCredito.Params[0].SetAsInteger(codigo);
    cdsPesqSaldoCredito.Params[1].SetAsInteger(codigo);
    cdsPesqSaldoCredito.Open();
    // Answers true only for a positive balance. A zero or negative balance, or a customer with no
    // credits, answers false.
    return cdsPesqSaldoCredito.FieldByName("SALDO").AsCurrency() > platform::Currency();
}

QString TdmPesquisa::fPesquisarCredito(const QString& vCodCli) {
    QString sql = colunasCredito;
    Parametros parametros;
    // A code that is blank after trimming lists the credits of every customer. Otherwise the code
    // is bound as the text parameter COD_CLI.
    if (!vCodCli.trimmed().isEmpty()) {
        sql += QStringLiteral(" where a.cod_cli = :COD_CLI");
        parametros.emplace_back(QStringLiteral("COD_CLI"), vCodCli);
    }
    sql += QStringLiteral(" order by a.id");
    abrirComTexto(cdsPesqCredito, sql, parametros);
    // Answers an empty text in every case. The result of the search is the reopened
    // cdsPesqCredito.
    return {};
}

QString TdmPesquisa::fPesqFatas() {
    // The statement text for the shortage list. Each row gets the constant column ST with 'N',
    // next to the product's description and price.
    return QStringLiteral("  select a.nr_req , a.hora , a.data_emi , a.data_entre , a.cod_pro , a.cod_fabr , a.unid , "
                          "a.qtde , a.pc_custo , a.status , a.nr_intit , a.nr_integ , a.obs,b.descricao, 'N' as "
                          "ST,b.PRECO  from falta a inner join produto b   on a.cod_pro = b.codigo   ");
}

void TdmPesquisa::SelecionaComprasEtiqueta(const QString& vSelecao, const QString& vTipoQtde, int vQtde) {
    // "Total" takes each purchase item's own quantity. Any other value gives every row the
    // quantity vQtde, so 3 becomes "3 as qtde".
    QString sql;
    if (vTipoQtde == QLatin1String("Total"))
        sql = QStringLiteral("select a.status, b.cod_pro, b.pc_venda, b.qtde, c.descricao,c.preco, c.cod_barra from "
                             "compras a, itens_cp b, produto c");
    else
        // The count is written from the integer itself: no outside text enters the statement.
        sql = QStringLiteral("select a.status, b.cod_pro, b.pc_venda,c.preco, ") + QString::number(vQtde) +
              QStringLiteral(" as qtde, c.descricao, c.cod_barra from compras a, itens_cp b, produto c");
    sql += QStringLiteral(" where a.nr_integ = b.nr_integ and b.cod_pro = c.codigo ");
    // Purchases with status 'BX' are always left out.
    sql += QStringLiteral(" and a.status <> 'BX'");
    // "Parcial" keeps only items whose purchase sale price is above zero and differs from the
    // product's current price.
    if (vSelecao == QLatin1String("Parcial"))
        sql += QStringLiteral(" and b.pc_venda <> c.preco  and b.pc_venda > 0");
    abrirComTexto(cdsSelecComprasEtiq, sql);
}

bool TBuscaCadastro::FBuscaCadastro(int vCodigo) {
    TClientDataSet& cds = dmPesquisa->cdsPesqCadGeral;
    cds.Close();
    // Replaces the column list of cdsPesqCadGeral with select *, and the dataset keeps this text
    // after the call.
    cds.SetCommandText(QStringLiteral("select * from CADASTRO where CODCAD = :CODCAD"));
    cds.Params.ParamByName("CODCAD").SetAsInteger(vCodigo);
    cds.Open();
    // An unknown code answers false and leaves gCodCad, gCod_PlConta, gCodCcusto and gNome as they
    // were.
    if (cds.IsEmpty())
        return false;
    // The globals are set only from a found row: code, account plan, cost centre and name.
    gCodCad = cds.FieldByName("CodCad").AsInteger();
    gCod_PlConta = cds.FieldByName("CODPLCONTA").AsString();
    gCodCcusto = cds.FieldByName("CODCENTROCUST").AsString();
    gNome = cds.FieldByName("Nome").AsString();
    return true;
}

void TBuscaCadastro::FBuscaAplicProd(const QString& vCodPro) {
    TClientDataSet& cds = dmPesquisa->cdsPesqApli;
    cds.Close();
    cds.Params.ParamByName("COD_PRO").SetAsString(vCodPro);
    cds.Open();
}

QString fDefineCampo(const QString& vTabela, const QString& vNomeCampo) {
    QString resultado;
    try {
        TCriaCds cria;
        // CriarCds is called before ChainAux is used, and the lookup runs on ChainAux's dataset.
        cria.CriarCds();
        TClientDataSet& cds = ChainAux->cds;
        cds.Close();
        cds.SetCommandText(
            QStringLiteral("select TABELA, CAMPO from PESQUISAS where TABELA = :TABELA and NOMECAMPO = :NOMECAMPO"));
        cds.Params.ParamByName("TABELA").SetAsString(vTabela);
        cds.Params.ParamByName("NOMECAMPO").SetAsString(vNomeCampo);
        cds.Open();
        // Joins the trimmed TABELA and CAMPO of the current row with a dot, so the pair PRODUTO
        // and DESCRICAO gives "PRODUTO.DESCRICAO".
        resultado = platform::data::trimmedTextOf(cds, "TABELA") + u'.' + platform::data::trimmedTextOf(cds, "CAMPO");
        cds.Close();
    } catch (const std::exception& e) {
        // An error is shown here and the result stays empty, which fColunaPesquisa then refuses.
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fDefineCampo]: ") + platform::errorMessage(e));
    }
    return resultado;
}
