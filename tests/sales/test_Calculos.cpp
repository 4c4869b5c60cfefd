/*
 * Checks the sales calculation routines (TCalculos, the rounding functions fArredondaAbnt,
 * fArredondaTexto and fTruncaTexto, and TCalculoNF) against hand-worked values and against an
 * exact decimal reference. The reference holds values as 128-bit integers in ten-thousandths and
 * does every rounding on decimal digit strings, so it shares no arithmetic with the code under
 * test. A seeded generator draws raw arguments, and ConfereContraReferencia compares each result,
 * written as decimal digits or as "erro" when a platform::Exception is raised, with the reference.
 * A reference that is empty or outside the Currency range must come out as "erro". A product of
 * two raws carries eight decimals and a percentage of it ten, which is why the references cut 4, 6
 * or 12 digits.
 */
#include "sales/Notas.Controller.Calculos.h"

#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using platform::Currency;

namespace {

// Parses a table literal. An unparseable one throws std::invalid_argument, so a typo in a case
// fails that test instead of comparing against some default value.
Currency C(const char* text) {
    const std::optional<Currency> c = Currency::FromString(QString::fromLatin1(text));
    if (!c)
        throw std::invalid_argument(text);
    return *c;
}

// These are the raw bounds of Currency. In ten-thousandths they read 922337203685477.5807 and
// -922337203685477.5808, the value the CSaldoPgto case below reaches.
constexpr std::int64_t MaxRaw = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MinRaw = std::numeric_limits<std::int64_t>::min();

// --- An exact decimal reference, worked on digit strings ---------------------------------------------------------

using Int128 = __int128;
// An exact result in ten-thousandths; nothing when the arithmetic leaves the 128-bit range.
using Exato = std::optional<Int128>;

// Gives the decimal digits of a non-negative value, most significant first. The do-while makes 0
// give "0" rather than an empty string, and callers negate before calling.
std::string Digitos(Int128 v) {
    std::string s;
    do {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

// Inverse of Digitos for plain digit strings; no sign is read.
Int128 DeDigitos(const std::string& s) {
    Int128 v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// Computes 10^n by repeated multiplication. An n of zero gives 1, so a cut of 0 digits scales by
// 1.
Int128 Potencia10(int n) {
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Splits |v| into the digits kept and the `cortar` last digits.
void Separa(Int128 v, int cortar, std::string& mantidos, std::string& cortados) {
    std::string s = Digitos(v < 0 ? -v : v);
    // Pads with zeros to at least cortar+1 digits so mantidos is never empty: v=5 with cortar=2
    // becomes "005", mantidos "0" and cortados "05".
    if (int(s.size()) <= cortar)
        s.insert(0, std::size_t(cortar + 1 - int(s.size())), '0');
    mantidos = s.substr(0, s.size() - std::size_t(cortar));
    cortados = s.substr(s.size() - std::size_t(cortar));
}

// v with its last `cortar` digits dropped, to the nearest, half to even.
Int128 ArredondaDigitos(Int128 v, int cortar) {
    if (cortar == 0)
        return v;
    std::string mantidos, cortados;
    Separa(v, cortar, mantidos, cortados);
    // Both strings have cortar digits, so the lexicographic compare is a numeric compare against
    // exactly half of the dropped unit.
    const int comparacao = cortados.compare("5" + std::string(std::size_t(cortar - 1), '0'));
    // On a tie the kept last digit decides: 23450 with two digits cut gives 234 (even, stays),
    // while 23550 gives 236. Rounding the magnitude and restoring the sign makes ties symmetric
    // about zero.
    const bool sobe = comparacao > 0 || (comparacao == 0 && (mantidos.back() - '0') % 2 == 1);
    const Int128 k = DeDigitos(mantidos) + (sobe ? 1 : 0);
    return v < 0 ? -k : k;
}

// Drops the last cortar digits of the magnitude, so the result moves toward zero: -12390 with two
// digits cut gives -123.
Int128 TruncaDigitos(Int128 v, int cortar) {
    std::string mantidos, cortados;
    Separa(v, cortar, mantidos, cortados);
    const Int128 k = DeDigitos(mantidos);
    return v < 0 ? -k : k;
}

// ABNT on a value with `casas` decimals: cut to four decimals, then the last two digits decide.
Int128 AbntDigitos(Int128 v, int casas) {
    // Truncating first means digits past the fourth decimal never reach the decision. With casas 4
    // nothing is cut.
    const Int128 quatro = TruncaDigitos(v, casas - 4);
    // The three leading zeros leave at least two digits before the last two. For 3.3450 (raw
    // 33450) s is "00033450": r is 50 and centavos ends in 4, which is even, so the result is
    // 3.34. For 3.3750 it ends in 7 and rounds up to 3.38.
    const std::string s = std::string(3, '0') + Digitos(quatro < 0 ? -quatro : quatro);
    const int r = (s[s.size() - 2] - '0') * 10 + (s.back() - '0');
    const std::string centavos = s.substr(0, s.size() - 2);
    const bool sobe = r > 50 || (r == 50 && (centavos.back() - '0') % 2 == 1);
    // Multiplying by 100 puts the two-decimal result back in ten-thousandths.
    const Int128 k = (DeDigitos(centavos) + (sobe ? 1 : 0)) * 100;
    return v < 0 ? -k : k;
}

// num / den to the nearest, half to even, through the floor quotient.
Exato DivideReferencia(Int128 num, Int128 den) {
    // A positive denominator lets the floor correction below depend on the numerator's sign alone.
    // A zero denominator is never handled here, so callers replace it.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Int128 q = num / den;
    // C++ division truncates toward zero, so stepping down on an inexact negative quotient gives
    // the floor. For -1/2: q goes from 0 to -1, resto is 1, a tie with odd q, so it rounds up to
    // 0.
    if (num % den != 0 && num < 0)
        --q;
    const Int128 resto = num - q * den; // 0 <= resto < den
    if (2 * resto > den || (2 * resto == den && q % 2 != 0))
        ++q;
    return q;
}

// __builtin_mul_overflow reports a product that leaves 128 bits. That, or an empty operand, gives
// nothing, so overflow propagates through chained calls.
Exato Vezes(Exato a, Exato b) {
    Int128 r;
    if (!a || !b || __builtin_mul_overflow(*a, *b, &r))
        return std::nullopt;
    return r;
}

Exato Arredonda(Exato v, int cortar) {
    return v ? Exato(ArredondaDigitos(*v, cortar)) : std::nullopt;
}

// Computes a% of b: a raw product has eight decimals and dividing by 100 adds two, so cutting six
// digits leaves ten-thousandths. For 18% of 140: 180000 x 1400000 = 252000000000, and cutting six
// gives 252000, that is 25.20.
Exato Percentual(std::int64_t a, std::int64_t b) {
    return Arredonda(Vezes(a, b), 6);
}

// A reference for which this is false is expected to make the tested code raise.
bool CabeEmMoeda(const Exato& v) {
    return v && *v >= MinRaw && *v <= MaxRaw;
}

// Random raws of every size, half of them round numbers that make ties.
class Sorteio {
public:
    std::int64_t operator()() {
        // On even draws a full 64-bit value is shifted right by 0 to 63 bits, so magnitudes of
        // every bit length appear, including values at the range edges.
        if (m_gerador() % 2 == 0) {
            const auto bruto = static_cast<std::int64_t>(m_gerador());
            return bruto >> (m_gerador() % 64);
        }
        // On odd draws a base in [-1000000, 1000000] is scaled by 10^0 to 10^5. The trailing zeros
        // make the dropped digits land exactly on half often, which exercises the tie rules.
        const auto base = static_cast<std::int64_t>(m_gerador() % 2000001) - 1000000;
        return base * static_cast<std::int64_t>(Potencia10(int(m_gerador() % 6)));
    }

private:
    // With a fixed seed every run draws the same sequence, so the arguments printed with a
    // mismatch reproduce it. Each ConfereContraReferencia call builds a new Sorteio, so every
    // formula sees the same draws.
    std::mt19937_64 m_gerador{20240611};
};

constexpr int Sorteados = 100000;

// Runs `caso` on Sorteados random argument lists; a reference outside the Currency range must raise.
void ConfereContraReferencia(const std::function<Currency(const std::array<std::int64_t, 6>&)>& calcula,
                             const std::function<Exato(const std::array<std::int64_t, 6>&)>& referencia,
                             bool exigeEstouro = false) {
    Sorteio sorteio;
    int divergencias = 0;
    std::string primeira;
    int foraDoIntervalo = 0;
    // All six arguments are drawn even when a formula reads fewer, which keeps the sequence
    // identical across formulas.
    for (int i = 0; i < Sorteados; ++i) {
        std::array<std::int64_t, 6> a{};
        for (auto& v : a)
            v = sorteio();
        const Exato esperado = referencia(a);
        std::string obtido;
        try {
            // The raw is compared as a decimal string, which puts an Int128 reference and a
            // Currency result on common ground. "erro" matches only a reference that does not fit.
            const Int128 raw = calcula(a).Raw();
            obtido = raw < 0 ? "-" + Digitos(-raw) : Digitos(raw);
        } catch (const platform::Exception&) {
            obtido = "erro";
        }
        std::string certo = "erro";
        if (CabeEmMoeda(esperado))
            certo = *esperado < 0 ? "-" + Digitos(-*esperado) : Digitos(*esperado);
        else
            ++foraDoIntervalo;
        // The post-increment counts every mismatch but records the arguments of the first one
        // only.
        if (obtido != certo && divergencias++ == 0) {
            primeira = "args";
            for (auto v : a)
                primeira += " " + std::to_string(v);
            primeira += ": got " + obtido + ", want " + certo;
        }
    }
    EXPECT_EQ(divergencias, 0) << primeira;
    // The draw must reach both sides of the range check.
    if (exigeEstouro) {
        EXPECT_GT(foraDoIntervalo, 0);
    }
    // Keeping fewer than half of the draws out of range makes most of them check real values
    // rather than the error path.
    EXPECT_LT(foraDoIntervalo, Sorteados / 2);
}

} // namespace

// --- Rounding helpers ------------------------------------------------------------------------------------------

TEST(CalculosArredondamento, WorkedValues) {
    struct Caso {
        // 'A' cases ignore casas, since fArredondaAbnt takes no decimals argument.
        char regra; // 'A' ABNT, 'T' text rounding, 'C' cut
        int casas;
        const char* valor;
        const char* esperado;
    } casos[] = {
        {'A', 2, "3.3450", "3.34"},
        {'A', 2, "3.3750", "3.38"},
        {'A', 2, "3.3451", "3.35"},
        {'A', 2, "3.3449", "3.34"},
        {'A', 2, "-3.3450", "-3.34"},
        {'A', 2, "-3.3750", "-3.38"},
        {'A', 2, "-3.3451", "-3.35"},
        {'A', 2, "65536.0550", "65536.06"},
        {'A', 2, "0.0050", "0"},
        {'A', 2, "0.0150", "0.02"},
        {'A', 2, "0.0051", "0.01"},
        {'A', 2, "7", "7"},
        {'T', 2, "2.345", "2.34"},
        {'T', 2, "2.355", "2.36"},
        {'T', 2, "-2.355", "-2.36"},
        {'T', 2, "7", "7"},
        {'T', 2, "2.3451", "2.35"},
        {'T', 2, "1.005", "1.00"},
        {'T', 2, "65536.0550", "65536.06"},
        {'T', 0, "2.5", "2"},
        {'T', 0, "3.5", "4"},
        {'T', 0, "-0.5", "0"},
        {'T', 3, "1.0005", "1.000"},
        {'T', 3, "1.0015", "1.002"},
        {'T', 4, "1.2345", "1.2345"},
        {'T', 9, "-1.2345", "-1.2345"},
        {'C', 2, "-1.239", "-1.23"},
        {'C', 2, "1.239", "1.23"},
        {'C', 0, "-7.9999", "-7"},
        {'C', 3, "0.0009", "0"},
        {'C', 4, "1.2345", "1.2345"},
        {'C', 2, "7", "7"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(1, k.regra) + " " + std::to_string(k.casas) + " " + k.valor);
        const Currency x = C(k.valor);
        // For 'T', 1.005 to two decimals gives 1.00 by half to even, and casas above 4 leave a
        // four-decimal value unchanged. For 'C', digits are dropped toward zero, so -7.9999
        // becomes -7.
        const Currency obtido = k.regra == 'A'   ? fArredondaAbnt(x)
                                : k.regra == 'T' ? fArredondaTexto(k.casas, x)
                                                 : fTruncaTexto(k.casas, x);
        EXPECT_EQ(obtido, C(k.esperado)) << obtido.ToString().toStdString();
    }
}

TEST(CalculosArredondamento, RangeAndArguments) {
    // The extremes end in ...5807 and ...5808: two decimals round them inward, four decimals less outward.
    EXPECT_EQ(fArredondaAbnt(Currency::FromRaw(MaxRaw)).Raw(), MaxRaw / 100 * 100);
    EXPECT_EQ(fArredondaAbnt(Currency::FromRaw(MinRaw)).Raw(), MinRaw / 100 * 100);
    // To no decimals the cut digits 5807 and 5808 both exceed half, so the magnitude would round
    // up past the int64 raw range and a raise is expected. Truncating MinRaw moves toward zero and
    // fits.
    EXPECT_THROW(fArredondaTexto(0, Currency::FromRaw(MinRaw)), platform::Exception);
    EXPECT_THROW(fArredondaTexto(0, Currency::FromRaw(MaxRaw)), platform::Exception);
    EXPECT_EQ(fArredondaTexto(4, Currency::FromRaw(MinRaw)).Raw(), MinRaw);
    EXPECT_EQ(fTruncaTexto(0, Currency::FromRaw(MinRaw)).Raw(), MinRaw / 10000 * 10000);
    EXPECT_THROW(fArredondaTexto(-1, C("1")), platform::Exception);
    EXPECT_THROW(fTruncaTexto(-1, C("1")), platform::Exception);
}

TEST(CalculosArredondamento, AgreeWithDecimalDigitsOnRandomValues) {
    using A = std::array<std::int64_t, 6>;
    SCOPED_TRACE("fArredondaAbnt");
    // A raw has four decimals, so the reference is ABNT with casas 4.
    ConfereContraReferencia([](const A& a) { return fArredondaAbnt(Currency::FromRaw(a[0])); },
                            [](const A& a) { return Exato(AbntDigitos(a[0], 4)); });
    for (int casas = 0; casas <= 4; ++casas) {
        SCOPED_TRACE("casas " + std::to_string(casas));
        // The reference cuts 4-casas digits and scales back. Near the extremes rounding up leaves
        // int64 and demands a raise, but since only a few draws reach that, exigeEstouro stays
        // false.
        ConfereContraReferencia(
            [casas](const A& a) { return fArredondaTexto(casas, Currency::FromRaw(a[0])); },
            [casas](const A& a) { return Exato(ArredondaDigitos(a[0], 4 - casas) * Potencia10(4 - casas)); });
        ConfereContraReferencia(
            [casas](const A& a) { return fTruncaTexto(casas, Currency::FromRaw(a[0])); },
            [casas](const A& a) { return Exato(TruncaDigitos(a[0], 4 - casas) * Potencia10(4 - casas)); });
    }
}

// DIFAL of base a[0], rates a[1] (destination) and a[2] (interstate), FCP a[3], destination share a[4]:
// 0 the FCP, 1 the destination part, 2 the remitting part (negative parts become 0); nothing when any leaves the range.
static Exato Difal(const std::array<std::int64_t, 6>& a, int qual) {
    const Exato fcp = Percentual(a[3], a[0]);
    // The rate difference times the base has eight decimals for a percentage. It may be negative
    // when the interstate rate is the higher one.
    const Exato diferenca = Vezes(a[0], Int128(a[1]) - a[2]);
    // Multiplying by a share, itself a raw percentage, adds four decimals, and the two divisions
    // by 100 add four more, so twelve digits are cut. 100% is 1000000 raw, so the remitting share
    // is its complement. Each part is rounded on its own, half to even.
    const Exato dest = Arredonda(Vezes(diferenca, a[4]), 12);
    const Exato rem = Arredonda(Vezes(diferenca, 1000000 - Int128(a[4])), 12);
    // If any part leaves the range the call must raise, whichever part is asked for.
    if (!CabeEmMoeda(fcp) || !CabeEmMoeda(dest) || !CabeEmMoeda(rem))
        return std::nullopt;
    const Int128 partes[] = {*fcp, *dest < 0 ? 0 : *dest, *rem < 0 ? 0 : *rem};
    return partes[qual];
}

// --- Formulas --------------------------------------------------------------------------------------------------

TEST(CalculosFormulas, WorkedValues) {
    // One TCalculos is captured by reference in every lambda, and the cases run in table order.
    TCalculos calc;
    // Some traces: CTotalPedido sums to 31.0050, a tie with an even cent, so it stays 31.00.
    // CCalcIRRF tie: 3333.33 x 1.5% = 49.99995, whose kept 499999 is odd, giving 50.0000.
    // CDescontoItem rounds 2/3 to 0.6667 before the x1000, giving 666.70. CCalcSubsIcms without a
    // state rate: 140 x 12% - 12 = 4.80.
    struct Caso {
        const char* nome;
        std::function<Currency()> calcula;
        const char* esperado;
    } casos[] = {
        {"CTotalItem 3 x 1.1150", [&] { return calc.CTotalItem(C("3"), C("1.1150"), C("0")); }, "3.34"},
        {"CTotalItem 3 x 1.1250", [&] { return calc.CTotalItem(C("3"), C("1.1250"), C("0")); }, "3.38"},
        {"CTotalItem 2 x 10 - 0.50", [&] { return calc.CTotalItem(C("2"), C("10"), C("0.50")); }, "19.50"},
        {"CTotalItem half cent above 65536", [&] { return calc.CTotalItem(C("1"), C("65536.0550"), C("0")); },
         "65536.06"},
        // 0.5 x 6.6699 = 3.33495: the digits past the fourth decimal never decide.
        {"CTotalItem fifth decimal", [&] { return calc.CTotalItem(C("0.5"), C("6.6699"), C("0")); }, "3.33"},
        {"CTotalItem 3.34501", [&] { return calc.CTotalItem(C("0.1"), C("33.4501"), C("0")); }, "3.34"},
        {"CTotalItem negative", [&] { return calc.CTotalItem(C("1"), C("1"), C("4.3750")); }, "-3.38"},
        {"CTotalServico", [&] { return calc.CTotalServico(C("1.5"), C("0.0001")); }, "0.0002"},
        {"CTotalServico tie down", [&] { return calc.CTotalServico(C("0.5"), C("0.0001")); }, "0"},
        {"CTotalPedido", [&] { return calc.CTotalPedido(C("10.0050"), C("20"), C("1"), C("0.5"), C("0.5"), C("2")); },
         "31.00"},
        {"CTotalPedido odd cent",
         [&] { return calc.CTotalPedido(C("0.0150"), C("0"), C("0"), C("0"), C("0"), C("0")); }, "0.02"},
        {"CTotalNotaFiscal",
         [&] { return calc.CTotalNotaFiscal(C("100.0001"), C("50"), C("1"), C("5"), C("13.20"), C("9.9999")); },
         "159.2002"},
        {"CSaldoPgto", [&] { return calc.CSaldoPgto(C("100"), C("150.0001")); }, "-50.0001"},
        {"CSaldoPgto to the minimum", [&] { return calc.CSaldoPgto(C("-922337203685477.5807"), C("0.0001")); },
         "-922337203685477.5808"},
        {"CTotalComissao", [&] { return calc.CTotalComissao(C("333.33"), C("5")); }, "16.6665"},
        {"CTotalComissao tie", [&] { return calc.CTotalComissao(C("0.0125"), C("10")); }, "0.0012"},
        {"CPercTotalImposto", [&] { return calc.CPercTotalImposto(C("1"), C("3")); }, "33.3333"},
        {"CPercTotalImposto tiny", [&] { return calc.CPercTotalImposto(C("0.0001"), C("160000")); }, "0"},
        {"CBaseIcms with IPI", [&] { return calc.CBaseIcms(C("100"), C("10"), C("100"), C("5"), true); }, "115.00"},
        {"CBaseIcms without IPI", [&] { return calc.CBaseIcms(C("100"), C("10"), C("100"), C("5"), false); }, "110"},
        {"CBaseIcms reduced", [&] { return calc.CBaseIcms(C("100"), C("10"), C("61.11"), C("5"), false); }, "67.2210"},
        {"CCalcIcms", [&] { return calc.CCalcIcms(C("140"), C("18")); }, "25.20"},
        {"CCalcIpi tie", [&] { return calc.CCalcIpi(C("0.0125"), C("10")); }, "0.0012"},
        {"CCalcIpi tie up", [&] { return calc.CCalcIpi(C("0.0135"), C("10")); }, "0.0014"},
        {"CCalcSubsIcms state rate", [&] { return calc.CCalcSubsIcms(C("100"), C("12"), C("140"), C("18")); }, "13.20"},
        {"CCalcSubsIcms no state rate", [&] { return calc.CCalcSubsIcms(C("100"), C("12"), C("140"), C("0")); },
         "4.80"},
        {"CCalcSubsIcms never negative", [&] { return calc.CCalcSubsIcms(C("100"), C("12"), C("50"), C("18")); }, "0"},
        {"CCalcIss", [&] { return calc.CCalcIss(C("200"), C("2.5")); }, "5"},
        {"CCalcIss no service", [&] { return calc.CCalcIss(C("-200"), C("2.5")); }, "0"},
        {"CCalcIss no rate", [&] { return calc.CCalcIss(C("200"), C("-2.5")); }, "0"},
        {"CCalcIRRF no base", [&] { return calc.CCalcIRRF(C("0"), C("1.5")); }, "0"},
        {"CCalcIRRF no rate", [&] { return calc.CCalcIRRF(C("1000"), C("0")); }, "0"},
        {"CCalcIRRF", [&] { return calc.CCalcIRRF(C("1000"), C("1.5")); }, "15.00"},
        {"CCalcIRRF tie", [&] { return calc.CCalcIRRF(C("3333.33"), C("1.5")); }, "50.0000"},
        {"CCalcIRRF no minimum", [&] { return calc.CCalcIRRF(C("0.01"), C("1.5")); }, "0.0002"},
        {"CDescontoItem", [&] { return calc.CDescontoItem(C("30"), C("10"), C("10")); }, "3.333"},
        {"CDescontoItem k rounded first", [&] { return calc.CDescontoItem(C("3"), C("2"), C("1000")); }, "666.70"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const Currency obtido = k.calcula();
        EXPECT_EQ(obtido, C(k.esperado)) << obtido.ToString().toStdString();
    }
}

// Zero divisors and results past the raw range are both expected to raise platform::Exception. For
// example, CSaldoPgto of the minimum less 0.0001 falls below MinRaw, and CTotalServico of the
// maximum times 2 exceeds MaxRaw.
TEST(CalculosFormulas, DivisionByZeroAndRangeRaise) {
    TCalculos calc;
    const Currency maximo = Currency::FromRaw(MaxRaw);
    const Currency minimo = Currency::FromRaw(MinRaw);
    std::pair<const char*, std::function<void()>> casos[] = {
        {"CPercTotalImposto by 0", [&] { calc.CPercTotalImposto(C("1"), C("0")); }},
        {"CDescontoItem base 0", [&] { calc.CDescontoItem(C("0"), C("1"), C("1")); }},
        {"CCalcPrecoVenda margin 100", [&] { calc.CCalcPrecoVenda(10, 100); }},
        {"CTotalNotaFiscal", [&] { calc.CTotalNotaFiscal(maximo, C("0.0001"), {}, {}, {}, {}); }},
        {"CSaldoPgto", [&] { calc.CSaldoPgto(minimo, C("0.0001")); }},
        {"CTotalServico", [&] { calc.CTotalServico(maximo, C("2")); }},
        {"CTotalItem", [&] { calc.CTotalItem(maximo, maximo, {}); }},
        {"CTotalPedido", [&] { calc.CTotalPedido(maximo, maximo, {}, {}, {}, {}); }},
        {"CBaseIcms", [&] { calc.CBaseIcms(maximo, maximo, maximo, maximo, true); }},
        {"CCalcIcms", [&] { calc.CCalcIcms(maximo, C("200")); }},
        {"CDescontoItem k", [&] { calc.CDescontoItem(C("0.0001"), maximo, C("1")); }},
        {"CCalcIcmsConsumFinal", [&] { calc.CCalcIcmsConsumFinal(maximo, maximo, minimo, {}, maximo); }},
        {"CCalcSubsIcms", [&] { calc.CCalcSubsIcms(maximo, C("-100"), maximo, C("100")); }},
    };
    for (auto& [nome, calcula] : casos) {
        SCOPED_TRACE(nome);
        EXPECT_THROW(calcula(), platform::Exception);
    }
    // A product beyond 64 bits whose result fits is no error.
    EXPECT_EQ(calc.CCalcIpi(maximo, C("0.0001")), Currency::FromRaw(MaxRaw / 1000000 + 1)); // remainder 775807
}

// EXPECT_DOUBLE_EQ allows a four-ULP difference. The CCalcPrecoVenda values agree with cost / (1 -
// margin / 100): 60 / 0.6 = 100, and a margin of 0 returns the cost.
TEST(CalculosFormulas, DoubleOperations) {
    TCalculos calc;
    EXPECT_DOUBLE_EQ(calc.CPerc(10, 250), 25);
    EXPECT_DOUBLE_EQ(calc.CCalcPrecoVenda(60, 40), 100);
    EXPECT_DOUBLE_EQ(calc.CCalcPrecoVenda(60, 0), 60);
    EXPECT_DOUBLE_EQ(TCalculoNF::CalculaPesoBruto(3, 500, 10), 11.5);
}

// Each case uses a fresh TCalculos so the partilha set by DefinePartilha in one case cannot leak
// into the next. The results are read from the x fields that CCalcIcmsConsumFinal writes.
TEST(CalculosFormulas, IcmsConsumFinalSplitsTheDifference) {
    struct Caso {
        const char *base, *dest, *inter, *fcp, *partilha;
        int ano;
        const char *vrFcp, *vrDest, *vrRem, *percDest, *percRem;
    } casos[] = {
        {"1000", "18", "12", "2", "100", 2025, "20.00", "60.00", "0", "100", "0"},
        {"1000", "18", "12", "2", "80", 2018, "20", "48.00", "12.00", "80", "20"},
        {"1000", "10", "12", "2", "80", 2018, "20", "0", "0", "0", "0"},
        {"1000", "10", "12", "0", "0", 2016, "0", "0", "0", "40", "0"},
        // D = 0.0125 x 6 / 100 is kept exact: 0.00075 x 60 % = 0.00045 -> 0.0004; x 40 % = 0.0003.
        {"0.0125", "18", "12", "0", "60", 2017, "0", "0.0004", "0.0003", "60", "40"},
    };
    // In the third row the destination rate is below the interstate rate, so the difference is
    // negative and both parts come out 0.
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.base) + " " + k.dest + " " + k.inter + " " + k.partilha);
        TCalculos calc;
        calc.DefinePartilha(QDate(k.ano, 6, 1));
        calc.CCalcIcmsConsumFinal(C(k.base), C(k.dest), C(k.inter), C(k.fcp), C(k.partilha));
        EXPECT_EQ(calc.xVrFcp, C(k.vrFcp));
        EXPECT_EQ(calc.xVrIcmsPartDest, C(k.vrDest));
        EXPECT_EQ(calc.xVrIcmsParRem, C(k.vrRem));
        EXPECT_EQ(calc.xPartPercDest, C(k.percDest));
        EXPECT_EQ(calc.xPartPercRem, C(k.percRem));
    }
}

// Each year is set at its last day. 2015 and every year from 2019 give the whole share to the
// destination.
TEST(CalculosFormulas, PartilhaFollowsTheGivenDate) {
    struct Caso {
        int ano;
        int dest, rem;
    } casos[] = {{2015, 100, 0}, {2016, 40, 60}, {2017, 60, 40}, {2018, 80, 20}, {2019, 100, 0}, {2025, 100, 0}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.ano);
        TCalculos calc;
        calc.DefinePartilha(QDate(k.ano, 12, 31));
        EXPECT_EQ(calc.xPartPercDest, Currency::FromInt(k.dest));
        EXPECT_EQ(calc.xPartPercRem, Currency::FromInt(k.rem));
    }
}

// One calc serves every formula. The CCalcIcmsConsumFinal entries read fields written by the call
// just before, so the call and the read must stay in the same lambda.
TEST(CalculosFormulas, AgreeWithDecimalDigitsOnRandomValues) {
    using A = std::array<std::int64_t, 6>;
    TCalculos calc;
    auto m = [](std::int64_t raw) { return Currency::FromRaw(raw); };
    struct Formula {
        const char* nome;
        std::function<Currency(const A&)> calcula;
        std::function<Exato(const A&)> referencia;
    };
    const Formula formulas[] = {
        {"CTotalItem", [&](const A& a) { return calc.CTotalItem(m(a[0]), m(a[1]), m(a[2])); },
         [](const A& a) -> Exato {
             const Exato produto = Vezes(a[0], a[1]);
             if (!produto)
                 return std::nullopt;
             // The discount is scaled by 10000 to eight decimals and subtracted before the ABNT
             // cut, so it takes part in the tie.
             return AbntDigitos(*produto - Int128(a[2]) * 10000, 8);
         }},
        {"CTotalServico", [&](const A& a) { return calc.CTotalServico(m(a[0]), m(a[1])); },
         [](const A& a) { return Arredonda(Vezes(a[0], a[1]), 4); }},
        {"CTotalPedido",
         [&](const A& a) { return calc.CTotalPedido(m(a[0]), m(a[1]), m(a[2]), m(a[3]), m(a[4]), m(a[5])); },
         [](const A& a) { return Exato(AbntDigitos(Int128(a[0]) + a[1] + a[3] + a[5] - a[2] - a[4], 4)); }},
        {"CTotalNotaFiscal",
         [&](const A& a) { return calc.CTotalNotaFiscal(m(a[0]), m(a[1]), m(a[2]), m(a[3]), m(a[4]), m(a[5])); },
         [](const A& a) { return Exato(Int128(a[0]) + a[1] + a[2] + a[3] + a[4] - a[5]); }},
        {"CSaldoPgto", [&](const A& a) { return calc.CSaldoPgto(m(a[0]), m(a[1])); },
         [](const A& a) { return Exato(Int128(a[0]) - a[1]); }},
        {"CTotalComissao", [&](const A& a) { return calc.CTotalComissao(m(a[0]), m(a[1])); },
         [](const A& a) { return Percentual(a[1], a[0]); }},
        {"CPercTotalImposto", [&](const A& a) { return calc.CPercTotalImposto(m(a[0]), m(a[1] == 0 ? 1 : a[1])); },
         [](const A& a) { return DivideReferencia(Int128(a[0]) * 1000000, a[1] == 0 ? 1 : a[1]); }},
        {"CBaseIcms with IPI", [&](const A& a) { return calc.CBaseIcms(m(a[0]), m(a[1]), m(a[2]), m(a[3]), true); },
         [](const A& a) { return Arredonda(Vezes(Int128(a[0]) + a[3] + a[1], a[2]), 6); }},
        {"CBaseIcms without IPI", [&](const A& a) { return calc.CBaseIcms(m(a[0]), m(a[1]), m(a[2]), m(a[3]), false); },
         [](const A& a) { return Arredonda(Vezes(a[2], Int128(a[0]) + a[1]), 6); }},
        {"CCalcIcms", [&](const A& a) { return calc.CCalcIcms(m(a[0]), m(a[1])); },
         [](const A& a) { return Percentual(a[1], a[0]); }},
        {"CCalcIpi", [&](const A& a) { return calc.CCalcIpi(m(a[0]), m(a[1])); },
         [](const A& a) { return Percentual(a[1], a[0]); }},
        {"CCalcSubsIcms", [&](const A& a) { return calc.CCalcSubsIcms(m(a[0]), m(a[1]), m(a[2]), m(a[3])); },
         [](const A& a) -> Exato {
             // The ST side uses the state rate when it is positive, and otherwise the item's own
             // rate. Both products must fit before they are subtracted, and a negative difference
             // gives 0.
             const Exato st = Percentual(a[2], a[3] > 0 ? a[3] : a[1]);
             const Exato proprio = Percentual(a[0], a[1]);
             if (!CabeEmMoeda(st) || !CabeEmMoeda(proprio))
                 return std::nullopt;
             return *st - *proprio > 0 ? *st - *proprio : 0;
         }},
        {"CCalcIss", [&](const A& a) { return calc.CCalcIss(m(a[0]), m(a[1])); },
         [](const A& a) { return a[0] <= 0 || a[1] <= 0 ? Exato(0) : Percentual(a[0], a[1]); }},
        {"CCalcIRRF", [&](const A& a) { return calc.CCalcIRRF(m(a[0]), m(a[1])); },
         [](const A& a) { return a[0] <= 0 || a[1] <= 0 ? Exato(0) : Percentual(a[0], a[1]); }},
        {"CDescontoItem", [&](const A& a) { return calc.CDescontoItem(m(a[0] == 0 ? 1 : a[0]), m(a[1]), m(a[2])); },
         [](const A& a) -> Exato {
             // k is the ratio a[1]/a[0] in ten-thousandths, rounded before the multiplication, and
             // must itself fit. A zero a[0] is replaced by 1 on both sides, as the divisor in
             // CPercTotalImposto is, keeping division by zero out of the random draws.
             const Exato k = DivideReferencia(Int128(a[1]) * 10000, a[0] == 0 ? 1 : a[0]);
             if (!CabeEmMoeda(k))
                 return std::nullopt;
             return Arredonda(Vezes(a[2], k), 4);
         }},
        {"CCalcIcmsConsumFinal fcp",
         [&](const A& a) {
             // DefinePartilha is never called on this calc, so the split comes from the a[4]
             // argument, which is the share that Difal models.
             calc.CCalcIcmsConsumFinal(m(a[0]), m(a[1]), m(a[2]), m(a[3]), m(a[4]));
             return calc.xVrFcp;
         },
         [](const A& a) { return Difal(a, 0); }},
        {"CCalcIcmsConsumFinal dest",
         [&](const A& a) {
             calc.CCalcIcmsConsumFinal(m(a[0]), m(a[1]), m(a[2]), m(a[3]), m(a[4]));
             return calc.xVrIcmsPartDest;
         },
         [](const A& a) { return Difal(a, 1); }},
        {"CCalcIcmsConsumFinal rem",
         [&](const A& a) {
             calc.CCalcIcmsConsumFinal(m(a[0]), m(a[1]), m(a[2]), m(a[3]), m(a[4]));
             return calc.xVrIcmsParRem;
         },
         [](const A& a) { return Difal(a, 2); }},
    };
    for (const Formula& f : formulas) {
        SCOPED_TRACE(f.nome);
        // With exigeEstouro true, the draws for each formula must include at least one reference
        // outside the range, so every formula's raise path is exercised.
        ConfereContraReferencia(f.calcula, f.referencia, true);
    }
}
