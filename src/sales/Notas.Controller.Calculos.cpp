/*
 * Implements the sales calculations declared in the header: each Currency formula multiplies raw
 * ten-thousandths on 128 bits through CalculoExato, rounds once with DivideArredondando or the
 * ABNT rule, and range-checks the result with ToCurrency. Lookups share datasets owned by other
 * modules (dmRegras->cdsAux, dmRegras->qryRateio, and the invoice module's cdsALIcms and
 * cdsLocProduto), closing and reopening them with new parameters, so a lookup replaces whatever
 * they held. CRateitoDesconto tries a per-row coefficient first and falls back to the capped
 * proportional spread of RateioLimitado and Rateia. FLocalizaPercIcms and CCalcIcmsConsumFinal
 * fill TCalculos' x fields, which callers read afterwards.
 */
#include "sales/Notas.Controller.Calculos.h"

#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataAccess.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/SqlQuery.h"
#include "receivables/uDmRegras.h"
#include "sales/CalculoExato.h"
#include "sales/uDmNota.h"

#include <QVariant>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using platform::Currency;
using platform::data::TClientDataSet;
using namespace CalculoExato;

namespace {

// Divisor for a raw amount times a raw rate difference times a raw share percent, as in
// CCalcIcmsConsumFinal: 10^4 from each extra raw factor and 10^2 from each of the two percentages.
constexpr Int128 Scale12 = Pow10(12);

// The invoice module, whose datasets and rates the calculations read.
TdmNota& moduloDeNotas() {
    // Every invoice-module lookup goes through here, so a missing module raises instead of being
    // dereferenced.
    if (!dmNota)
        throw platform::Exception(QStringLiteral("O módulo de notas não foi criado."));
    return *dmNota;
}

// ABNT rounding of an exact value counted in 10^-escala units (escala >= 4): the third and fourth decimals decide,
// later digits are ignored.
Currency ArredondaAbnt(Int128 valor, int escala) {
    Int128 m = valor < 0 ? -valor : valor;
    // Drops the digits past the fourth decimal by truncation, so with escala 8 only the first four
    // decimals of the exact product take part in the decision.
    m /= Pow10(escala - 4);
    Int128 n = m / 100;
    const Int128 r = m % 100;
    // Example: 12.3450 gives m = 123450, n = 1234, r = 50; n is even, so the result stays 12.34,
    // while 12.3550 gives 12.36. Rounding works on the magnitude and the sign is put back
    // afterwards, so negatives mirror positives.
    if (r > 50 || (r == 50 && n % 2 != 0))
        ++n;
    // n counts cents, and multiplying by 100 turns it back into raw ten-thousandths.
    return ToCurrency((valor < 0 ? -n : n) * 100);
}

// r4(a x b / 100) for a Currency a and a percentage b.
Currency Percentual(Currency a, Currency b) {
    // Raw a times raw b is in 10^-8 units of percent, so dividing by 10^6 both removes the extra
    // 10^4 and divides by 100. Example: 200.00 at 18 % is 2000000 x 180000 / 10^6 = 360000, that
    // is 36.00.
    return ToCurrency(DivideArredondando(Mul(a.Raw(), b.Raw()), Scale6));
}

// The first column of the first row of a select on dmRegras->cdsAux, with its parameters bound by name;
// nothing when the select finds no row.
std::optional<Currency> LerMoeda(const QString& sql, const platform::data::ParamTexts& parametros,
                                 const QString& coluna) {
    TClientDataSet& cds = dmRegras->cdsAux;
    // The dataset is shared, so it is closed first to drop any previous command and result.
    cds.Close();
    cds.SetCommandText(sql);
    platform::data::setParamsAsString(cds.Params, parametros);
    cds.Open();
    std::optional<Currency> valor;
    if (!cds.IsEmpty()) {
        cds.First();
        valor = cds.FieldByName(coluna).AsCurrency();
    }
    // Closed again so the next user of cdsAux starts from a closed dataset.
    cds.Close();
    return valor;
}

// Sum of PC_TOTAL over the rows of an item table (already checked) that accept discounts.
Currency TotalComDesconto(const QString& tabela, const QString& nrInteg) {
    platform::data::TSQLQuery& q = dmRegras->qryRateio;
    q.SQLConnection = &DmConexao->FBConnection;
    q.Close();
    // The table name is concatenated into the SQL text, and CRateitoDesconto only passes names
    // found in TabelasItens().
    q.SetSQL(QStringLiteral("select coalesce(sum(PC_TOTAL), 0) from ") + tabela +
             QStringLiteral(" where NR_INTEG = :NR_INTEG and APL_DESC = 'S'"));
    q.Params.ParamByName("NR_INTEG").SetAsString(nrInteg);
    QVariant v;
    // The query is closed on failure too before the exception propagates, matching the close on
    // the normal path.
    try {
        q.Open();
        if (q.Next())
            v = q.Value(0);
    } catch (...) {
        q.Close();
        throw;
    }
    q.Close();
    // coalesce makes the sum 0 for no rows, and this check also covers a missing row or a null
    // value.
    if (platform::data::isNullValue(v))
        return Currency();
    return platform::data::convertToFieldType(v, platform::data::TFieldType::ftCurrency, 0).value<Currency>();
}

// Parts of `valor` (raw) in proportion to `pesos` (each >= 0, adding up to `total`): each part cut to the cent,
// and what the cuts left goes to the last part, then to the ones before it, each up to its limit. The caller makes
// sure the limits can take `valor`.
std::vector<Int128> Rateia(Int128 valor, const std::vector<Int128>& pesos, Int128 total,
                           const std::vector<Int128>& limites) {
    const Int128 centavo = Unidade(2);
    std::vector<Int128> partes;
    Int128 soma = 0;
    for (Int128 p : pesos) {
        // Integer division truncates the nonnegative share down to whole raw units and then to
        // whole cents. A zero total gives every part 0, so the whole value is left as rest for the
        // loop below.
        partes.push_back(total == 0 ? 0 : Mul(p, valor) / total / centavo * centavo);
        soma += partes.back();
    }
    Int128 resto = valor - soma;
    // Walks from the last part backwards and stops once the rest is placed; a part never exceeds
    // its limit, so with tight limits the rest spills over to earlier rows.
    for (size_t i = partes.size(); i-- > 0 && resto > 0;) {
        const Int128 folga = limites[i] - partes[i];
        const Int128 acrescimo = resto < folga ? resto : folga;
        partes[i] += acrescimo;
        resto -= acrescimo;
    }
    return partes;
}

// Whether every row's share of a discount lies between 0 and the row's own amount (in 10^-8), on the discount's
// side: a row without a positive amount takes nothing.
bool RateioSensato(Currency desconto, const std::vector<Int128>& montantes, const std::vector<Int128>& partes) {
    const int sinal = desconto < Currency() ? -1 : 1;
    for (size_t i = 0; i < partes.size(); ++i) {
        // Flipping the sign when the discount is negative lets one check cover both directions: a
        // share on the wrong side comes out negative.
        const Int128 parte = sinal * partes[i];
        const Int128 teto = montantes[i] > 0 ? montantes[i] : 0;
        // The share is in raw ten-thousandths and the amount in 10^-8, so the share is scaled by
        // 10^4 before the comparison.
        if (parte < 0 || Mul(parte, Scale4) > teto)
            return false;
    }
    return true;
}

// Whether a total of PC_TOTAL (in 10^-8) is the rows' amounts, each stored to the cent: within half a cent a row.
bool TotalConfere(Int128 total, Int128 montantes, size_t linhas) {
    const Int128 diferenca = total > montantes ? total - montantes : montantes - total;
    // 50 x 10^4 units of 10^-8 is 0.005, half a cent per row. Example: 3 rows tolerate a gap of
    // 0.015.
    return diferenca <= Int128(linhas) * 50 * Scale4;
}

// A discount spread in proportion to the rows' positive amounts (in 10^-8) without any row going past its own
// amount; a negative discount is spread the same way with the signs turned. A discount the rows cannot take raises.
std::vector<Int128> RateioLimitado(Currency desconto, const std::vector<Int128>& montantes) {
    // The spread is done on the magnitude and the sign is restored at the end, so Rateia only ever
    // sees nonnegative values.
    const Int128 valor = desconto < Currency() ? -Int128(desconto.Raw()) : Int128(desconto.Raw());
    std::vector<Int128> pesos;
    std::vector<Int128> limites;
    Int128 total = 0;
    Int128 capacidade = 0;
    for (Int128 m : montantes) {
        pesos.push_back(m > 0 ? m : 0);
        total += pesos.back();
        // A row's limit is its amount truncated to raw ten-thousandths, and their sum is the most
        // the rows can take.
        limites.push_back(pesos.back() / Scale4);
        capacidade += limites.back();
    }
    // Checked before Rateia, whose backward loop can only place the rest when the limits together
    // cover it.
    if (valor > capacidade)
        throw platform::Exception(QStringLiteral("O desconto a ratear é maior que o total dos itens."));
    std::vector<Int128> partes = Rateia(valor, pesos, total, limites);
    if (desconto < Currency())
        for (Int128& p : partes)
            p = -p;
    return partes;
}

} // namespace

Currency fArredondaAbnt(Currency x) {
    // Raw values are already ten-thousandths, so escala 4 means nothing is dropped before the
    // decision.
    return ArredondaAbnt(x.Raw(), 4);
}

Currency fArredondaTexto(int n, Currency x) {
    const Int128 unidade = Unidade(n);
    // Example with n = 2: 1.0050 is raw 10050; 10050 / 100 is a tie at 100.5 and goes to the even
    // 100, giving 1.00.
    return ToCurrency(DivideArredondando(x.Raw(), unidade) * unidade);
}

Currency fTruncaTexto(int n, Currency x) {
    const Int128 unidade = Unidade(n);
    // Integer division in C++ truncates toward zero, so negatives are cut toward zero as well.
    return ToCurrency(x.Raw() / unidade * unidade);
}

Currency TCalculos::CTotalItem(Currency vQtde, Currency vPrecoUnit, Currency vDesconto) const {
    // The discount is scaled by 10^4 to share the 10^-8 unit of the product. Example: 3 x 1.3333 =
    // 3.9999 gives m = 39999, r = 99, and rounds up to 4.00.
    const Int128 total = Mul(vQtde.Raw(), vPrecoUnit.Raw()) - Mul(vDesconto.Raw(), Scale4);
    return ArredondaAbnt(total, 8);
}

Currency TCalculos::CTotalServico(Currency vQtdeServico, Currency vPrecoServico) const {
    return Multiplica(vQtdeServico, vPrecoServico);
}

Currency TCalculos::CTotalPedido(Currency vServicos, Currency vProdutos, Currency vDesconto, Currency vAcrescimo,
                                 Currency vCredito, Currency vFrete) const {
    const Int128 total =
        Int128(vServicos.Raw()) + vProdutos.Raw() + vAcrescimo.Raw() + vFrete.Raw() - vDesconto.Raw() - vCredito.Raw();
    return ArredondaAbnt(total, 4);
}

Currency TCalculos::CTotalNotaFiscal(Currency vProdutos, Currency vServicos, Currency vAcrescimo, Currency vIpi,
                                     Currency vIcmsSubs, Currency vDesconto) const {
    return ToCurrency(Int128(vProdutos.Raw()) + vServicos.Raw() + vAcrescimo.Raw() + vIpi.Raw() + vIcmsSubs.Raw() -
                      vDesconto.Raw());
}

Currency TCalculos::CSaldoPgto(Currency vTotal, Currency vRecebido) const {
    return ToCurrency(Int128(vTotal.Raw()) - vRecebido.Raw());
}

Currency TCalculos::CTotalComissao(Currency vPctotal, Currency vPercComis) const {
    return Percentual(vPctotal, vPercComis);
}

double TCalculos::CPerc(double vPerc, double vTotal) const {
    return vPerc / 100 * vTotal;
}

double TCalculos::CCalcPrecoVenda(double vPcCusto, double vMarg) const {
    // An exact floating comparison: only a margin that makes the divisor exactly 0 raises; values
    // near 100 give very large prices.
    const double divisor = 1 - vMarg / 100;
    if (divisor == 0)
        DivisaoPorZero();
    return vPcCusto / divisor;
}

Currency TCalculos::CPercTotalImposto(Currency vTotalImposto, Currency vTotalNota) const {
    // Raw tax times 10^6 over raw total gives the percentage directly in raw units, since tax /
    // total x 100 x 10^4 equals that ratio.
    return ToCurrency(DivideArredondando(Mul(vTotalImposto.Raw(), Scale6), vTotalNota.Raw()));
}

Currency TCalculos::CBaseIcms(Currency vPcTotal, Currency vAcres, Currency vReducao, Currency vIpi,
                              bool vIPiBIcms) const {
    Int128 montante = Int128(vPcTotal.Raw()) + vAcres.Raw();
    if (vIPiBIcms)
        montante += vIpi.Raw();
    // vReducao is a percentage, so the product is divided by 10^6 like in Percentual, after the
    // IPI is optionally added to the amount.
    return ToCurrency(DivideArredondando(Mul(montante, vReducao.Raw()), Scale6));
}

Currency TCalculos::CCalcIcms(Currency vBase, Currency vPercIcms) const {
    return Percentual(vBase, vPercIcms);
}

Currency TCalculos::CCalcIpi(Currency vBase, Currency vPercIpi) const {
    return Percentual(vBase, vPercIpi);
}

Currency TCalculos::CCalcSubsIcms(Currency vBase, Currency vPercIcms, Currency vBaseSubs,
                                  Currency vPercIcmsIntUF) const {
    // A state rate of 0 or below counts as not known and falls back to the item's own rate.
    const Currency aliquota = vPercIcmsIntUF > Currency() ? vPercIcmsIntUF : vPercIcms;
    const Int128 st = Percentual(vBaseSubs, aliquota).Raw();
    const Int128 proprio = Percentual(vBase, vPercIcms).Raw();
    // Both amounts are rounded to r4 separately before subtraction, so the result is the
    // difference of the two stored amounts.
    return st > proprio ? ToCurrency(st - proprio) : Currency();
}

void TCalculos::CCalcIcmsConsumFinal(Currency vBaseIcms, Currency vPercIcmsDest, Currency vPercIcmsInterEst,
                                     Currency vPercFcp, Currency vPercPartRem) {
    const Currency fcp = Percentual(vBaseIcms, vPercFcp);
    // The difference B x (dest - inter) / 100 stays exact: raw B x raw delta, counted in 10^-10.
    const Int128 diferenca = Mul(vBaseIcms.Raw(), Int128(vPercIcmsDest.Raw()) - vPercIcmsInterEst.Raw());
    const Int128 cem = 100 * Scale4;
    // Rounding happens only here, once for each share, so each share is rounded on its own and
    // together they can differ from the rounded whole difference by a ten-thousandth.
    const Currency dest = ToCurrency(DivideArredondando(Mul(diferenca, vPercPartRem.Raw()), Scale12));
    const Currency rem = ToCurrency(DivideArredondando(Mul(diferenca, cem - vPercPartRem.Raw()), Scale12));
    xVrFcp = fcp;
    xVrIcmsPartDest = dest;
    xVrIcmsParRem = rem;
    // A negative share also zeroes the matching share percentage set by DefinePartilha, so callers
    // see both cleared together.
    if (xVrIcmsPartDest < Currency()) {
        xVrIcmsPartDest = Currency();
        xPartPercDest = Currency();
    }
    if (xVrIcmsParRem < Currency()) {
        xVrIcmsParRem = Currency();
        xPartPercRem = Currency();
    }
}

void TCalculos::DefinePartilha(const QDate& vData) {
    int dest = 100;
    switch (vData.year()) {
    case 2016:
        dest = 40;
        break;
    case 2017:
        dest = 60;
        break;
    case 2018:
        dest = 80;
        break;
    default:
        break;
    }
    // The remitting state's share is always the complement of the destination's, so the two fields
    // add up to 100.
    xPartPercDest = Currency::FromInt(dest);
    xPartPercRem = Currency::FromInt(100 - dest);
}

Currency TCalculos::CCalcIss(Currency vServico, Currency vPercIss) const {
    if (vServico <= Currency() || vPercIss <= Currency())
        return Currency();
    return Percentual(vServico, vPercIss);
}

Currency TCalculos::CCalcIRRF(Currency vBaseIrrf, Currency vPercIr) const {
    if (vBaseIrrf <= Currency() || vPercIr <= Currency())
        return Currency();
    return Percentual(vBaseIrrf, vPercIr);
}

Currency TCalculos::CDescontoItem(Currency vBase, Currency vDesconto, Currency vPcTotal) const {
    // k is a ratio rather than a percentage and is rounded to four decimals before it is applied,
    // so the item's share comes from the rounded coefficient.
    const Currency k = ToCurrency(DivideArredondando(Mul(vDesconto.Raw(), Scale4), vBase.Raw()));
    return ToCurrency(DivideArredondando(Mul(vPcTotal.Raw(), k.Raw()), Scale4));
}

Currency TCalculos::CBaseSubsIcms(const QString& vCodPro, const QString& vUf, Currency vQtde, Currency vPcTotal,
                                  Currency vAcres, Currency vIva) const {
    return CBaseSubsIcms(LerPrecoMaximoSubs(vCodPro, vUf), vQtde, vPcTotal, vAcres, vIva);
}

std::optional<Currency> TCalculos::LerPrecoMaximoSubs(const QString& vCodPro, const QString& vUf) {
    return LerMoeda(QStringLiteral("select PRECOMAX from TABSUBS where COD_PRO = :COD_PRO and UF = :UF order by ID"),
                    {{QStringLiteral("COD_PRO"), vCodPro}, {QStringLiteral("UF"), vUf}}, QStringLiteral("PRECOMAX"));
}

Currency TCalculos::CBaseSubsIcms(std::optional<Currency> vPrecoMax, Currency vQtde, Currency vPcTotal, Currency vAcres,
                                  Currency vIva) const {
    // A stored maximum price of 0 or below counts as absent and falls through to the margin base.
    if (vPrecoMax && *vPrecoMax > Currency())
        return ToCurrency(DivideArredondando(Mul(vPrecoMax->Raw(), vQtde.Raw()), Scale4));
    const Int128 montante = Int128(vPcTotal.Raw()) + vAcres.Raw();
    // 1 + vIva / 100 in 10^-6 units: raw vIva is already vIva / 100 x 10^6.
    const Int128 fator = Scale6 + vIva.Raw();
    return ToCurrency(DivideArredondando(Mul(montante, fator), Scale6));
}

Currency TCalculos::CCalcSubsIcms(Currency vBase, Currency vPercIcms, Currency vBaseSubs, const QString& vUF) const {
    // The state's internal rate comes from the invoice module's fBuscaIcmsIntUF, and the module
    // must exist.
    return CCalcSubsIcms(vBase, vPercIcms, vBaseSubs, moduloDeNotas().fBuscaIcmsIntUF(vUF));
}

const QStringList& TCalculos::TabelasItens() {
    // Built once on first use and shared by every call.
    static const QStringList tabelas{QStringLiteral("ITENS_PD"), QStringLiteral("ITENS_NF")};
    return tabelas;
}

void TCalculos::CRateitoDesconto(const QString& vTabela, const QString& vNr_integ, Currency vDesconto,
                                 TClientDataSet& ClientDataSet, Currency vTotPR) const {
    // Compared trimmed and in upper case, so " itens_pd" is accepted as ITENS_PD.
    const QString tabela = vTabela.trimmed().toUpper();
    if (!TabelasItens().contains(tabela))
        throw platform::Exception(
            QStringLiteral("Tabela de itens não permitida no rateio do desconto: %1.").arg(vTabela));
    // Only a total read from the table is checked against the rows later; a total given by the
    // caller is taken as it is.
    const bool totalDaTabela = vTotPR == Currency();
    if (totalDaTabela)
        vTotPR = TotalComDesconto(tabela, vNr_integ);
    if (vTotPR == Currency() || ClientDataSet.IsEmpty())
        return;

    // Amount of each row, quantity x unit price, in 10^-8.
    std::vector<Int128> montantes;
    Int128 soma = 0;
    ClientDataSet.First();
    while (!ClientDataSet.Eof()) {
        const Int128 qtde = ClientDataSet.FieldByName("QTDE").AsCurrency().Raw();
        const Int128 unitario = ClientDataSet.FieldByName("PC_UNIT").AsCurrency().Raw();
        montantes.push_back(Mul(qtde, unitario));
        // Overflow of the 128-bit running sum raises rather than wraps.
        if (__builtin_add_overflow(soma, montantes.back(), &soma))
            ForaDoIntervalo();
        ClientDataSet.Next();
    }

    // k = vDesconto / vTotPR to four decimals; each row takes its amount x k cut to the cent (the exact product,
    // in 10^-12), and the last row also takes what the cuts left over, or gives back what they took beyond it.
    const Int128 k = DivideArredondando(Mul(vDesconto.Raw(), Scale4), vTotPR.Raw());
    const Int128 centavo = Unidade(2);
    std::vector<Int128> partes;
    Int128 somaPartes = 0;
    for (Int128 montante : montantes) {
        // Amount times k is in 10^-12; dividing by 10^10 truncates toward zero to cents and
        // multiplying by 100 returns raw. Example: 2 x 10.00 with k = 1250 gives 2.5e12 / 1e10 =
        // 250 cents, that is 2.50.
        partes.push_back(Mul(montante, k) / Pow10(10) * centavo);
        somaPartes += partes.back();
    }
    // The last row absorbs the whole gap, which can push it below 0 or past its own amount; the
    // check below catches that.
    partes.back() += Int128(vDesconto.Raw()) - somaPartes;

    if (!RateioSensato(vDesconto, montantes, partes) ||
        (totalDaTabela && !TotalConfere(Int128(vTotPR.Raw()) * Scale4, soma, montantes.size())))
        partes = RateioLimitado(vDesconto, montantes);

    size_t i = 0;
    ClientDataSet.First();
    // montantes was built from one pass over the same rows, so the count of shares matches the
    // rows.
    while (!ClientDataSet.Eof() && i < partes.size()) {
        ClientDataSet.Edit();
        ClientDataSet.FieldByName("VLR_DESC").SetAsCurrency(ToCurrency(partes[i]));
        ClientDataSet.Post();
        ++i;
        ClientDataSet.Next();
    }
}

void TCalculos::FLocalizaPercIcms(const QString& vCodPro, const QString& vUF, const QDate& vData) {
    // The state is read before the product, both through the invoice module's datasets, and the
    // state's dataset is left open after the read.
    const AliquotasUF estado = LerAliquotasUF(vUF);
    FLocalizaPercIcms(estado, LerPercIcmsProduto(vCodPro), vData);
}

TCalculos::AliquotasUF TCalculos::LerAliquotasUF(const QString& vUF) {
    TClientDataSet& estado = moduloDeNotas().cdsALIcms;
    estado.Close();
    estado.Params.ParamByName("UF").SetAsString(vUF);
    estado.Open();
    // A state without a row gives zero rates, which FLocalizaPercIcms then copies into the fields.
    if (estado.IsEmpty())
        return {};
    return {platform::data::currencyOf(estado, "ICMS_EMIS"), platform::data::currencyOf(estado, "ICMS_INT"),
            platform::data::currencyOf(estado, "FCP")};
}

Currency TCalculos::LerPercIcmsProduto(const QString& vCodPro) {
    TClientDataSet& produto = moduloDeNotas().cdsLocProduto;
    produto.Close();
    produto.Params.ParamByName("CODIGO").SetAsString(vCodPro);
    produto.Open();
    return produto.IsEmpty() ? Currency() : produto.FieldByName("PERC_ICMS").AsCurrency();
}

void TCalculos::FLocalizaPercIcms(const AliquotasUF& vEstado, Currency vPercProduto, const QDate& vData) {
    xIcmstTab = vEstado.icmsEmis;
    xIcmsDest = vEstado.icmsInt;
    xFCP = vEstado.fcp;
    // A product rate of 0 or below falls back to the state's ICMS_EMIS rate.
    xIcms = vPercProduto > Currency() ? vPercProduto : xIcmstTab;
    // The split percentages are set last, from the operation's year.
    DefinePartilha(vData);
}

std::vector<Currency> fRateiaProporcional(Currency vValor, const std::vector<Currency>& vPesos) {
    if (vValor < Currency())
        throw platform::Exception(QStringLiteral("O valor a ratear não pode ser negativo."));
    std::vector<Int128> pesos;
    Int128 total = 0;
    for (Currency p : vPesos) {
        // Weights of 0 or below count as 0, so such rows take nothing except possibly the leftover
        // when they are last.
        pesos.push_back(p > Currency() ? Int128(p.Raw()) : 0);
        total += pesos.back();
    }
    if (total == 0 && vValor != Currency())
        throw platform::Exception(QStringLiteral("Não há itens com valor para ratear %1.").arg(vValor.ToPlainString()));
    // Each limit equals the whole value, so the backward loop of Rateia places all the rest on the
    // last part.
    const std::vector<Int128> semLimite(pesos.size(), Int128(vValor.Raw()));
    std::vector<Currency> partes;
    for (Int128 p : Rateia(vValor.Raw(), pesos, total, semLimite))
        partes.push_back(ToCurrency(p));
    return partes;
}

QString fTribIcmsCfop(const QString& vCfop) {
    TClientDataSet& cds = dmRegras->cdsAux;
    cds.Close();
    cds.SetCommandText(QStringLiteral("select TRIB_ICMS from CFOP where CODIGO = :CODIGO"));
    cds.Params.ParamByName("CODIGO").SetAsString(vCfop.trimmed());
    cds.Open();
    QString trib;
    if (!cds.IsEmpty()) {
        cds.First();
        trib = cds.FieldByName("TRIB_ICMS").AsString();
    }
    cds.Close();
    // The check is on the trimmed text, but a non-blank code is returned as stored, surrounding
    // blanks included.
    return trib.trimmed().isEmpty() ? QString() : trib;
}

double TCalculoNF::CalculaPesoBruto(double vQtdeVol, double vPesoVolume, double vPesoLiq) {
    return vPesoVolume / 1000 * vQtdeVol + vPesoLiq;
}
