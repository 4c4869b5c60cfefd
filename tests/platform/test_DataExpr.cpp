/*
 * Tests the row-expression language through DataExpr and AggregateExpr. Each case parses a text,
 * evaluates it against an in-memory row through a FieldResolver callback, and then checks either
 * the result's value and QVariant type or the message of the EDatabaseError thrown. Conditions
 * give three results: a true Bool, a false Bool, or a null QVariant. Matches reduces these to a
 * bool. Helpers build rows keyed by upper-case names, wrap a row in a resolver that throws for an
 * unknown field, and turn errors into message text so tables of cases can share one loop.
 * Parse-time and evaluation-time failures are tested apart, as are the limits on nesting and
 * length.
 */
#include "platform/data/DataExpr.h"

#include "platform/core/Currency.h"
#include "platform/core/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using platform::Currency;
using platform::EDatabaseError;
using platform::data::AggregateExpr;
using platform::data::DataExpr;
using platform::data::FieldResolver;

namespace {

using Row = QHash<QString, QVariant>; // keys upper-cased

// The lambda captures the row by reference, so the row must outlive every call; each test keeps
// its row in a local that lives through its loop. Lookup upper-cases the name it is asked for,
// which is how names written as qtdeQuebra or [Nome Completo] reach the upper-case keys. An
// unknown name throws the same EDatabaseError that the evaluation tests expect.
FieldResolver resolverOf(const Row& row) {
    return [&row](const QString& name) -> QVariant {
        auto it = row.find(name.toUpper());
        if (it == row.end())
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
        return *it;
    };
}

// Wraps a Currency parsed from text so tables can hold exact money values; results of this type
// are compared by Raw() below, not by QVariant equality.
QVariant money(const char* text) {
    return QVariant::fromValue(*Currency::FromString(QString::fromLatin1(text)));
}

// One row holding a value of every kind the expressions meet.
Row sampleRow() {
    // MINIMO and MAXIMO hold the raw ends of the 64-bit range and drive the overflow cases. VAZIO
    // is an invalid QVariant and NULO_INT a typed null; both must behave as NULL.
    return Row{
        {"TIPO", QStringLiteral("GP ")}, // fixed-width column, padded
        {"IMPORTA", QStringLiteral("S")},
        {"QTDEQUEBRA", 3},
        {"COD", qlonglong(5)},
        {"PRECO", money("10.5")},
        {"MINIMO", QVariant::fromValue(Currency::FromRaw(std::numeric_limits<std::int64_t>::min()))},
        {"MAXIMO", QVariant::fromValue(Currency::FromRaw(std::numeric_limits<std::int64_t>::max()))},
        {"CENTAVO", money("0.1")},
        {"VALOR", 0.1},
        {"ATIVO", true},
        {"DATA", QDate(2024, 3, 15)},
        {"MOMENTO", QDateTime(QDate(2024, 3, 15), QTime(10, 30))},
        {"NOME", QStringLiteral("O'Brien")},
        {"NOME COMPLETO", QStringLiteral("Ana Maria")},
        {"VAZIO", QVariant()},
        {"NULO_INT", QVariant(QMetaType(QMetaType::Int))}, // how a database driver hands back a null column
    };
}

// Returns "<no error>" when nothing is thrown, so accepted cases can be checked with the same
// contains() test as refused ones. Exceptions of any other type pass through and fail the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Tri-state result of a condition, written so that a failure prints readably.
const char* truthOf(const QVariant& v) {
    // Null is tested before the type, so a null of any type reads as NULL. Any other non-Bool
    // result, such as the number from "COD + 1", reads as NOT A CONDITION, which matches no
    // expected value.
    if (v.isNull())
        return "NULL";
    if (v.typeId() != QMetaType::Bool)
        return "NOT A CONDITION";
    return v.toBool() ? "TRUE" : "FALSE";
}

struct ConditionCase {
    const char* text;
    const char* expected; // "TRUE", "FALSE" or "NULL"
};

// The padded TIPO 'GP ' equals both 'GP' and 'GP   ', so trailing blanks are ignored, while the
// leading blank in "' GP'" is not, and 'gp' differs because comparison keeps case. AND binds
// tighter than OR: "IMPORTA = 'N' AND COD = 5 OR TIPO = 'GP'" groups as (FALSE AND TRUE) OR TRUE,
// which is TRUE. A NULL operand makes a comparison NULL, yet NULL AND FALSE is FALSE and NULL OR
// TRUE is TRUE.
const ConditionCase conditionCases[] = {
    // blanks, case, padded strings
    {" TIPO = 'GP'", "TRUE"},
    {"IMPORTA='S'", "TRUE"},
    {" qtdeQuebra > 0 ", "TRUE"},
    {"tipo='GP   '", "TRUE"},
    {"TIPO = 'gp'", "FALSE"},
    {"TIPO <> 'GP'", "FALSE"},
    {"TIPO != 'GPX'", "TRUE"},
    {"TIPO < 'GQ' and TIPO >= 'GP'", "TRUE"},
    {"' GP' = 'GP'", "FALSE"},
    {"NOME = 'O''Brien'", "TRUE"},
    {"[NOME COMPLETO] = 'Ana Maria'", "TRUE"},
    {"\"nome completo\" = 'Ana Maria'", "TRUE"},
    // precedence and logic
    {"IMPORTA = 'N' AND COD = 5 OR TIPO = 'GP'", "TRUE"},
    {"IMPORTA = 'N' AND (COD = 5 OR TIPO = 'GP')", "FALSE"},
    {"NOT IMPORTA = 'N' AND COD = 5", "TRUE"},
    {"not (IMPORTA = 'S' or COD = 6)", "FALSE"},
    {"COD = 5 AND NOT COD = 5 OR NOT COD = 5", "FALSE"},
    // nulls: three-valued logic
    {"VAZIO IS NULL", "TRUE"},
    {"vazio is not null", "FALSE"},
    {"NULO_INT IS NULL", "TRUE"},
    {"COD IS NOT NULL", "TRUE"},
    {"VAZIO = 'x'", "NULL"},
    {"VAZIO <> 'x'", "NULL"},
    {"COD = NULL", "NULL"},
    {"NULO_INT > 0", "NULL"},
    {"NOT VAZIO = 'x'", "NULL"},
    {"VAZIO = 'x' AND COD = 6", "FALSE"},
    {"VAZIO = 'x' AND COD = 5", "NULL"},
    {"VAZIO = 'x' OR COD = 5", "TRUE"},
    {"VAZIO = 'x' OR COD = 6", "NULL"},
    // numbers of different kinds
    {"PRECO = 10.5", "TRUE"},
    {"PRECO = 10.50", "TRUE"},
    {"PRECO > 10.4999", "TRUE"},
    {"PRECO < 10.50001", "TRUE"},
    {"PRECO > 10", "TRUE"},
    {"CENTAVO = VALOR", "TRUE"},
    {"VALOR = 0.1", "TRUE"},
    {"COD = 5.0", "TRUE"},
    {"COD < 5.0001", "TRUE"},
    {"COD = '5'", "TRUE"},
    {"PRECO = '10.5'", "TRUE"},
    {"COD = QTDEQUEBRA + 2", "TRUE"},
    {"-COD < -4", "TRUE"},
    {"CENTAVO = 0.05 + 0.05", "TRUE"},
    // arithmetic precedence inside comparisons
    {"COD + QTDEQUEBRA * 2 = 11", "TRUE"},
    {"(COD + QTDEQUEBRA) * 2 = 16", "TRUE"},
    {"COD - QTDEQUEBRA - 1 = 1", "TRUE"},
    {"COD / 2 = 2.5", "TRUE"},
    {"PRECO * QTDEQUEBRA = 31.5", "TRUE"},
    // strings
    {"TRIM(TIPO) + '-' + IMPORTA = 'GP-S'", "TRUE"},
    {"UPPER(NOME) = 'O''BRIEN'", "TRUE"},
    {"LOWER([NOME COMPLETO]) = 'ana maria'", "TRUE"},
    {"SUBSTRING(NOME, 3) = 'Brien'", "TRUE"},
    {"substring(NOME, 3, 2) = 'Br'", "TRUE"},
    {"SUBSTRING(NOME, 0, 2) = 'O'''", "TRUE"},
    {"SUBSTRING(NOME, 20) = ''", "TRUE"},
    {"UPPER(VAZIO) = 'X'", "NULL"},
    // LIKE
    {"NOME LIKE 'O%'", "TRUE"},
    {"NOME LIKE '%rie%'", "TRUE"},
    {"NOME LIKE 'o%'", "FALSE"},
    {"NOME LIKE 'O_Brien'", "TRUE"},
    {"NOME LIKE 'O_Brie'", "FALSE"},
    {"NOME LIKE '%n'", "TRUE"},
    {"NOME LIKE '%%B%n%'", "TRUE"},
    {"NOME LIKE '_'", "FALSE"},
    {"TIPO LIKE 'GP'", "TRUE"},
    {"TIPO LIKE '%P'", "TRUE"},
    {"NOME NOT LIKE 'X%'", "TRUE"},
    {"VAZIO LIKE '%'", "NULL"},
    // IN
    {"TIPO IN ('GO', 'GP', 'GQ')", "TRUE"},
    {"COD IN (1, 2, 3)", "FALSE"},
    {"COD IN (1, 2 + 3)", "TRUE"},
    {"COD NOT IN (1, 2, 3)", "TRUE"},
    {"COD IN (1, NULL)", "NULL"},
    {"COD IN (5, NULL)", "TRUE"},
    {"VAZIO IN ('a')", "NULL"},
    // dates
    {"DATA = '2024-03-15'", "TRUE"},
    {"DATA = '15/03/2024'", "TRUE"},
    {"DATA > '2024-03-14' AND DATA < '16/03/2024'", "TRUE"},
    {"MOMENTO > '2024-03-15'", "TRUE"},
    {"MOMENTO = '2024-03-15 10:30'", "TRUE"},
    {"MOMENTO < '15/03/2024 10:30:01'", "TRUE"},
    {"MOMENTO > DATA", "TRUE"},
    {"DATA + 1 = '2024-03-16'", "TRUE"},
    // booleans
    {"ATIVO = TRUE", "TRUE"},
    {"ATIVO = false", "FALSE"},
    {"ATIVO", "TRUE"},
    {"NOT ATIVO OR COD = 5", "TRUE"},
    // constants
    {"TRUE", "TRUE"},
    {"1 = 1 AND 'a' < 'b'", "TRUE"},
    {"NULL IS NULL", "TRUE"},
};

// Each text is checked twice. Evaluate must give the listed tri-state value, and Matches must be
// true only for TRUE, so a NULL result fails a filter just as FALSE does.
TEST(DataExprTest, ConditionsGiveTrueFalseOrNull) {
    const Row row = sampleRow();
    for (const ConditionCase& c : conditionCases) {
        SCOPED_TRACE(c.text);
        const DataExpr expr = DataExpr::Parse(QString::fromUtf8(c.text));
        const QVariant result = expr.Evaluate(resolverOf(row));
        EXPECT_STREQ(truthOf(result), c.expected);
        EXPECT_EQ(expr.Matches(resolverOf(row)), QByteArray(c.expected) == "TRUE");
    }
}

// The expected QVariant's type is part of the check, so qlonglong(8) and 8.0 are different
// answers.
struct ValueCase {
    const char* text;
    QVariant expected; // its type is checked too
};

// Integers stay qlonglong, while '/' always gives a double, so 10 / 5 is 2.0. Currency mixed with
// any number stays Currency, kept to four places. For example, PRECO / 3 = 10.5 / 3 = 3.5 exactly,
// CENTAVO / 3 = 0.1 / 3 gives 0.0333, and PRECO * 1.1 is exactly 11.55. A date plus or minus an
// integer moves by days: 2024-03-15 - 15 = 2024-02-29 in a leap year. A null operand gives an
// invalid QVariant.
TEST(DataExprTest, ValuesKeepTheirKindAndStayExact) {
    const Row row = sampleRow();
    const ValueCase cases[] = {
        {"COD + QTDEQUEBRA", qlonglong(8)},
        {"7 - 2 * 3", qlonglong(1)},
        {"-QTDEQUEBRA", qlonglong(-3)},
        {"COD / 2", 2.5},
        {"10 / 5", 2.0},
        {"VALOR * 2", 0.2},
        {"COD + 0.5", 5.5},
        {"PRECO + PRECO", money("21")},
        {"PRECO - COD", money("5.5")},
        {"PRECO + 0.0001", money("10.5001")},
        {"PRECO * QTDEQUEBRA", money("31.5")},
        {"PRECO * 1.1", money("11.55")},
        {"PRECO / 3", money("3.5")},
        {"PRECO / 4", money("2.625")},
        {"CENTAVO / 3", money("0.0333")},
        {"PRECO * VALOR", money("1.05")},
        {"-PRECO", money("-10.5")},
        {"-(MINIMO + 0.0001)", money("922337203685477.5807")},
        {"0 - MAXIMO - 0.0001", money("-922337203685477.5808")},
        {"1.25", 1.25},
        {"'a' + 'b' + NOME", QStringLiteral("abO'Brien")},
        {"TRIM('  x  ')", QStringLiteral("x")},
        {"SUBSTRING([NOME COMPLETO], 5, 100)", QStringLiteral("Maria")},
        {"DATA + 20", QDate(2024, 4, 4)},
        {"DATA - 15", QDate(2024, 2, 29)},
        {"DATA - DATA", qlonglong(0)},
        {"MOMENTO + 1", QDateTime(QDate(2024, 3, 16), QTime(10, 30))},
        {"NOME", QStringLiteral("O'Brien")},
        {"COD + VAZIO", QVariant()},
        {"-NULL", QVariant()},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant v = DataExpr::Parse(QString::fromUtf8(c.text)).Evaluate(resolverOf(row));
        // An ASSERT inside the loop ends the whole test at the first type mismatch, so later cases
        // are not reported until it passes.
        ASSERT_EQ(v.typeId(), c.expected.typeId()) << v.typeName();
        // Currency is compared in raw units, which is exact. Doubles such as 10 / 3 use
        // EXPECT_DOUBLE_EQ, which allows a few units in the last place.
        if (c.expected.typeId() == qMetaTypeId<Currency>())
            EXPECT_EQ(qvariant_cast<Currency>(v).Raw(), qvariant_cast<Currency>(c.expected).Raw());
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(v, c.expected);
    }
}

// Values too large for long double to carry every digit.
TEST(DataExprTest, LargeValuesStayExact) {
    const std::int64_t grande = 3074457345618258021;    // 307445734561825.8021
    const Row row{{"BIG", qlonglong(9007199254740993)}, // 2^53 + 1: not a double
                  {"GRANDE", QVariant::fromValue(Currency::FromRaw(grande))}};
    const FieldResolver resolve = resolverOf(row);
    // 2^53 + 1 + 1 must come back as the qlonglong 9007199254740994. A double cannot hold 2^53 +
    // 1, so any trip through double would lose the odd unit.
    EXPECT_EQ(DataExpr::Parse("BIG + 1").Evaluate(resolve), QVariant(qlonglong(9007199254740994)));
    // The result is false because 2^53 + 1 differs from 2^53, which shows the comparison kept BIG
    // as an integer.
    EXPECT_FALSE(DataExpr::Parse("BIG = 9007199254740992").Matches(resolve));
    // Even against a double literal, 2^53 + 1 must compare above 2^53.
    EXPECT_TRUE(DataExpr::Parse("BIG > 9007199254740992.0").Matches(resolve));
    // grande * 3 = 9223372036854774063 in raw units, just under the int64 maximum of
    // 9223372036854775807, so it fits but only if the product is done in integers.
    EXPECT_EQ(qvariant_cast<Currency>(DataExpr::Parse("GRANDE * 3").Evaluate(resolve)).Raw(), grande * 3);
    // 0.0001 is one raw unit, so the raw result is grande * 2 - 1.
    EXPECT_EQ(qvariant_cast<Currency>(DataExpr::Parse("GRANDE + GRANDE - 0.0001").Evaluate(resolve)).Raw(),
              grande * 2 - 1);
    // The literal is one raw unit above GRANDE, and the comparison must still see the difference.
    EXPECT_TRUE(DataExpr::Parse("GRANDE < 307445734561825.8022").Matches(resolve));
}

// The message is a fragment the thrown text must contain, not the whole text.
struct ErrorCase {
    const char* text;
    const char* message; // part of the message
};

// Every case must throw from Parse itself, before any resolver exists, including type errors fixed
// by literals alone, such as "'a' * 2". Positions in messages count from one. In "COD = = 1" the
// second '=' is the seventh character, hence "at position 7".
TEST(DataExprTest, SyntaxErrorsAreReportedAtParse) {
    const ErrorCase cases[] = {
        {"", "empty"},
        {"   ", "empty"},
        {"TIPO =", "incorrectly terminated"},
        {"(TIPO = 'GP'", "incorrectly terminated"},
        {"TIPO = 'GP')", "incorrectly terminated near )"},
        {"TIPO = 'GP' IMPORTA", "incorrectly terminated near IMPORTA"},
        {"COD < 1 < 2", "incorrectly terminated near <"},
        {"TIPO = 'GP", "Unterminated string"},
        {"[NOME COMPLETO = 1", "Unterminated field name"},
        {"[ ] = 1", "Empty field name"},
        {"COD # 1", "Invalid character '#'"},
        {"COD = = 1", "Syntax error in expression near = at position 7"},
        {"COD = AND", "Syntax error"},
        {"COD IS 1", "Syntax error"},
        {"COD NOT 1", "Syntax error"},
        {"COD IN ()", "Syntax error"},
        {"COD IN (1, 2", "incorrectly terminated"},
        {"COD IN 1", "Syntax error"},
        {"FOO(TIPO)", "Unknown function 'FOO'"},
        {"SUBSTRING(TIPO)", "Wrong number of arguments for SUBSTRING"},
        {"UPPER(TIPO, 1)", "Wrong number of arguments for UPPER"},
        {"'a' * 2", "Operation not applicable"},
        {"QTDEQUEBRA * 'a'", "Operation not applicable"},
        {"COD - 'a'", "Operation not applicable"},
        {"TRUE + COD", "Operation not applicable"},
        {"-'a'", "Operation not applicable"},
        {"NOT 'a'", "Operation not applicable"},
        {"COD = 1 AND 'a'", "Operation not applicable"},
        {"NOME LIKE 5", "Operation not applicable"},
        {"UPPER(5)", "Operation not applicable"},
        {"SUBSTRING(NOME, 'a')", "Operation not applicable"},
        {"'a' = TRUE", "Operation not applicable"},
        {"'x' > 5", "Operation not applicable"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString message = errorOf([&] { DataExpr::Parse(QString::fromUtf8(c.text)); });
        // Parse messages are matched without regard to case.
        EXPECT_TRUE(message.contains(QLatin1String(c.message), Qt::CaseInsensitive)) << message.toStdString();
    }
}

// These texts parse, and the error only appears in Evaluate, once field values are known. "NOME >
// 5" quotes the string it could not read as a number. "PRECO / (COD - 5)" finds its zero divisor
// only from COD = 5. "9223372036854775807 + COD" must report overflow rather than wrap around.
TEST(DataExprTest, EvaluationErrorsNameTheProblem) {
    const Row row = sampleRow();
    const ErrorCase cases[] = {
        {"CODIGO = 1", "Field 'CODIGO' not found"},
        {"NOME * 2", "Type mismatch in expression: '*' cannot be applied to string and integer"},
        {"NOME + COD", "Type mismatch"},
        {"ATIVO + 1", "Type mismatch"},
        {"NOME > 5", "'O'Brien' is not a number"},
        {"DATA = 'amanhã'", "'amanhã' is not a date"},
        {"DATA = NOME", "is not a date"},
        {"ATIVO = 1", "cannot compare boolean with integer"},
        {"COD AND ATIVO", "AND needs a condition"},
        {"COD LIKE '5'", "LIKE needs strings"},
        {"UPPER(COD) = '5'", "UPPER needs a string"},
        {"SUBSTRING(NOME, PRECO / 4)", "SUBSTRING needs whole numbers"},
        {"SUBSTRING(NOME, 1, -1)", "negative"},
        {"COD / 0", "Division by zero"},
        {"PRECO / (COD - 5)", "Division by zero"},
        {"9223372036854775807 + COD", "overflow"},
        {"PRECO * 1000000000000000", "overflow"},
        {"MOMENTO - DATA", "Type mismatch"},
        {"DATA - (-9223372036854775807 - 1)", "overflow"},
        {"DATA + 9223372036854775807", "overflow"},
        {"MOMENTO + 9000000000000", "overflow"},
        // the negative end of the 64-bit range has no positive counterpart
        {"-MINIMO", "overflow"},
        {"0 - MINIMO", "overflow"},
        {"MINIMO * -1", "overflow"},
        {"MINIMO / -1", "overflow"},
        {"MAXIMO + 0.0001", "overflow"},
        {"-(0 - 922337203685469.9999 - 7.5809)", "overflow"},
        {"-(-922337203685477.5807 - 0.0001)", "overflow"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const DataExpr expr = DataExpr::Parse(QString::fromUtf8(c.text));
        const QString message = errorOf([&] { expr.Evaluate(resolverOf(row)); });
        // Unlike the parse test, this match is case-sensitive.
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    }
}

// A chain inside each of many parentheses: inner first, each level's chain stacks on the one below it;
// inner last, the chains lie side by side.
QString chainsInParentheses(int levels, int terms, bool innerFirst) {
    // Example: chainsInParentheses(2, 2, true) gives "((COD + COD) + COD) > 0", while with
    // innerFirst false it gives "(COD + (COD + COD)) > 0".
    QString text = QStringLiteral("COD");
    const QString chain = QStringLiteral(" + COD").repeated(terms - 1);
    for (int k = 0; k < levels; ++k)
        text = innerFirst ? u'(' + text + chain + u')' : u'(' + chain.mid(3) + QStringLiteral(" + ") + text + u')';
    return text + QStringLiteral(" > 0");
}

// An empty message means the text must be accepted. Limits hold on parenthesis depth, on
// unary-operator runs, on total length, and on tree depth. 999 ANDs followed by 500 ORs are
// accepted, while 501 ORs are refused.
TEST(DataExprTest, DeepOrLongTextsAreRefusedAtParseNotByTheStack) {
    const Row row = sampleRow();
    struct Case {
        QString text;
        const char* message; // empty: accepted
    } casos[] = {
        {QString(10000, u'(') + "1" + QString(10000, u')') + " = 1", "nested too deeply"},
        {QString(150, u'(') + "1" + QString(150, u')') + " = 1", ""},
        {QString(5000, u'-') + "1 = 1", "nested too deeply"},
        {QStringLiteral("NOT ").repeated(5000) + "ATIVO", "nested too deeply"},
        {"COD" + QStringLiteral(" + COD").repeated(20000) + " > 0", "too long"},
        {"COD" + QStringLiteral(" + COD").repeated(900) + " > 0", ""},
        {"ATIVO" + QStringLiteral(" OR ATIVO").repeated(20000), "too long"},
        // The tree built is bounded too, not only the text's nesting.
        {chainsInParentheses(35, 1000, true), "nested too deeply"},
        {chainsInParentheses(5, 1000, false), ""},
        {"COD" + QStringLiteral(" * COD").repeated(999) + QStringLiteral(" + COD").repeated(999) + " > 0",
         "nested too deeply"},
        {"ATIVO" + QStringLiteral(" AND ATIVO").repeated(999) + QStringLiteral(" OR ATIVO").repeated(500), ""},
        {"ATIVO" + QStringLiteral(" AND ATIVO").repeated(999) + QStringLiteral(" OR ATIVO").repeated(501),
         "nested too deeply"},
    };
    for (const Case& c : casos) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        // Accepted texts are also evaluated against the sample row, so they pass only if
        // evaluation throws nothing.
        const QString message = errorOf([&] { DataExpr::Parse(c.text).Evaluate(resolverOf(row)); });
        // An empty expected message becomes "<no error>", the marker errorOf returns when nothing
        // was thrown.
        EXPECT_TRUE(message.contains(QString::fromUtf8(*c.message ? c.message : "<no error>")))
            << message.toStdString();
    }
}

// Matches on an expression that yields a number throws instead of returning false.
TEST(DataExprTest, MatchesRequiresACondition) {
    const Row row = sampleRow();
    const QString message = errorOf([&] { DataExpr::Parse("COD + 1").Matches(resolverOf(row)); });
    EXPECT_TRUE(message.contains(QLatin1String("must give a condition"))) << message.toStdString();
}

// Each distinct field is listed once, upper-cased, in order of first appearance, including names
// inside function arguments and IN lists. An expression without fields gives an empty list.
TEST(DataExprTest, FieldNamesAreListedOnceUpperCased) {
    const DataExpr expr =
        DataExpr::Parse("tipo = 'GP' AND (Tipo LIKE 'G%' OR UPPER([Nome Completo]) IN (importa, 'X')) AND cod > 0");
    EXPECT_EQ(expr.FieldNames(), (QStringList{"TIPO", "NOME COMPLETO", "IMPORTA", "COD"}));
    EXPECT_TRUE(DataExpr::Parse("1 + 2 = 3").FieldNames().isEmpty());
}

// The resolver sees each name as written, without its brackets and without upper-casing, once for
// each place it appears.
TEST(DataExprTest, ResolverReceivesTheNameAsWrittenOncePerReference) {
    QStringList asked;
    const FieldResolver resolve = [&asked](const QString& name) -> QVariant {
        asked << name;
        return 1;
    };
    DataExpr::Parse("qtdeQuebra > 0 AND [Nome Completo] IS NOT NULL").Evaluate(resolve);
    EXPECT_EQ(asked, (QStringList{"qtdeQuebra", "Nome Completo"}));
}

TEST(DataExprTest, EmptyAndCopiedExpressions) {
    const Row row = sampleRow();
    // A default-constructed DataExpr is empty. It matches every row and evaluates to a null
    // QVariant.
    const DataExpr empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Matches(resolverOf(row)));
    EXPECT_TRUE(empty.Evaluate(resolverOf(row)).isNull());

    DataExpr copy;
    {
        const DataExpr original = DataExpr::Parse("DATA = '15/03/2024' AND TIPO = 'GP'");
        // The original is destroyed at the end of the block, so the copy must keep its own text
        // and working expression.
        copy = original;
    }
    EXPECT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.Text(), QStringLiteral("DATA = '15/03/2024' AND TIPO = 'GP'"));
    EXPECT_TRUE(copy.Matches(resolverOf(row)));
}

// ----------------------------------------------------------------------------------------------------------------

std::vector<Row> aggregateRows() {
    // Nulls are spread so that each aggregate skips different rows. Row 3 lacks QTD and DATA, row
    // 4 lacks PRECO, and OBS is null in rows 2 and 4. "Bia " keeps its trailing blank.
    return {
        {{"QTD", 2}, {"PRECO", money("1.10")}, {"NOME", "Carla"}, {"DATA", QDate(2024, 1, 5)}, {"OBS", "a"}},
        {{"QTD", 3}, {"PRECO", money("2.25")}, {"NOME", "Ana"}, {"DATA", QDate(2023, 12, 1)}, {"OBS", QVariant()}},
        {{"QTD", QVariant()}, {"PRECO", money("0.0001")}, {"NOME", "Bia "}, {"DATA", QVariant()}, {"OBS", "b"}},
        {{"QTD", 5}, {"PRECO", QVariant()}, {"NOME", "Bia"}, {"DATA", QDate(2024, 2, 1)}, {"OBS", QVariant()}},
    };
}

// Evaluate receives the row count and a callback that builds a resolver for row i. Each resolver
// captures rows[i] by reference, so the vector must outlive the call.
QVariant aggregate(const char* text, const std::vector<Row>& rows) {
    return AggregateExpr::Parse(QString::fromUtf8(text)).Evaluate(static_cast<int>(rows.size()), [&rows](int i) {
        return resolverOf(rows[static_cast<std::size_t>(i)]);
    });
}

// Worked numbers: SUM(PRECO) = 1.10 + 2.25 + 0.0001 = 3.3501. sum(PRECO * QTD) = 2.2 + 6.75 =
// 8.95, since rows 3 and 4 each have a null operand. avg(QTD) = (2 + 3 + 5) / 3. AVG(PRECO) =
// 3.3501 / 3, which gives 1.1167 as Currency. count(OBS) counts only its two non-null values.
TEST(AggregateExprTest, AggregatesIgnoreNulls) {
    const std::vector<Row> rows = aggregateRows();
    const ValueCase cases[] = {
        {"count(*)", qlonglong(4)},
        {"COUNT(QTD)", qlonglong(3)},
        {"count(OBS)", qlonglong(2)},
        {"sum(QTD)", qlonglong(10)},
        {" Sum ( qtd * 2 ) ", qlonglong(20)},
        {"SUM(PRECO)", money("3.3501")},
        {"sum(PRECO * QTD)", money("8.95")},
        {"avg(QTD)", 10.0 / 3},
        {"AVG(PRECO)", money("1.1167")},
        {"min(QTD)", qlonglong(2)},
        {"max(PRECO)", money("2.25")},
        {"MIN(NOME)", QStringLiteral("Ana")},
        {"max(NOME)", QStringLiteral("Carla")},
        {"min(DATA)", QDate(2023, 12, 1)},
        {"max(DATA)", QDate(2024, 2, 1)},
        {"max(OBS)", QStringLiteral("b")},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant v = aggregate(c.text, rows);
        ASSERT_EQ(v.typeId(), c.expected.typeId()) << v.typeName();
        if (c.expected.typeId() == qMetaTypeId<Currency>())
            EXPECT_EQ(qvariant_cast<Currency>(v).Raw(), qvariant_cast<Currency>(c.expected).Raw());
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(v, c.expected);
    }
}

// Over no rows or only null values, sum, min, max and avg give an invalid QVariant, and count(QTD)
// gives 0. count(*) counts rows whatever their values hold, giving 2 for the two all-null rows.
TEST(AggregateExprTest, EmptyOrAllNullSetsGiveNullExceptCount) {
    const std::vector<Row> none;
    const std::vector<Row> allNull = {{{"QTD", QVariant()}}, {{"QTD", QVariant()}}};
    for (const char* text : {"sum(QTD)", "min(QTD)", "max(QTD)", "avg(QTD)"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(aggregate(text, none).isValid());
        EXPECT_FALSE(aggregate(text, allNull).isValid());
    }
    EXPECT_EQ(aggregate("count(QTD)", none), QVariant(qlonglong(0)));
    EXPECT_EQ(aggregate("count(QTD)", allNull), QVariant(qlonglong(0)));
    EXPECT_EQ(aggregate("count(*)", none), QVariant(qlonglong(0)));
    EXPECT_EQ(aggregate("count(*)", allNull), QVariant(qlonglong(2)));
}

// The text must be a single aggregate call and nothing more, and only count accepts *. A wrong
// value type, such as sum over strings, is detected only at evaluation, and the message names the
// type found.
TEST(AggregateExprTest, BadTextsAndValuesAreErrors) {
    const ErrorCase parseCases[] = {
        {"total(QTD)", "Invalid aggregate expression 'total(QTD)'"},
        {"QTD", "Invalid aggregate expression"},
        {"sum QTD", "Syntax error"},
        {"sum(QTD", "incorrectly terminated"},
        {"sum(*)", "only count takes *"},
        {"sum(QTD) + 1", "incorrectly terminated near +"},
        {"count(*) x", "incorrectly terminated near x"},
        {"sum()", "Syntax error"},
        {"", "Invalid aggregate expression"},
    };
    for (const ErrorCase& c : parseCases) {
        SCOPED_TRACE(c.text);
        const QString message = errorOf([&] { AggregateExpr::Parse(QString::fromUtf8(c.text)); });
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
    const std::vector<Row> rows = aggregateRows();
    const ErrorCase evalCases[] = {
        {"sum(NOME)", "SUM needs numbers, found string"},
        {"avg(DATA)", "AVG needs numbers, found date"},
        {"sum(FALTA)", "Field 'FALTA' not found"},
    };
    for (const ErrorCase& c : evalCases) {
        SCOPED_TRACE(c.text);
        const QString message = errorOf([&] { aggregate(c.text, rows); });
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
}

} // namespace
