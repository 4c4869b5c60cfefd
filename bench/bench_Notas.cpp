// Invoice arithmetic. (1) An invoice of 500 items, every tax switch on, after a header change that touches every
// item (a new document discount spread over them): the time per item. (2) The tax formulas on 100,000 random
// inputs against plain 64-bit integer arithmetic on the same inputs, in the same run.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "Workstation.h"

#include "platform/core/MessageService.h"
#include "sales/Notas.Controller.Calculos.h"
#include "sales/uDmNota.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

using platform::Currency;

namespace {

constexpr int Itens = 500;
QTemporaryDir* gDir = nullptr;

Currency C(const char* texto) {
    return *Currency::FromString(QString::fromLatin1(texto));
}

// An interstate sale of 500 items to a final consumer, kept in memory.
struct NotaGrande {
    NotaGrande() {
        const QString caminho = gDir->filePath(QStringLiteral("notas.fdb"));
        createBenchDatabase(caminho, false);
        connectBenchDatabase(estacao, caminho);
        nota = std::make_unique<TdmNota>();
        dmNota = nota.get();
        nota->vCalcIpi = nota->vCalcIcms = nota->vCalcIva = true;
        nota->AbreNota(QString());
        auto& h = nota->cdsNotas;
        h.Edit();
        h.FieldByName(QStringLiteral("NR_INTEG")).SetAsString(QStringLiteral("0000099999"));
        h.FieldByName(QStringLiteral("UF")).SetAsString(QStringLiteral("RJ"));
        h.FieldByName(QStringLiteral("CFOP")).SetAsString(QStringLiteral("6102"));
        h.FieldByName(QStringLiteral("INDFINAL")).SetAsString(QStringLiteral("S"));
        auto& i = nota->cdsItensNF;
        for (int n = 1; n <= Itens; ++n) {
            i.Append();
            i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(n);
            i.FieldByName(QStringLiteral("ITEM")).SetAsInteger(n);
            i.FieldByName(QStringLiteral("COD_PRO"))
                .SetAsString(QStringLiteral("%1").arg(n % 20 + 1, 6, 10, QChar(u'0')));
            for (auto [campo, valor] : {std::pair{"PERC_IPI", "5"},
                                        {"REDUCAO", "100"},
                                        {"PERC_ICMS", "12"},
                                        {"PERC_SUBS", "40"},
                                        {"PERCICMSDEST", "20"},
                                        {"PERC_FCP", "2"},
                                        {"PERCICMSPART", "100"}})
                i.FieldByName(QLatin1String(campo)).SetAsCurrency(C(valor));
            i.FieldByName(QStringLiteral("PC_UNIT")).SetAsCurrency(Currency::FromRaw(10000 + 137 * n));
            i.FieldByName(QStringLiteral("QTDE")).SetAsCurrency(Currency::FromInt(1 + n % 7));
            i.FieldByName(QStringLiteral("BASE_PROD"))
                .SetAsCurrency(i.FieldByName(QStringLiteral("PC_TOTAL")).AsCurrency());
            i.Post();
        }
    }
    ~NotaGrande() {
        dmNota = nullptr;
        nota.reset();
    }
    Workstation estacao;
    std::unique_ptr<TdmNota> nota;
};

void BM_DescontoDaNotaEmQuinhentosItens(benchmark::State& state) {
    static NotaGrande nota;
    bool alterna = false;
    for (auto _ : state) {
        alterna = !alterna;
        nota.nota->cdsNotas.Edit();
        nota.nota->cdsNotas.FieldByName(QStringLiteral("VLR_DESC")).SetAsCurrency(C(alterna ? "25" : "40"));
        if (nota.nota->cdsNotas.FieldByName(QStringLiteral("TOT_DESC")).AsCurrency() != C(alterna ? "25" : "40")) {
            state.SkipWithError("the discount did not reach the totals");
            break;
        }
    }
    state.counters["ms_por_item"] = benchmark::Counter(double(state.iterations()) * Itens,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- formulas ----------------------------------------------------------------------------------------------------

struct Entrada {
    Currency valor, taxa, outro;
};

const std::vector<Entrada>& Entradas() {
    static const std::vector<Entrada> entradas = [] {
        std::mt19937_64 gerador(20261216);
        std::uniform_int_distribution<std::int64_t> valores(0, 1'000'000'000); // up to 100,000.0000
        std::uniform_int_distribution<std::int64_t> taxas(0, 1'000'000);       // up to 100.0000 %
        std::vector<Entrada> r;
        for (int i = 0; i < 100000; ++i)
            r.push_back({Currency::FromRaw(valores(gerador)), Currency::FromRaw(taxas(gerador)),
                         Currency::FromRaw(valores(gerador) / 1000)});
        return r;
    }();
    return entradas;
}

// Item total, ICMS base, ICMS, IPI and the interstate difference of each input.
void BM_Formulas(benchmark::State& state) {
    const auto& entradas = Entradas();
    TCalculos calc;
    const Currency destino = C("20"), interestadual = C("12"), fcp = C("2");
    for (auto _ : state) {
        std::int64_t soma = 0;
        for (const Entrada& e : entradas) {
            soma += calc.CTotalItem(e.outro, e.taxa, Currency()).Raw();
            soma += calc.CBaseIcms(e.valor, e.outro, e.taxa, Currency(), false).Raw();
            soma += calc.CCalcIcms(e.valor, e.taxa).Raw();
            soma += calc.CCalcIpi(e.valor, e.taxa).Raw();
            calc.CCalcIcmsConsumFinal(e.valor, destino, interestadual, fcp, e.taxa);
            soma += calc.xVrIcmsPartDest.Raw();
        }
        benchmark::DoNotOptimize(soma);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(entradas.size()));
}

// The same products and quotients in plain 64-bit integers, truncated, with no range checks.
void BM_AritmeticaInteira(benchmark::State& state) {
    const auto& entradas = Entradas();
    for (auto _ : state) {
        std::int64_t soma = 0;
        for (const Entrada& e : entradas) {
            const std::int64_t v = e.valor.Raw(), t = e.taxa.Raw(), o = e.outro.Raw();
            soma += o * t / 10000 / 100 * 100;
            soma += (v + o) / 100 * t / 10000;
            soma += v / 100 * t / 10000;
            soma += v / 100 * t / 10000;
            soma += v / 100 * 80000 / 10000 * t / 1000000;
        }
        benchmark::DoNotOptimize(soma);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(entradas.size()));
}

BENCHMARK(BM_AritmeticaInteira)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Formulas)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DescontoDaNotaEmQuinhentosItens)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    QTemporaryDir dir;
    gDir = &dir;
    benchmark::Initialize(&argc, argv);
    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    const double inteira = relator.medianas["BM_AritmeticaInteira"];
    const double formulas = relator.medianas["BM_Formulas"];
    const double nota = relator.medianas["BM_DescontoDaNotaEmQuinhentosItens"];
    if (inteira > 0)
        std::printf("\ntax formulas, exact / plain 64-bit integer arithmetic on the same 100,000 inputs: %.2f\n",
                    formulas / inteira);
    std::printf("document discount spread over a 500-item invoice, every item recalculated and the totals summed "
                "after each: %.2f ms per item (%.0f ms in all)\n",
                nota / Itens, nota);
    benchmark::Shutdown();
    return 0;
}
