// Invoice arithmetic. (1) The tax formulas on 100,000 random inputs against the same values in plain integer
// arithmetic written out by hand, in the same run (checked to be the same values first). (2) Invoices of 250, 500
// and 1,000 items, every tax switch on, after a header change that touches every item (a new document discount
// spread over them): its time at 500 items, its time per item at 1,000 against 250, and the statements the data
// layer prepares for it.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "Interleaved.h"
#include "Workstation.h"

#include "platform/core/MessageService.h"
#include "platform/data/Connection.h"
#include "sales/Notas.Controller.Calculos.h"
#include "sales/uDmNota.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

using platform::Currency;

namespace {

constexpr int Produtos = 20; // the items cycle through this many products

Currency C(const char* texto) {
    return *Currency::FromString(QString::fromLatin1(texto));
}

// An interstate sale of `itens` items to a final consumer, kept in memory.
struct NotaGrande {
    explicit NotaGrande(int itens) {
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
        for (int n = 1; n <= itens; ++n) {
            i.Append();
            i.FieldByName(QStringLiteral("NR_ITENSNF")).SetAsInteger(n);
            i.FieldByName(QStringLiteral("ITEM")).SetAsInteger(n);
            i.FieldByName(QStringLiteral("COD_PRO"))
                .SetAsString(QStringLiteral("%1").arg(n % Produtos + 1, 6, 10, QChar(u'0')));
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
        if (dmNota == nota.get())
            dmNota = nullptr;
    }

    // A new document discount, alternating between two amounts so that every call changes every item: the
    // seconds it took. Stops the program when the discount does not reach the totals.
    double desconto() {
        dmNota = nota.get();
        alterna = !alterna;
        const Currency valor = C(alterna ? "25" : "40");
        const double segundos = secondsOf([&] {
            nota->cdsNotas.Edit();
            nota->cdsNotas.FieldByName(QStringLiteral("VLR_DESC")).SetAsCurrency(valor);
        });
        if (nota->cdsNotas.FieldByName(QStringLiteral("TOT_DESC")).AsCurrency() != valor) {
            std::fprintf(stderr, "the discount did not reach the totals\n");
            std::exit(1);
        }
        return segundos;
    }

    std::unique_ptr<TdmNota> nota;
    bool alterna = false;
};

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

// Item total, ICMS base, ICMS, IPI and the interstate shares of each input, added up.
std::int64_t formulas(const std::vector<Entrada>& entradas) {
    TCalculos calc;
    const Currency destino = C("20"), interestadual = C("12"), fcp = C("2");
    std::int64_t soma = 0;
    for (const Entrada& e : entradas) {
        soma += calc.CTotalItem(e.outro, e.taxa, Currency()).Raw();
        soma += calc.CBaseIcms(e.valor, e.outro, e.taxa, Currency(), false).Raw();
        soma += calc.CCalcIcms(e.valor, e.taxa).Raw();
        soma += calc.CCalcIpi(e.outro, e.taxa).Raw();
        calc.CCalcIcmsConsumFinal(e.valor, destino, interestadual, fcp, e.taxa);
        soma += calc.xVrFcp.Raw() + calc.xVrIcmsPartDest.Raw() + calc.xVrIcmsParRem.Raw();
    }
    return soma;
}

// The baseline: the same values in plain integer arithmetic written out by hand, with the same rounding
// (ABNT for the item total, to the nearest with ties to even for the rest) and the same range checks.
std::int64_t multiplica(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("fora do intervalo");
    return r;
}

template <class T> std::int64_t divideParaPar(T n, T d) {
    T q = n / d, r = n % d;
    if (r < 0)
        r = -r;
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        q += n < 0 ? -1 : 1;
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        throw std::overflow_error("fora do intervalo");
    return std::int64_t(q);
}

std::int64_t abnt(std::int64_t v) { // v in 10^-8, answered in 10^-4 to the cent
    std::int64_t m = (v < 0 ? -v : v) / 10000;
    std::int64_t n = m / 100;
    const std::int64_t r = m % 100;
    if (r > 50 || (r == 50 && n % 2 != 0))
        ++n;
    return (v < 0 ? -n : n) * 100;
}

std::int64_t aritmeticaInteira(const std::vector<Entrada>& entradas) {
    const std::int64_t destino = 200000, interestadual = 120000, fcp = 20000, cem = 1000000;
    std::int64_t soma = 0;
    for (const Entrada& e : entradas) {
        const std::int64_t v = e.valor.Raw(), t = e.taxa.Raw(), o = e.outro.Raw();
        soma += abnt(multiplica(o, t));
        soma += divideParaPar(multiplica(v + o, t), cem);
        soma += divideParaPar(multiplica(v, t), cem);
        soma += divideParaPar(multiplica(o, t), cem);
        soma += divideParaPar(multiplica(v, fcp), cem);
        const __int128 diferenca = __int128(v) * (destino - interestadual);
        const std::int64_t dest = divideParaPar<__int128>(diferenca * t, __int128(cem) * cem);
        const std::int64_t rem = divideParaPar<__int128>(diferenca * (cem - t), __int128(cem) * cem);
        soma += std::max<std::int64_t>(dest, 0) + std::max<std::int64_t>(rem, 0);
    }
    return soma;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    QTemporaryDir dir;

    const auto& entradas = Entradas();
    if (formulas(entradas) != aritmeticaInteira(entradas)) {
        std::fprintf(stderr, "the baseline does not compute the same values\n");
        return 1;
    }
    std::int64_t a = 0, b = 0;
    const InterleavedRatio r = interleaved(
        "formulas", 15, [&] { benchmark::DoNotOptimize(a = formulas(entradas)); },
        [&] { benchmark::DoNotOptimize(b = aritmeticaInteira(entradas)); });
    printReference("tax formulas, exact / plain integer arithmetic with the same rounding and range checks on the "
                   "same 100,000 inputs",
                   r);

    Workstation estacao;
    const QString caminho = dir.filePath(QStringLiteral("notas.fdb"));
    createBenchDatabase(caminho, false);
    connectBenchDatabase(estacao, caminho);
    platform::data::TSQLConnection& conexao = estacao.connectionModule.FBConnection;

    // A new document discount spread over every item of a 500-item invoice: its time, and what it prepared.
    {
        NotaGrande nota(500);
        std::vector<double> tempos, preparados;
        for (int i = 0; i < 7; ++i) {
            const int antes = conexao.PreparedCount();
            tempos.push_back(1000 * nota.desconto());
            preparados.push_back(conexao.PreparedCount() - antes);
        }
        printValueGoal("a header discount over a 500-item invoice, every item recalculated and the totals summed, ms",
                       tempos, "at most", 50);
        printValueGoal("statements prepared by that header change (20 distinct products)", preparados, "at most",
                       Produtos + 2);
    }

    // The same per item at 1,000 items against 250: flat when the work grows with the items alone.
    {
        NotaGrande grande(1000), pequena(250);
        const InterleavedRatio r = interleavedSelfTimed(
            "porItem", 9, [&] { return grande.desconto() / 1000; }, [&] { return pequena.desconto() / 250; });
        printGoal("a header discount's time per item, 1,000 items / 250 items", r, "at most", 1.2);
    }
    benchmark::Shutdown();
    return 0;
}
