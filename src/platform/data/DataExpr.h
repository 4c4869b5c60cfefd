#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace platform::data {

// Resolves a field name (any case) to its current value; throws EDatabaseError("Field 'X' not found") if unknown.
// The name is passed as it is written in the expression text.
using FieldResolver = std::function<QVariant(const QString& fieldName)>;

// Filter and value expressions of the client dataset.
//
// Language: field names (letters, digits, underscore; any case; [bracketed] or "quoted" names may hold blanks),
// string literals in single quotes ('' is an embedded quote), integers and decimals with '.', TRUE, FALSE, NULL;
// comparisons = <> != < > <= >=; AND, OR, NOT; IS [NOT] NULL; [NOT] LIKE with % and _ (case-sensitive);
// [NOT] IN (a, b, ...); arithmetic + - * / with unary minus; + also joins strings; functions UPPER, LOWER, TRIM,
// SUBSTRING(x, start[, len]) with a 1-based start (a start below 1 counts as 1).
// Precedence, loosest first: OR, AND, NOT, comparisons, + -, * /, unary minus.
//
// Values are QVariants of int/qlonglong/double/QString/QDate/QDateTime/bool/platform::Currency; a null QVariant is
// NULL. Results: integers come back as qlonglong, decimals as double, money as platform::Currency.
// - Arithmetic: integers stay 64-bit (an overflow is an error; division gives a double). Currency +/- Currency,
//   integer or a decimal literal of at most four places is exact; Currency * integer is exact; any other formula
//   with a Currency operand is evaluated in long double and stored back as Currency (ties to even). A date plus or
//   minus an integer moves it by days; a date minus a date is the number of days between them.
// - Comparisons: numbers by value (exact between integers, Currency and short decimal literals); strings
//   case-sensitively, with trailing blanks insignificant, since fixed-width columns come back padded ('GP ' = 'GP');
//   LIKE ignores trailing blanks of both sides for the same reason. Dates and date-times compare by wall-clock
//   value; a string compared with a date is read as yyyy-MM-dd or dd/MM/yyyy (optionally followed by HH:mm[:ss]).
//   A string compared with a number is read as a number. Booleans compare with TRUE/FALSE.
// - NULL: any comparison or arithmetic with NULL (including "= NULL") gives NULL; AND/OR use three-valued logic;
//   a filter passes a row only when its condition is TRUE.
// - Errors: a syntax error, or an operation that cannot apply to the literals it is written with ('a' * 2), is an
//   EDatabaseError at Parse; a type mismatch found in a row's values, a division by zero or an overflow is an
//   EDatabaseError at Evaluate. Negating the most negative value of 64 bits is an overflow.
// - Limits: up to 200 levels of parentheses, NOT and signs; up to 1000 operators in a row; and a tree at most 1500
//   levels deep, where a chain of operators is one level per operator ("(A + B + C) * D" is four levels deep).
//   Beyond any of them Parse throws EDatabaseError "Filter expression nested too deeply" or "... too long".
class DataExpr {
public:
    // An empty expression: Evaluate answers NULL and Matches answers true (an absent filter passes every row).
    DataExpr();

    // Parses a filter or value expression; throws platform::EDatabaseError with a clear message on a syntax error.
    static DataExpr Parse(const QString& text);

    QVariant Evaluate(const FieldResolver& resolve) const; // value of the expression for one row
    // Filter use: true/false; a null result is false; a result that is not a condition (COD + 1) is an error.
    bool Matches(const FieldResolver& resolve) const;
    QStringList FieldNames() const; // names referenced (upper-cased, each once), in order
    bool IsEmpty() const;
    QString Text() const;

private:
    struct Impl;
    explicit DataExpr(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> m_impl;
    friend class AggregateExpr;
};

// Aggregate expression "sum(EXPR)", "min(..)", "max(..)", "avg(..)", "count(..)" or "count(*)"; case-insensitive.
class AggregateExpr {
public:
    enum class Function { Sum, Min, Max, Avg, Count };

    static AggregateExpr Parse(const QString& text); // throws EDatabaseError on a bad text

    // Evaluates over rows: rowCount rows, resolverFor(i) gives the resolver of row i. Nulls are ignored by
    // sum/min/max/avg/count(expr); an empty set (or all nulls) gives a null QVariant, except count which gives 0
    // (a qlonglong). Sum and avg take numbers only and follow the arithmetic of DataExpr (Currency stays Currency,
    // integers stay integers; the average of integers is a double, of Currency a Currency). Min and max take any
    // comparable values and answer the value found (integers as qlonglong).
    QVariant Evaluate(int rowCount, const std::function<FieldResolver(int row)>& resolverFor) const;

    // A sum, average or count kept as rows change one at a time (created by NewRunning).
    struct Running;
    static std::shared_ptr<Running> NewRunning();
    // Evaluate, also leaving in running what Move needs to follow the rows from here.
    QVariant Evaluate(int rowCount, const std::function<FieldResolver(int row)>& resolverFor, Running& running) const;
    // One row changed: before resolves its old values (null: the row is new), after its new ones (null: the row
    // is gone). Answers the result over the rows as they are now, the one Evaluate would give, moved by that row's
    // part alone; nothing when that cannot be done exactly (min and max, parts that are not all integers or all
    // Currency, an overflow on the way), and then the rows must be evaluated again.
    std::optional<QVariant> Move(Running& running, const FieldResolver* before, const FieldResolver* after) const;

    Function Kind() const { return m_function; }
    bool CountsAllRows() const { return m_countAll; } // count(*)
    QStringList FieldNames() const { return m_argument.FieldNames(); }

private:
    Function m_function = Function::Count;
    bool m_countAll = false;
    DataExpr m_argument;
};

} // namespace platform::data
