/*
 * Parses and evaluates filter and aggregate expressions over the fields of a row. Text is split
 * into tokens, and a recursive-descent Parser builds a tree of Node objects; each node whose
 * operands are all literals is folded into a LiteralNode, nesting and operator chains are bounded,
 * and field names met on the way are recorded in upper case. Evaluation walks the tree with a
 * Context whose FieldResolver turns a field name into a QVariant; fromVariant maps that into the
 * internal Value, and toVariant maps the result back out. Null propagates through arithmetic and
 * comparison, AND and OR use three-valued logic, and Money and short decimals are added exactly as
 * counts of ten-thousandths. AggregateExpr reuses the parser for its argument and keeps a Running
 * state that Move can update for one changed row instead of making a full pass.
 */
#include "platform/data/DataExpr.h"

#include "platform/core/Currency.h"
#include "platform/core/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace platform::data {

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Values

enum class Kind { Null, Bool, Int, Double, Money, String, Date, DateTime };

// Declared ahead because Value points at it, while LiteralInfo itself holds Values.
struct LiteralInfo;

// One value during evaluation. Money and exact decimals are counts of ten-thousandths.
struct Value {
    // Selects which of the other members carry meaning, and only those are read: i for Int, raw
    // for Money, d (and raw when exact) for Double.
    Kind kind = Kind::Null;
    bool b = false;
    qint64 i = 0;
    double d = 0;
    qint64 raw = 0;     // Money; a Double with exact set holds its value here too
    bool exact = false; // a Double written with at most four decimals
    QString s;
    QDate date;
    QDateTime dateTime;
    const LiteralInfo* info = nullptr; // a String literal: its text already read as a date and as a number

    bool isNull() const { return kind == Kind::Null; }
    // Money and both forms of Double count as numbers; a String never does, even when its text
    // reads as one, so callers convert it with numberOf first.
    bool isNumber() const { return kind == Kind::Int || kind == Kind::Double || kind == Kind::Money; }
    bool isTemporal() const { return kind == Kind::Date || kind == Kind::DateTime; }

    static Value boolean(bool v) {
        Value r;
        r.kind = Kind::Bool;
        r.b = v;
        return r;
    }
    static Value integer(qint64 v) {
        Value r;
        r.kind = Kind::Int;
        r.i = v;
        return r;
    }
    static Value real(double v) {
        Value r;
        r.kind = Kind::Double;
        r.d = v;
        return r;
    }
    // Both forms are kept: d for arithmetic that has to leave exactness, raw for exact sums; with
    // ten-thousandths, raw 12345 gives d 1.2345.
    static Value exactDecimal(qint64 raw) {
        Value r;
        r.kind = Kind::Double;
        r.d = static_cast<double>(raw) / static_cast<double>(Currency::Scale);
        r.raw = raw;
        r.exact = true;
        return r;
    }
    // Only raw is set and d stays 0, so code reading a Money value must use raw, as isZero and
    // asLongDouble do.
    static Value money(qint64 raw) {
        Value r;
        r.kind = Kind::Money;
        r.raw = raw;
        return r;
    }
    static Value string(QString v) {
        Value r;
        r.kind = Kind::String;
        r.s = std::move(v);
        return r;
    }
    static Value fromDate(QDate v) {
        Value r;
        r.kind = Kind::Date;
        r.date = v;
        return r;
    }
    static Value fromDateTime(QDateTime v) {
        Value r;
        r.kind = Kind::DateTime;
        r.dateTime = std::move(v);
        return r;
    }
};

// A date or a date and time, compared by wall-clock value.
struct Moment {
    // A bare date is given the time 00:00 by readMoment and by momentOf, so a date compares equal
    // to the same day at midnight.
    QDate date;
    QTime time;
};

// Filled once when a string literal is built, so comparing that literal with a date or a number on
// every row does not read the text again; either part is empty when the text does not read that
// way.
struct LiteralInfo {
    std::optional<Moment> moment;
    std::optional<Value> number;
};

// The names appear only in error messages.
QString kindName(const Value& v) {
    switch (v.kind) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Bool:
        return QStringLiteral("boolean");
    case Kind::Int:
        return QStringLiteral("integer");
    case Kind::Double:
        return QStringLiteral("decimal");
    case Kind::Money:
        return QStringLiteral("currency");
    case Kind::String:
        return QStringLiteral("string");
    case Kind::Date:
        return QStringLiteral("date");
    case Kind::DateTime:
        return QStringLiteral("date-time");
    }
    return {};
}

// A type error; while parsing it becomes "Operation not applicable" for an operation on literals.
class TypeMismatch : public EDatabaseError {
public:
    // The detail is kept apart from the full message so that fold can rewrap it as "Operation not
    // applicable: " followed by the detail.
    explicit TypeMismatch(const QString& detail)
        : EDatabaseError(QStringLiteral("Type mismatch in expression: ") + detail), m_detail(detail) {}
    const QString& Detail() const { return m_detail; }

private:
    QString m_detail;
};

[[noreturn]] void typeMismatch(const QString& detail) {
    throw TypeMismatch(detail);
}

[[noreturn]] void overflow() {
    throw EDatabaseError(QStringLiteral("Arithmetic overflow in expression"));
}

// A null variant, and an invalid date or date-time, become Null. Currency is tested before the
// switch because its type id comes from qMetaTypeId at run time and is not one of the fixed
// QMetaType cases.
Value fromVariant(const QVariant& v) {
    if (v.isNull())
        return {};
    static const int currencyType = qMetaTypeId<Currency>();
    const int type = v.typeId();
    if (type == currencyType)
        return Value::money(qvariant_cast<Currency>(v).Raw());
    switch (type) {
    case QMetaType::Bool:
        return Value::boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Value::integer(v.toLongLong());
    // A value above qint64's maximum cannot be an Int, so it becomes an inexact Double; 2^63 reads
    // as 9.223372036854775808e18.
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return Value::real(static_cast<double>(u));
        return Value::integer(static_cast<qint64>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::real(v.toDouble());
    case QMetaType::QString:
    case QMetaType::QChar:
        return Value::string(v.toString());
    // Byte arrays are read as UTF-8 text.
    case QMetaType::QByteArray:
        return Value::string(QString::fromUtf8(v.toByteArray()));
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? Value::fromDate(d) : Value();
    }
    case QMetaType::QDateTime: {
        QDateTime dt = v.toDateTime();
        return dt.isValid() ? Value::fromDateTime(std::move(dt)) : Value();
    }
    // Any other type, such as a list or a map, raises TypeMismatch.
    default:
        typeMismatch(QStringLiteral("a value of type %1 cannot be used").arg(QString::fromLatin1(v.typeName())));
    }
}

// Int leaves as qlonglong and Money as Currency, so the caller sees the kind the expression
// produced; an exact Double leaves only its d.
QVariant toVariant(const Value& v) {
    switch (v.kind) {
    case Kind::Null:
        return {};
    case Kind::Bool:
        return QVariant(v.b);
    case Kind::Int:
        return QVariant(static_cast<qlonglong>(v.i));
    case Kind::Double:
        return QVariant(v.d);
    case Kind::Money:
        return QVariant::fromValue(Currency::FromRaw(v.raw));
    case Kind::String:
        return QVariant(v.s);
    case Kind::Date:
        return QVariant(v.date);
    case Kind::DateTime:
        return QVariant(v.dateTime);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------------
// Reading texts as numbers and dates

bool isDigit(QChar c) {
    // Accepts only ASCII 0 to 9, unlike QChar::isDigit, which accepts decimal digits of any
    // script.
    return c >= u'0' && c <= u'9';
}

// Reads [sign] digits [. digits]: an integer when it has no point and fits 64 bits, else a decimal (exact when
// it has at most four significant decimals).
std::optional<Value> readNumber(QStringView text) {
    // Surrounding blanks are ignored, so " 12 " reads as 12.
    QStringView t = text.trimmed();
    qsizetype pos = 0;
    if (pos < t.size() && (t[pos] == u'-' || t[pos] == u'+'))
        ++pos;
    qsizetype digits = 0;
    qsizetype point = -1;
    // Checks the shape before converting: one point is allowed (a second one fails as a
    // non-digit), and there is no exponent, so "1e5" is not a number here.
    for (qsizetype k = pos; k < t.size(); ++k) {
        if (t[k] == u'.' && point < 0)
            point = k;
        else if (isDigit(t[k]))
            ++digits;
        else
            return std::nullopt;
    }
    // A sign or a point alone, such as "-" or ".", has no digits and is not a number.
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    // Without a point, a value too large for 64 bits fails toLongLong and falls through to a
    // Double; "99999999999999999999" becomes about 1e20, inexact.
    if (point < 0) {
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            return Value::integer(n);
    }
    const double d = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Trailing zeros after the point do not count: "1.50000" has one significant decimal and so is
    // exact.
    qsizetype lastSignificant = t.size() - 1;
    while (point >= 0 && lastSignificant > point && t[lastSignificant] == u'0')
        --lastSignificant;
    const qsizetype decimals = point < 0 ? 0 : lastSignificant - point;
    // Currency::FromString has the last word on fitting; when it refuses, the value stays an
    // inexact Double. "2.5" becomes raw 25000.
    if (decimals <= 4) {
        if (auto c = Currency::FromString(t.toString()))
            return Value::exactDecimal(c->Raw());
    }
    return Value::real(d);
}

std::optional<Moment> readMoment(QStringView text) {
    const QString t = text.trimmed().toString();
    // Both date forms are exactly ten characters long, so shorter text cannot be a date.
    if (t.size() < 10)
        return std::nullopt;
    const QString datePart = t.left(10);
    // The ISO order is tried first, then day/month/year with slashes; any other form is not a
    // date.
    QDate date = QDate::fromString(datePart, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(datePart, QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid())
        return std::nullopt;
    // A bare date is taken at midnight, the same moment momentOf gives a Date value.
    if (t.size() == 10)
        return Moment{date, QTime(0, 0)};
    // One blank or a 'T' separates date and time; any further blanks before the time are trimmed
    // away.
    if (t[10] != u' ' && t[10] != u'T')
        return std::nullopt;
    const QString timePart = t.mid(11).trimmed();
    // The longest format is tried first and the first one QTime accepts wins, so seconds and
    // milliseconds are optional but minutes are not.
    for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(timePart, QLatin1String(format));
        if (time.isValid())
            return Moment{date, time};
    }
    return std::nullopt;
}

// A text may read both ways or neither; momentOf and numberOf, which each need one form, raise
// only when that form is missing.
LiteralInfo readLiteral(const QString& text) {
    return LiteralInfo{readMoment(text), readNumber(text)};
}

// ---------------------------------------------------------------------------------------------------------------
// Comparison

template <typename T> int order(const T& a, const T& b) {
    return (a > b) - (a < b);
}

// The value in ten-thousandths, when it has an exact one.
bool scaled(const Value& v, __int128& out) {
    switch (v.kind) {
    case Kind::Int:
        out = static_cast<__int128>(v.i) * Currency::Scale;
        return true;
    case Kind::Money:
        out = v.raw;
        return true;
    case Kind::Double:
        out = v.raw;
        return v.exact;
    default:
        return false;
    }
}

// Int against Int compares directly. When both sides have an exact ten-thousandths form, the
// counts are compared, so Int 2 equals Money 2.0000 and an exact 1.5 is less than Money 1.5001.
int compareNumbers(const Value& a, const Value& b) {
    if (a.kind == Kind::Int && b.kind == Kind::Int)
        return order(a.i, b.i);
    __int128 sa = 0;
    __int128 sb = 0;
    if (scaled(a, sa) && scaled(b, sb))
        return order(sa, sb);
    // One side is a double without an exact form: Currency is taken at its nearest double, so that a Currency
    // 0.1 equals a double 0.1; integers and doubles are exact in long double.
    auto approx = [](const Value& v) -> long double {
        switch (v.kind) {
        case Kind::Int:
            return static_cast<long double>(v.i);
        case Kind::Money:
            return static_cast<double>(v.raw) / static_cast<double>(Currency::Scale);
        default:
            return v.d;
        }
    };
    return order(approx(a), approx(b));
}

// Only spaces at the end are dropped, as in a padded char column; tabs and leading blanks stay
// significant.
QStringView withoutTrailingBlanks(QStringView s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

// A plain code-unit comparison, case-sensitive and not locale-aware: "abc " equals "abc", but "a"
// is greater than "B".
int compareStrings(const QString& a, const QString& b) {
    const int c = withoutTrailingBlanks(a).compare(withoutTrailingBlanks(b), Qt::CaseSensitive);
    return (c > 0) - (c < 0);
}

// A String side uses its literal's preread moment when it has one; otherwise, as with a string
// from a field, the text is read now. Text that is not a date raises TypeMismatch.
Moment momentOf(const Value& v) {
    switch (v.kind) {
    case Kind::Date:
        return {v.date, QTime(0, 0)};
    case Kind::DateTime:
        return {v.dateTime.date(), v.dateTime.time()};
    default: {
        std::optional<Moment> m = v.info ? v.info->moment : readMoment(v.s);
        if (!m)
            typeMismatch(QStringLiteral("'%1' is not a date").arg(v.s));
        return *m;
    }
    }
}

// Compares the date first, then the time; the midnight time of a Date value makes it equal to a
// DateTime at 00:00 on the same day.
int compareMoments(const Moment& a, const Moment& b) {
    if (a.date != b.date)
        return a.date < b.date ? -1 : 1;
    return a.time == b.time ? 0 : (a.time < b.time ? -1 : 1);
}

// Works as momentOf does, but for numbers: "12" against an Int compares as 12, while "abc" raises.
Value numberOf(const Value& stringValue) {
    std::optional<Value> n = stringValue.info ? stringValue.info->number : readNumber(stringValue.s);
    if (!n)
        typeMismatch(QStringLiteral("'%1' is not a number").arg(stringValue.s));
    return *n;
}

// Orders two non-null values; throws TypeMismatch when they cannot be compared.
int compareValues(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b);
    if (a.kind == Kind::String && b.kind == Kind::String)
        return compareStrings(a.s, b.s);
    // A date on either side pulls a String side into a date comparison before the number rules are
    // tried, so a date against '5' raises "is not a date" instead of comparing numerically.
    if ((a.isTemporal() && (b.isTemporal() || b.kind == Kind::String)) || (b.isTemporal() && a.kind == Kind::String))
        return compareMoments(momentOf(a), momentOf(b));
    if (a.isNumber() && b.kind == Kind::String)
        return compareNumbers(a, numberOf(b));
    if (a.kind == Kind::String && b.isNumber())
        return compareNumbers(numberOf(a), b);
    // Booleans order false before true; any other pair, such as a number with a date, raises.
    if (a.kind == Kind::Bool && b.kind == Kind::Bool)
        return order(a.b, b.b);
    typeMismatch(QStringLiteral("cannot compare %1 with %2").arg(kindName(a), kindName(b)));
}

// ---------------------------------------------------------------------------------------------------------------
// Arithmetic

long double asLongDouble(const Value& v) {
    switch (v.kind) {
    case Kind::Int:
        return static_cast<long double>(v.i);
    case Kind::Money:
        return static_cast<long double>(v.raw) / Currency::Scale;
    default:
        return v.exact ? static_cast<long double>(v.raw) / Currency::Scale : static_cast<long double>(v.d);
    }
}

// The value in ten-thousandths as a 64-bit count, when it has an exact one that fits.
bool exactRaw(const Value& v, qint64& out) {
    __int128 s = 0;
    if (!scaled(v, s) || s > std::numeric_limits<qint64>::max() || s < std::numeric_limits<qint64>::min())
        return false;
    out = static_cast<qint64>(s);
    return true;
}

Value moneyFrom(long double x) {
    // The largest Money is qint64's maximum in ten-thousandths, about 9.22e14; anything at or
    // beyond it, and NaN (which fails the negated test), raises overflow before conversion.
    const long double limit = 9.2233720368547758e18L / Currency::Scale;
    if (!(std::fabs(x) < limit))
        overflow();
    return Value::money(Currency::FromLongDouble(x).Raw());
}

QChar opChar(char op) {
    return QChar::fromLatin1(op);
}

[[noreturn]] void notApplicable(char op, const Value& a, const Value& b) {
    typeMismatch(QStringLiteral("'%1' cannot be applied to %2 and %3").arg(opChar(op)).arg(kindName(a), kindName(b)));
}

// Date minus Date gives the days between them as an Int. Otherwise one side must be a date and the
// other an Int count of days, and only date minus days is allowed: days minus date raises.
Value addTemporal(char op, const Value& a, const Value& b) {
    if (op == '-' && a.kind == Kind::Date && b.kind == Kind::Date)
        return Value::integer(b.date.daysTo(a.date));
    const Value* when = a.isTemporal() ? &a : &b;
    const Value* days = a.isTemporal() ? &b : &a;
    if (days->kind != Kind::Int || (op == '-' && when != &a))
        notApplicable(op, a, b);
    // Negating qint64's minimum would overflow, so that value is refused here.
    if (op == '-' && days->i == std::numeric_limits<qint64>::min())
        overflow();
    const qint64 n = op == '-' ? -days->i : days->i;
    // Beyond the calendar's range the result is no date.
    if (when->kind == Kind::Date) {
        const QDate d = when->date.addDays(n);
        // addDays beyond QDate's range gives an invalid date or a different day count, and the
        // daysTo check catches both: adding 5 must give daysTo equal to 5.
        if (!d.isValid() || when->date.daysTo(d) != n)
            overflow();
        return Value::fromDate(d);
    }
    // A DateTime keeps its time of day; only the count of days is checked, on the dates.
    const QDateTime t = when->dateTime.addDays(n);
    if (!t.isValid() || when->dateTime.date().daysTo(t.date()) != n)
        overflow();
    return Value::fromDateTime(t);
}

// Takes one of three paths: Int with Int, checked in 64 bits; both exact in ten-thousandths, added
// as counts; anything else in long double. Money on either side keeps the result Money: Int 2 +
// Money 1.5 is raw 20000 + 15000 = 35000, Money 3.5.
Value addNumbers(char op, const Value& a, const Value& b) {
    if (a.kind == Kind::Int && b.kind == Kind::Int) {
        qint64 r = 0;
        if (op == '+' ? __builtin_add_overflow(a.i, b.i, &r) : __builtin_sub_overflow(a.i, b.i, &r))
            overflow();
        return Value::integer(r);
    }
    const bool money = a.kind == Kind::Money || b.kind == Kind::Money;
    qint64 ra = 0;
    qint64 rb = 0;
    if (exactRaw(a, ra) && exactRaw(b, rb)) {
        qint64 r = 0;
        if (op == '+' ? __builtin_add_overflow(ra, rb, &r) : __builtin_sub_overflow(ra, rb, &r))
            overflow();
        return money ? Value::money(r) : Value::exactDecimal(r);
    }
    const long double x = op == '+' ? asLongDouble(a) + asLongDouble(b) : asLongDouble(a) - asLongDouble(b);
    // An inexact Double with Money still gives Money, rounded by moneyFrom; without Money the
    // result is an inexact Double.
    return money ? moneyFrom(x) : Value::real(static_cast<double>(x));
}

// Reads d for both forms of Double; exactDecimal fills d from raw, so an exact 0 is caught too.
bool isZero(const Value& v) {
    switch (v.kind) {
    case Kind::Int:
        return v.i == 0;
    case Kind::Money:
        return v.raw == 0;
    default:
        return v.d == 0;
    }
}

// Null on either side gives Null before any type check, so NULL + 'x' is Null and not an error.
// '+' joins two strings, but a string with a number raises even under '+'.
Value arithmetic(char op, const Value& a, const Value& b) {
    if (a.isNull() || b.isNull())
        return {};
    if (op == '+' && a.kind == Kind::String && b.kind == Kind::String)
        return Value::string(a.s + b.s);
    // Dates are handled before the number check because a temporal side is never a number; '*' or
    // '/' with a date reaches notApplicable.
    if ((op == '+' || op == '-') && (a.isTemporal() || b.isTemporal()))
        return addTemporal(op, a, b);
    if (!a.isNumber() || !b.isNumber())
        notApplicable(op, a, b);
    if (op == '+' || op == '-')
        return addNumbers(op, a, b);
    const bool money = a.kind == Kind::Money || b.kind == Kind::Money;
    if (op == '*') {
        if (a.kind == Kind::Int && b.kind == Kind::Int) {
            qint64 r = 0;
            if (__builtin_mul_overflow(a.i, b.i, &r))
                overflow();
            return Value::integer(r);
        }
        // Money times Int multiplies the raw count exactly: Money 1.25 (raw 12500) times 3 gives
        // raw 37500.
        if ((a.kind == Kind::Money && b.kind == Kind::Int) || (a.kind == Kind::Int && b.kind == Kind::Money)) {
            qint64 r = 0;
            if (__builtin_mul_overflow(a.kind == Kind::Money ? a.raw : b.raw, a.kind == Kind::Int ? a.i : b.i, &r))
                overflow();
            return Value::money(r);
        }
        // Other products, Money times an exact decimal among them, go through long double, so
        // Money 1.5 * 1.5 gives 2.25 through Currency::FromLongDouble.
        const long double x = asLongDouble(a) * asLongDouble(b);
        return money ? moneyFrom(x) : Value::real(static_cast<double>(x));
    }
    // Division always goes through long double, even Int by Int, so 7 / 2 gives a Double 3.5, not
    // 3.
    if (isZero(b))
        throw EDatabaseError(QStringLiteral("Division by zero in expression"));
    const long double x = asLongDouble(a) / asLongDouble(b);
    return money ? moneyFrom(x) : Value::real(static_cast<double>(x));
}

// Each exact form refuses qint64's minimum, whose negation has no 64-bit value; Null stays Null.
Value negate(const Value& v) {
    switch (v.kind) {
    case Kind::Null:
        return {};
    case Kind::Int:
        if (v.i == std::numeric_limits<qint64>::min())
            overflow();
        return Value::integer(-v.i);
    case Kind::Double:
        if (!v.exact)
            return Value::real(-v.d);
        if (v.raw == std::numeric_limits<qint64>::min())
            overflow();
        return Value::exactDecimal(-v.raw);
    case Kind::Money:
        if (v.raw == std::numeric_limits<qint64>::min())
            overflow();
        return Value::money(-v.raw);
    default:
        typeMismatch(QStringLiteral("'-' cannot be applied to %1").arg(kindName(v)));
    }
}

// Case-sensitive LIKE: % is any run of characters, _ is one character.
bool likeMatch(QStringView text, QStringView pattern) {
    // A greedy scan that backtracks to the last '%': on a mismatch, the text position after that
    // '%' moves one further and matching resumes. 'abc' against 'a%c': 'a' matches, '%' is
    // recorded, 'b' fails against 'c', the retry from 'c' matches, and the pattern ends with the
    // text. There is no escape character.
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == u'_' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // A trailing '%' may match nothing, so 'ab' matches 'ab%'.
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

// ---------------------------------------------------------------------------------------------------------------
// Syntax tree

struct Context {
    // Null while constants are folded; FieldNode raises "not found" when it is null or holds no
    // function.
    const FieldResolver* resolve = nullptr;
};

class Node;
using NodePtr = std::unique_ptr<Node>;

class Node {
public:
    virtual ~Node() = default;
    virtual Value eval(const Context& ctx) const = 0;
    virtual const Value* literal() const { return nullptr; }
    // True when every operand is a literal, so the node can be evaluated once while parsing.
    virtual bool constant() const { return false; }
    // Levels from this node down to its deepest leaf: how deep evaluating (and freeing) it recurses.
    int depth() const { return m_depth; }

protected:
    // Each operation node calls this for every operand in its constructor, so the depth is known
    // as soon as the node exists and fold can check it.
    void over(const NodePtr& operand) { m_depth = std::max(m_depth, operand->m_depth + 1); }

private:
    int m_depth = 1;
};

bool isLiteral(const NodePtr& n) {
    return n->literal() != nullptr;
}

class LiteralNode : public Node {
public:
    explicit LiteralNode(Value v) : m_value(std::move(v)) {
        // A copied Value may carry an info pointer into another node, so it is cleared; for a
        // string it is pointed at this node's own m_info, and the copies eval hands out keep that
        // pointer while the tree lives.
        m_value.info = nullptr;
        if (m_value.kind == Kind::String) {
            m_info = readLiteral(m_value.s);
            m_value.info = &m_info;
        }
    }
    Value eval(const Context&) const override { return m_value; }
    const Value* literal() const override { return &m_value; }

private:
    Value m_value;
    LiteralInfo m_info;
};

class FieldNode : public Node {
public:
    explicit FieldNode(QString name) : m_name(std::move(name)) {}
    // The resolver is asked again on each evaluation; the name is passed as written, not
    // upper-cased.
    Value eval(const Context& ctx) const override {
        if (!ctx.resolve || !*ctx.resolve)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(m_name));
        return fromVariant((*ctx.resolve)(m_name));
    }

private:
    QString m_name;
};

class NegateNode : public Node {
public:
    explicit NegateNode(NodePtr operand) : m_operand(std::move(operand)) { over(m_operand); }
    Value eval(const Context& ctx) const override { return negate(m_operand->eval(ctx)); }
    bool constant() const override { return isLiteral(m_operand); }

private:
    NodePtr m_operand;
};

class ArithmeticNode : public Node {
public:
    ArithmeticNode(char op, NodePtr left, NodePtr right)
        : m_op(op), m_left(std::move(left)), m_right(std::move(right)) {
        over(m_left);
        over(m_right);
    }
    Value eval(const Context& ctx) const override {
        // Both sides are always evaluated, left first, even when one of them turns out Null.
        const Value a = m_left->eval(ctx);
        const Value b = m_right->eval(ctx);
        return arithmetic(m_op, a, b);
    }
    bool constant() const override { return isLiteral(m_left) && isLiteral(m_right); }

private:
    char m_op;
    NodePtr m_left;
    NodePtr m_right;
};

enum class CompareOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

class CompareNode : public Node {
public:
    CompareNode(CompareOp op, NodePtr left, NodePtr right)
        : m_op(op), m_left(std::move(left)), m_right(std::move(right)) {
        over(m_left);
        over(m_right);
    }
    Value eval(const Context& ctx) const override {
        const Value a = m_left->eval(ctx);
        const Value b = m_right->eval(ctx);
        // Null on either side gives Null (unknown) rather than false, so 'X = NULL' never holds;
        // IS NULL is the test for it.
        if (a.isNull() || b.isNull())
            return {};
        const int c = compareValues(a, b);
        switch (m_op) {
        case CompareOp::Equal:
            return Value::boolean(c == 0);
        case CompareOp::NotEqual:
            return Value::boolean(c != 0);
        case CompareOp::Less:
            return Value::boolean(c < 0);
        case CompareOp::Greater:
            return Value::boolean(c > 0);
        case CompareOp::LessEqual:
            return Value::boolean(c <= 0);
        case CompareOp::GreaterEqual:
            return Value::boolean(c >= 0);
        }
        return {};
    }
    bool constant() const override { return isLiteral(m_left) && isLiteral(m_right); }

private:
    CompareOp m_op;
    NodePtr m_left;
    NodePtr m_right;
};

// Accepts only Bool and Null, so a number is never read as true or false.
const Value& requireCondition(const Value& v, const char* op) {
    if (v.kind != Kind::Bool && v.kind != Kind::Null)
        typeMismatch(QStringLiteral("%1 needs a condition, found %2").arg(QLatin1String(op), kindName(v)));
    return v;
}

class NotNode : public Node {
public:
    explicit NotNode(NodePtr operand) : m_operand(std::move(operand)) { over(m_operand); }
    Value eval(const Context& ctx) const override {
        const Value v = m_operand->eval(ctx);
        requireCondition(v, "NOT");
        return v.isNull() ? Value() : Value::boolean(!v.b);
    }
    bool constant() const override { return isLiteral(m_operand); }

private:
    NodePtr m_operand;
};

// AND / OR with three-valued logic; the right side is skipped once the left decides.
class LogicNode : public Node {
public:
    LogicNode(bool isAnd, NodePtr left, NodePtr right)
        : m_isAnd(isAnd), m_left(std::move(left)), m_right(std::move(right)) {
        over(m_left);
        over(m_right);
    }
    Value eval(const Context& ctx) const override {
        const char* name = m_isAnd ? "AND" : "OR";
        const bool decisive = !m_isAnd; // false decides AND, true decides OR
        const Value a = m_left->eval(ctx);
        requireCondition(a, name);
        if (a.kind == Kind::Bool && a.b == decisive)
            return a;
        const Value b = m_right->eval(ctx);
        requireCondition(b, name);
        if (b.kind == Kind::Bool && b.b == decisive)
            return b;
        // Neither side decided: the result is Null if either side is unknown, else the
        // non-deciding value. TRUE AND NULL gives Null; TRUE AND TRUE gives true.
        if (a.isNull() || b.isNull())
            return {};
        return Value::boolean(!decisive);
    }
    bool constant() const override { return isLiteral(m_left) && isLiteral(m_right); }

private:
    bool m_isAnd;
    NodePtr m_left;
    NodePtr m_right;
};

class IsNullNode : public Node {
public:
    IsNullNode(NodePtr operand, bool negated) : m_operand(std::move(operand)), m_negated(negated) { over(m_operand); }
    // Never Null itself: the result is always a Bool.
    Value eval(const Context& ctx) const override { return Value::boolean(m_operand->eval(ctx).isNull() != m_negated); }
    bool constant() const override { return isLiteral(m_operand); }

private:
    NodePtr m_operand;
    bool m_negated;
};

class LikeNode : public Node {
public:
    LikeNode(NodePtr value, NodePtr pattern, bool negated)
        : m_value(std::move(value)), m_pattern(std::move(pattern)), m_negated(negated) {
        over(m_value);
        over(m_pattern);
    }
    Value eval(const Context& ctx) const override {
        const Value v = m_value->eval(ctx);
        const Value p = m_pattern->eval(ctx);
        if (v.isNull() || p.isNull())
            return {};
        if (v.kind != Kind::String || p.kind != Kind::String)
            typeMismatch(QStringLiteral("LIKE needs strings, not %1 and %2").arg(kindName(v), kindName(p)));
        // Trailing spaces are dropped from both value and pattern, as '=' drops them, so 'ab '
        // LIKE 'ab' holds.
        return Value::boolean(likeMatch(withoutTrailingBlanks(v.s), withoutTrailingBlanks(p.s)) != m_negated);
    }
    bool constant() const override { return isLiteral(m_value) && isLiteral(m_pattern); }

private:
    NodePtr m_value;
    NodePtr m_pattern;
    bool m_negated;
};

class InNode : public Node {
public:
    InNode(NodePtr value, std::vector<NodePtr> items, bool negated)
        : m_value(std::move(value)), m_items(std::move(items)), m_negated(negated) {
        over(m_value);
        for (const NodePtr& item : m_items)
            over(item);
    }
    // Items are tried in order and the first equal one ends the scan; a Null item matters only
    // when no item matches, and then the result is Null. 2 IN (1, NULL) gives Null and 2 IN (2,
    // NULL) gives true. An item of an incomparable kind raises before any later item is tried.
    Value eval(const Context& ctx) const override {
        const Value v = m_value->eval(ctx);
        if (v.isNull())
            return {};
        bool sawNull = false;
        for (const NodePtr& item : m_items) {
            const Value candidate = item->eval(ctx);
            if (candidate.isNull())
                sawNull = true;
            else if (compareValues(v, candidate) == 0)
                return Value::boolean(!m_negated);
        }
        return sawNull ? Value() : Value::boolean(m_negated);
    }
    bool constant() const override {
        return isLiteral(m_value) && std::all_of(m_items.begin(), m_items.end(), isLiteral);
    }

private:
    NodePtr m_value;
    std::vector<NodePtr> m_items;
    bool m_negated;
};

enum class Func { Upper, Lower, Trim, Substring };

// Accepts an Int, or a Money or exact decimal with no fraction: 3.0 reads as 3, while 2.5 raises,
// as does an inexact decimal.
qint64 integerArgument(const Value& v) {
    if (v.kind == Kind::Int)
        return v.i;
    if ((v.kind == Kind::Money || (v.kind == Kind::Double && v.exact)) && v.raw % Currency::Scale == 0)
        return v.raw / Currency::Scale;
    typeMismatch(QStringLiteral("SUBSTRING needs whole numbers for start and length, found %1").arg(kindName(v)));
}

class FunctionNode : public Node {
public:
    FunctionNode(Func f, QString name, std::vector<NodePtr> args)
        : m_func(f), m_name(std::move(name)), m_args(std::move(args)) {
        for (const NodePtr& arg : m_args)
            over(arg);
    }
    Value eval(const Context& ctx) const override {
        // The string argument is checked first; a Null string gives Null without evaluating start
        // or length.
        const Value text = m_args[0]->eval(ctx);
        if (text.isNull())
            return {};
        if (text.kind != Kind::String)
            typeMismatch(QStringLiteral("%1 needs a string, found %2").arg(m_name, kindName(text)));
        switch (m_func) {
        case Func::Upper:
            return Value::string(text.s.toUpper());
        case Func::Lower:
            return Value::string(text.s.toLower());
        case Func::Trim:
            return Value::string(text.s.trimmed());
        case Func::Substring:
            break;
        }
        const Value startValue = m_args[1]->eval(ctx);
        if (startValue.isNull())
            return {};
        // Positions count from 1, and a start below 1 is raised to 1 without shortening the
        // length: SUBSTRING('abc', 0, 2) gives 'ab'.
        const qint64 start = std::max<qint64>(integerArgument(startValue), 1);
        // -1 makes QString::mid take the rest of the text.
        qint64 length = -1;
        if (m_args.size() > 2) {
            const Value lengthValue = m_args[2]->eval(ctx);
            if (lengthValue.isNull())
                return {};
            length = integerArgument(lengthValue);
            if (length < 0)
                throw EDatabaseError(QStringLiteral("SUBSTRING length cannot be negative"));
        }
        // A start beyond the end gives empty text, so mid below only ever starts inside the text.
        if (start > text.s.size())
            return Value::string(QStringLiteral(""));
        return Value::string(text.s.mid(start - 1, length));
    }
    bool constant() const override { return std::all_of(m_args.begin(), m_args.end(), isLiteral); }

private:
    Func m_func;
    QString m_name;
    std::vector<NodePtr> m_args;
};

// ---------------------------------------------------------------------------------------------------------------
// Tokens

enum class Tok { Name, QuotedName, String, Number, Op, LParen, RParen, Comma, End };

struct Token {
    Tok type = Tok::End;
    QString text;  // as written (a name, the unquoted string, an operator)
    QString upper; // Name only
    // Set only for a Number token, by readNumber during tokenizing.
    Value number;
    int pos = 0; // 1-based
};

// Shows a token in error messages as it was written, with its quotes or brackets put back.
QString describe(const Token& t) {
    switch (t.type) {
    case Tok::String:
        return QLatin1Char('\'') + t.text + QLatin1Char('\'');
    case Tok::QuotedName:
        return QLatin1Char('[') + t.text + QLatin1Char(']');
    default:
        return t.text;
    }
}

// Always ends the list with one End token whose pos is one past the last character, so the parser
// can peek at End without a bounds check.
std::vector<Token> tokenize(const QString& src) {
    std::vector<Token> tokens;
    const qsizetype n = src.size();
    qsizetype k = 0;
    while (true) {
        while (k < n && src[k].isSpace())
            ++k;
        Token tok;
        tok.pos = static_cast<int>(k + 1);
        if (k >= n) {
            tokens.push_back(tok);
            return tokens;
        }
        const QChar c = src[k];
        // A name starts with a letter or underscore and may then hold digits; keywords are told
        // apart later through upper.
        if (c.isLetter() || c == u'_') {
            const qsizetype start = k;
            while (k < n && (src[k].isLetterOrNumber() || src[k] == u'_'))
                ++k;
            tok.type = Tok::Name;
            tok.text = src.mid(start, k - start);
            tok.upper = tok.text.toUpper();
        } else if (isDigit(c) || (c == u'.' && k + 1 < n && isDigit(src[k + 1]))) {
            const qsizetype start = k;
            while (k < n && isDigit(src[k]))
                ++k;
            if (k < n && src[k] == u'.') {
                ++k;
                while (k < n && isDigit(src[k]))
                    ++k;
            }
            tok.type = Tok::Number;
            tok.text = src.mid(start, k - start);
            // The scanned text holds digits and at most one point, with no sign, which is the
            // shape readNumber checks for.
            tok.number = *readNumber(tok.text);
        } else if (c == u'\'') {
            QString text;
            ++k;
            while (true) {
                if (k >= n)
                    throw EDatabaseError(QStringLiteral("Unterminated string starting at position %1").arg(tok.pos));
                // A doubled quote inside a string stands for one quote: 'it''s' reads as it's.
                if (src[k] == u'\'') {
                    if (k + 1 < n && src[k + 1] == u'\'') {
                        text += u'\'';
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                text += src[k++];
            }
            tok.type = Tok::String;
            tok.text = text;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            const qsizetype end = src.indexOf(close, k + 1);
            if (end < 0)
                throw EDatabaseError(QStringLiteral("Unterminated field name starting at position %1").arg(tok.pos));
            tok.type = Tok::QuotedName;
            tok.text = src.mid(k + 1, end - k - 1).trimmed();
            if (tok.text.isEmpty())
                throw EDatabaseError(QStringLiteral("Empty field name at position %1").arg(tok.pos));
            k = end + 1;
        } else {
            const QChar next = k + 1 < n ? src[k + 1] : QChar();
            tok.type = Tok::Op;
            // Two-character operators are tried before single ones, so '<=' is not read as '<'
            // followed by '='; a '!' alone is an invalid character.
            if ((c == u'<' && (next == u'=' || next == u'>')) || (c == u'>' && next == u'=') ||
                (c == u'!' && next == u'=')) {
                tok.text = src.mid(k, 2);
                k += 2;
            } else if (c == u'=' || c == u'<' || c == u'>' || c == u'+' || c == u'-' || c == u'*' || c == u'/') {
                tok.text = c;
                ++k;
            } else if (c == u'(' || c == u')' || c == u',') {
                tok.type = c == u'(' ? Tok::LParen : (c == u')' ? Tok::RParen : Tok::Comma);
                tok.text = c;
                ++k;
            } else {
                throw EDatabaseError(
                    QStringLiteral("Invalid character '%1' in expression at position %2").arg(c).arg(tok.pos));
            }
        }
        tokens.push_back(std::move(tok));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Parser

bool isReserved(const QString& upper) {
    static const QStringList words = {QStringLiteral("AND"), QStringLiteral("OR"),   QStringLiteral("NOT"),
                                      QStringLiteral("IS"),  QStringLiteral("LIKE"), QStringLiteral("IN")};
    return words.contains(upper);
}

// Deepest nesting of parentheses, NOT and signs in the text, longest chain of one operator, and deepest
// tree built. Parsing recurses on the nesting; evaluating and freeing the tree recurse on its depth, which a
// chain inside each of many parentheses makes far greater than either (a chain is a left-leaning tree: a
// chain of 1000 terms inside each of 35 parentheses is 35000 levels deep). Each is bounded before it can
// exhaust the stack.
constexpr int MaxNesting = 200;
constexpr int MaxChain = 1000;
constexpr int MaxDepth = 1500;

[[noreturn]] void nestedTooDeeply(int limit) {
    throw EDatabaseError(QStringLiteral("Filter expression nested too deeply (more than %1 levels)").arg(limit));
}

// Recursive descent, lowest precedence first: OR, AND, NOT, comparison, + and -, * and /, unary
// sign, primary. Each level parses its operands by calling the next one down.
class Parser {
public:
    explicit Parser(const QString& text) : m_tokens(tokenize(text)) {}

    // One level deeper for as long as it lives.
    class Nivel {
    public:
        // The nesting count goes up on entry and down in the destructor, even when parsing throws,
        // so it counts exactly the levels that are active.
        explicit Nivel(Parser& p) : m_p(p) {
            if (++m_p.m_depth > MaxNesting)
                nestedTooDeeply(MaxNesting);
        }
        ~Nivel() { --m_p.m_depth; }
        Nivel(const Nivel&) = delete;
        Nivel& operator=(const Nivel&) = delete;

    private:
        Parser& m_p;
    };

    // Counts the operators of one chain; every call of a chain level starts its own count, so a
    // chain inside parentheses has a fresh limit.
    static void countLink(int& links) {
        if (++links > MaxChain)
            throw EDatabaseError(
                QStringLiteral("Filter expression too long (more than %1 operators in a row)").arg(MaxChain));
    }

    NodePtr parseWhole() {
        NodePtr root = parseOr();
        expectEnd();
        return root;
    }

    const Token& peek() const { return m_tokens[m_pos]; }
    // Never moves past the End token: a take at End returns End again and leaves the position
    // where it is.
    const Token& take() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }
    bool atKeyword(const char* word) const { return peek().type == Tok::Name && peek().upper == QLatin1String(word); }
    bool atOp(const char* op) const { return peek().type == Tok::Op && peek().text == QLatin1String(op); }

    [[noreturn]] void unexpected() const {
        const Token& t = peek();
        if (t.type == Tok::End)
            throw EDatabaseError(QStringLiteral("Filter expression incorrectly terminated"));
        throw EDatabaseError(
            QStringLiteral("Syntax error in expression near %1 at position %2").arg(describe(t)).arg(t.pos));
    }

    void expect(Tok type) {
        if (peek().type != type)
            unexpected();
        take();
    }

    void expectEnd() const {
        const Token& t = peek();
        if (t.type != Tok::End)
            throw EDatabaseError(QStringLiteral("Filter expression incorrectly terminated near %1 at position %2")
                                     .arg(describe(t))
                                     .arg(t.pos));
    }

    QStringList fieldNames() const { return m_fields; }

    NodePtr parseOr() {
        // Parentheses and function arguments both come back in through here, so this level and NOT
        // and the unary signs are where nesting is counted.
        Nivel nivel(*this);
        NodePtr left = parseAnd();
        int links = 0;
        while (atKeyword("OR")) {
            countLink(links);
            take();
            // The tree leans left: 'a OR b OR c' builds OR(OR(a, b), c), one level deeper for each
            // link.
            left = logic(false, std::move(left), parseAnd());
        }
        return left;
    }

private:
    NodePtr parseAnd() {
        NodePtr left = parseNot();
        int links = 0;
        while (atKeyword("AND")) {
            countLink(links);
            take();
            left = logic(true, std::move(left), parseNot());
        }
        return left;
    }

    NodePtr parseNot() {
        if (atKeyword("NOT")) {
            Nivel nivel(*this);
            take();
            NodePtr operand = parseNot();
            // NOT of a literal that is not a condition, such as NOT 5, is refused now rather than
            // at evaluation.
            requireLiteral(*operand, isConditionLiteral, "NOT needs a condition");
            return fold(std::make_unique<NotNode>(std::move(operand)));
        }
        return parseComparison();
    }

    NodePtr parseComparison() {
        NodePtr left = parseAdditive();
        // '<>' and '!=' both mean not equal; atOp compares whole tokens, so '<' does not match a
        // '<=' token.
        static const std::pair<const char*, CompareOp> ops[] = {
            {"=", CompareOp::Equal},        {"<>", CompareOp::NotEqual}, {"!=", CompareOp::NotEqual},
            {"<", CompareOp::Less},         {">", CompareOp::Greater},   {"<=", CompareOp::LessEqual},
            {">=", CompareOp::GreaterEqual}};
        // Only one comparison is taken: in 'a = b = c' the '= c' is left for expectEnd to report.
        for (const auto& [text, op] : ops) {
            if (atOp(text)) {
                take();
                NodePtr right = parseAdditive();
                return fold(std::make_unique<CompareNode>(op, std::move(left), std::move(right)));
            }
        }
        // IS must be followed by NULL, optionally after NOT; anything else is a syntax error.
        if (atKeyword("IS")) {
            take();
            const bool negated = atKeyword("NOT");
            if (negated)
                take();
            if (!atKeyword("NULL"))
                unexpected();
            take();
            return fold(std::make_unique<IsNullNode>(std::move(left), negated));
        }
        // A NOT here belongs to the comparison ('x NOT LIKE', 'x NOT IN'), not to a whole
        // condition, and must be followed by LIKE or IN.
        bool negated = false;
        if (atKeyword("NOT")) {
            take();
            negated = true;
            if (!atKeyword("LIKE") && !atKeyword("IN"))
                unexpected();
        }
        if (atKeyword("LIKE")) {
            take();
            NodePtr pattern = parseAdditive();
            // The checks run after the pattern is parsed so that both literals are known; a field
            // on either side is checked only at evaluation.
            requireLiteral(*left, isStringLiteral, "LIKE needs strings");
            requireLiteral(*pattern, isStringLiteral, "LIKE needs strings");
            return fold(std::make_unique<LikeNode>(std::move(left), std::move(pattern), negated));
        }
        if (atKeyword("IN")) {
            take();
            expect(Tok::LParen);
            std::vector<NodePtr> items;
            // IN takes at least one item; items are additive expressions, so a condition as an
            // item needs parentheses.
            items.push_back(parseAdditive());
            while (peek().type == Tok::Comma) {
                take();
                items.push_back(parseAdditive());
            }
            expect(Tok::RParen);
            return fold(std::make_unique<InNode>(std::move(left), std::move(items), negated));
        }
        return left;
    }

    NodePtr parseAdditive() {
        NodePtr left = parseMultiplicative();
        int links = 0;
        while (atOp("+") || atOp("-")) {
            countLink(links);
            const char op = take().text == QLatin1String("+") ? '+' : '-';
            left = arithmeticNode(op, std::move(left), parseMultiplicative());
        }
        return left;
    }

    NodePtr parseMultiplicative() {
        NodePtr left = parseUnary();
        int links = 0;
        while (atOp("*") || atOp("/")) {
            countLink(links);
            const char op = take().text == QLatin1String("*") ? '*' : '/';
            left = arithmeticNode(op, std::move(left), parseUnary());
        }
        return left;
    }

    NodePtr parseUnary() {
        if (atOp("-")) {
            Nivel nivel(*this);
            take();
            return fold(std::make_unique<NegateNode>(parseUnary()));
        }
        if (atOp("+")) {
            Nivel nivel(*this);
            take();
            return parseUnary();
        }
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        const Token& t = peek();
        switch (t.type) {
        case Tok::Number:
            // A Number token already holds its Value.
            return std::make_unique<LiteralNode>(take().number);
        case Tok::String:
            return std::make_unique<LiteralNode>(Value::string(take().text));
        case Tok::LParen: {
            take();
            // Parentheses leave no node of their own, so '(a)' and 'a' build the same tree.
            NodePtr inner = parseOr();
            expect(Tok::RParen);
            return inner;
        }
        case Tok::QuotedName:
            return field(take().text);
        case Tok::Name:
            break;
        default:
            unexpected();
        }
        // TRUE and FALSE, in any case, are words here and never field names.
        if (t.upper == QLatin1String("TRUE") || t.upper == QLatin1String("FALSE")) {
            const bool v = take().upper == QLatin1String("TRUE");
            return std::make_unique<LiteralNode>(Value::boolean(v));
        }
        if (t.upper == QLatin1String("NULL")) {
            take();
            return std::make_unique<LiteralNode>(Value());
        }
        if (isReserved(t.upper))
            unexpected();
        const Token& name = take();
        // A name followed by '(' is a function call; otherwise it is a field.
        if (peek().type == Tok::LParen)
            return function(name);
        return field(name.text);
    }

    // Records each field once, in upper case, for FieldNames, while the node keeps the name as
    // written for the resolver.
    NodePtr field(const QString& name) {
        const QString upper = name.toUpper();
        if (!m_fields.contains(upper))
            m_fields.append(upper);
        return std::make_unique<FieldNode>(name);
    }

    // Functions are looked up by the upper-cased name. The argument count is checked only after
    // all arguments are parsed, so 'UPPER()' reports "Wrong number of arguments".
    NodePtr function(const Token& name) {
        Func f;
        std::size_t minArgs = 1;
        std::size_t maxArgs = 1;
        if (name.upper == QLatin1String("UPPER")) {
            f = Func::Upper;
        } else if (name.upper == QLatin1String("LOWER")) {
            f = Func::Lower;
        } else if (name.upper == QLatin1String("TRIM")) {
            f = Func::Trim;
        } else if (name.upper == QLatin1String("SUBSTRING")) {
            f = Func::Substring;
            minArgs = 2;
            maxArgs = 3;
        } else {
            throw EDatabaseError(QStringLiteral("Unknown function '%1' at position %2").arg(name.text).arg(name.pos));
        }
        expect(Tok::LParen);
        std::vector<NodePtr> args;
        if (peek().type != Tok::RParen) {
            args.push_back(parseOr());
            while (peek().type == Tok::Comma) {
                take();
                args.push_back(parseOr());
            }
        }
        expect(Tok::RParen);
        if (args.size() < minArgs || args.size() > maxArgs)
            throw EDatabaseError(
                QStringLiteral("Wrong number of arguments for %1 at position %2").arg(name.upper).arg(name.pos));
        // Literal arguments are checked for type here; arguments that depend on fields are checked
        // when evaluated.
        requireLiteral(*args[0], isStringLiteral, "this function needs a string");
        for (std::size_t k = 1; k < args.size(); ++k)
            requireLiteral(*args[k], isNumberLiteral, "SUBSTRING needs numbers for start and length");
        return fold(std::make_unique<FunctionNode>(f, name.upper, std::move(args)));
    }

    NodePtr logic(bool isAnd, NodePtr left, NodePtr right) {
        const char* detail = isAnd ? "AND needs conditions" : "OR needs conditions";
        requireLiteral(*left, isConditionLiteral, detail);
        requireLiteral(*right, isConditionLiteral, detail);
        return fold(std::make_unique<LogicNode>(isAnd, std::move(left), std::move(right)));
    }

    NodePtr arithmeticNode(char op, NodePtr left, NodePtr right) {
        // A literal that cannot take part in this operation, whatever the other side, is rejected now.
        auto fits = [op](const Value& v) {
            if (v.kind == Kind::Bool)
                return false;
            return v.kind != Kind::String || op == '+';
        };
        const QString detail = QStringLiteral("'%1' cannot be applied to this literal").arg(opChar(op));
        for (const Node* side : {left.get(), right.get()}) {
            if (const Value* v = side->literal(); v && !fits(*v))
                throw EDatabaseError(QStringLiteral("Operation not applicable: ") + detail);
        }
        return fold(std::make_unique<ArithmeticNode>(op, std::move(left), std::move(right)));
    }

    // Each literal check also accepts Null, because Null propagates instead of failing.
    static bool isConditionLiteral(const Value& v) { return v.kind == Kind::Bool || v.kind == Kind::Null; }
    static bool isStringLiteral(const Value& v) { return v.kind == Kind::String || v.kind == Kind::Null; }
    static bool isNumberLiteral(const Value& v) { return v.isNumber() || v.kind == Kind::Null; }

    static void requireLiteral(const Node& node, bool (*accepts)(const Value&), const char* detail) {
        if (const Value* v = node.literal(); v && !accepts(*v))
            throw EDatabaseError(QStringLiteral("Operation not applicable: ") + QLatin1String(detail));
    }

    // Every operation node passes here as it is built: a tree deeper than MaxDepth is refused, and a node whose
    // operands are all literals is evaluated once, now. A type error there is a syntax error; any other error
    // (a division by zero) is left for evaluation to report.
    static NodePtr fold(NodePtr node) {
        if (node->depth() > MaxDepth)
            nestedTooDeeply(MaxDepth);
        if (!node->constant())
            return node;
        try {
            // No resolver is given; a constant node has only literal operands, so it reads no
            // fields.
            return std::make_unique<LiteralNode>(node->eval(Context{}));
        } catch (const TypeMismatch& e) {
            throw EDatabaseError(QStringLiteral("Operation not applicable: ") + e.Detail());
        } catch (const EDatabaseError&) {
            // The unfolded node is returned, so the same error is raised again on each evaluation.
            return node;
        }
    }

    std::vector<Token> m_tokens;
    // Index into m_tokens; take keeps it on the final End token at most.
    std::size_t m_pos = 0;
    // Current nesting, counted up and down by Nivel.
    int m_depth = 0;
    // Upper-cased names of every field met, in order of first appearance.
    QStringList m_fields;
};

} // namespace

// -------------------------------------------------------------------------------------------------------------------
// DataExpr

struct DataExpr::Impl {
    // Kept as given, untrimmed, for Text(); the tree and field list are shared by every copy
    // through a shared pointer to const.
    QString text;
    NodePtr root;
    QStringList fields;
};

DataExpr::DataExpr() = default;

DataExpr::DataExpr(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}

// Blank text is refused here; only a default-constructed DataExpr is empty, and an empty one
// matches every row.
DataExpr DataExpr::Parse(const QString& text) {
    if (text.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Expression is empty"));
    Parser parser(text);
    auto impl = std::make_shared<Impl>();
    impl->text = text;
    impl->root = parser.parseWhole();
    impl->fields = parser.fieldNames();
    return DataExpr(std::move(impl));
}

// An empty expression evaluates to a null QVariant.
QVariant DataExpr::Evaluate(const FieldResolver& resolve) const {
    if (!m_impl)
        return {};
    return toVariant(m_impl->root->eval(Context{&resolve}));
}

// Null counts as no match, as a WHERE clause treats unknown; a result that is neither Bool nor
// Null raises.
bool DataExpr::Matches(const FieldResolver& resolve) const {
    if (!m_impl)
        return true;
    const Value v = m_impl->root->eval(Context{&resolve});
    if (v.kind == Kind::Null)
        return false;
    if (v.kind != Kind::Bool)
        throw EDatabaseError(QStringLiteral("Filter expression must give a condition, found %1").arg(kindName(v)));
    return v.b;
}

QStringList DataExpr::FieldNames() const {
    return m_impl ? m_impl->fields : QStringList();
}

bool DataExpr::IsEmpty() const {
    return !m_impl;
}

QString DataExpr::Text() const {
    return m_impl ? m_impl->text : QString();
}

// -------------------------------------------------------------------------------------------------------------------
// AggregateExpr

AggregateExpr AggregateExpr::Parse(const QString& text) {
    // Reuses the Parser's tokens: the first must name one of the five functions, then come '(',
    // either '*' (count only) or an expression parsed with parseOr, then ')' and the end.
    Parser parser(text);
    // Empty text yields the End token here, which names no function and is reported as invalid.
    const Token name = parser.take();
    static const std::pair<const char*, Function> functions[] = {{"SUM", Function::Sum},
                                                                 {"MIN", Function::Min},
                                                                 {"MAX", Function::Max},
                                                                 {"AVG", Function::Avg},
                                                                 {"COUNT", Function::Count}};
    AggregateExpr result;
    bool known = false;
    // The loop does not stop at a match; the names are distinct, so at most one sets m_function.
    for (const auto& [word, function] : functions) {
        if (name.type == Tok::Name && name.upper == QLatin1String(word)) {
            result.m_function = function;
            known = true;
        }
    }
    if (!known)
        throw EDatabaseError(
            QStringLiteral("Invalid aggregate expression '%1': it must be sum, min, max, avg or count of a value")
                .arg(text.trimmed()));
    parser.expect(Tok::LParen);
    if (parser.atOp("*")) {
        if (result.m_function != Function::Count)
            throw EDatabaseError(
                QStringLiteral("Invalid aggregate expression '%1': only count takes *").arg(text.trimmed()));
        parser.take();
        result.m_countAll = true;
    } else {
        // The argument's Impl is built here rather than through DataExpr::Parse, because the
        // expression ends at the closing parenthesis rather than at the end of the text; its text
        // is the whole aggregate.
        auto impl = std::make_shared<DataExpr::Impl>();
        impl->text = text;
        impl->root = parser.parseOr();
        impl->fields = parser.fieldNames();
        result.m_argument = DataExpr(std::move(impl));
    }
    parser.expect(Tok::RParen);
    parser.expectEnd();
    return result;
}

struct AggregateExpr::Running {
    // Sum, minimum or maximum of the parts so far; unused by COUNT.
    Value acc;
    // Rows whose argument was not Null, or all rows for count(*).
    qlonglong count = 0;
    // Whether acc and count may be moved by one row's part: set by a pass whose parts were all exact.
    bool followable = false;
};

std::shared_ptr<AggregateExpr::Running> AggregateExpr::NewRunning() {
    return std::make_shared<Running>();
}

namespace {

// Parts a running sum can take and give back without losing a digit.
bool exactPart(const Value& v) {
    return v.kind == Kind::Int || v.kind == Kind::Money;
}

} // namespace

QVariant AggregateExpr::Evaluate(int rowCount, const std::function<FieldResolver(int row)>& resolverFor) const {
    // Runs the full pass and discards the running state.
    Running ignored;
    return Evaluate(rowCount, resolverFor, ignored);
}

QVariant AggregateExpr::Evaluate(int rowCount, const std::function<FieldResolver(int row)>& resolverFor,
                                 Running& running) const {
    // Reset first, so a pass that throws leaves running not followable.
    running = Running{};
    if (m_countAll) {
        // A negative rowCount counts as no rows.
        running.count = std::max(rowCount, 0);
        running.followable = true;
        return QVariant(static_cast<qlonglong>(running.count));
    }
    const Node& root = *m_argument.m_impl->root;
    static const char* const names[] = {"SUM", "MIN", "MAX", "AVG", "COUNT"};
    const char* name = names[static_cast<int>(m_function)];
    Value acc;
    qlonglong count = 0;
    bool exact = true;
    for (int row = 0; row < rowCount; ++row) {
        const FieldResolver resolve = resolverFor(row);
        Value v = root.eval(Context{&resolve});
        // Every function skips Null arguments: COUNT(x) counts only the rows where x is not Null.
        if (v.isNull())
            continue;
        ++count;
        switch (m_function) {
        case Function::Count:
            break;
        case Function::Sum:
        case Function::Avg:
            if (!v.isNumber())
                typeMismatch(QStringLiteral("%1 needs numbers, found %2").arg(QLatin1String(name), kindName(v)));
            // The pass stays followable only while every part is Int or Money and all parts are of
            // one kind; Money parts followed by an Int make it inexact.
            exact = exact && exactPart(v) && (count == 1 || v.kind == acc.kind);
            // The first part becomes the sum as it is; later ones go through arithmetic, which
            // raises on overflow.
            acc = count == 1 ? std::move(v) : arithmetic('+', acc, v);
            break;
        case Function::Min:
        case Function::Max: {
            const int want = m_function == Function::Min ? -1 : 1;
            // Only a strictly smaller (MIN) or larger (MAX) value replaces acc, so among equal
            // values the first is kept; parts of incomparable kinds raise.
            if (count == 1 || compareValues(v, acc) == want)
                acc = std::move(v);
            break;
        }
        }
    }
    running.acc = acc;
    running.count = count;
    // MIN and MAX are never followable: replacing the current extreme would need the other rows.
    running.followable =
        m_function == Function::Count || (exact && m_function != Function::Min && m_function != Function::Max);
    if (m_function == Function::Count)
        return QVariant(count);
    if (count == 0)
        return {};
    // AVG divides the sum by the count with '/', which gives a Double or Money: an Int sum of 7
    // over 2 rows gives 3.5.
    if (m_function == Function::Avg)
        acc = arithmetic('/', acc, Value::integer(count));
    return toVariant(acc);
}

// Updates a followable state for one row whose argument changed: before resolves its old values
// (null for a row added), after its new ones (null for a row removed). Returns nullopt when a full
// pass is needed, and changes running only when it returns a value.
std::optional<QVariant> AggregateExpr::Move(Running& running, const FieldResolver* before,
                                            const FieldResolver* after) const {
    if (!running.followable)
        return std::nullopt;
    // Works on a copy, so a failure midway leaves running as it was.
    Running moved = running;
    if (m_countAll) {
        moved.count += (after ? 1 : 0) - (before ? 1 : 0);
        running = moved;
        return QVariant(static_cast<qlonglong>(moved.count));
    }
    const Node& root = *m_argument.m_impl->root;
    auto part = [&root](const FieldResolver* resolve) { return resolve ? root.eval(Context{resolve}) : Value{}; };
    const Value old = part(before);
    const Value now = part(after);
    if (m_function == Function::Sum || m_function == Function::Avg) {
        // Each changed part must be exact and, while counted parts remain, of the sum's kind: the
        // same rule the full pass uses.
        for (const Value* v : {&old, &now})
            if (!v->isNull() && (!exactPart(*v) || (moved.count > 0 && v->kind != moved.acc.kind)))
                return std::nullopt; // a pass over every row gives the result, or the error
        try {
            if (!old.isNull())
                moved.acc = moved.count == 1 ? Value{} : arithmetic('-', moved.acc, old);
            if (!now.isNull())
                moved.acc = moved.count - (old.isNull() ? 0 : 1) == 0 ? now : arithmetic('+', moved.acc, now);
        } catch (const EDatabaseError&) {
            return std::nullopt;
        }
    }
    // The count moves by the parts that are not Null: a row changing from Null to 4 adds one.
    moved.count += (now.isNull() ? 0 : 1) - (old.isNull() ? 0 : 1);
    running = moved;
    if (m_function == Function::Count)
        return QVariant(moved.count);
    // With no parts left the result is Null, as the full pass gives for SUM, MIN, MAX and AVG.
    if (moved.count == 0)
        return QVariant();
    Value acc = moved.acc;
    if (m_function == Function::Avg)
        acc = arithmetic('/', acc, Value::integer(moved.count));
    return toVariant(acc);
}

} // namespace platform::data
