/*
 * Checks Currency, a signed 64-bit count of ten-thousandths, at and around both ends of its range.
 * It covers parsing text with round-half-to-even, and refusal of anything out of range or
 * malformed. It covers formatting with four decimals or with the fewest needed, and arithmetic and
 * conversions that raise platform::Exception instead of wrapping. It also checks the same limits
 * when values pass through dataset fields. The first three tests use Currency alone;
 * CurrencyStored uses DataFixture's database, and the last test builds an in-memory dataset of its
 * own.
 */
#include "DataFixture.h"

#include "platform/core/Currency.h"
#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

using platform::Currency;

namespace {

// Raw ends of the range: since one raw unit is 0.0001, MaxRaw reads as 922337203685477.5807 and
// MinRaw as -922337203685477.5808.
constexpr std::int64_t MaxRaw = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MinRaw = std::numeric_limits<std::int64_t>::min();

} // namespace

// Parsing keeps four decimals and rounds the rest to even on a tie: "1.23455" is 12345.5 raw units
// and becomes 12346, while "922337203685477.58075" ties at one past MaxRaw and is refused rather
// than clamped. A comma is taken as the decimal point, a leading plus, leading zeros and "-0" are
// accepted, and any other trailing character refuses the text.
TEST(CurrencyTest, TextsAreReadExactlyUpToBothEndsOfTheRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> raw; // nothing: refused
    } cases[] = {
        {"922337203685477.5807", MaxRaw},
        {"-922337203685477.5808", MinRaw},
        {"+922337203685477.5807", MaxRaw},
        {"922337203685470", 9223372036854700000},
        {"-922337203685477", -9223372036854770000},
        {"922337203685477,58074", MaxRaw},
        {"-922337203685477.58085", MinRaw}, // a tie goes to the even neighbour, which is the minimum
        {"0000000000000000000000012.5", 125000},
        {"-0", 0},
        {"1.23455", 12346},
        {"1.234550001", 12346},
        {"922337203685477.5808", std::nullopt},
        {"-922337203685477.5809", std::nullopt},
        {"922337203685477.58075", std::nullopt}, // rounds up to one past the maximum
        {"922337203685478", std::nullopt},
        {"-922337203685478", std::nullopt},
        {"99999999999999999999999999999999", std::nullopt},
        {"99999999999999999999999999999999x", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Currency> got = Currency::FromString(QString::fromLatin1(c.text));
        // Presence is asserted first so that the dereference of c.raw below never runs for a
        // refused case.
        ASSERT_EQ(got.has_value(), c.raw.has_value());
        if (got) {
            EXPECT_EQ(got->Raw(), *c.raw);
        }
    }
}

// ToString always writes four decimals, while ToPlainString drops trailing zeros and then the
// point, so 123400 gives "12.34" and 0 gives "0". MinRaw + 8 ends in .5800 and shows that trimming
// at the negative end.
TEST(CurrencyTest, TextsOfEveryValueIncludingTheMinimum) {
    struct Case {
        std::int64_t raw;
        const char* text;
        const char* plain;
    } cases[] = {
        {MinRaw, "-922337203685477.5808", "-922337203685477.5808"},
        {MaxRaw, "922337203685477.5807", "922337203685477.5807"},
        {MinRaw + 8, "-922337203685477.5800", "-922337203685477.58"},
        {-1, "-0.0001", "-0.0001"},
        {0, "0.0000", "0"},
        {123400, "12.3400", "12.34"},
        {-70000, "-7.0000", "-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Currency value = Currency::FromRaw(c.raw);
        EXPECT_EQ(value.ToString(), QLatin1String(c.text));
        EXPECT_EQ(value.ToPlainString(), QLatin1String(c.plain));
        // Every case must read back through FromString as an equal value, the minimum included.
        EXPECT_EQ(Currency::FromString(value.ToString()), value) << "the text reads back as the same value";
    }
}

// Each lambda in the first list must throw platform::Exception with the given message and never
// return a wrapped value; the second list holds results right at the ends, which must still
// succeed. FromInt takes whole units, so 922337203685478 times 10000 is past MaxRaw, while
// -922337203685477 gives -9223372036854770000.
TEST(CurrencyTest, ResultsOutsideTheRangeRaiseInsteadOfWrapping) {
    const Currency maximo = Currency::FromRaw(MaxRaw);
    const Currency minimo = Currency::FromRaw(MinRaw);
    const Currency centesimo = Currency::FromRaw(1);
    std::pair<const char*, std::function<Currency()>> fora[] = {
        {"-minimum", [&] { return -minimo; }},
        {"maximum + 0.0001", [&] { return maximo + centesimo; }},
        {"minimum - 0.0001", [&] { return minimo - centesimo; }},
        {"0 - minimum", [&] { return Currency() - minimo; }},
        {"+= past the maximum", [&] { return Currency(maximo) += centesimo; }},
        {"-= past the minimum", [&] { return Currency(minimo) -= centesimo; }},
        {"FromInt past the maximum", [] { return Currency::FromInt(922337203685478); }},
        {"FromInt of the 64-bit minimum", [] { return Currency::FromInt(MinRaw); }},
        {"FromLongDouble 1e16", [] { return Currency::FromLongDouble(1e16L); }},
        {"FromLongDouble -1e16", [] { return Currency::FromLongDouble(-1e16L); }},
        {"FromLongDouble NaN", [] { return Currency::FromLongDouble(std::numeric_limits<long double>::quiet_NaN()); }},
        {"FromLongDouble infinity",
         [] { return Currency::FromLongDouble(std::numeric_limits<long double>::infinity()); }},
    };
    for (auto& [nome, calcula] : fora) {
        SCOPED_TRACE(nome);
        try {
            const Currency c = calcula();
            // Reaching this line means the operation returned a value instead of raising.
            ADD_FAILURE() << "gave " << c.ToString().toStdString();
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Valor fora do intervalo permitido para moeda."));
        }
    }

    std::pair<const char*, std::function<Currency()>> dentro[] = {
        {"-maximum", [&] { return -maximo; }},
        {"minimum + maximum", [&] { return minimo + maximo; }},
        {"maximum - maximum", [&] { return maximo - maximo; }},
        {"FromInt of the most negative whole", [] { return Currency::FromInt(-922337203685477); }},
        {"FromLongDouble of a whole near the end", [] { return Currency::FromLongDouble(-922337203685477.0L); }},
    };
    // Expected raws in the order of dentro: negating MaxRaw gives MinRaw + 1, and MinRaw + MaxRaw
    // is -1.
    const std::int64_t esperado[] = {MinRaw + 1, -1, 0, -9223372036854770000, -9223372036854770000};
    for (std::size_t i = 0; i < std::size(dentro); ++i) {
        SCOPED_TRACE(dentro[i].first);
        EXPECT_EQ(dentro[i].second().Raw(), esperado[i]);
    }
}

class CurrencyStored : public DataFixture {};

// A NUMERIC(18,4) column holds the whole range; its ends are read and shown like any other value.
TEST_F(CurrencyStored, TheEndsOfANumericColumnAreReadAndShown) {
    db.exec(QStringLiteral("insert into T_PEDIDO (NR, CLIENTE) values (1, 'A')"));
    // The SQL expression evaluates to the minimum, -922337203685477.5808.
    db.exec(QStringLiteral("insert into T_PEDIDO_ITEM (NR, ITEM, PRODUTO, VALOR) values "
                           "(1, 1, 'MIN', -922337203685477.5807 - 0.0001)"));
    db.exec(QStringLiteral("insert into T_PEDIDO_ITEM (NR, ITEM, PRODUTO, VALOR) values "
                           "(1, 2, 'MAX', 922337203685477.5807)"));
    auto c = chain(QStringLiteral("select PRODUTO, VALOR from T_PEDIDO_ITEM order by ITEM"));
    platform::data::TClientDataSet& cds = c->cds;
    cds.Open();
    cds.First();
    struct Case {
        std::int64_t raw;
        const char* shown;
    } cases[] = {
        {MinRaw, "-922337203685477,5808"},
        {MaxRaw, "922337203685477,5807"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        ASSERT_FALSE(cds.Eof());
        EXPECT_EQ(cds.FieldByName("VALOR").AsCurrency().Raw(), k.raw);
        // The field's AsString uses a comma as the decimal separator, unlike Currency::ToString.
        EXPECT_EQ(cds.FieldByName("VALOR").AsString(), QLatin1String(k.shown));
        cds.Next();
    }

    // A number past the range is refused by the field like a text that is no number.
    cds.First();
    // Editing the first row, which holds the minimum, lets the check after the loop see that no
    // refused value replaced it.
    cds.Edit();
    // Past the range in each way: too large, too negative, NaN, and a whole number one past the
    // largest whole.
    const QVariant refused[] = {QVariant(1e30), QVariant(-1e16), QVariant(std::nan("")),
                                QVariant(qlonglong(922337203685478))};
    for (const QVariant& v : refused) {
        SCOPED_TRACE(v.toString().toStdString());
        try {
            cds.FieldByName("VALOR").SetValue(v);
            ADD_FAILURE() << "stored " << cds.FieldByName("VALOR").AsCurrency().ToString().toStdString();
        } catch (const platform::EDatabaseError& e) {
            EXPECT_TRUE(e.Message().endsWith(QLatin1String("is not a valid BCD value"))) << e.what();
        }
    }
    // After every refusal the field still holds the minimum, and Cancel then discards the edit.
    EXPECT_EQ(cds.FieldByName("VALOR").AsCurrency().Raw(), MinRaw);
    cds.Cancel();
}

// A field of fewer decimals rounds half away from zero, as the database does; near the ends of the range
// that can lead outside it.
TEST(CurrencyTest, RoundingToAFieldsScaleStaysInTheRange) {
    using platform::data::TFieldType;
    platform::data::TClientDataSet cds(QStringLiteral("cdsEscalas"));
    for (int scale : {1, 2, 3})
        cds.FieldDefs.push_back(
            platform::data::fieldDef(QStringLiteral("S%1").arg(scale), TFieldType::ftFMTBcd, 0, 18, scale));
    cds.CreateDataSet();
    cds.Append();
    // Worked: MaxRaw ends in .5807, which to two decimals is .58 (raw ...5800) and is stored. To
    // one decimal it is .6 and to three .581, both past MaxRaw and so refused. MaxRaw - 5 ends in
    // .5802 and rounds to .580, and -1.2345 to one decimal is -1.2, raw -12000.
    struct Case {
        const char* field;
        std::int64_t raw;
        std::optional<std::int64_t> stored; // nothing: refused
    } cases[] = {
        {"S2", MaxRaw, 9223372036854775800},
        {"S2", MinRaw, -9223372036854775800},
        {"S1", MaxRaw, std::nullopt},
        {"S1", MinRaw, std::nullopt},
        {"S3", MaxRaw, std::nullopt},
        {"S3", MinRaw, std::nullopt},
        {"S3", MaxRaw - 5, 9223372036854775800},
        {"S1", -12345, -12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.raw));
        platform::data::TField& field = cds.FieldByName(QLatin1String(c.field));
        // Clearing first makes the IsNull check below show that a refused value left the field
        // empty, not holding a value from an earlier case.
        field.Clear();
        if (c.stored) {
            field.SetAsCurrency(Currency::FromRaw(c.raw));
            EXPECT_EQ(field.AsCurrency().Raw(), *c.stored);
        } else {
            EXPECT_THROW(field.SetAsCurrency(Currency::FromRaw(c.raw)), platform::Exception);
            EXPECT_TRUE(field.IsNull());
        }
    }
    cds.Cancel();
}
