/*
 * Drives TdmNota's invoice header (cdsNotas), items (cdsItensNF) and companion rows
 * (cdsItensNf_Aux) through field edits, checking each tax and total against decimal snapshots.
 * NotaFixture builds one module per test and assigns it to dmNota. NovaNota opens an empty invoice
 * with its header in edit, and NovoItem and EditaItem set BASE_PROD through CTotalServico before
 * each post, as the screen does. Retrato prints the named fields of the current row as
 * "NAME=value" text, so one assertion compares a whole row. Later tests cover rate lookups, the ST
 * statement, order and manifest services, and a new invoice's identity.
 */
#include "FixedClock.h"
#include "ModulesFixture.h"
#include "platform/core/Errors.h"
#include "sales/Notas.Controller.Calculos.h"
#include "sales/uDmNota.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using platform::Currency;
using platform::data::TClientDataSet;

namespace {

// Same parse-and-dereference helper; each literal must be a valid number.
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// Order matters: Retrato joins the values in array order, and the expected strings follow that
// order.
const char* const CamposItem[] = {"PC_TOTAL",      "VLR_DESC",  "VLR_FRETE",      "VLR_IPI",
                                  "BASE_ICMS",     "VLR_ICMS",  "BASE_SUBS",      "ICMS_SUBS",
                                  "PERC_ICMS_INT", "VRFCPDEST", "VRICMSPARCDEST", "VRICMSPARCREM"};
// Header fields in snapshot order. All but VLR_TOT_NF and VLR_LIQ are emptied once no item is
// left.
const char* const CamposNota[] = {"VLR_TOT_PR",     "VLR_TOT_SE",  "TOT_DESC",   "BASE_ICMS",    "VLR_ICMS",
                                  "VLR_IPI",        "TBASE_SUBS",  "TICMS_SUBS", "TOTALICMSFCP", "TOTALICMSDEST",
                                  "TOTALICMSREMET", "TOTALFCP_ST", "VLR_IR",     "VLR_TOT_NF",   "VLR_LIQ"};

// "NAME=value ..." of the named fields of the current row, each value in its shortest decimal text.
template <size_t N> QString Retrato(const TClientDataSet& ds, const char* const (&campos)[N]) {
    // ToPlainString drops trailing zeros, so 23.50 prints as 23.5 and 0.00 as 0, as the expected
    // strings show.
    QStringList partes;
    for (const char* campo : campos)
        partes << QStringLiteral("%1=%2").arg(QLatin1String(campo),
                                              ds.FieldByName(QLatin1String(campo)).AsCurrency().ToPlainString());
    return partes.join(u' ');
}

// The connection, rules and invoice modules over a fresh demo database.
class NotaFixture : public LocalModulesFixture {
protected:
    // The module is built only after the base fixture is up. TearDown clears dmNota before
    // destroying the module, so the pointer never outlives it.
    void SetUp() override {
        LocalModulesFixture::SetUp();
        nota = std::make_unique<TdmNota>();
        dmNota = nota.get();
    }
    void TearDown() override {
        dmNota = nullptr;
        nota.reset();
        LocalModulesFixture::TearDown();
    }

    // A new invoice in edit, with the header fields the calculations read.
    void NovaNota(const char* uf, const char* cfop, const char* indFinal) {
        // An empty key opens a new, empty invoice, and Edit makes the later field sets fire the
        // header's events. NR_INTEG is fixed so that the stored invoice can be reopened with
        // AbreNota(NrInteg).
        nota->AbreNota(QString());
        nota->cdsNotas.Edit();
        auto& h = nota->cdsNotas;
        h.FieldByName(QStringLiteral("NR_INTEG")).SetAsString(NrInteg);
        h.FieldByName(QStringLiteral("DATA_EMI")).SetAsDateTime(QDateTime(QDate(2026, 12, 10), QTime()));
        h.FieldByName(QStringLiteral("UF")).SetAsString(QString::fromLatin1(uf));
        h.FieldByName(QStringLiteral("CFOP")).SetAsString(QString::fromLatin1(cfop));
        h.FieldByName(QStringLiteral("INDFINAL")).SetAsString(QString::fromLatin1(indFinal));
    }

    struct Taxa {
        const char* campo;
        const char* valor;
    };
    // Appends an item as the invoice screen does: its key and rates first, then price and quantity, then the
    // amount it counts as goods; posts it.
    void NovoItem(int nrItensNf, int item, const char* codPro, std::initializer_list<Taxa> taxas, const char* unitario,
                  const char* qtde) {
        // Rates are set before PC_UNIT and QTDE, so every rate is already in place when the
        // quantity fires the item's calculations.
        auto& i = nota->cdsItensNF;
        i.Append();
        i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(nrItensNf);
        i.FieldByName(QStringLiteral("ITEM")).SetAsInteger(item);
        i.FieldByName(QStringLiteral("COD_PRO")).SetAsString(QString::fromLatin1(codPro));
        for (const Taxa& t : taxas)
            i.FieldByName(QLatin1String(t.campo)).SetAsCurrency(C(t.valor));
        i.FieldByName(QStringLiteral("PC_UNIT")).SetAsCurrency(C(unitario));
        i.FieldByName(QStringLiteral("QTDE")).SetAsCurrency(C(qtde));
        // Item 1 of the first test gets 10 × 2.35 = 23.50 here, before any discount.
        DefineValorMercadoria();
        i.Post();
    }

    // What the screen keeps in BASE_PROD: quantity times unit price, before the item's discount.
    void DefineValorMercadoria() {
        auto& i = nota->cdsItensNF;
        TCalculos calc;
        i.FieldByName(QStringLiteral("BASE_PROD"))
            .SetAsCurrency(calc.CTotalServico(i.FieldByName(QStringLiteral("QTDE")).AsCurrency(),
                                              i.FieldByName(QStringLiteral("PC_UNIT")).AsCurrency()));
    }

    void EditaItem(int nrItensNf, const char* campo, const char* valor) {
        auto& i = nota->cdsItensNF;
        // An ASSERT in a void helper returns from the helper only, and the test carries on.
        ASSERT_TRUE(i.Locate(QStringLiteral("NR_ITENSNF"), nrItensNf));
        i.Edit();
        i.FieldByName(QLatin1String(campo)).SetAsCurrency(C(valor));
        // Only a new quantity or unit price changes BASE_PROD; other edits leave it as it was.
        if (QLatin1String(campo) == u"QTDE" || QLatin1String(campo) == u"PC_UNIT")
            DefineValorMercadoria();
        i.Post();
    }

    void EditaNota(const char* campo, const char* valor) {
        // The header is left in edit. Each set fires its recalculation, and posting is left to the
        // caller.
        nota->cdsNotas.Edit();
        nota->cdsNotas.FieldByName(QLatin1String(campo)).SetAsCurrency(C(valor));
    }

    QStringList RetratoItens() {
        QStringList r;
        auto& i = nota->cdsItensNF;
        for (i.First(); !i.Eof(); i.Next())
            r << Retrato(i, CamposItem);
        return r;
    }
    QString RetratoCompanheira(int nrItensNf) {
        auto& a = nota->cdsItensNf_Aux;
        // Locate moves the companion cursor; "(none)" stands for an item that has no companion
        // row.
        if (!a.Locate(QStringLiteral("NR_ITENSNF"), nrItensNf))
            return QStringLiteral("(none)");
        return QStringLiteral("BCFCP_ST=%1 VERFCP_ST=%2")
            .arg(a.FieldByName(QStringLiteral("BCFCP_ST")).AsCurrency().ToPlainString(),
                 a.FieldByName(QStringLiteral("VERFCP_ST")).AsCurrency().ToPlainString());
    }

    Currency Nota(const char* campo) { return nota->cdsNotas.FieldByName(QLatin1String(campo)).AsCurrency(); }
    Currency Item(const char* campo) { return nota->cdsItensNF.FieldByName(QLatin1String(campo)).AsCurrency(); }

    const QString NrInteg = QStringLiteral("0000009901");
    std::unique_ptr<TdmNota> nota;
};

// ---- an interstate sale to a final consumer, edited field by field ---------------------------------------------

struct Passo {
    const char* nome;
    std::function<void()> editar;
    std::vector<const char*> itens;
    const char* companheira;
    const char* nota;
};

TEST_F(NotaFixture, AnInvoiceEditedFieldByFieldKeepsEveryTaxAndTotalAndIsStoredAsShown) {
    // RJ: ICMS_EMIS 12, ICMS_INT 20, FCP 2. Item 2 is sold under ST with a margin of 40 % and owes the FCP on ST;
    // item 3 has a reduced base and leaves 20 % of the difference with the remitting state.
    NovaNota("RJ", "6102", "S");
    // All three switches are on, so the IPI, ICMS and ST amounts follow every item change.
    nota->vCalcIpi = nota->vCalcIcms = nota->vCalcIva = true;
    // The companion of 9002 is opened and posted with 2 % before the item exists. Item 2's ST base
    // then feeds its BCFCP_ST and VERFCP_ST: 2 % of 151.03 = 3.0206.
    nota->FAbreNotasAux(9002);
    nota->cdsItensNf_Aux.FieldByName(QStringLiteral("PERFCP_ST")).SetAsCurrency(C("2"));
    nota->cdsItensNf_Aux.Post();

    // Each step starts from what the steps before it left, so an expected snapshot holds only in
    // this order. Header after the first step: 23.50 + 107.88 + 56.70 = 188.08, plus IPI 5.19, ST
    // 26.32 and the FCP on ST 3.0206 taken to the cent as 3.02, gives 222.61.
    const std::vector<Passo> steps = {
        {"the three items",
         [&] {
             // 10 × 2.35 = 23.50 gives IPI 10 % = 2.35, ICMS 12 % = 2.82 and FCP 2 % = 0.47. The
             // 20 − 12 = 8 % difference, 1.88, goes entirely to the destination because
             // PERCICMSPART is 100.
             NovoItem(9001, 1, "000001",
                      {{"PERC_IPI", "10"},
                       {"REDUCAO", "100"},
                       {"PERC_ICMS", "12"},
                       {"PERCICMSDEST", "20"},
                       {"PERC_FCP", "2"},
                       {"PERCICMSPART", "100"}},
                      "2.35", "10");
             // No PERC_IPI, so VLR_IPI stays 0. The ST base is 107.88 × 1.40 = 151.032 → 151.03.
             NovoItem(9002, 2, "000002",
                      {{"REDUCAO", "100"},
                       {"PERC_ICMS", "12"},
                       {"PERC_SUBS", "40"},
                       {"PERCICMSDEST", "20"},
                       {"PERC_FCP", "2"},
                       {"PERCICMSPART", "100"}},
                      "8.99", "12");
             // 3 × 18.90 = 56.70. The base is 61.11 % of that, 34.649 → 34.65, and ICMS 12 % of it
             // is 4.16. The 8 % difference on the full 56.70 is 4.536, split 80/20 into 3.6288 and
             // 0.9072.
             NovoItem(9003, 3, "000004",
                      {{"PERC_IPI", "5"},
                       {"REDUCAO", "61.11"},
                       {"PERC_ICMS", "12"},
                       {"PERCICMSDEST", "20"},
                       {"PERC_FCP", "2"},
                       {"PERCICMSPART", "80"}},
                      "18.90", "3");
         },
         {"PC_TOTAL=23.5 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.35 BASE_ICMS=23.5 VLR_ICMS=2.82 BASE_SUBS=23.5 "
          "ICMS_SUBS=1.88 PERC_ICMS_INT=20 VRFCPDEST=0.47 VRICMSPARCDEST=1.88 VRICMSPARCREM=0",
          "PC_TOTAL=107.88 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=0 BASE_ICMS=107.88 VLR_ICMS=12.95 BASE_SUBS=151.03 "
          "ICMS_SUBS=17.2604 PERC_ICMS_INT=20 VRFCPDEST=2.1576 VRICMSPARCDEST=8.6304 VRICMSPARCREM=0",
          "PC_TOTAL=56.7 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.84 BASE_ICMS=34.65 VLR_ICMS=4.16 BASE_SUBS=56.7 "
          "ICMS_SUBS=7.182 PERC_ICMS_INT=20 VRFCPDEST=1.134 VRICMSPARCDEST=3.6288 VRICMSPARCREM=0.9072"},
         "BCFCP_ST=151.03 VERFCP_ST=3.0206",
         "VLR_TOT_PR=188.08 VLR_TOT_SE=0 TOT_DESC=0 BASE_ICMS=166.03 VLR_ICMS=19.93 VLR_IPI=5.19 TBASE_SUBS=231.23 "
         "TICMS_SUBS=26.32 TOTALICMSFCP=3.76 TOTALICMSDEST=14.14 TOTALICMSREMET=0.91 TOTALFCP_ST=3.0206 VLR_IR=0 "
         "VLR_TOT_NF=222.61 VLR_LIQ=222.61"},
        {"services of 1000.00 with 1.5 % of income tax withheld",
         [&] {
             // 1.5 % of 1000.00 is 15 withheld. It enters TOT_DESC and VLR_IR and takes the total
             // to 222.61 + 1000 − 15 = 1207.61.
             EditaNota("PC_TOTALS", "1000");
             EditaNota("IRRF_RET", "1.5");
         },
         {"PC_TOTAL=23.5 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.35 BASE_ICMS=23.5 VLR_ICMS=2.82 BASE_SUBS=23.5 "
          "ICMS_SUBS=1.88 PERC_ICMS_INT=20 VRFCPDEST=0.47 VRICMSPARCDEST=1.88 VRICMSPARCREM=0",
          "PC_TOTAL=107.88 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=0 BASE_ICMS=107.88 VLR_ICMS=12.95 BASE_SUBS=151.03 "
          "ICMS_SUBS=17.2604 PERC_ICMS_INT=20 VRFCPDEST=2.1576 VRICMSPARCDEST=8.6304 VRICMSPARCREM=0",
          "PC_TOTAL=56.7 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.84 BASE_ICMS=34.65 VLR_ICMS=4.16 BASE_SUBS=56.7 "
          "ICMS_SUBS=7.182 PERC_ICMS_INT=20 VRFCPDEST=1.134 VRICMSPARCDEST=3.6288 VRICMSPARCREM=0.9072"},
         "BCFCP_ST=151.03 VERFCP_ST=3.0206",
         "VLR_TOT_PR=188.08 VLR_TOT_SE=1000 TOT_DESC=15 BASE_ICMS=166.03 VLR_ICMS=19.93 VLR_IPI=5.19 "
         "TBASE_SUBS=231.23 TICMS_SUBS=26.32 TOTALICMSFCP=3.76 TOTALICMSDEST=14.14 TOTALICMSREMET=0.91 "
         "TOTALFCP_ST=3.0206 VLR_IR=15 VLR_TOT_NF=1207.61 VLR_LIQ=1207.61"},
        {"QTDE of item 1 from 10 to 12",
         [&] { EditaItem(9001, "QTDE", "12"); },
         {"PC_TOTAL=28.2 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.82 BASE_ICMS=28.2 VLR_ICMS=3.38 BASE_SUBS=28.2 "
          "ICMS_SUBS=2.256 PERC_ICMS_INT=20 VRFCPDEST=0.564 VRICMSPARCDEST=2.256 VRICMSPARCREM=0",
          "PC_TOTAL=107.88 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=0 BASE_ICMS=107.88 VLR_ICMS=12.95 BASE_SUBS=151.03 "
          "ICMS_SUBS=17.2604 PERC_ICMS_INT=20 VRFCPDEST=2.1576 VRICMSPARCDEST=8.6304 VRICMSPARCREM=0",
          "PC_TOTAL=56.7 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.84 BASE_ICMS=34.65 VLR_ICMS=4.16 BASE_SUBS=56.7 "
          "ICMS_SUBS=7.182 PERC_ICMS_INT=20 VRFCPDEST=1.134 VRICMSPARCDEST=3.6288 VRICMSPARCREM=0.9072"},
         "BCFCP_ST=151.03 VERFCP_ST=3.0206",
         "VLR_TOT_PR=192.78 VLR_TOT_SE=1000 TOT_DESC=15 BASE_ICMS=170.73 VLR_ICMS=20.49 VLR_IPI=5.66 "
         "TBASE_SUBS=235.93 TICMS_SUBS=26.7 TOTALICMSFCP=3.86 TOTALICMSDEST=14.52 TOTALICMSREMET=0.91 "
         "TOTALFCP_ST=3.0206 VLR_IR=15 VLR_TOT_NF=1213.16 VLR_LIQ=1213.16"},
        {"PC_UNIT of item 2 from 8.99 to 9.15",
         [&] { EditaItem(9002, "PC_UNIT", "9.15"); },
         {"PC_TOTAL=28.2 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.82 BASE_ICMS=28.2 VLR_ICMS=3.38 BASE_SUBS=28.2 "
          "ICMS_SUBS=2.256 PERC_ICMS_INT=20 VRFCPDEST=0.564 VRICMSPARCDEST=2.256 VRICMSPARCREM=0",
          "PC_TOTAL=109.8 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=0 BASE_ICMS=109.8 VLR_ICMS=13.18 BASE_SUBS=153.72 "
          "ICMS_SUBS=17.568 PERC_ICMS_INT=20 VRFCPDEST=2.196 VRICMSPARCDEST=8.784 VRICMSPARCREM=0",
          "PC_TOTAL=56.7 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.84 BASE_ICMS=34.65 VLR_ICMS=4.16 BASE_SUBS=56.7 "
          "ICMS_SUBS=7.182 PERC_ICMS_INT=20 VRFCPDEST=1.134 VRICMSPARCDEST=3.6288 VRICMSPARCREM=0.9072"},
         "BCFCP_ST=153.72 VERFCP_ST=3.0744",
         "VLR_TOT_PR=194.7 VLR_TOT_SE=1000 TOT_DESC=15 BASE_ICMS=172.65 VLR_ICMS=20.72 VLR_IPI=5.66 "
         "TBASE_SUBS=238.62 TICMS_SUBS=27.01 TOTALICMSFCP=3.89 TOTALICMSDEST=14.67 TOTALICMSREMET=0.91 "
         "TOTALFCP_ST=3.0744 VLR_IR=15 VLR_TOT_NF=1215.44 VLR_LIQ=1215.44"},
        {"VLR_DESC of item 3 to 2.37",
         [&] { EditaItem(9003, "VLR_DESC", "2.37"); },
         {"PC_TOTAL=28.2 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.82 BASE_ICMS=28.2 VLR_ICMS=3.38 BASE_SUBS=28.2 "
          "ICMS_SUBS=2.256 PERC_ICMS_INT=20 VRFCPDEST=0.564 VRICMSPARCDEST=2.256 VRICMSPARCREM=0",
          "PC_TOTAL=109.8 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=0 BASE_ICMS=109.8 VLR_ICMS=13.18 BASE_SUBS=153.72 "
          "ICMS_SUBS=17.568 PERC_ICMS_INT=20 VRFCPDEST=2.196 VRICMSPARCDEST=8.784 VRICMSPARCREM=0",
          "PC_TOTAL=54.33 VLR_DESC=2.37 VLR_FRETE=0 VLR_IPI=2.72 BASE_ICMS=33.2 VLR_ICMS=3.98 BASE_SUBS=54.33 "
          "ICMS_SUBS=6.882 PERC_ICMS_INT=20 VRFCPDEST=1.0866 VRICMSPARCDEST=3.4771 VRICMSPARCREM=0.8693"},
         "BCFCP_ST=153.72 VERFCP_ST=3.0744",
         "VLR_TOT_PR=194.7 VLR_TOT_SE=1000 TOT_DESC=17.37 BASE_ICMS=171.2 VLR_ICMS=20.54 VLR_IPI=5.54 "
         "TBASE_SUBS=236.25 TICMS_SUBS=26.71 TOTALICMSFCP=3.85 TOTALICMSDEST=14.52 TOTALICMSREMET=0.87 "
         "TOTALFCP_ST=3.0744 VLR_IR=15 VLR_TOT_NF=1212.65 VLR_LIQ=1212.65"},
        {"PERC_ICMS of item 1 from 12 to 4",
         [&] { EditaItem(9001, "PERC_ICMS", "4"); },
         {"PC_TOTAL=28.2 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.82 BASE_ICMS=28.2 VLR_ICMS=1.13 BASE_SUBS=28.2 "
          "ICMS_SUBS=4.512 PERC_ICMS_INT=20 VRFCPDEST=0.564 VRICMSPARCDEST=4.512 VRICMSPARCREM=0",
          "PC_TOTAL=109.8 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=0 BASE_ICMS=109.8 VLR_ICMS=13.18 BASE_SUBS=153.72 "
          "ICMS_SUBS=17.568 PERC_ICMS_INT=20 VRFCPDEST=2.196 VRICMSPARCDEST=8.784 VRICMSPARCREM=0",
          "PC_TOTAL=54.33 VLR_DESC=2.37 VLR_FRETE=0 VLR_IPI=2.72 BASE_ICMS=33.2 VLR_ICMS=3.98 BASE_SUBS=54.33 "
          "ICMS_SUBS=6.882 PERC_ICMS_INT=20 VRFCPDEST=1.0866 VRICMSPARCDEST=3.4771 VRICMSPARCREM=0.8693"},
         "BCFCP_ST=153.72 VERFCP_ST=3.0744",
         "VLR_TOT_PR=194.7 VLR_TOT_SE=1000 TOT_DESC=17.37 BASE_ICMS=171.2 VLR_ICMS=18.29 VLR_IPI=5.54 "
         "TBASE_SUBS=236.25 TICMS_SUBS=28.96 TOTALICMSFCP=3.85 TOTALICMSDEST=16.77 TOTALICMSREMET=0.87 "
         "TOTALFCP_ST=3.0744 VLR_IR=15 VLR_TOT_NF=1214.9 VLR_LIQ=1214.9"},
        {"REDUCAO of item 3 from 61.11 to 80",
         [&] { EditaItem(9003, "REDUCAO", "80"); },
         {"PC_TOTAL=28.2 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=2.82 BASE_ICMS=28.2 VLR_ICMS=1.13 BASE_SUBS=28.2 "
          "ICMS_SUBS=4.512 PERC_ICMS_INT=20 VRFCPDEST=0.564 VRICMSPARCDEST=4.512 VRICMSPARCREM=0",
          "PC_TOTAL=109.8 VLR_DESC=0 VLR_FRETE=0 VLR_IPI=0 BASE_ICMS=109.8 VLR_ICMS=13.18 BASE_SUBS=153.72 "
          "ICMS_SUBS=17.568 PERC_ICMS_INT=20 VRFCPDEST=2.196 VRICMSPARCDEST=8.784 VRICMSPARCREM=0",
          "PC_TOTAL=54.33 VLR_DESC=2.37 VLR_FRETE=0 VLR_IPI=2.72 BASE_ICMS=43.46 VLR_ICMS=5.22 BASE_SUBS=54.33 "
          "ICMS_SUBS=5.6508 PERC_ICMS_INT=20 VRFCPDEST=1.0866 VRICMSPARCDEST=3.4771 VRICMSPARCREM=0.8693"},
         "BCFCP_ST=153.72 VERFCP_ST=3.0744",
         "VLR_TOT_PR=194.7 VLR_TOT_SE=1000 TOT_DESC=17.37 BASE_ICMS=181.46 VLR_ICMS=19.53 VLR_IPI=5.54 "
         "TBASE_SUBS=236.25 TICMS_SUBS=27.73 TOTALICMSFCP=3.85 TOTALICMSDEST=16.77 TOTALICMSREMET=0.87 "
         "TOTALFCP_ST=3.0744 VLR_IR=15 VLR_TOT_NF=1213.67 VLR_LIQ=1213.67"},
        {"freight of 25.00 on the header",
         [&] { EditaNota("VLR_FRETE", "25"); },
         {"PC_TOTAL=28.2 VLR_DESC=0 VLR_FRETE=3.66 VLR_IPI=2.82 BASE_ICMS=28.2 VLR_ICMS=1.13 BASE_SUBS=28.2 "
          "ICMS_SUBS=4.512 PERC_ICMS_INT=20 VRFCPDEST=0.6372 VRICMSPARCDEST=5.0976 VRICMSPARCREM=0",
          "PC_TOTAL=109.8 VLR_DESC=0 VLR_FRETE=14.27 VLR_IPI=0 BASE_ICMS=109.8 VLR_ICMS=13.18 BASE_SUBS=153.72 "
          "ICMS_SUBS=17.568 PERC_ICMS_INT=20 VRFCPDEST=2.4814 VRICMSPARCDEST=9.9256 VRICMSPARCREM=0",
          "PC_TOTAL=54.33 VLR_DESC=2.37 VLR_FRETE=7.07 VLR_IPI=2.72 BASE_ICMS=43.46 VLR_ICMS=5.22 BASE_SUBS=54.33 "
          "ICMS_SUBS=5.6508 PERC_ICMS_INT=20 VRFCPDEST=1.228 VRICMSPARCDEST=3.9296 VRICMSPARCREM=0.9824"},
         "BCFCP_ST=153.72 VERFCP_ST=3.0744",
         "VLR_TOT_PR=194.7 VLR_TOT_SE=1000 TOT_DESC=17.37 BASE_ICMS=181.46 VLR_ICMS=19.53 VLR_IPI=5.54 "
         "TBASE_SUBS=236.25 TICMS_SUBS=27.73 TOTALICMSFCP=4.35 TOTALICMSDEST=18.95 TOTALICMSREMET=0.98 "
         "TOTALFCP_ST=3.0744 VLR_IR=15 VLR_TOT_NF=1213.67 VLR_LIQ=1213.67"},
        {"discount of 10.00 on the header",
         [&] { EditaNota("VLR_DESC", "10"); },
         {"PC_TOTAL=26.76 VLR_DESC=1.44 VLR_FRETE=3.66 VLR_IPI=2.68 BASE_ICMS=26.76 VLR_ICMS=1.07 BASE_SUBS=26.76 "
          "ICMS_SUBS=4.2816 PERC_ICMS_INT=20 VRFCPDEST=0.6084 VRICMSPARCDEST=4.8672 VRICMSPARCREM=0",
          "PC_TOTAL=104.16 VLR_DESC=5.64 VLR_FRETE=14.27 VLR_IPI=0 BASE_ICMS=104.16 VLR_ICMS=12.5 BASE_SUBS=145.82 "
          "ICMS_SUBS=16.6648 PERC_ICMS_INT=20 VRFCPDEST=2.3686 VRICMSPARCDEST=9.4744 VRICMSPARCREM=0",
          "PC_TOTAL=53.78 VLR_DESC=2.92 VLR_FRETE=7.07 VLR_IPI=2.69 BASE_ICMS=43.02 VLR_ICMS=5.16 BASE_SUBS=53.78 "
          "ICMS_SUBS=5.5936 PERC_ICMS_INT=20 VRFCPDEST=1.217 VRICMSPARCDEST=3.8944 VRICMSPARCREM=0.9736"},
         "BCFCP_ST=145.82 VERFCP_ST=2.9164",
         "VLR_TOT_PR=194.7 VLR_TOT_SE=1000 TOT_DESC=25 BASE_ICMS=173.94 VLR_ICMS=18.73 VLR_IPI=5.37 "
         "TBASE_SUBS=226.36 TICMS_SUBS=26.54 TOTALICMSFCP=4.19 TOTALICMSDEST=18.24 TOTALICMSREMET=0.97 "
         "TOTALFCP_ST=2.9164 VLR_IR=15 VLR_TOT_NF=1204.53 VLR_LIQ=1204.53"},
    };

    // Compares every item row, the companion of 9002, and the header in one pass, so a step fails
    // on the first snapshot that differs.
    auto confere = [&](const Passo& p) {
        QStringList itens;
        for (const char* i : p.itens)
            itens << QString::fromLatin1(i);
        EXPECT_EQ(RetratoItens(), itens);
        EXPECT_EQ(RetratoCompanheira(9002), QString::fromLatin1(p.companheira));
        EXPECT_EQ(Retrato(nota->cdsNotas, CamposNota), QString::fromLatin1(p.nota));
    };
    // Later steps show the following. ICMS at 4 % on 28.20 is 1.13, and its difference grows to 16
    // %, 4.512. The header freight of 25 is shared as 3.66 + 14.27 + 7.07 = 25.00, leaving
    // VLR_TOT_NF unchanged. The header discount of 10 replaces item 3's own 2.37 (1.44 + 5.64 +
    // 2.92 = 10.00), and TOT_DESC becomes 10 + 15 withheld = 25.
    for (const Passo& p : steps) {
        SCOPED_TRACE(p.nome);
        p.editar();
        confere(p);
    }

    // The header is posted and applied (ApplyUpdates(0) returns the error count) and then reopened
    // by its key. The reloaded rows must show the last step's snapshot, and the database must hold
    // the same VLR_TOT_NF.
    nota->cdsNotas.Post();
    ASSERT_EQ(nota->cdsNotas.ApplyUpdates(0), 0);
    nota->AbreNota(NrInteg);
    ASSERT_EQ(nota->cdsItensNF.RecordCount(), 3);
    SCOPED_TRACE("read back");
    confere(steps.back());
    EXPECT_EQ(
        db.scalar(
              QStringLiteral("select cast(VLR_TOT_NF as varchar(20)) from NOTAS where NR_INTEG = '%1'").arg(NrInteg))
            .toString(),
        QStringLiteral("1204.53"));
}

// A header change that recalculates every item reads each state's and product's rates once, through statements
// prepared once; the next header change reads them afresh, as they stand then.
TEST_F(NotaFixture, AHeaderChangeReadsEachRateOnceAndTheNextReadsThemAfresh) {
    // Five items of 3 × 10 = 30.00 over three products, two of which repeat.
    NovaNota("RJ", "6102", "S");
    nota->vCalcIpi = nota->vCalcIcms = nota->vCalcIva = true;
    const char* const produtos[] = {"000001", "000002", "000004", "000002", "000001"};
    for (int item = 1; item <= int(std::size(produtos)); ++item)
        NovoItem(9100 + item, item, produtos[item - 1],
                 {{"REDUCAO", "100"}, {"PERC_ICMS", "12"}, {"PERC_SUBS", "40"}, {"PERCICMSDEST", "20"}}, "10", "3");
    // The count is read on the shared connection just before the edit, so only statements prepared
    // by this header change are counted.
    platform::data::TSQLConnection& conexao = *ConexaoCompartilhada();
    auto baseSubsEInterna = [&] {
        QStringList r;
        auto& i = nota->cdsItensNF;
        for (i.First(); !i.Eof(); i.Next())
            r << QStringLiteral("%1 %2").arg(Item("BASE_SUBS").ToPlainString(), Item("PERC_ICMS_INT").ToPlainString());
        return r;
    };

    const int antes = conexao.PreparedCount();
    EditaNota("VLR_DESC", "5");
    EXPECT_LE(conexao.PreparedCount() - antes, 3 + 2) << "three products";
    // 30.00 less the item's share of the discount (0.99, the last 1.04), with the margin of 40 %; RJ's internal
    // rate is 20.
    QStringList primeiro(4, QStringLiteral("40.61 20"));
    // The 5.00 discount is spread as 0.99 × 4 + 1.04: (30 − 0.99) × 1.40 = 40.614 → 40.61, and (30
    // − 1.04) × 1.40 = 40.544 → 40.54.
    primeiro << QStringLiteral("40.54 20");
    EXPECT_EQ(baseSubsEInterna(), primeiro);

    // Rates are changed directly in the database between the two header edits, and the second edit
    // must pick up RJ's new 19 and the new maximum price.
    db.exec("update ICMS set ICMS_INT = 19 where UF = 'RJ'");
    db.exec("insert into TABSUBS (ID, COD_PRO, UF, IVA, ALIQ_INT, PRECOMAX) values (911, '000002', 'RJ', 0, 0, 12.5)");
    // A discount of 10 over five items is 2.00 each, so the margin items become (30 − 2) × 1.40 =
    // 39.20.
    EditaNota("VLR_DESC", "10");
    // Product 000002 now has a maximum price: 3 x 12.50.
    EXPECT_EQ(baseSubsEInterna(),
              (QStringList{QStringLiteral("39.2 19"), QStringLiteral("37.5 19"), QStringLiteral("39.2 19"),
                           QStringLiteral("37.5 19"), QStringLiteral("39.2 19")}));
}

// ---- one item at a time ------------------------------------------------------------------------------------

TEST_F(NotaFixture, TheSwitchesDecideWhichTaxFieldsFollowTheItemTotal) {
    // Here 2 × 10 = 20.00 less the 0.50 discount gives PC_TOTAL 19.50. With ICMS on, 18 % of that
    // is 3.51.
    struct Caso {
        bool icms;
        const char* baseIcms;
        const char* vlrIcms;
    } casos[] = {{false, "0", "0"}, {true, "19.5", "3.51"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.icms);
        NovaNota("SP", "5102", "N");
        nota->vCalcIcms = c.icms;
        auto& i = nota->cdsItensNF;
        i.Append();
        i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(1);
        i.FieldByName(QStringLiteral("REDUCAO")).SetAsCurrency(C("100"));
        i.FieldByName(QStringLiteral("PERC_ICMS")).SetAsCurrency(C("18"));
        i.FieldByName(QStringLiteral("PERC_IPI")).SetAsCurrency(C("10"));
        i.FieldByName(QStringLiteral("VLR_DESC")).SetAsCurrency(C("0.50"));
        i.FieldByName(QStringLiteral("PC_UNIT")).SetAsCurrency(C("10"));
        i.FieldByName(QStringLiteral("QTDE")).SetAsCurrency(C("2"));
        EXPECT_EQ(Item("PC_TOTAL"), C("19.50"));
        EXPECT_EQ(Item("BASE_ICMS"), C(c.baseIcms));
        EXPECT_EQ(Item("VLR_ICMS"), C(c.vlrIcms));
        EXPECT_EQ(Item("VLR_IPI"), Currency()) << "the IPI switch is off";
        EXPECT_EQ(Item("BASE_SUBS"), Currency()) << "the ST switch is off";
        // The item, then the header, are cancelled so that the next NovaNota starts clean.
        i.Cancel();
        nota->cdsNotas.Cancel();
    }
}

// Only 6.108/S and 6102/S recompute, so a dot in the CFOP is accepted. The cases 5.102 with S and
// 6108 with N keep the 9.99 set beforehand. The 87.20 splits into 60 % = 52.32 and 40 % = 34.88.
TEST_F(NotaFixture, TheInterstateDifferenceFollowsOnlyInterstateSalesToFinalConsumers) {
    struct Caso {
        const char* cfop;
        const char* indFinal;
        bool recalcula;
    } casos[] = {{"6.108", "S", true}, {"6102", "S", true}, {"5.102", "S", false}, {"6108", "N", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cfop);
        NovaNota("RJ", c.cfop, c.indFinal);
        auto& i = nota->cdsItensNF;
        i.Append();
        for (auto [campo, valor] : {std::pair{"PERC_ICMS", "12"},
                                    {"PERCICMSDEST", "20"},
                                    {"PERC_FCP", "2"},
                                    {"PERCICMSPART", "60"},
                                    {"VRFCPDEST", "9.99"},
                                    {"VRICMSPARCDEST", "9.99"},
                                    {"VRICMSPARCREM", "9.99"},
                                    {"VLR_DESC", "10"},
                                    {"PC_UNIT", "110"}})
            i.FieldByName(QLatin1String(campo)).SetAsCurrency(C(valor));
        i.FieldByName(QStringLiteral("QTDE")).SetAsCurrency(C("10"));
        // Base 1090.00 (the discount is already out of PC_TOTAL): FCP 21.80, difference 87.20 split 60/40.
        EXPECT_EQ(Item("VRFCPDEST"), C(c.recalcula ? "21.80" : "9.99"));
        EXPECT_EQ(Item("VRICMSPARCDEST"), C(c.recalcula ? "52.32" : "9.99"));
        EXPECT_EQ(Item("VRICMSPARCREM"), C(c.recalcula ? "34.88" : "9.99"));
        i.Cancel();
        nota->cdsNotas.Cancel();
    }
}

TEST_F(NotaFixture, SurchargeAndIcmsRateRecomputeTheirOwnFields) {
    NovaNota("SP", "5102", "N");
    auto& i = nota->cdsItensNF;
    i.Append();
    i.FieldByName(QStringLiteral("PC_TOTAL")).SetAsCurrency(C("100"));
    i.FieldByName(QStringLiteral("REDUCAO")).SetAsCurrency(C("61.11"));
    i.FieldByName(QStringLiteral("VLR_IPI")).SetAsCurrency(C("5"));
    i.FieldByName(QStringLiteral("PERC_ICMS")).SetAsCurrency(C("18"));
    i.FieldByName(QStringLiteral("VLR_ACRES")).SetAsCurrency(C("10"));
    // 61.11 % of 110.00, without the IPI, as the column keeps it; then 18 % of that.
    EXPECT_EQ(Item("BASE_ICMS"), C("67.22"));
    EXPECT_EQ(Item("VLR_ICMS"), C("12.10"));
    // Changing only the rate recomputes VLR_ICMS from the kept base: 18 % of 67.22 is 12.0996 →
    // 12.10, and 7 % is 4.7054 → 4.71.
    i.FieldByName(QStringLiteral("PERC_ICMS")).SetAsCurrency(C("7"));
    EXPECT_EQ(Item("VLR_ICMS"), C("4.71"));
}

TEST_F(NotaFixture, CalculaImpostosNotaTakesTheIcmsFromTheReducedBase) {
    struct Caso {
        bool ipiNaBase;
        const char* base;
        const char* icms;
    } casos[] = {{false, "67.22", "12.10"}, {true, "73.33", "13.20"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ipiNaBase);
        NovaNota("SP", "5102", "N");
        nota->cdsItensNF.Append();
        nota->CalculaImpostosNota(C("100"), C("10"), C("61.11"), C("18"), C("40"), C("10"), c.ipiNaBase);
        EXPECT_EQ(Item("VLR_IPI"), C("10"));
        EXPECT_EQ(Item("BASE_ICMS"), C(c.base));
        EXPECT_EQ(Item("VLR_ICMS"), C(c.icms));
        nota->cdsItensNF.Cancel();
        nota->cdsNotas.Cancel();
    }
}

// A product rate of 0 counts as none, so the state's 12 % is used, and 28 − 12 = 16.
TEST_F(NotaFixture, StBaseOnAnItemWithoutOwnBaseOrRateUsesTheProductsOrStatesRate) {
    db.exec(QStringLiteral("update PRODUTO set PERC_ICMS = 7 where CODIGO = '000001'"));
    db.exec(QStringLiteral("update PRODUTO set PERC_ICMS = 0 where CODIGO = '000002'"));
    struct Caso {
        const char* produto;
        const char* icmsSubs;
        const char* percIcmsInt;
    } casos[] = {
        // Base 100.00 from CBaseIcms; ST base 140.00 at RJ's 20 %: 28.00 minus the own ICMS.
        {"000001", "21", "20"}, // the product's 7 %
        {"000002", "16", "20"}, // the state's 12 %
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.produto);
        NovaNota("RJ", "5102", "N");
        auto& i = nota->cdsItensNF;
        i.Append();
        i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(77);
        i.FieldByName(QStringLiteral("COD_PRO")).SetAsString(QString::fromLatin1(c.produto));
        i.FieldByName(QStringLiteral("REDUCAO")).SetAsCurrency(C("100"));
        i.FieldByName(QStringLiteral("PC_TOTAL")).SetAsCurrency(C("100"));
        i.FieldByName(QStringLiteral("BASE_SUBS")).SetAsCurrency(C("140"));
        EXPECT_EQ(Item("ICMS_SUBS"), C(c.icmsSubs));
        EXPECT_EQ(Item("PERC_ICMS_INT"), C(c.percIcmsInt));
        i.Cancel();
        nota->cdsNotas.Cancel();
    }
}

// 2 % of 150 is 3, which also becomes the header's TOTALFCP_ST. The companion is found by the
// item's number, not taken from the current row, so 501 stays at 0.
TEST_F(NotaFixture, TheFcpOnStGoesToTheItemsOwnCompanionRow) {
    NovaNota("RJ", "5102", "N");
    for (int nr : {501, 502}) {
        nota->FAbreNotasAux(nr);
        nota->cdsItensNf_Aux.FieldByName(QStringLiteral("PERFCP_ST")).SetAsCurrency(C("2"));
        nota->cdsItensNf_Aux.Post();
    }
    // The screen left the companion of item 501 current; item 502 is the one edited.
    ASSERT_TRUE(nota->cdsItensNf_Aux.Locate(QStringLiteral("NR_ITENSNF"), 501));
    auto& i = nota->cdsItensNF;
    i.Append();
    i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(502);
    i.FieldByName(QStringLiteral("BASE_SUBS")).SetAsCurrency(C("150"));
    i.Post();
    EXPECT_EQ(RetratoCompanheira(502), QStringLiteral("BCFCP_ST=150 VERFCP_ST=3"));
    EXPECT_EQ(RetratoCompanheira(501), QStringLiteral("BCFCP_ST=0 VERFCP_ST=0"));
    EXPECT_EQ(Nota("TOTALFCP_ST"), C("3"));
}

// The first call inserts a row for item 31 carrying the invoice key. A second call for 31 edits
// that same row with its ID kept. A call for 32 gets a new row and ID, leaving two rows.
TEST_F(NotaFixture, FAbreNotasAuxEditsTheCompanionRowOrAppendsOne) {
    NovaNota("SP", "5102", "N");
    nota->FAbreNotasAux(31);
    auto& a = nota->cdsItensNf_Aux;
    EXPECT_EQ(a.State(), platform::data::TDataSetState::dsInsert);
    EXPECT_EQ(a.FieldByName(QStringLiteral("NR_ITENSNF")).AsInteger(), 31);
    EXPECT_EQ(a.FieldByName(QStringLiteral("NR_INTEG")).AsString(), NrInteg) << "linked to the invoice";
    const int id = a.FieldByName(QStringLiteral("ID")).AsInteger();
    a.Post();
    nota->FAbreNotasAux(31);
    EXPECT_EQ(a.State(), platform::data::TDataSetState::dsEdit);
    EXPECT_EQ(a.FieldByName(QStringLiteral("ID")).AsInteger(), id);
    a.Post();
    nota->FAbreNotasAux(32);
    EXPECT_NE(a.FieldByName(QStringLiteral("ID")).AsInteger(), id) << "a new number for each new row";
    a.Post();
    EXPECT_EQ(a.RecordCount(), 2);
}

// ---- header ------------------------------------------------------------------------------------------------

TEST_F(NotaFixture, HeaderTotalsFollowTheItemsThatAreLeft) {
    // 3 × 10 + 1 × 5 = 35. Once item 1 is deleted, only item 2 is left, and its next post totals
    // just it: 5 for goods and invoice, and its weight of 1.5. TotalizaItens over no items then
    // zeroes every summed field.
    NovaNota("SP", "5102", "N");
    NovoItem(1, 1, "000001", {{"REDUCAO", "100"}, {"PERC_ICMS", "18"}}, "10", "3");
    NovoItem(2, 2, "000002", {{"REDUCAO", "100"}, {"PERC_ICMS", "18"}}, "5", "1");
    EXPECT_EQ(Nota("VLR_TOT_PR"), C("35"));
    auto& i = nota->cdsItensNF;
    ASSERT_TRUE(i.Locate(QStringLiteral("NR_ITENSNF"), 1));
    i.Delete();
    i.Edit();
    i.FieldByName(QStringLiteral("PESO_LIQ")).SetAsCurrency(C("1.5"));
    i.Post();
    EXPECT_EQ(Nota("VLR_TOT_PR"), C("5"));
    EXPECT_EQ(Nota("VLR_TOT_NF"), C("5"));
    EXPECT_EQ(Nota("PESO_LIQ"), C("1.5"));
    i.Delete();
    nota->TotalizaItens();
    for (const char* campo : CamposNota) {
        // The invoice total and the net amount are not copied sums.
        if (QLatin1String(campo) != u"VLR_TOT_NF" && QLatin1String(campo) != u"VLR_LIQ") {
            EXPECT_EQ(Nota(campo), Currency()) << campo;
        }
    }
}

// A negative item discount leaves TOT_DESC at 0, so the total is the item's BASE_PROD of 10.
TEST_F(NotaFixture, ANegativeSumOfDiscountsGivesNoDiscount) {
    NovaNota("SP", "5102", "N");
    auto& i = nota->cdsItensNF;
    i.Append();
    i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(1);
    i.FieldByName(QStringLiteral("BASE_PROD")).SetAsCurrency(C("10"));
    i.FieldByName(QStringLiteral("VLR_DESC")).SetAsCurrency(C("-3"));
    i.Post();
    EXPECT_EQ(Nota("TOT_DESC"), Currency());
    EXPECT_EQ(Nota("VLR_TOT_NF"), C("10"));
}

// 100 plus the FCP on ST to the cent: 1.235 is a tie that goes up to the even 1.24, 1.225 goes
// down to 1.22, and 1.2251 is past the tie, giving 1.23.
TEST_F(NotaFixture, TheFcpOnStEntersTheTotalToTheCentHalfToEven) {
    struct Caso {
        const char* fcpSt;
        const char* total;
    } casos[] = {{"1.2350", "101.24"}, {"1.2250", "101.22"}, {"1.2251", "101.23"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fcpSt);
        NovaNota("SP", "5102", "N");
        EditaNota("VLR_TOT_PR", "100");
        EditaNota("TOTALFCP_ST", c.fcpSt);
        nota->CalculoTotalNota();
        EXPECT_EQ(Nota("VLR_TOT_NF"), C(c.total));
        nota->cdsNotas.Cancel();
    }
}

// 1.5 % of 1000 = 15 is counted once in TOT_DESC, and the net is 100 + 1000 − 15 = 1085. After the
// 50 item the total is 150 + 1000 − 15 = 1135. At 2000, 30 is withheld and the total is 150 + 2000
// − 30 = 2120. VRDES_FIN 20 takes VLR_LIQ to 2100, and ISS at 5 % of 2000 is 100.
TEST_F(NotaFixture, WithheldIncomeTaxCountsOnceAndSurvivesTheNextItem) {
    NovaNota("SP", "5102", "N");
    NovoItem(1, 1, "000001", {}, "100", "1");
    EditaNota("PC_TOTALS", "1000");
    EditaNota("IRRF_RET", "1.5");
    EXPECT_EQ(Nota("VLR_IR"), C("15"));
    EXPECT_EQ(Nota("TOT_DESC"), C("15"));
    EXPECT_EQ(Nota("VLR_TOT_SE"), C("1000"));
    EXPECT_EQ(Nota("VLR_LIQ"), C("1085"));
    EditaNota("IRRF_RET", "1.5");
    EXPECT_EQ(Nota("TOT_DESC"), C("15")) << "typed again, still once";
    NovoItem(2, 2, "000001", {}, "50", "1");
    EXPECT_EQ(Nota("TOT_DESC"), C("15")) << "the next item post keeps it";
    EXPECT_EQ(Nota("VLR_TOT_SE"), C("1000"));
    EXPECT_EQ(Nota("VLR_TOT_NF"), C("1135"));
    EditaNota("PC_TOTALS", "2000");
    EXPECT_EQ(Nota("VLR_IR"), C("30")) << "the tax follows its base";
    EXPECT_EQ(Nota("VLR_TOT_NF"), C("2120"));
    EditaNota("VRDES_FIN", "20");
    EXPECT_EQ(Nota("VLR_LIQ"), C("2100"));
    EditaNota("PERC_ISS", "5");
    EXPECT_EQ(Nota("VLR_ISS"), C("100"));
}

// PESO_BRU is PESO_LIQ plus volumes × the configured weight / 1000: 12.5 + 3 × 1 / 1000 = 12.503,
// then 12.5 + 2 × 250.5 / 1000 = 13.001, with the comma read as the decimal mark. Without the row,
// setting QTDE_VOL raises and the field keeps 2.
TEST_F(NotaFixture, VolumesGiveTheGrossWeightFromThePackagingWeight) {
    NovaNota("SP", "5102", "N");
    EditaNota("PESO_LIQ", "12.5");
    // CONFIG NOTAS / PESO_VOLUME is 1 in the demo data.
    nota->cdsNotas.FieldByName(QStringLiteral("QTDE_VOL")).SetAsInteger(3);
    EXPECT_EQ(Nota("PESO_BRU"), C("12.503"));
    db.exec(QStringLiteral("update CONFIG set VALOR = '250,5' where SESSAO = 'NOTAS' and CONTEUDO = 'PESO_VOLUME'"));
    nota->cdsNotas.FieldByName(QStringLiteral("QTDE_VOL")).SetAsInteger(2);
    EXPECT_EQ(Nota("PESO_BRU"), C("13.001"));
    db.exec(QStringLiteral("delete from CONFIG where SESSAO = 'NOTAS' and CONTEUDO = 'PESO_VOLUME'"));
    EXPECT_THROW(nota->cdsNotas.FieldByName(QStringLiteral("QTDE_VOL")).SetAsInteger(5), platform::Exception);
    EXPECT_EQ(nota->cdsNotas.FieldByName(QStringLiteral("QTDE_VOL")).AsInteger(), 2) << "not accepted";
}

// An item with no amounts leaves nothing to share a header freight or discount over. Both sets
// raise, and both fields stay at zero.
TEST_F(NotaFixture, AHeaderFreightOrDiscountWithNothingToSpreadOnIsRefused) {
    NovaNota("SP", "5102", "N");
    auto& i = nota->cdsItensNF;
    i.Append();
    i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(1);
    i.Post();
    EXPECT_THROW(EditaNota("VLR_FRETE", "10"), platform::Exception);
    EXPECT_THROW(EditaNota("VLR_DESC", "10"), platform::Exception);
    EXPECT_EQ(Nota("VLR_FRETE"), Currency());
    EXPECT_EQ(Nota("VLR_DESC"), Currency());
}

// ---- rates ---------------------------------------------------------------------------------------------------

TEST_F(NotaFixture, InternalRateOfAState) {
    // A NULL ICMS_INT (BA) and a missing state (XX) both give 0 without any message.
    db.exec(QStringLiteral("insert into ICMS (ID, UF, ICMS_EMIS, ICMS_INT, FCP) values (90, 'BA', 12, null, 0)"));
    struct Caso {
        const char* uf;
        const char* esperado;
    } casos[] = {{"SP", "18"}, {"RJ", "20"}, {"BA", "0"}, {"XX", "0"}};
    for (const Caso& c : casos)
        EXPECT_EQ(nota->fBuscaIcmsIntUF(QString::fromLatin1(c.uf)), C(c.esperado)) << c.uf;
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(NotaFixture, AnInternalRateThatCannotBeReadIsReportedAndNeverTakenForZero) {
    // Wider than the column: refused by the data layer.
    EXPECT_THROW(nota->fBuscaIcmsIntUF(QStringLiteral("RJX")), platform::Exception);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].text, QStringLiteral("Erro na funcao de buscar o icms.Verifique"));
    EXPECT_EQ(messages->entries[0].style, platform::MsgStyle::Information);
    // A failed state lookup makes CCalcSubsIcms raise as well, rather than compute with a rate of
    // 0.
    TCalculos calc;
    EXPECT_THROW(calc.CCalcSubsIcms(C("100"), C("12"), C("140"), QStringLiteral("RJX")), platform::Exception);
}

TEST_F(NotaFixture, SubsIcmsReadsTheStateRate) {
    const std::vector<std::pair<const char*, const char*>> casos = {
        {"SP", "13.2"}, // ICMS_INT 18: 25.20 - 12.00
        {"RJ", "16"},   // ICMS_INT 20: 28.00 - 12.00
        {"XX", "4.8"},  // no row: 12 %, 16.80 - 12.00
    };
    TCalculos calc;
    for (const auto& [uf, esperado] : casos)
        EXPECT_EQ(calc.CCalcSubsIcms(C("100"), C("12"), C("140"), QString::fromLatin1(uf)), C(esperado)) << uf;
}

// FLocalizaPercIcms leaves its results in the x fields. A product rate of 0 gives way to the
// state's 12, and an unknown state gives zeros for the rates. The destination and remitting shares
// move from 40/60 to 100/0 as the case date advances, whatever the state.
TEST_F(NotaFixture, RatesOfAProductSoldToAState) {
    db.exec(QStringLiteral("update PRODUTO set PERC_ICMS = 7 where CODIGO = '000001'"));
    db.exec(QStringLiteral("update PRODUTO set PERC_ICMS = 0 where CODIGO = '000002'"));
    struct Caso {
        const char* produto;
        const char* uf;
        QDate data;
        const char* tab;
        const char* icms;
        const char* dest;
        const char* fcp;
        const char* partDest;
        const char* partRem;
    } casos[] = {
        {"000001", "RJ", QDate(2017, 3, 1), "12", "7", "20", "2", "60", "40"},
        {"000002", "RJ", QDate(2025, 3, 1), "12", "12", "20", "2", "100", "0"},
        {"000002", "XX", QDate(2016, 1, 1), "0", "0", "0", "0", "40", "60"},
        {"999999", "MG", QDate(2018, 12, 31), "12", "12", "18", "0", "80", "20"},
        {"000001", "SP", QDate(2019, 1, 1), "18", "7", "18", "0", "100", "0"},
    };
    // The computer's clock plays no part.
    FixedClock relogio(QDateTime(QDate(2017, 6, 1), QTime(12, 0)));
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(c.produto), QLatin1String(c.uf))
                         .arg(c.data.year())
                         .toStdString());
        TCalculos calc;
        calc.FLocalizaPercIcms(QString::fromLatin1(c.produto), QString::fromLatin1(c.uf), c.data);
        EXPECT_EQ(calc.xIcmstTab, C(c.tab));
        EXPECT_EQ(calc.xIcms, C(c.icms));
        EXPECT_EQ(calc.xIcmsDest, C(c.dest));
        EXPECT_EQ(calc.xFCP, C(c.fcp));
        EXPECT_EQ(calc.xPartPercDest, C(c.partDest));
        EXPECT_EQ(calc.xPartPercRem, C(c.partRem));
    }
}

} // namespace

namespace {

// The stored invoice is read as it is and each item is re-posted. Every item, companion and header
// snapshot must come back as stored, with 255.51 as the total.
TEST_F(NotaFixture, TheDemoInvoiceHoldsWhatItsItemsGive) {
    nota->vCalcIpi = nota->vCalcIcms = nota->vCalcIva = true;
    nota->AbreNota(QStringLiteral("0000000602"));
    ASSERT_EQ(nota->cdsItensNF.RecordCount(), 3);
    const QString cabecalho = Retrato(nota->cdsNotas, CamposNota);
    const QStringList itens = RetratoItens();
    const QString companheira = RetratoCompanheira(2);
    // Every item through the whole chain again, then the totals.
    auto& i = nota->cdsItensNF;
    for (i.First(); !i.Eof(); i.Next()) {
        i.Edit();
        i.FieldByName(QStringLiteral("QTDE")).SetAsCurrency(i.FieldByName(QStringLiteral("QTDE")).AsCurrency());
        i.FieldByName(QStringLiteral("VLR_FRETE"))
            .SetAsCurrency(i.FieldByName(QStringLiteral("VLR_FRETE")).AsCurrency());
        i.Post();
    }
    EXPECT_EQ(RetratoItens(), itens);
    EXPECT_EQ(RetratoCompanheira(2), companheira);
    EXPECT_EQ(Retrato(nota->cdsNotas, CamposNota), cabecalho);
    EXPECT_EQ(Nota("VLR_TOT_NF"), C("255.51"));
}

} // namespace

namespace {

// ---- services around an invoice ---------------------------------------------------------------------------------

TEST_F(NotaFixture, TheStStatementHoldsOneRowWithTheLastValues) {
    // The same key is used twice, and only one row remains, holding the second call's values (base
    // 250.5).
    for (const char* base : {"100", "250.5"}) {
        nota->DemonstSusbTrib(NrInteg, QStringLiteral("CLIENTE"), QStringLiteral("000123"), QStringLiteral("000045"), 7,
                              C(base), C("18"), C("100"), C("130"), C("140"), C("13.2"), C("2.8"),
                              QDateTime(QDate(2026, 12, 10), QTime(9, 30)));
    }
    auto& d = nota->cdsDemSubsTrib;
    ASSERT_EQ(d.RecordCount(), 1);
    EXPECT_EQ(d.FieldByName(QStringLiteral("BASE_ICMS")).AsCurrency(), C("250.5"));
    EXPECT_EQ(d.FieldByName(QStringLiteral("FECAP")).AsCurrency(), C("2.8"));
    EXPECT_EQ(d.FieldByName(QStringLiteral("COD_CLI")).AsInteger(), 7);
    EXPECT_EQ(d.FieldByName(QStringLiteral("DATA_EMI")).AsDateTime(), QDateTime(QDate(2026, 12, 10), QTime(9, 30)));
}

// In the demo data, order 000001 is already invoiced and 000002 is not.
TEST_F(NotaFixture, AnOrderIsKnownAsInvoicedByItsNumber) {
    EXPECT_TRUE(nota->fVericaPedidoImporta(QStringLiteral("000001")));
    EXPECT_FALSE(nota->fVericaPedidoImporta(QStringLiteral("000002")));
}

// Order 000002 is set to 100.00, and the header carries TOT_DESC 5. With SIM, 95 is accepted,
// while 95.01 is refused with the warning. An empty order number is refused silently and an
// unknown one with a warning, and NAO or an empty setting accepts any total. The key passed does
// not choose the order, as 0000000601 shows.
TEST_F(NotaFixture, TheInvoiceTotalIsCheckedAgainstItsOrderToTheCent) {
    db.exec(QStringLiteral("update PEDIDO set VLR_TOT_NF = 100.00 where NR_PEDIDO = '000002'"));
    NovaNota("SP", "5102", "N");
    EditaNota("TOT_DESC", "5");
    struct Caso {
        const char* configuracao;
        const char* totalNota;
        const char* pedido;
        const char* nrInteg;
        bool aceita;
        bool avisa;
    } casos[] = {
        {"SIM", "95", "000002", "", true, false},
        {"SIM", "95", "000002", "0000000502", true, false},
        {"SIM", "95", "000002", "0000000601", true, false}, // not that order's key: read by number
        {"SIM", "95.01", "000002", "", false, true},
        {"SIM", "95", "", "", false, false},
        {"SIM", "95", "999999", "", false, true},
        {"NAO", "95.01", "000002", "", true, false},
        {"", "1", "", "", true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(c.configuracao), QLatin1String(c.totalNota), QLatin1String(c.pedido))
                         .toStdString());
        db.exec(QStringLiteral("update CONFIG set VALOR = '%1' where SESSAO = 'NOTAS' and CONTEUDO = "
                               "'VERIFICARVLRPEDIDO'")
                    .arg(QLatin1String(c.configuracao)));
        // Messages are cleared after the total is set, so only fVerificaTotalPedido's own messages
        // are counted.
        EditaNota("VLR_TOT_NF", c.totalNota);
        messages->entries.clear();
        EXPECT_EQ(nota->fVerificaTotalPedido(QString::fromLatin1(c.pedido), QString::fromLatin1(c.nrInteg)), c.aceita);
        EXPECT_EQ(!messages->entries.empty(), c.avisa) << messages->texts().join(u'|').toStdString();
        if (c.avisa && QLatin1String(c.pedido) == u"000002") {
            EXPECT_EQ(messages->entries.back().text,
                      QStringLiteral("O valor da nota difere ao valor do pedido. Refaça a importação!"));
        }
    }
}

// Recording stores status AB together with the date and the two codes. Closing with EN then sets
// DATA_BX while DATA stays as recorded.
TEST_F(NotaFixture, ManifestsAreRecordedThenClosedWithTheirClosingDate) {
    nota->CadastrarMDF(41, QStringLiteral("3526 1211 2223 3300 0181 5800 1000 0000 4110 0000 0412"), QDate(2026, 12, 1),
                       35, 3550308, QStringLiteral("135260000012345"));
    EXPECT_EQ(db.scalar(QStringLiteral("select STATUS || '/' || DATA || '/' || CUF || '/' || CMUN from MDF where "
                                       "NR_MDF = 41"))
                  .toString(),
              QStringLiteral("AB/2026-12-01/35/3550308"));
    nota->BaixaCancMDF(QStringLiteral("EN"), QStringLiteral("41"), QDate(2026, 12, 3));
    EXPECT_EQ(db.scalar(QStringLiteral("select STATUS || '/' || DATA || '/' || DATA_BX from MDF where NR_MDF = 41"))
                  .toString(),
              QStringLiteral("EN/2026-12-01/2026-12-03"));

    // An unknown manifest: nothing stored, the save's error shown.
    messages->entries.clear();
    nota->BaixaCancMDF(QStringLiteral("CA"), QStringLiteral("42"), QDate(2026, 12, 3));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from MDF")).toInt(), 1);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fGravaRegistros]: ")));
    // A number that is not numeric raises instead of showing a message.
    EXPECT_THROW(nota->BaixaCancMDF(QStringLiteral("CA"), QStringLiteral("quarenta"), QDate(2026, 12, 3)),
                 platform::Exception);
}

} // namespace

namespace {

// ---- a new invoice from sales orders --------------------------------------------------------------------------

TEST_F(NotaFixture, ANewInvoiceGetsItsIdentity) {
    // DadosNota takes the code before the dash with its blanks removed, so " NF-" and "N F" both
    // give NF for STATUS and TIPO_NF. TPFRETE maps EMITENTE and DESTINATARIO to their coded texts
    // and OUTRO to empty. The emission date is the fixed clock's, the exit date is the next day,
    // and NR_INTEG has ten characters.
    FixedClock relogio(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    struct Caso {
        const char* formulario;
        const char* frete;
        const char* status;
        const char* tipoFrete;
    } casos[] = {
        {"NF - NOTA FISCAL", "EMITENTE", "NF", "0 - EMITENTE"},
        {"NE - NOTA DE ENTREGA", "DESTINATARIO", "NE", "1 - DESTINATÁRIO"},
        {" NF-", "OUTRO", "NF", ""},
        {"N F - NOTA FISCAL", "EMITENTE", "NF", "0 - EMITENTE"}, // blanks inside the code too
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.formulario);
        db.exec(QStringLiteral("update CONFIG set VALOR = '%1' where SESSAO = 'NOTAS' and CONTEUDO = 'TPFRETE'")
                    .arg(QLatin1String(c.frete)));
        nota->AbreNota(QString());
        nota->cdsNotas.Edit();
        nota->DadosNota(QString::fromUtf8(c.formulario));
        auto texto = [&](const char* campo) { return nota->cdsNotas.FieldByName(QLatin1String(campo)).AsString(); };
        EXPECT_EQ(texto("STATUS"), QLatin1String(c.status));
        EXPECT_EQ(texto("TIPO_NF"), QLatin1String(c.status));
        EXPECT_EQ(texto("TIPO_FRETE"), QString::fromUtf8(c.tipoFrete));
        EXPECT_EQ(texto("E_S"), QStringLiteral("S"));
        EXPECT_EQ(texto("NR_INTEG").size(), 10);
        EXPECT_FALSE(texto("NR_NOTA").isEmpty());
        EXPECT_EQ(nota->cdsNotas.FieldByName(QStringLiteral("DATA_EMI")).AsDate(), QDate(2026, 12, 16));
        EXPECT_EQ(nota->cdsNotas.FieldByName(QStringLiteral("DATA_SAIDA")).AsDate(), QDate(2026, 12, 17));
        nota->cdsNotas.Cancel();
    }
    // After the cases, dmRegras' cdsNotasAux is left open and empty.
    EXPECT_TRUE(dmRegras->cdsNotasAux.Active());
    EXPECT_EQ(dmRegras->cdsNotasAux.RecordCount(), 0);
}

TEST_F(NotaFixture, AnInvoiceIsWrittenOntoItsOrder) {
    const QString pedido = QStringLiteral("select TIPO_NF || '/' || coalesce(NR_NOTA, '-') || '/' || DT_NOTA || '/' || "
                                          "cast(VR_ACRESCIMO as varchar(20)) from PEDIDO where NR_INTEG = '%1'");
    // Blanks around both numbers are trimmed before order 000002, whose key is 0000000502, is
    // looked up by number. The surcharge 2.349 is cut rather than rounded.
    nota->InsereDadosNFPedido(QStringLiteral(" 000777 "), QStringLiteral(" 000002 "),
                              QDateTime(QDate(2026, 12, 16), QTime()), C("2.349"));
    EXPECT_EQ(db.scalar(pedido.arg(QStringLiteral("0000000502"))).toString(),
              QStringLiteral("NF/000777/2026-12-16/2.34"))
        << "cut to the cent";
    nota->InsereDadosNFPedido(QString(), QStringLiteral("000003"), QDateTime(QDate(2026, 12, 17), QTime()), C("1"),
                              QStringLiteral("0000000503"));
    EXPECT_EQ(db.scalar(pedido.arg(QStringLiteral("0000000503"))).toString(), QStringLiteral("NF/-/2026-12-17/1.00"))
        << "found by its key; no number, none written";
}

} // namespace
