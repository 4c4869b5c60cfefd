#pragma once

#include "platform/core/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform::data {
class TClientDataSet;
}

// Arithmetic of the sales documents: item and document totals, commissions and the taxes of an invoice item.
//
// Every amount, quantity and percentage is a Currency (ten-thousandths); percentages are plain percent numbers
// (18.0000 means 18 %). A formula is evaluated exactly on the scaled integers and its result is stored back to the
// nearest ten-thousandth, ties to the even neighbour ("r4" below). A result outside the Currency range, and a
// division by zero, raise platform::Exception; nothing wraps.

// Two decimals by the ABNT NBR 5891 rule: the third and fourth decimals decide; above 50 rounds up, exactly 50
// rounds up only when the cent digit is odd.
platform::Currency fArredondaAbnt(platform::Currency x);
// n decimals (n >= 0), half to even on the exact value; the sign is kept (-2.355 gives -2.36). n >= 4 answers x.
platform::Currency fArredondaTexto(int n, platform::Currency x);
// n decimals (n >= 0), cut toward zero: -1.239 gives -1.23. n >= 4 answers x.
platform::Currency fTruncaTexto(int n, platform::Currency x);

class TCalculos {
public:
    using Currency = platform::Currency;

    // Filled by CCalcIcmsConsumFinal and DefinePartilha (and the rate lookup); read by the callers afterwards.
    Currency xVrFcp;
    Currency xVrIcmsPartDest;
    Currency xVrIcmsParRem;
    Currency xIcms;
    Currency xIcmstTab;
    Currency xIcmsDest;
    Currency xFCP;
    Currency xPartPercDest;
    Currency xPartPercRem;

    // fArredondaAbnt(vQtde x vPrecoUnit - vDesconto), read on the exact value: digits past the fourth decimal
    // never decide.
    Currency CTotalItem(Currency vQtde, Currency vPrecoUnit, Currency vDesconto) const;
    // r4(vQtdeServico x vPrecoServico).
    Currency CTotalServico(Currency vQtdeServico, Currency vPrecoServico) const;
    // fArredondaAbnt(vServicos + vProdutos + vAcrescimo + vFrete - vDesconto - vCredito).
    Currency CTotalPedido(Currency vServicos, Currency vProdutos, Currency vDesconto, Currency vAcrescimo,
                          Currency vCredito, Currency vFrete) const;
    // vProdutos + vServicos + vAcrescimo + vIpi + vIcmsSubs - vDesconto, exact.
    Currency CTotalNotaFiscal(Currency vProdutos, Currency vServicos, Currency vAcrescimo, Currency vIpi,
                              Currency vIcmsSubs, Currency vDesconto) const;
    // vTotal - vRecebido, exact.
    Currency CSaldoPgto(Currency vTotal, Currency vRecebido) const;
    // r4(vPercComis / 100 x vPctotal).
    Currency CTotalComissao(Currency vPctotal, Currency vPercComis) const;
    // vPerc / 100 x vTotal, not rounded.
    double CPerc(double vPerc, double vTotal) const;
    // vPcCusto / (1 - vMarg / 100): the price that leaves vMarg percent of itself. vMarg = 100 is an error.
    double CCalcPrecoVenda(double vPcCusto, double vMarg) const;
    // r4(vTotalImposto x 100 / vTotalNota). vTotalNota = 0 is an error.
    Currency CPercTotalImposto(Currency vTotalImposto, Currency vTotalNota) const;

    // ICMS base; vReducao is the percentage of the amount that forms the base (100 = no reduction).
    // vIPiBIcms: r4((vPcTotal + vIpi + vAcres) x vReducao / 100); otherwise r4(vReducao / 100 x (vPcTotal + vAcres)).
    Currency CBaseIcms(Currency vPcTotal, Currency vAcres, Currency vReducao, Currency vIpi, bool vIPiBIcms) const;
    // r4(vPercIcms / 100 x vBase).
    Currency CCalcIcms(Currency vBase, Currency vPercIcms) const;
    // r4(vPercIpi / 100 x vBase).
    Currency CCalcIpi(Currency vBase, Currency vPercIpi) const;
    // ST amount once the destination state's internal rate is known (0 when the state has none, then vPercIcms
    // stands in): r4(rate / 100 x vBaseSubs) - r4(vPercIcms / 100 x vBase), never below 0.
    Currency CCalcSubsIcms(Currency vBase, Currency vPercIcms, Currency vBaseSubs, Currency vPercIcmsIntUF) const;
    // DIFAL: fills xVrFcp, xVrIcmsPartDest and xVrIcmsParRem; a negative part becomes 0 and clears its share field.
    // vPercPartRem is the share (percent) of the difference that goes to the destination state.
    void CCalcIcmsConsumFinal(Currency vBaseIcms, Currency vPercIcmsDest, Currency vPercIcmsInterEst, Currency vPercFcp,
                              Currency vPercPartRem);
    // Split of the interstate difference for an operation dated vData: fills xPartPercDest and xPartPercRem
    // (2016: 40/60, 2017: 60/40, 2018: 80/20, any other year 100/0).
    void DefinePartilha(const QDate& vData);
    // 0 when vServico <= 0 or vPercIss <= 0; else r4(vServico x vPercIss / 100).
    Currency CCalcIss(Currency vServico, Currency vPercIss) const;
    // 0 when vBaseIrrf <= 0 or vPercIr <= 0; else r4(vBaseIrrf x vPercIr / 100). No minimum amount.
    Currency CCalcIRRF(Currency vBaseIrrf, Currency vPercIr) const;

    // ST base: r4(PRECOMAX x vQtde) when TABSUBS has a row for the product and state (bound values) with
    // PRECOMAX > 0; otherwise the margin base r4((vPcTotal + vAcres) x (1 + vIva / 100)). Uses dmRegras->cdsAux.
    Currency CBaseSubsIcms(const QString& vCodPro, const QString& vUf, Currency vQtde, Currency vPcTotal,
                           Currency vAcres, Currency vIva) const;
    // The same with TABSUBS's PRECOMAX already read (none: no row).
    Currency CBaseSubsIcms(std::optional<Currency> vPrecoMax, Currency vQtde, Currency vPcTotal, Currency vAcres,
                           Currency vIva) const;
    // PRECOMAX of the first TABSUBS row for the product and state (by ID); none when there is no row.
    static std::optional<Currency> LerPrecoMaximoSubs(const QString& vCodPro, const QString& vUf);
    // ST amount for a state: its internal rate (ICMS_INT of table ICMS, bound value; 0 when the state has no row
    // or the read fails) goes to the overload above. Uses dmRegras->cdsAux.
    Currency CCalcSubsIcms(Currency vBase, Currency vPercIcms, Currency vBaseSubs, const QString& vUF) const;

    // Spreads the document discount vDesconto over every row of ClientDataSet (fields QTDE, PC_UNIT, VLR_DESC),
    // writing and posting VLR_DESC from the first row to the last. vTabela names the item table and must be one of
    // TabelasItens(); vTotPR = 0 reads the sum of PC_TOTAL of its rows with NR_INTEG = vNr_integ and
    // APL_DESC = 'S' (through dmRegras->qryRateio); a total still 0, or an empty dataset, leaves everything
    // untouched. With k = vDesconto / vTotPR to four decimals (ties to even), each row gets
    // fTruncaTexto(2, QTDE x r4(PC_UNIT) x k) on the exact product, and the last row also what the rows' shares
    // fall short of vDesconto (or loses what they go past it); the shares add up exactly to vDesconto, which may be
    // negative. When that would leave a row's share outside 0 .. its own amount QTDE x r4(PC_UNIT) (on the
    // discount's side), or a total read from the table is not the rows' amounts (each to the cent, within half a
    // cent a row), the discount is spread over the rows' positive amounts instead: each share cut to the cent,
    // what is left on the last row, then on the rows before it, never past a row's amount. A discount larger than
    // the rows can take then raises platform::Exception before any row is written.
    void CRateitoDesconto(const QString& vTabela, const QString& vNr_integ, Currency vDesconto,
                          platform::data::TClientDataSet& ClientDataSet, Currency vTotPR) const;
    // The item tables CRateitoDesconto accepts.
    static const QStringList& TabelasItens();

    // The item's share of a document discount: k = r4(vDesconto / vBase), result r4(vPcTotal x k).
    // vBase = 0 is an error.
    Currency CDescontoItem(Currency vBase, Currency vDesconto, Currency vPcTotal) const;

    // Discount amount for a percentage: vPerc / 100 x vBaseDesconto to the cent (half to even on the exact
    // value). A percentage above the discount limit (CONFIG VENDAS / LIMITE_DESC; 0 means none) needs the
    // supervisor's authorisation ("ADM"): refused gives 0. A limit that is not a number raises.
    Currency CTotalDsconto(Currency vBaseDesconto, Currency vPerc) const;
    // Discount percentage for an amount: 0 when vValorDesconto = 0, else vValorDesconto x 100 / vValorTotal to
    // the cent (half to even on the exact value), checked against the limit as above; the limit is read, and must
    // be a number, even for no discount. vValorTotal = 0 with a discount is an error.
    Currency CPercenualDesconto(Currency vValorTotal, Currency vValorDesconto) const;
    // Rewrites VLR_DESC of every row whose PC_TOTAL > 0 as r4(VLR_DESC / PC_TOTAL), posting each row, from the
    // first row to the last; other rows are left alone.
    void fDescontoUnitario(platform::data::TClientDataSet& vCdsItens) const;
    // Recomputes the stored totals of the orders listed in vCds (column NRINTEG, or NR_INTEG) through the
    // procedure TOTAL_PEDIDO, showing a status window when vStatus; closes vCds at the end.
    void CAcertaValorPedido(platform::data::TClientDataSet& vCds, bool vStatus) const;

    // Rates for a product sold to a state: fills xIcmstTab, xIcms, xIcmsDest and xFCP from the invoice module's
    // cdsALIcms and cdsLocProduto, and the split of the interstate difference for an operation dated vData.
    void FLocalizaPercIcms(const QString& vCodPro, const QString& vUF, const QDate& vData);

    // What FLocalizaPercIcms reads: a state's rates (0 each when it has no row) and a product's own ICMS rate
    // (0 when it has no row).
    struct AliquotasUF {
        Currency icmsEmis, icmsInt, fcp;
    };
    static AliquotasUF LerAliquotasUF(const QString& vUF);
    static Currency LerPercIcmsProduto(const QString& vCodPro);
    // FLocalizaPercIcms with the rates already read.
    void FLocalizaPercIcms(const AliquotasUF& vEstado, Currency vPercProduto, const QDate& vData);
};

// A number of the stored configuration (fLerConfig), written with the locale's decimal separator ("5", "7,5"). A
// missing, empty or malformed value raises.
platform::Currency fLerConfigNumero(const QString& vSessao, const QString& vConteudo);

// Spreads vValor (not negative) over parts in proportion to vPesos (a weight below 0 counts as 0): each part is
// cut to the cent and what the cuts left goes to the last part. The parts add up exactly to vValor. A value above 0
// with nothing to spread on (no weight above 0) is an error.
std::vector<platform::Currency> fRateiaProporcional(platform::Currency vValor,
                                                    const std::vector<platform::Currency>& vPesos);

// TRIB_ICMS of the CFOP row whose CODIGO is vCfop without surrounding blanks; empty when there is no such row or
// its TRIB_ICMS is blank.
QString fTribIcmsCfop(const QString& vCfop);

class TCalculoNF {
public:
    // vPesoVolume / 1000 x vQtdeVol + vPesoLiq: the net weight plus vQtdeVol volumes of vPesoVolume grams each.
    static double CalculaPesoBruto(double vQtdeVol, double vPesoVolume, double vPesoLiq);
};
