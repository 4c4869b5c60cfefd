/*
 * Builds the report data module: the constructor gives each report dataset its fixed SELECT text,
 * its parameter types or its in-memory fields, and the methods below fill or open the datasets a
 * report needs at run time. The losses reports run in passes: recriar empties cdsRelQuebra,
 * abrePasse opens a sales or returns selection into cdsAux or cdsAux2, and PreencheQuebra or
 * pPreencheQuebraDia merge each row into cdsRelQuebra, keyed by customer and product (and by day
 * in the daily variant). Quantities and prices travel as Currency, and every average is computed
 * on its raw integers in 128 bits, rounded half to even. The shortages, credit and
 * sales-against-purchases methods each compose one text, bind its parameters by name and open it.
 * GerarTreeViewPGTO turns a payment dataset the caller has already opened into a tree grouped by
 * issue date.
 */
#include "reports/uDmRelatorios.h"

#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "platform/data/DataAccess.h"
#include "platform/data/FieldTypes.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>

TdmRelatorios* dmRelatorios = nullptr;

using platform::Currency;
using platform::data::addFields;
using platform::data::paramsNamed;
using platform::data::setFieldDefs;
using platform::data::setParamType;
using platform::data::TClientDataSet;
using platform::data::TFieldType;
using platform::data::TParam;

namespace {

// Opens one pass of a losses report: the selection, whose condition already bounds the period by :DATA_INI and
// :DATA_FIM, narrowed to one customer when one is given, then what follows the conditions (grouping).
void abrePasse(TClientDataSet& cds, QString sql, const QString& depois, const QDate& inicio, const QDate& fim,
               std::optional<int> cliente) {
    // The customer condition goes in before depois, which starts with group by or having (or a
    // further "and"), so it lands inside the where clause; swapping the two appends would put it
    // after the grouping.
    if (cliente)
        sql += QStringLiteral(" and a.cod_cli = :COD_CLI");
    sql += depois;
    cds.Close();
    cds.SetCommandText(sql);
    // paramsNamed yields every parameter of that name, so a text that names :DATA_INI twice gets
    // both bound; the period is always bound, while COD_CLI exists only when the condition above
    // was added.
    for (TParam* p : paramsNamed(cds.Params, "DATA_INI"))
        p->SetAsDate(inicio);
    for (TParam* p : paramsNamed(cds.Params, "DATA_FIM"))
        p->SetAsDate(fim);
    if (cliente)
        for (TParam* p : paramsNamed(cds.Params, "COD_CLI"))
            p->SetAsInteger(*cliente);
    cds.Open();
}

// Converts a code typed as text to an integer, so it compares with the integer cod_cli field of
// cdsRelQuebra and with the map key of the losses report.
int inteiro(const QString& texto) {
    return platform::data::convertToFieldType(texto, TFieldType::ftInteger, 0).toInt();
}

// Closes the in-memory table, makes it anew and empty, in its natural order and unfiltered.
void recriar(TClientDataSet& cds) {
    cds.Close();
    // The filter and index that pMontarRelQuebras sets at the end of a run would otherwise still
    // apply to the new table, hiding or reordering the rows the next passes append and look up.
    cds.SetFiltered(false);
    cds.SetFilter({});
    cds.SetIndexFieldNames({});
    // The table is built from the field definitions set in DefineTabelasEmMemoria; EmptyDataSet
    // then leaves it with no rows.
    cds.CreateDataSet();
    cds.EmptyDataSet();
}

// num / den to the ten-thousandth, ties to the even neighbour, on the exact integers; den is above zero.
// A quotient out of the Currency range is an error.
Currency quociente(__int128 num, __int128 den) {
    // C++ division truncates toward zero, so q is the quotient without its fraction and r carries
    // the sign of num; the remainder is compared by magnitude. Example: 35/10 gives q 3, r 5; 2r
    // equals den and q is odd, so q becomes 4. 25/10 stays 2. -35/10 gives q -3, r 5, and q moves
    // away from zero to -4.
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0)
        r = -r;
    if (2 * r > den || (2 * r == den && q % 2 != 0))
        q += num < 0 ? -1 : 1;
    // The rounded quotient becomes the raw value of a Currency, so it must fit the signed 64-bit
    // range; a larger one raises platform::Exception instead of wrapping.
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        throw platform::Exception(QStringLiteral("Valor fora do intervalo permitido para moeda."));
    return Currency::FromRaw(static_cast<std::int64_t>(q));
}

// Quantity-weighted average of two averages.
Currency mediaPonderada(Currency media1, Currency qtde1, Currency media2, Currency qtde2) {
    // Quantities are added as 128-bit raws; when their sum is zero or negative there is nothing to
    // weigh, and the second average is returned as it stands.
    const __int128 total = __int128(qtde1.Raw()) + qtde2.Raw();
    if (total <= 0)
        return media2;
    // Each average times its quantity carries the Currency scale twice; dividing by the total
    // quantity, at scale once, leaves one scale. Example: 10.0000 over 2 and 13.0000 over 1 give
    // (100000*20000 + 130000*10000) / 30000 = 110000 raw, that is 11.0000.
    return quociente(__int128(media1.Raw()) * qtde1.Raw() + __int128(media2.Raw()) * qtde2.Raw(), total);
}

// Value over quantity, divided once.
Currency media(Currency valor, Currency qtde) {
    // A zero or negative quantity gives a zero average instead of a division by zero.
    if (qtde.Raw() <= 0)
        return Currency();
    // The value's raw is scaled up once more, so the quotient of two raws comes back at the
    // Currency scale. Example: value 10 over quantity 3 is 100000*Currency::Scale / 30000, which
    // quociente rounds to 33333 raw, that is 3.3333.
    return quociente(__int128(valor.Raw()) * Currency::Scale, qtde.Raw());
}

// "0.00" with the program's decimal separator; halves away from zero.
QString doisDecimais(Currency valor) {
    // Worked in 128 bits: the extremes of the range would overflow on adding the half or on the sign.
    const __int128 raw = valor.Raw();
    // From ten-thousandths to hundredths with halves away from zero: 1.2345 (raw 12345) gives 123,
    // 1.2350 gives 124, -1.2350 gives -124. A negative value that rounds to 0 cents, such as raw
    // -40, prints with no minus sign.
    const __int128 arredondado = raw >= 0 ? (raw + 50) / 100 : -((-raw + 50) / 100);
    const std::int64_t centavos = static_cast<std::int64_t>(arredondado);
    // After the division by 100 both values lie well inside 64 bits; the magnitude is split into
    // whole units and a two-digit, zero-padded cent part, so 124 prints as 1, the separator, then
    // 24.
    const std::int64_t absoluto = static_cast<std::int64_t>(arredondado < 0 ? -arredondado : arredondado);
    return QStringLiteral("%1%2%3%4")
        .arg(centavos < 0 ? QStringLiteral("-") : QString())
        .arg(absoluto / 100)
        .arg(platform::data::formatSettings().DecimalSeparator)
        .arg(absoluto % 100, 2, 10, QChar(u'0'));
}

// Used only for a cut quantity when its line is first appended, so a negative cut starts the line
// at zero.
Currency zeroSeNegativo(Currency c) {
    return c < Currency() ? Currency() : c;
}

// The two period parameters are selected as text columns, so each row carries the period as the
// caller formatted it; they are distinct from DATA_INI and DATA_FIM, which RelatorioFaltas appends
// for the date condition.
const QString colunasFaltas = QStringLiteral(
    "select a.nr_req, a.hora, a.data_emi, a.data_entre, a.cod_pro, a.cod_fabr, a.unid, a.qtde, a.pc_custo, a.status, "
    "a.nr_intit, a.nr_integ, a.obs, b.descricao, cast(:DATAINI as varchar(10)) as dataini, cast(:DATAFIM as "
    "varchar(10)) as datafim from falta a inner join produto b on a.cod_pro = b.codigo");

} // namespace

// Runs the definition groups in turn, so every report dataset has its text, fields or parameter
// types before any method below uses it.
TdmRelatorios::TdmRelatorios() {
    DefineTabelasEmMemoria();
    DefineAuxiliares();
    DefineVendasXCompras();
    DefineFaltasECredito();
    DefineEmpresa();
    DefineRelatoriosDeCadastro();
    DefineRelatoriosFinanceiros();
    DefineRelatoriosDePedidos();
    DefineRelatoriosDeNotasECompras();
    DefineRelatoriosDeServicos();
}

void TdmRelatorios::DefineTabelasEmMemoria() {
    using enum TFieldType;
    // Layout of the losses table that PreencheQuebra and pPreencheQuebraDia fill: one row per
    // customer and product (per day in the daily variant); qtdeCorde holds the cut quantity, and
    // media holds the average or the day's price.
    setFieldDefs(cdsRelQuebra, {{"cod_cli", ftInteger},
                                {"cod_pro", ftString, 10},
                                {"nome", ftString, 80},
                                {"descricao", ftString, 60},
                                {"qtdeTotal", ftCurrency},
                                {"qtdeQuebra", ftCurrency},
                                {"qtdeCorde", ftCurrency},
                                {"media", ftCurrency},
                                {"dataEmi", ftDate}});

    setFieldDefs(cdsResultado, {{"codigo", ftString, 10},
                                {"descricao", ftString, 60},
                                {"QNotas", ftFloat},
                                {"QCumpom", ftFloat},
                                {"QCompras", ftFloat}});

    setFieldDefs(cdsVendasPorPeriodo, {{"codigo", ftInteger},
                                       {"Nome", ftString, 70},
                                       {"Periodo1", ftFloat},
                                       {"Periodo2", ftFloat},
                                       {"Periodo3", ftFloat}});

    setFieldDefs(cdsEtiqueta, {{"codpro", ftString, 10},
                               {"descricao", ftString, 60},
                               {"codBarras", ftString, 40},
                               {"valor", ftFloat},
                               {"grade", ftString, 10}});

    setFieldDefs(cdsRelEstDiarios, {{"codigoPro", ftString, 15},
                                    {"DescPro", ftString, 50},
                                    {"EstDia", ftFloat},
                                    {"EstMes", ftFloat},
                                    {"dataini", ftDate}});
}

void TdmRelatorios::DefineAuxiliares() {
    // No fixed text here: the losses passes give cdsAux and cdsAux2 a command text each time
    // abrePasse opens them.
    Aux.define({}, true);
    Aux2.define({}, true);
}

void TdmRelatorios::DefineVendasXCompras() {
    using enum TFieldType;
    VendasXCompras.define({}, true);
    // Precision 18, scale 4 for the quantities, while SALDOANTERIOR has scale 1, the same as the
    // saldoAnterior column that ComprasNotas selects as numeric(18,1).
    addFields(cdsVendasXCompras, {{"CODIGO", ftString, 15},
                                  {"DESCRICAO", ftString, 100},
                                  {"QTDEVENDA", ftFMTBcd, 0, 18, 4},
                                  {"QTDECOMPRA", ftFMTBcd, 0, 18, 4},
                                  {"SALDOANTERIOR", ftFMTBcd, 0, 18, 1, true},
                                  {"SALDO", ftFMTBcd, 0, 18, 4}});
    // Validating SALDOANTERIOR recomputes SALDO on the same row, so an edit of the previous
    // balance keeps the balance column in step.
    cdsVendasXCompras.FieldByName("SALDOANTERIOR").OnValidate = [this](platform::data::TField& f) {
        cdsVendasXComprasSALDOANTERIORValidate(f);
    };
}

void TdmRelatorios::DefineFaltasECredito() {
    using enum TFieldType;
    RelFaltas.define({}, true);
    // These fields follow the columns of colunasFaltas one for one, with DATAINI and DATAFIM as
    // 10-character text to hold the period that RelatorioFaltas binds as dd/MM/yyyy.
    addFields(cdsRelFaltas, {{"NR_REQ", ftString, 6},
                             {"HORA", ftString, 10},
                             {"DATA_EMI", ftDate},
                             {"DATA_ENTRE", ftDate},
                             {"COD_PRO", ftString, 10},
                             {"COD_FABR", ftString, 30},
                             {"UNID", ftString, 2},
                             {"QTDE", ftFMTBcd, 0, 18, 2},
                             {"PC_CUSTO", ftFMTBcd, 0, 18, 4},
                             {"STATUS", ftString, 2},
                             {"NR_INTIT", ftString, 10},
                             {"NR_INTEG", ftString, 10},
                             {"OBS", ftMemo},
                             {"DESCRICAO", ftString, 100},
                             {"DATAINI", ftString, 10},
                             {"DATAFIM", ftString, 10}});
    RelCreditoChain.define({}, true);
    // Named after the columns that RelCredito selects, among them the customer's name and CNPJ
    // taken from cadastro.
    addFields(cdsRelCredito, {{"ID", ftInteger, 0, 0, 0, true},
                              {"COD_CLI", ftInteger},
                              {"DATA", ftDate},
                              {"VALOR", ftFMTBcd, 0, 18, 4},
                              {"NR_INTEG", ftString, 10},
                              {"E_S", ftString, 10},
                              {"NR_PEDIDO", ftString, 10},
                              {"NOME", ftString, 80},
                              {"CNPJ", ftString, 18}});
}

void TdmRelatorios::DefineEmpresa() {
    using enum TFieldType;
    Empresa.define(
        QStringLiteral("select RAZAOSOCIAL, NOMEFANTASIA, CNPJ, FONE from EMPRESA where CODEMPRESA = :CODEMPRESA"),
        true);
    // CODEMPRESA is typed integer beforehand, so the company code is bound as a number.
    setParamType(cdsEmpresa.Params, "CODEMPRESA", ftInteger);
}

void TdmRelatorios::DefineRelatoriosDeCadastro() {
    RelCadGeral.define(
        QStringLiteral("select CODCAD, NOME, FANTASIA, ENDERECO, NUMERO, BAIRRO, CIDADE, UF, CEP, TELEFONE, "
                       "CELULAR, EMAIL, CNPJ, IE, TIPO, ATIVO from cadastro order by NOME"),
        true);
    RelCadProd.define(
        QStringLiteral("select a.CODIGO, a.DESCRICAO, a.UNIDADE, a.COD_GRUPO, a.PC_CUSTO, a.PRECO, a.SALDO, "
                       "b.NUMERO, b.MARCA, b.PRECO as PRECO_FAB, b.CUSTO as CUSTO_FAB, b.SALDO as SALDO_FAB "
                       "from produto a left join fabricantes b on a.CODIGO = b.COD_PRO order by a.DESCRICAO"),
        true);
    // PrecoTotal and CustoTotal are stock times sale price and stock times cost, per product; the
    // left join keeps products whose group is missing, with a null GRUPO.
    RelEstoq.define(
        QStringLiteral("select a.CODIGO, a.DESCRICAO, a.UNIDADE, a.SALDO, a.PRECO, a.PC_CUSTO, cast(a.SALDO * "
                       "a.PRECO as numeric(18,4)) as PrecoTotal, cast(a.SALDO * a.PC_CUSTO as numeric(18,4)) as "
                       "CustoTotal, b.NOME as GRUPO from produto a left join grupoprod b on a.COD_GRUPO = "
                       "b.CODIGO order by b.NOME, a.DESCRICAO"),
        true);
    RelMatPrima.define(
        QStringLiteral("select CODIGO, DESCRICAO, UNIDADE, PC_CUSTO, SALDO from PRODUTO where TIPO_PROD = "
                       "'MP' order by DESCRICAO"),
        true);
    RelNatOper.define(QStringLiteral("select CODIGO, DESCRICAO, TRIB_ICMS from CFOP order by CODIGO"), true);
    RelICMS.define(QStringLiteral("select ID, UF, ICMS_EMIS, ICMS_INT, IVA, FCP from ICMS order by UF"), true);
    // Per product, entries (E_S = 'E') minus exits (E_S = 'S'); rows with any other E_S count on
    // neither side. Example: entries of 10 and 4 and one exit of 6 give 8.
    SaldoEstoque.define(
        QStringLiteral("select COD_PRO, cast(sum(case when E_S = 'E' then QTDE else 0 end) - sum(case when "
                       "E_S = 'S' then QTDE else 0 end) as numeric(18,4)) as SALDO from ESTOQUE group by "
                       "COD_PRO"),
        true);
    RelComentario.define(QStringLiteral("select NR_INTEG, TEXTO from COMENTARIOS"), true);
    Arquivos.define(
        QStringLiteral("select ID, TABELA, CAMPO, TIPO, TAMANHO, DESCRICAO from arquivos order by TABELA, CAMPO"),
        true);
}

void TdmRelatorios::DefineRelatoriosFinanceiros() {
    RelContasReceb.define(
        QStringLiteral("select NR_INTEG, DOC, NR_ORDEM, STATUS, COD_CLI, NOME_CLI, DATA_EMI, DATA_VEN, "
                       "DATA_REC, VALOR, VALOR_REC, VALOR_AB, COD_BANCO from receber order by DATA_VEN"),
        true);
    RelContPag.define(
        QStringLiteral("select NR_INTEG, DOC, NR_ORDEM, STATUS, COD_CLI, NOM_CLI, DATA_EMI, DATA_VEN, DATA_REC, "
                       "VALOR, VALOR_REC, VALOR_AB, COD_PLCONTA from PAGAR order by DATA_VEN"),
        true);
    RelFluxoCaixa.define(
        QStringLiteral("select DATA, HORA, ENTRADA, SAIDA, SALDO, MOTIVO, COD_PLCONTA, COD_PGTO from caixa "
                       "where DATA between '2024-03-01' and '2024-03-31' order by DATA, HORA"),
        true);
    RelCaixa.define(
        QStringLiteral("select ID, DATA, HORA, ENTRADA, SAIDA, SALDO, MOTIVO, NR_INTEG, COD_CAIXA, COD_PGTO, "
                       "STATUS from caixa order by DATA, HORA"),
        true);
    RelBancos.define(QStringLiteral("select ID, CODBANCO, NOMEBANCO, COD_AGEN, CONTA from Bancos order by CODBANCO"),
                     true);
    // With coalesce, an empty CAIXA table, or a side with only nulls, gives 0 instead of null.
    SaldoCaixa.define(
        QStringLiteral("select cast(coalesce(sum(ENTRADA), 0) - coalesce(sum(SAIDA), 0) as numeric(18,2)) as "
                       "SALDO from CAIXA"),
        true);
    RelPLConta.define(QStringLiteral("select ID, CODPLCONTA, DESCRICAO, TIPO from PLANOCONTAS order by CODPLCONTA"),
                      true);
    RelCCusto.define(QStringLiteral("select ID, CODCCUSTO, NOMCCUSTO, CIDADE, UF, GERENTE from CENTROCUSTO order by "
                                    "CODCCUSTO"));
    RelCaixaSint.define(
        QStringLiteral("select a.COD_PGTO, b.DESCRICAO, cast(sum(a.ENTRADA) as numeric(18,2)) as ENTRADAS, "
                       "cast(sum(a.SAIDA) as numeric(18,2)) as SAIDAS from caixa a left join formapgto b on "
                       "a.COD_PGTO = b.COD_PGTO group by a.COD_PGTO, b.DESCRICAO"),
        true);
    MovVendas.define(
        QStringLiteral("select a.COD_PGTO, b.DESCRICAO, count(*) as QTDE, cast(sum(a.VALOR) as numeric(18,2)) "
                       "as VALOR from condi_pgto a left join formapgto b on a.COD_PGTO = b.COD_PGTO group by "
                       "a.COD_PGTO, b.DESCRICAO"),
        true);
    // The inner join to pedido leaves out an installment whose order is missing; a missing payment
    // form only leaves DESCRICAO null.
    RelPDCaixa.define(
        QStringLiteral("select a.NR_INTEG, b.NR_PEDIDO, b.DATA_EMI, b.NOM_CLI, a.PARCELA, a.DATA_VEN, a.VALOR, "
                       "a.COD_PGTO, c.DESCRICAO from condi_pgto a inner join pedido b on a.NR_INTEG = "
                       "b.NR_INTEG left join formapgto c on a.COD_PGTO = c.COD_PGTO order by b.DATA_EMI, "
                       "b.NR_PEDIDO, a.PARCELA"),
        true);
    RelDespesa.define(QStringLiteral("select ID_DESP, CODCLI, DATA, CONTABILIDADE, RH, INFORMATICA, OUTROS, VALOR, "
                                     "SOLICITANTE, RESPONSAVEL from contrdespesas order by DATA"),
                      true);
    RelPagamento.define(
        QStringLiteral("select a.NR_INTEG, a.DOC, a.NOM_CLI, a.DATA_VEN, a.VALOR, b.DATA as DATA_BAIXA, "
                       "b.VALOR as VALOR_BAIXA, b.JUROS, b.DESCONTO from PAGAR a inner join BAIXAS b on "
                       "a.NR_INTEG = b.NR_INTEG order by b.DATA"),
        true);
    RelContasPagar.define(
        QStringLiteral("select a.NR_INTEG, a.DOC, a.NOM_CLI, a.DATA_VEN, a.VALOR, a.VALOR_AB, "
                       "a.COD_PLCONTA, b.DESCRICAO as NOME_CONTA, a.CODCCUSTO, c.NOMCCUSTO from pagar a "
                       "left join planocontas b on a.COD_PLCONTA = b.CODPLCONTA left join centrocusto c on "
                       "a.CODCCUSTO = c.CODCCUSTO order by a.DATA_VEN"),
        true);
}

void TdmRelatorios::DefineRelatoriosDePedidos() {
    using enum TFieldType;
    RelCusto.define(
        QStringLiteral("select a.NR_INTEG, a.NR_PEDIDO, a.DATA_EMI, a.CODEMPRESA, c.NOMEFANTASIA, b.COD_PRO, "
                       "b.DESCRICAO, b.QTDE, b.PC_UNIT, b.PC_CUSTO, b.PC_TOTAL, cast(b.QTDE * b.PC_CUSTO as "
                       "numeric(18,4)) as CUSTO_TOTAL from pedido a inner join itens_pd b on a.NR_INTEG = "
                       "b.NR_INTEG left join empresa c on a.CODEMPRESA = c.CODEMPRESA order by a.DATA_EMI, "
                       "a.NR_PEDIDO, b.ITEM"),
        true);
    RelPedido.define(
        QStringLiteral("select b.COD_PRO, b.DESCRICAO, a.COD_CLI, a.NOM_CLI, a.MECANICO, cast(sum(b.QTDE) as "
                       "numeric(18,4)) as QTDE, cast(sum(b.PC_TOTAL) as numeric(18,2)) as PC_TOTAL from pedido a "
                       "inner join itens_pd b on a.NR_INTEG = b.NR_INTEG group by b.COD_PRO, b.DESCRICAO, "
                       "a.COD_CLI, a.NOM_CLI, a.MECANICO order by b.DESCRICAO, a.NOM_CLI"),
        true);
    // A_ENTREGAR is QTDE minus QNTDE_A with null read as zero, so 10 in QTDE and 4 in QNTDE_A give
    // 6.
    RelEntrega.define(
        QStringLiteral("select a.NR_PEDIDO, a.DT_ENTREG, a.COD_CLI, a.NOM_CLI, b.COD_PRO, b.DESCRICAO, b.QTDE, "
                       "b.QNTDE_A, cast(coalesce(b.QTDE, 0) - coalesce(b.QNTDE_A, 0) as numeric(18,4)) as "
                       "A_ENTREGAR from pedido a inner join itens_pd b on a.NR_INTEG = b.NR_INTEG order by "
                       "a.DT_ENTREG, b.DESCRICAO"),
        true);
    RelPDVD.define(
        QStringLiteral("select a.NR_INTEG, a.NR_PEDIDO, a.DATA_EMI, a.COD_CLI, a.NOM_CLI, a.STATUS, b.COD_PRO, "
                       "b.DESCRICAO, b.QTDE, b.QNTDE_A, cast(coalesce(b.QTDE, 0) - coalesce(b.QNTDE_A, 0) as "
                       "numeric(18,4)) as SALDO from PEDIDO a inner join ITENS_PD b on a.NR_INTEG = b.NR_INTEG "
                       "order by a.NR_PEDIDO, b.ITEM"),
        true);
    RelItensPD.define(
        QStringLiteral("select ID, NR_INTEG, ITEM, COD_PRO, DESCRICAO, UNIDADE, QTDE, PC_UNIT, PC_TOTAL from "
                       "ITENS_PD where NR_INTEG = :NR_INTEG order by ITEM"));
    // NR_INTEG is bound as text, so a caller passes the order's key as a string.
    setParamType(cdsRelItensPD.Params, "NR_INTEG", ftString);
    // Costs come from a per-order subquery of QTDE times PC_CUSTO; the left join and coalesce give
    // an order without items a cost of 0, so its LUCRO is the whole VLR_TOT_NF. Example:
    // VLR_TOT_NF 100.00 and items costing 60.00 give LUCRO 40.00.
    RelPedidoCusto.define(
        QStringLiteral("select a.NR_INTEG, a.NR_PEDIDO, a.DATA_EMI, a.NOM_CLI, coalesce(c.CUSTO, 0) as "
                       "CUSTO, coalesce(a.VLR_TOT_NF, 0) as VLR_LIQUIDO, coalesce(a.VLR_TOT_NF, 0) - "
                       "coalesce(c.CUSTO, 0) as LUCRO from pedido a left join (select NR_INTEG, "
                       "cast(sum(QTDE * PC_CUSTO) as numeric(18,2)) as CUSTO from itens_pd group by "
                       "NR_INTEG) c on a.NR_INTEG = c.NR_INTEG order by a.DATA_EMI, a.NR_PEDIDO"),
        true);
    RelOrcamento.define(
        QStringLiteral("select NR_INTEG, NR_PEDIDO, STATUS, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF from "
                       "Orcamento order by DATA_EMI"),
        true);
}

void TdmRelatorios::DefineRelatoriosDeNotasECompras() {
    RelGestComp.define(
        QStringLiteral("select a.NR_INTEG, a.NR_NOTA, a.ENTRADA, a.DATA_EMI, a.COD_CLI, a.NOME, a.VLR_TOT_NF, "
                       "b.COD_PRO, b.DESCRICAO, b.QTDE, b.PC_UNIT, b.PC_TOTAL from compras a left join "
                       "itens_cp b on a.NR_INTEG = b.NR_INTEG where a.ENTRADA between '2024-01-01' and "
                       "'2024-12-31' order by a.ENTRADA, a.NR_INTEG"),
        true);
    RelObsNf.define(QStringLiteral("select ID, DADOS, MSG from OBS_NF order by ID"), true);
    RelItensNota.define(
        QStringLiteral("select a.NR_INTEG, a.NR_NOTA, a.DATA_EMI, a.NOME, b.ITEM, b.COD_PRO, b.DESCRICAO, "
                       "b.QTDE, b.PC_UNIT, b.PC_TOTAL from NOTAS a inner join ITENS_NF b on a.NR_INTEG = "
                       "b.NR_INTEG order by a.NR_NOTA, b.ITEM"),
        true);
    // With the left join and coalesce, a note without items still appears, with QTDE_ITENS 0;
    // every note column is grouped, so each note is one row.
    RelNota.define(
        QStringLiteral("select a.NR_INTEG, a.NR_NOTA, a.DATA_EMI, a.CODCAD, a.NOME, a.VLR_TOT_NF, "
                       "cast(coalesce(sum(b.QTDE), 0) as numeric(18,4)) as QTDE_ITENS from NOTAS a left join "
                       "ITENS_NF b on a.NR_INTEG = b.NR_INTEG group by a.NR_INTEG, a.NR_NOTA, a.DATA_EMI, "
                       "a.CODCAD, a.NOME, a.VLR_TOT_NF order by a.NR_NOTA"),
        true);
    // Notas, Cupom and Compras return the same three columns per product (COD_PRO, QTDE, VALOR),
    // taken from notes, orders and purchases respectively.
    Notas.define(
        QStringLiteral("select b.COD_PRO, cast(sum(b.QTDE) as numeric(18,4)) as QTDE, cast(sum(b.PC_TOTAL) as "
                       "numeric(18,2)) as VALOR from notas a inner join itens_nf b on a.NR_INTEG = b.NR_INTEG where "
                       "a.DATA_EMI between '2024-03-01' and '2024-03-31' group by b.COD_PRO"),
        true);
    Cupom.define(
        QStringLiteral("select b.COD_PRO, cast(sum(b.QTDE) as numeric(18,4)) as QTDE, cast(sum(b.PC_TOTAL) as "
                       "numeric(18,2)) as VALOR from pedido a inner join itens_pd b on a.NR_INTEG = b.NR_INTEG "
                       "where a.DATA_EMI between '2024-03-01' and '2024-03-31' group by b.COD_PRO"),
        true);
    Compras.define(
        QStringLiteral("select b.COD_PRO, cast(sum(b.QTDE) as numeric(18,4)) as QTDE, cast(sum(b.PC_TOTAL) as "
                       "numeric(18,2)) as VALOR from compras a inner join itens_cp b on a.NR_INTEG = b.NR_INTEG "
                       "where a.ENTRADA between '2024-02-01' and '2024-03-31' group by b.COD_PRO"),
        true);
    RelSat.define({}, true);
}

void TdmRelatorios::DefineRelatoriosDeServicos() {
    using enum TFieldType;
    RelServMotoboy.define(
        QStringLiteral("select ID, DATA, COD_CLI, MOTOBOY, SERVICO, VALOR, STATUS from MOVSERVICO order "
                       "by DATA"),
        true);
    RelCentralDoc.define(
        QStringLiteral("select ID, CODCLI, DESCRICAO, CATEGORIA, DATA, LINK from CENTRALDOC order by DATA"), true);
    RelContrato.define(
        QStringLiteral("select a.IDCONTRATO, a.CODCAD, b.NOME, a.ATIVO, a.CONTRATO, a.MES_VCTO, "
                       "a.VR_CONTRATO, a.DT_CONTRATO from contrato a inner join cadastro b on a.CODCAD = "
                       "b.CODCAD order by b.NOME"),
        true);
    RelSuporte.define(
        QStringLiteral("select ID, CODCAD, DATA, HORA, SOLICITANTE, ATENDENTE, DESCRICAO, STATUS from SUPORTE "
                       "order by DATA, HORA"),
        true);
    // One protocol by ID, typed integer below; the inner join leaves the row out when its CODCAD
    // has no cadastro record.
    RelProtocolo.define(
        QStringLiteral("select a.ID, a.CODCAD, b.NOME, a.DATA, a.DOCUMENTO, a.DESCRICAO, a.RECEBEDOR from "
                       "PROTOCOLO a inner join CADASTRO b on a.CODCAD = b.CODCAD where a.ID = :ID"),
        true);
    setParamType(cdsRelProtocolo.Params, "ID", ftInteger);
}

// Datasets named after the reports that the Define steps give a fixed text; DataSets adds the ones
// whose text or fields are built at run time.
std::vector<TClientDataSet*> TdmRelatorios::RelatoriosComTexto() {
    return {&cdsRelCadGeral,    &cdsRelCadProd,    &cdsRelGestComp,   &cdsRelEstoq,       &cdsRelCusto,
            &cdsRelContasReceb, &cdsRelContPag,    &cdsRelFluxoCaixa, &cdsRelCaixa,       &cdsRelPedido,
            &cdsRelBancos,      &cdsSaldoCaixa,    &cdsRelMatPrima,   &cdsRelPLConta,     &cdsRelCCusto,
            &cdsRelNatOper,     &cdsRelICMS,       &cdsRelObsNf,      &cdsSaldoEstoque,   &cdsRelEntrega,
            &cdsRelPDVD,        &cdsRelComentario, &cdsRelCaixaSint,  &cdsMovVendas,      &cdsRelItensPD,
            &cdsRelPDCaixa,     &cdsRelItensNota,  &cdsRelNota,       &cdsRelPedidoCusto, &cdsRelDespesa,
            &cdsRelServMotoboy, &cdsRelCentralDoc, &cdsRelContrato,   &cdsRelSuporte,     &cdsRelPagamento,
            &cdsRelContasPagar, &cdsNotas,         &cdsCupom,         &cdsCompras,        &cdsArquivos,
            &cdsRelOrcamento,   &cdsRelProtocolo,  &cdsEmpresa};
}

std::vector<TClientDataSet*> TdmRelatorios::DataSets() {
    // The in-memory tables, the auxiliary datasets and those whose text is composed at run time,
    // ahead of the fixed-text reports.
    std::vector<TClientDataSet*> todos{
        &cdsRelQuebra, &cdsResultado,      &cdsVendasPorPeriodo, &cdsEtiqueta,   &cdsRelEstDiarios, &cdsAux,
        &cdsAux2,      &cdsVendasXCompras, &cdsRelFaltas,        &cdsRelCredito, &cdsRelSat};
    for (TClientDataSet* cds : RelatoriosComTexto())
        todos.push_back(cds);
    return todos;
}

void TdmRelatorios::DataModuleCreate() {
    // Every dataset is closed, so no report dataset stays open from its definition until a report
    // asks for it.
    for (TClientDataSet* ds : DataSets())
        ds->Close();
}

// ---- losses ----------------------------------------------------------------------------------------------------

void TdmRelatorios::pMontarRelQuebras(const QDate& vDataIni, const QDate& vDataFim, const QString& vCodCli,
                                      const QString& vCodPro, bool vMostrarQuebra) {
    Q_UNUSED(vCodPro);
    // The table is rebuilt empty first, so rows from an earlier run never merge with this run's
    // rows through Locate.
    recriar(cdsRelQuebra);
    // An empty customer code means no customer filter; otherwise the code is converted once, and
    // abrePasse adds the :COD_CLI condition to both passes.
    std::optional<int> cliente;
    if (!vCodCli.isEmpty())
        cliente.emplace(inteiro(vCodCli));

    // Sales: what was delivered, what the orders asked for, and the value, per customer and product.
    abrePasse(
        cdsAux,
        QStringLiteral(
            "select a.cod_cli, c.Fantasia, b.cod_pro, b.descricao, sum(b.pc_total) as VALORTOTAL, sum(b.QNTDE_A) as "
            "qtdeAntes, sum(b.qtde) as TOTAL, sum(b.qntde_a) - sum(b.qtde) as corte from PEDIDO a inner join ITENS_PD "
            "b "
            "on a.nr_integ = b.nr_integ inner join CADASTRO c on a.cod_cli = c.codcad where a.data_emi between "
            ":DATA_INI "
            "and :DATA_FIM"),
        QStringLiteral(" group by b.cod_pro, a.cod_cli, c.fantasia, b.descricao having sum(b.qtde) > 0"), vDataIni,
        vDataFim, cliente);
    // A customer and product may come in several groups (one per description); its average is its whole value
    // over its whole quantity, taken once from the exact sums whatever the order of the groups.
    struct Somas {
        Currency valor, qtde;
    };
    // The exact value and quantity sums are held per integer customer code and product code, the
    // same pair that Locate looks up in cdsRelQuebra.
    std::map<std::pair<int, QString>, Somas> somas;
    // Each sales row creates or updates one line of cdsRelQuebra with its delivered total, its cut
    // and its own average, and adds its value and quantity to the exact sums.
    for (cdsAux.First(); !cdsAux.Eof(); cdsAux.Next()) {
        const QString codCli = cdsAux.FieldByName("cod_cli").AsString();
        const QString codPro = cdsAux.FieldByName("cod_pro").AsString();
        const Currency valor = cdsAux.FieldByName("VALORTOTAL").AsCurrency();
        const Currency total = cdsAux.FieldByName("TOTAL").AsCurrency();
        PreencheQuebra(codCli, cdsAux.FieldByName("fantasia").AsString(), codPro,
                       cdsAux.FieldByName("descricao").AsString(), total, Currency(),
                       cdsAux.FieldByName("corte").AsCurrency(), media(valor, total));
        Somas& s = somas[{inteiro(codCli), codPro}];
        s.valor += valor;
        s.qtde += total;
    }
    cdsAux.Close();
    // Replaces each line's average with the quotient of its exact sums; a key without a line is
    // skipped. Example: groups of value 10 over 3 and 20 over 1 end with 30 over 4, media 7.5000.
    for (const auto& [chave, s] : somas) {
        if (!cdsRelQuebra.Locate(QStringLiteral("cod_cli;cod_pro"), QVariantList{chave.first, chave.second}))
            continue;
        cdsRelQuebra.Edit();
        cdsRelQuebra.FieldByName("media").SetAsCurrency(media(s.valor, s.qtde));
        cdsRelQuebra.Post();
    }

    // Returns per customer and product.
    abrePasse(cdsAux2,
              QStringLiteral("select a.cod_cli, b.cod_pro, b.descricao, c.fantasia, sum(b.qtde) as totalquebra from "
                             "DEVOLUCAO a inner join itens_dv b on a.nr_integ = b.nr_integ inner join cadastro c on "
                             "a.cod_cli = c.codcad where a.data between :DATA_INI and :DATA_FIM"),
              QStringLiteral(" group by a.cod_cli, b.cod_pro, b.descricao, c.fantasia"), vDataIni, vDataFim, cliente);
    // Returns add only to qtdeQuebra: on a line from the sales pass nothing else changes, and a
    // product returned but not sold in the period gets a new line with zero total, cut and
    // average.
    for (cdsAux2.First(); !cdsAux2.Eof(); cdsAux2.Next())
        PreencheQuebra(cdsAux2.FieldByName("cod_cli").AsString(), cdsAux2.FieldByName("fantasia").AsString(),
                       cdsAux2.FieldByName("cod_pro").AsString(), cdsAux2.FieldByName("descricao").AsString(),
                       Currency(), cdsAux2.FieldByName("totalquebra").AsCurrency(), Currency(), Currency());
    cdsAux2.Close();

    // Lines are shown by customer; with vMostrarQuebra only lines with a returned quantity stay
    // visible, and recriar clears this filter on the next run.
    cdsRelQuebra.SetIndexFieldNames(QStringLiteral("cod_cli"));
    if (vMostrarQuebra) {
        cdsRelQuebra.SetFilter(QStringLiteral(" qtdeQuebra > 0 "));
        cdsRelQuebra.SetFiltered(true);
    } else {
        cdsRelQuebra.SetFiltered(false);
    }
    cdsRelQuebra.First();
}

void TdmRelatorios::PreencheQuebra(const QString& vCodCli, const QString& vNome, const QString& vCodPro,
                                   const QString& vDescricao, Currency vQtdeTotal, Currency vQtdeQuebra,
                                   Currency vQtdeCorte, Currency vMedia) {
    const int codCli = inteiro(vCodCli);
    TClientDataSet& q = cdsRelQuebra;
    auto campo = [&q](const char* nome) -> platform::data::TField& { return q.FieldByName(QString::fromLatin1(nome)); };
    // The code converted to integer matches the cod_cli field; a found line is updated in place,
    // otherwise a new line is appended below.
    if (q.Locate(QStringLiteral("cod_cli;cod_pro"), QVariantList{codCli, vCodPro})) {
        // The sales pass brings delivered quantities, cuts and prices, the returns pass the returned
        // quantities: each adds to what the same pass stored before for this customer and product.
        q.Edit();
        const Currency totalAntes = campo("qtdeTotal").AsCurrency();
        // A positive quantity folds its average into the stored one, weighted by the stored and
        // the new quantities. Example: stored 10.0000 over 2 and a call with 13.0000 over 1 give
        // an average of 11.0000 and a total of 3. With no quantity, a positive price replaces the
        // average outright.
        if (vQtdeTotal > Currency()) {
            // An unpriced quantity weighs on the average too, so that the order of the calls does not matter.
            campo("media").SetAsCurrency(mediaPonderada(campo("media").AsCurrency(), totalAntes, vMedia, vQtdeTotal));
            campo("qtdeTotal").SetAsCurrency(totalAntes + vQtdeTotal);
        } else if (vMedia > Currency()) {
            campo("media").SetAsCurrency(vMedia);
        }
        // Only positive returns and cuts are added, so a negative cut from a later row never
        // lowers the stored one.
        if (vQtdeQuebra > Currency())
            campo("qtdeQuebra").SetAsCurrency(campo("qtdeQuebra").AsCurrency() + vQtdeQuebra);
        if (vQtdeCorte > Currency())
            campo("qtdeCorde").SetAsCurrency(campo("qtdeCorde").AsCurrency() + vQtdeCorte);
        q.Post();
        return;
    }
    // A new line takes the values as given, except the cut, which starts at zero when negative.
    q.Append();
    campo("cod_cli").SetAsInteger(codCli);
    campo("nome").SetAsString(vNome);
    campo("cod_pro").SetAsString(vCodPro);
    campo("descricao").SetAsString(vDescricao);
    campo("qtdeTotal").SetAsCurrency(vQtdeTotal);
    campo("qtdeQuebra").SetAsCurrency(vQtdeQuebra);
    campo("media").SetAsCurrency(vMedia);
    campo("qtdeCorde").SetAsCurrency(zeroSeNegativo(vQtdeCorte));
    q.Post();
}

void TdmRelatorios::pMontarRelQuebrasDiario(const QDate& vDataIni, const QDate& vDataFim, const QString& vCodCli,
                                            const QString& vCodPro, bool vMostrarQuebra) {
    Q_UNUSED(vCodPro);
    Q_UNUSED(vMostrarQuebra);
    // Returns come first because the price pass only fills lines that already exist; loading
    // prices first would leave every line at price 0.
    recriar(cdsRelQuebra);
    std::optional<int> cliente;
    if (!vCodCli.isEmpty())
        cliente.emplace(inteiro(vCodCli));

    // Returns, one line per returned item.
    abrePasse(cdsAux2,
              QStringLiteral("select a.cod_cli, b.cod_pro, b.descricao, c.fantasia, b.qtde as totalquebra, a.data "
                             "from DEVOLUCAO a inner join itens_dv b on a.nr_integ = b.nr_integ inner join "
                             "cadastro c on a.cod_cli = c.codcad where a.data between :DATA_INI and :DATA_FIM"),
              QStringLiteral(""), vDataIni, vDataFim, cliente);
    // Each returned item becomes its own line, with no grouping, carrying its date and a price of
    // 0 for now.
    for (cdsAux2.First(); !cdsAux2.Eof(); cdsAux2.Next())
        pPreencheQuebraDia(cdsAux2.FieldByName("cod_cli").AsString(), cdsAux2.FieldByName("fantasia").AsString(),
                           cdsAux2.FieldByName("cod_pro").AsString(), cdsAux2.FieldByName("descricao").AsString(),
                           cdsAux2.FieldByName("totalquebra").AsCurrency(), Currency(),
                           cdsAux2.FieldByName("data").AsDate());
    cdsAux2.Close();

    // The unit prices each customer paid per product and day.
    abrePasse(
        cdsAux,
        QStringLiteral("select distinct a.cod_cli, c.Fantasia, b.cod_pro, b.pc_unit, a.data_emi from PEDIDO a inner "
                       "join ITENS_PD b on a.nr_integ = b.nr_integ inner join CADASTRO c on a.cod_cli = c.codcad "
                       "where a.data_emi between :DATA_INI and :DATA_FIM"),
        QStringLiteral(" and b.qtde > 0"), vDataIni, vDataFim, cliente);
    // Each distinct price of a customer, product and day sets media on the matching return lines;
    // when one day has several prices, the last row read wins. The " and b.qtde > 0" passed as
    // depois still lands inside the where clause.
    for (cdsAux.First(); !cdsAux.Eof(); cdsAux.Next())
        pPreencheQuebraDia(cdsAux.FieldByName("cod_cli").AsString(), cdsAux.FieldByName("fantasia").AsString(),
                           cdsAux.FieldByName("cod_pro").AsString(), QString(), Currency(),
                           cdsAux.FieldByName("pc_unit").AsCurrency(), cdsAux.FieldByName("data_emi").AsDate());
    cdsAux.Close();
    cdsRelQuebra.First();
}

void TdmRelatorios::pPreencheQuebraDia(const QString& vCodCli, const QString& vNome, const QString& vCodPro,
                                       const QString& vDescricao, Currency vQtdeQuebra, Currency vPcUnit,
                                       const QDate& vData) {
    // The field handles are taken once and read again at every row the scan below visits.
    const int codCli = inteiro(vCodCli);
    TClientDataSet& q = cdsRelQuebra;
    platform::data::TField& cli = q.FieldByName("cod_cli");
    platform::data::TField& pro = q.FieldByName("cod_pro");
    platform::data::TField& data = q.FieldByName("dataEmi");
    platform::data::TField& preco = q.FieldByName("media");
    // A price call scans the whole table, moving its cursor, and never appends, even when no
    // return matches.
    if (vPcUnit > Currency()) {
        // Every return of that customer, product and day takes the day's price.
        for (q.First(); !q.Eof(); q.Next()) {
            if (cli.AsInteger() != codCli || pro.AsString() != vCodPro || data.AsDate() != vData)
                continue;
            q.Edit();
            preco.SetAsCurrency(vPcUnit);
            q.Post();
        }
        return;
    }
    // A sale line without a price has nothing to give; only a returned quantity makes a line.
    if (vQtdeQuebra == Currency())
        return;
    // A return line starts at price 0 until a price call for the same customer, product and day
    // sets it.
    q.Append();
    cli.SetAsInteger(codCli);
    q.FieldByName("nome").SetAsString(vNome);
    pro.SetAsString(vCodPro);
    q.FieldByName("descricao").SetAsString(vDescricao);
    q.FieldByName("qtdeQuebra").SetAsCurrency(vQtdeQuebra);
    data.SetValue(vData);
    preco.SetAsCurrency(Currency());
    q.Post();
}

// ---- sales against purchases -----------------------------------------------------------------------------------

void TdmRelatorios::ComprasNotas(const QDate& vData) {
    TClientDataSet& cds = cdsVendasXCompras;
    cds.Close();
    // The sales view drives the rows: a product sold that day with no purchase gets qtdecompra 0
    // through the left join, while a product only bought that day does not appear. The purchase
    // date sits in the join condition, not in where, so it does not drop sales without purchases.
    // saldo starts as purchases minus sales: 8 bought and 5 sold give 3.
    cds.SetCommandText(QStringLiteral(
        "select a.codigo, c.descricao, a.qtde as qtdevenda, coalesce(b.qtde, 0) as qtdecompra, cast(0.0 as "
        "numeric(18,1)) as saldoAnterior, cast(coalesce(b.qtde, 0) - a.qtde as numeric(18,4)) as saldo from "
        "VWTotalVENDAPro a left join VWTotalCompraPDPro b on a.codigo = b.codigo and b.data_emi = :DATA inner join "
        "produto c on a.codigo = c.codigo where a.data_emi = :DATA order by c.descricao"));
    // :DATA occurs twice in the text; each occurrence is bound to the same date.
    for (TParam* p : paramsNamed(cds.Params, "DATA"))
        p->SetAsDate(vData);
    cds.Open();
}

void TdmRelatorios::cdsVendasXComprasSALDOANTERIORValidate(platform::data::TField& Sender) {
    TClientDataSet& cds = *Sender.DataSet();
    const Currency compra = cds.FieldByName("QTDECOMPRA").AsCurrency();
    const Currency venda = cds.FieldByName("QTDEVENDA").AsCurrency();
    // The previous balance is added to the sales before they are taken from the purchases:
    // QTDECOMPRA 8, QTDEVENDA 5 and SALDOANTERIOR 2 give SALDO 1.
    cds.FieldByName("SALDO").SetAsCurrency(compra - (venda + Sender.AsCurrency()));
}

// ---- shortages and credit --------------------------------------------------------------------------------------

bool TdmRelatorios::RelatorioFaltas(const QDate& vDataIni, const QDate& vDataFim, const QString& vCodPro) {
    TClientDataSet& cds = cdsRelFaltas;
    // DATA_INI and DATA_FIM, bound as dates, bound the period; DATAINI and DATAFIM from
    // colunasFaltas only carry it as text into the rows.
    QString sql = colunasFaltas + QStringLiteral(" where a.data_emi between :DATA_INI and :DATA_FIM");
    const bool porProduto = !vCodPro.isEmpty();
    if (porProduto)
        sql += QStringLiteral(" and a.cod_pro = :COD_PRO");
    sql += QStringLiteral(" order by b.descricao");
    cds.Close();
    cds.SetCommandText(sql);
    // dd/MM/yyyy is ten characters long, the width of the varchar(10) casts and of the DATAINI and
    // DATAFIM fields.
    const QString formato = QStringLiteral("dd/MM/yyyy");
    for (TParam* p : paramsNamed(cds.Params, "DATAINI"))
        p->SetAsString(vDataIni.toString(formato));
    for (TParam* p : paramsNamed(cds.Params, "DATAFIM"))
        p->SetAsString(vDataFim.toString(formato));
    for (TParam* p : paramsNamed(cds.Params, "DATA_INI"))
        p->SetAsDate(vDataIni);
    for (TParam* p : paramsNamed(cds.Params, "DATA_FIM"))
        p->SetAsDate(vDataFim);
    if (porProduto)
        for (TParam* p : paramsNamed(cds.Params, "COD_PRO"))
            p->SetAsString(vCodPro);
    cds.Open();
    // True when the period, or the product within it, has at least one shortage row.
    return !cds.IsEmpty();
}

bool TdmRelatorios::RelCredito(const QString& vID, const QString& vCodCLi) {
    TClientDataSet& cds = cdsRelCredito;
    // "a.id is not null" gives the where clause a first condition, so each optional filter can
    // start with "and".
    QString sql = QStringLiteral("select a.id, a.cod_cli, a.data, a.valor, a.nr_integ, b.cnpj, a.e_s, a.nr_pedido, "
                                 "b.nome from credito a inner join cadastro b on a.cod_cli = b.codcad where a.id is "
                                 "not null");
    // Blank or whitespace-only inputs add no filter; the trimmed text is converted to an integer
    // for an integer parameter.
    const bool porId = !vID.trimmed().isEmpty();
    const bool porCliente = !vCodCLi.trimmed().isEmpty();
    const int id = porId ? inteiro(vID.trimmed()) : 0;
    const int cliente = porCliente ? inteiro(vCodCLi.trimmed()) : 0;
    if (porId)
        sql += QStringLiteral(" and a.id = :ID");
    if (porCliente)
        sql += QStringLiteral(" and a.cod_cli = :COD_CLI");
    sql += QStringLiteral(" order by a.id");
    cds.Close();
    cds.SetCommandText(sql);
    if (porId)
        for (TParam* p : paramsNamed(cds.Params, "ID"))
            p->SetAsInteger(id);
    if (porCliente)
        for (TParam* p : paramsNamed(cds.Params, "COD_CLI"))
            p->SetAsInteger(cliente);
    cds.Open();
    // True when at least one credit row matches.
    return !cds.IsEmpty();
}

// ---- payment tree ----------------------------------------------------------------------------------------------

bool TdmRelatorios::GerarTreeViewPGTO(TClientDataSet& vCds, TArvore& vArvore) {
    // The tree is emptied first, so a second call does not add to the first one's nodes.
    vArvore.Limpa();
    // vCds must carry data_emi, valortotal, descricao, COD_PGTO and valor; the field handles are
    // taken once and read at each row.
    platform::data::TField& dataEmi = vCds.FieldByName("data_emi");
    platform::data::TField& valorTotal = vCds.FieldByName("valortotal");
    platform::data::TField& descricao = vCds.FieldByName("descricao");
    platform::data::TField& codPgto = vCds.FieldByName("COD_PGTO");
    platform::data::TField& valor = vCds.FieldByName("valor");
    int raiz = -1;
    QDate anterior;
    // primeira forces a root on the first row even when its date equals the default QDate held in
    // anterior, as a null issue date would.
    bool primeira = true;
    for (vCds.First(); !vCds.Eof(); vCds.Next()) {
        const QDate dia = dataEmi.AsDate();
        // A root starts whenever the date differs from the previous row's, so vCds must come
        // ordered by date; the same date in two separate runs gives two roots. The root shows the
        // valortotal of the first row of its date.
        if (primeira || dia != anterior) {
            raiz = vArvore.AdicionaRaiz(dia.toString(platform::data::formatSettings().ShortDateFormat) +
                                        QStringLiteral(" > ") + doisDecimais(valorTotal.AsCurrency()));
            anterior = dia;
            primeira = false;
        }
        // Each row becomes a child of the current root; the description is cut or padded with '-'
        // to 30 characters so the arrows line up, so a 4-letter description is followed by 26
        // dashes, then " --> " and the value.
        vArvore.AdicionaFilho(raiz, codPgto.AsString() + QStringLiteral(" - ") +
                                        descricao.AsString().leftJustified(30, u'-', true) + QStringLiteral(" --> ") +
                                        doisDecimais(valor.AsCurrency()));
    }
    return false;
}
