#pragma once

#include "platform/core/Currency.h"
#include "platform/core/Errors.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <limits>

// Exact arithmetic on the scaled Currency integers, shared by the sales calculations: products and quotients
// are taken on __int128 and stored back with a range check; nothing goes through floating point.
namespace CalculoExato {

using Int128 = __int128;

constexpr Int128 Pow10(int n) {
    Int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Products of the scaled values: 10^4 for one Currency, so a percentage of an amount is raw x raw / 10^6.
constexpr Int128 Scale4 = Pow10(4);
constexpr Int128 Scale6 = Pow10(6);

[[noreturn]] inline void ForaDoIntervalo() {
    throw platform::Exception(QStringLiteral("Valor fora do intervalo permitido para moeda."));
}

[[noreturn]] inline void DivisaoPorZero() {
    throw platform::Exception(QStringLiteral("Divisão por zero."));
}

inline Int128 Mul(Int128 a, Int128 b) {
    Int128 r;
    if (__builtin_mul_overflow(a, b, &r))
        ForaDoIntervalo();
    return r;
}

inline platform::Currency ToCurrency(Int128 raw) {
    if (raw > std::numeric_limits<std::int64_t>::max() || raw < std::numeric_limits<std::int64_t>::min())
        ForaDoIntervalo();
    return platform::Currency::FromRaw(static_cast<std::int64_t>(raw));
}

// num / den to the nearest integer, ties to the even neighbour, for operands within 64 bits.
inline std::int64_t DivideArredondando64(std::int64_t num, std::int64_t den) {
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    if (r < 0)
        r = -r;
    const std::uint64_t dobro = std::uint64_t(r) * 2;
    const std::uint64_t divisor = den < 0 ? -std::uint64_t(den) : std::uint64_t(den);
    if (dobro > divisor || (dobro == divisor && q % 2 != 0))
        q += (num < 0) != (den < 0) ? -1 : 1;
    return q;
}

// num / den to the nearest integer, ties to the even neighbour.
inline Int128 DivideArredondando(Int128 num, Int128 den) {
    if (den == 0)
        DivisaoPorZero();
    constexpr Int128 Menor = std::numeric_limits<std::int64_t>::min() + 1;
    constexpr Int128 Maior = std::numeric_limits<std::int64_t>::max();
    // Most amounts fit 64 bits, where division is several times faster.
    if (num >= Menor && num <= Maior && den >= Menor && den <= Maior)
        return DivideArredondando64(std::int64_t(num), std::int64_t(den));
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Int128 q = num / den;
    Int128 r = num % den;
    if (r < 0)
        r = -r;
    const int sentido = num < 0 ? -1 : 1;
    if (2 * r > den || (2 * r == den && q % 2 != 0))
        q += sentido;
    return q;
}

// a x b to the ten-thousandth, ties to the even neighbour.
inline platform::Currency Multiplica(platform::Currency a, platform::Currency b) {
    return ToCurrency(DivideArredondando(Mul(a.Raw(), b.Raw()), Scale4));
}

// Amounts added up; a total outside the Currency range is an error.
inline platform::Currency Soma(std::initializer_list<platform::Currency> parcelas) {
    std::int64_t total = 0;
    for (platform::Currency p : parcelas)
        if (__builtin_add_overflow(total, p.Raw(), &total))
            ForaDoIntervalo();
    return platform::Currency::FromRaw(total);
}

// Raw units of one step of n decimals (n >= 0); 1 from four decimals on.
inline Int128 Unidade(int n) {
    if (n < 0)
        throw platform::Exception(QStringLiteral("Número de casas decimais inválido: %1.").arg(n));
    return n >= 4 ? 1 : Pow10(4 - n);
}

} // namespace CalculoExato
