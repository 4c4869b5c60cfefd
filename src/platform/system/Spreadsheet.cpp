/*
 * Reads the first worksheet of an Excel workbook into a Spreadsheet as the text each cell shows.
 * Any file that is missing, damaged or past the class's limits is refused with an
 * ESpreadsheetError carrying a Portuguese message. The constructor checks the file and its first
 * bytes, then hands .xlsx archives to readXlsx, which streams XML parts out of libzip, and .xls
 * files to readXls, which scans them with scanXls before FreeXL reads them. Both readers store
 * cells through CellStore, whose checks on rows, columns and characters run before SetCell keeps a
 * cell in its column-ordered row. Numbers and dates go through FormatNumber, which splits an Excel
 * format code into sections and tokens and renders them with Brazilian separators and Portuguese
 * month and day names, or as General when the code does not apply.
 */
#include "platform/system/Spreadsheet.h"
#include "platform/system/XlsScan.h"
#include "platform/system/XmlScan.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QTime>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::system {

namespace {

// Excel's own rows and columns: a reference past them is no reference, and the file is damaged.
constexpr int ExcelRows = 1048576;
constexpr int ExcelColumns = 16384;

// Numbers are written with a comma before the fraction and dots between thousands, as in
// "1.234,5", whatever the system locale is.
const QChar DecimalSeparator = u',';
const QChar ThousandsSeparator = u'.';

// Paths in messages use the platform's own separators.
QString displayName(const QString& fileName) {
    return QDir::toNativeSeparators(fileName);
}

// Throws, so a call can end any branch without a return; notASpreadsheet, noWorksheets and
// overLimit work the same way.
[[noreturn]] void damaged(const QString& fileName, const QString& detail) {
    throw ESpreadsheetError(
        QStringLiteral("A planilha %1 está danificada e não pôde ser lida: %2").arg(displayName(fileName), detail));
}

[[noreturn]] void notASpreadsheet(const QString& fileName) {
    throw ESpreadsheetError(
        QStringLiteral("O arquivo %1 não é uma planilha do Excel (.xlsx ou .xls).").arg(displayName(fileName)));
}

[[noreturn]] void noWorksheets(const QString& fileName) {
    throw ESpreadsheetError(
        QStringLiteral("A pasta de trabalho %1 não tem nenhuma planilha.").arg(displayName(fileName)));
}

// A limit the workbook passes: limit says which ("256 colunas (célula IW1)").
[[noreturn]] void overLimit(const QString& fileName, const QString& limit) {
    throw ESpreadsheetError(QStringLiteral("A planilha %1 excede o limite de %2.").arg(displayName(fileName), limit));
}

// A count as the operator reads it: "65.536".
QString countText(qint64 n) {
    // The Brazilian Portuguese locale puts dots between thousands, so 65536 reads "65.536".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

// Whole megabytes, rounded down: 1572864 bytes shows as "1 MB".
QString megabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

// Where the readers put the cells with text; the limits on what is kept are checked before it is kept.
class CellStore {
public:
    // Both are held by reference, so the file name and the sheet must outlive the store.
    CellStore(const QString& fileName, Spreadsheet& sheet) : m_fileName(fileName), m_sheet(sheet) {}

    // An empty text is dropped before any check, so empty cells neither trip a limit nor count
    // toward the sheet's characters. The checks run in order: row, column, this cell's length,
    // then the running total. The cell reaches the sheet only when all of them pass.
    void put(int row, int column, const QString& text, bool asShown = true) {
        if (text.isEmpty())
            return;
        // The cell's name is built only when a message needs it.
        const auto where = [&] { return Spreadsheet::CellName(row, column); };
        if (row > Spreadsheet::MaxRows)
            overLimit(m_fileName,
                      QStringLiteral("%1 linhas (célula %2)").arg(countText(Spreadsheet::MaxRows), where()));
        if (column > Spreadsheet::MaxColumns)
            overLimit(m_fileName,
                      QStringLiteral("%1 colunas (célula %2)").arg(countText(Spreadsheet::MaxColumns), where()));
        checkCellText(m_fileName, text.size(), row, column);
        m_chars += text.size();
        if (m_chars > Spreadsheet::MaxSheetChars)
            overLimit(m_fileName,
                      QStringLiteral("%1 caracteres de texto nas células").arg(countText(Spreadsheet::MaxSheetChars)));
        m_sheet.SetCell(row, column, text, asShown);
    }

    // A cell's text of the given length, kept or on its way.
    static void checkCellText(const QString& fileName, qint64 length, int row, int column) {
        // Static, so a reader can check a text while it is still gathering it, before the text
        // ever reaches put.
        if (length > Spreadsheet::MaxCellChars)
            overLimit(fileName, QStringLiteral("%1 caracteres em uma célula (%2)")
                                    .arg(countText(Spreadsheet::MaxCellChars), Spreadsheet::CellName(row, column)));
    }

private:
    const QString& m_fileName;
    Spreadsheet& m_sheet;
    // Characters of every text put so far, checked against MaxSheetChars after each addition.
    qint64 m_chars = 0;
};

// ---- numbers -----------------------------------------------------------------------------------------------------

// |value| in decimal digits rounded half up to `decimals` places, after keeping the 15 significant digits a
// spreadsheet keeps. The integer digits carry no leading zero ("" for a value below 1).
struct Decimal {
    QString integer;
    QString fraction;
};

// Example decimalDigits(9.995, 2): the 15 significant digits are 999500000000000, one of them
// before the point, giving integer "9" and fraction "99500000000000". The third fraction digit is
// 5, so "99" rounds up. The carry runs through all three nines and adds a leading 1, giving
// integer "10" and fraction "00".
Decimal decimalDigits(double absolute, int decimals) {
    // The 'e' format with 14 places keeps one digit before the point and 14 after it: 15
    // significant digits.
    const QString e = QString::number(absolute, 'e', 14); // d.dddddddddddddde+XX
    const qsizetype at = e.indexOf(u'e');
    QString digits = e.left(at);
    digits.remove(u'.');
    // point is the count of integer digits, the exponent plus one: "e+03" gives 4 and "e-03" gives
    // -2.
    int point = e.mid(at + 1).toInt() + 1;
    // Below 1 the digits move right behind leading zeros: 0.005 becomes "00500000000000000" with
    // no integer digits.
    if (point <= 0) {
        digits.prepend(QString(-point, u'0'));
        point = 0;
    }
    // A value of 1e15 or more has more integer places than its 15 significant digits, so zeros
    // fill the rest.
    if (point > digits.size())
        digits.append(QString(point - digits.size(), u'0'));
    QString integer = digits.left(point);
    QString fraction = digits.mid(point);
    // Rounding looks only at the first dropped digit: half up.
    if (fraction.size() > decimals) {
        const bool up = fraction[decimals] >= u'5';
        fraction.truncate(decimals);
        if (up) {
            QString all = integer + fraction;
            qsizetype i = all.size() - 1;
            for (; i >= 0; --i) {
                if (all[i] == u'9') {
                    all[i] = u'0';
                } else {
                    all[i] = QChar(all[i].unicode() + 1);
                    break;
                }
            }
            // When every digit was a 9 the carry adds a new leading 1; for example, 0.5 with no
            // decimals becomes "1".
            if (i < 0)
                all.prepend(u'1');
            // The split is redone on the combined string, so the added digit lands in the integer
            // and the last `decimals` characters stay the fraction.
            integer = all.left(all.size() - decimals);
            fraction = all.right(decimals);
        }
    } else {
        // Short fractions are padded with zeros to exactly `decimals` digits, and callers index
        // them by position.
        fraction.append(QString(decimals - fraction.size(), u'0'));
    }
    // Leading zeros are dropped, so a value below 1 gives an empty integer.
    qsizetype k = 0;
    while (k < integer.size() && integer[k] == u'0')
        ++k;
    return {integer.mid(k), fraction};
}

// A dot goes before each group of three counted from the right: "1234567" becomes "1.234.567".
QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ThousandsSeparator;
        out += digits[i];
    }
    return out;
}

QString withoutTrailingZeros(QString fraction) {
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    return fraction;
}

// The number as the General format shows it: up to 15 significant digits, no grouping, and
// scientific notation outside the range from 1e-9 up to 1e15.
QString generalNumber(double value) {
    // NaN and positive infinity show "#NÚM!"; negative infinity shows "-#NÚM!".
    if (std::isnan(value))
        return QStringLiteral("#NÚM!");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("#NÚM!") : QStringLiteral("-#NÚM!");
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const double absolute = std::fabs(value);
    // Example: 1.23e20 gives exponent 20 and mantissa digits "1" and "23000000000000", shown as
    // "1,23E+20".
    if (absolute != 0 && (absolute >= 1e15 || absolute < 1e-9)) {
        int exponent = int(std::floor(std::log10(absolute)));
        Decimal m = decimalDigits(absolute / std::pow(10.0, exponent), 14);
        // Rounding to 15 digits can carry a mantissa just under 10 up to 10, so the exponent goes
        // up by one and the division is redone.
        if (m.integer == QLatin1String("10")) {
            ++exponent;
            m = decimalDigits(absolute / std::pow(10.0, exponent), 14);
        }
        const QString fraction = withoutTrailingZeros(m.fraction);
        return sign + (m.integer.isEmpty() ? QStringLiteral("0") : m.integer) +
               (fraction.isEmpty() ? QString() : DecimalSeparator + fraction) + QStringLiteral("E") +
               (exponent < 0 ? u'-' : u'+') + QString::number(std::abs(exponent)).rightJustified(2, u'0');
    }
    // 30 places hold every significant digit a value of at least 1e-9 can have, since its fraction
    // needs at most 23: eight leading zeros and 15 digits.
    const Decimal d = decimalDigits(absolute, 30);
    const QString fraction = withoutTrailingZeros(d.fraction);
    const QString integer = d.integer.isEmpty() ? QStringLiteral("0") : d.integer;
    // Zero, negative zero included, shows "0" without a sign.
    if (integer == QLatin1String("0") && fraction.isEmpty())
        return QStringLiteral("0");
    return sign + integer + (fraction.isEmpty() ? QString() : DecimalSeparator + fraction);
}

// ---- format codes ------------------------------------------------------------------------------------------------

struct Token {
    // Literal is text to copy. Raw is a single format character whose meaning depends on the
    // section: placeholder, point, comma, percent, date letter or plain text. Exponent is the E+
    // or E- of scientific notation, General the word General, Text the @ place of a text, AmPm the
    // half-day marker, and Elapsed a bracketed [h], [m] or [s] count.
    enum Kind { Literal, Raw, Exponent, General, Text, AmPm, Elapsed };
    Kind kind;
    QString text; // Literal: the text; Raw: one character; Exponent: "+" or "-"; AmPm: "AM/PM" or "A/P";
                  // Elapsed: "h", "m" or "s" with its length
};

// Splits a format code at each semicolon that is not inside quotes, brackets or an escape pair;
// those are copied whole, so `0;"a;b"` gives "0" and `"a;b"`. An unclosed quote or bracket runs to
// the end. A code without semicolons gives one section, and an empty code gives one empty section.
QStringList sections(const QString& code) {
    QStringList list;
    QString current;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            const qsizetype upTo = end < 0 ? code.size() - 1 : end;
            current += code.mid(i, upTo - i + 1);
            // Resuming after the closing quote keeps any semicolons inside the quotes in this
            // section.
            i = upTo;
        } else if ((c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            // The character after a backslash, underscore or asterisk is kept with it, so an
            // escaped semicolon does not split the code.
            current += c;
            current += code[++i];
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const qsizetype upTo = end < 0 ? code.size() - 1 : end;
            current += code.mid(i, upTo - i + 1);
            i = upTo;
        } else if (c == u';') {
            list << current;
            current.clear();
        } else {
            current += c;
        }
    }
    list << current;
    return list;
}

// Turns one section into tokens. Quoted text, escapes, underscores and currency brackets become
// Literal tokens, each merged into the Literal before it.
std::vector<Token> tokens(const QString& section) {
    std::vector<Token> out;
    // Adjacent literals join, so "ab" followed by \c makes one token "abc".
    auto literal = [&out](const QString& text) {
        if (!out.empty() && out.back().kind == Token::Literal)
            out.back().text += text;
        else
            out.push_back({Token::Literal, text});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            // An unclosed quote takes the rest of the section as its text.
            const qsizetype upTo = end < 0 ? section.size() : end;
            literal(section.mid(i + 1, upTo - i - 1));
            i = upTo;
        } else if (c == u'\\' && i + 1 < section.size()) {
            literal(section.mid(++i, 1));
        } else if (c == u'_' && i + 1 < section.size()) {
            // An underscore stands for the width of the next character: a space is shown and that
            // character is dropped.
            ++i;
            literal(QStringLiteral(" "));
        } else if (c == u'*' && i + 1 < section.size()) {
            // An asterisk's fill character is dropped, and nothing is shown for it.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            const qsizetype upTo = end < 0 ? section.size() : end;
            const QString inside = section.mid(i + 1, upTo - i - 1);
            i = upTo;
            // A currency bracket shows the text between the $ and the first hyphen; the rest of
            // the bracket is dropped.
            if (inside.startsWith(u'$')) {
                literal(inside.mid(1).section(u'-', 0, 0));
            } else if (!inside.isEmpty() && (inside.toLower().count(inside.at(0).toLower()) == inside.size()) &&
                       QStringLiteral("hms").contains(inside.at(0).toLower())) {
                // A bracket holding a single letter h, m or s, repeated and in any case, is an
                // elapsed count: [h], [mm] and [SS] all qualify.
                out.push_back({Token::Elapsed, inside.toLower()});
            }
            // colours, conditions and locales show nothing
        } else if (section.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            // Keywords are matched case-insensitively before single characters, so the E of
            // General or the A of AM/PM is not taken alone. The index skips the rest of the
            // keyword, since the loop adds one more.
            out.push_back({Token::General, {}});
            i += 6;
        } else if (section.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            // AM/PM is tried before A/P.
            out.push_back({Token::AmPm, QStringLiteral("AM/PM")});
            i += 4;
        } else if (section.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            out.push_back({Token::AmPm, QStringLiteral("A/P")});
            i += 2;
        } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            // E or e counts as an exponent only when a sign follows it; otherwise it is a Raw
            // character.
            out.push_back({Token::Exponent, section.mid(i + 1, 1)});
            ++i;
        } else if (c == u'@') {
            out.push_back({Token::Text, {}});
        } else {
            // Digit placeholders, the point, the comma, the percent sign, date letters and any
            // other single character.
            out.push_back({Token::Raw, QString(c)});
        }
    }
    return out;
}

// A section is a date when it has an elapsed count, an AM/PM marker, or any y, m, d, h or s letter
// outside quotes; quoted letters are Literal tokens and do not count.
bool isDateSection(const std::vector<Token>& ts) {
    for (const Token& t : ts) {
        if (t.kind == Token::Elapsed || t.kind == Token::AmPm)
            return true;
        if (t.kind == Token::Raw && QStringLiteral("yYmMdDhHsS").contains(t.text))
            return true;
    }
    return false;
}

// 0 shows a digit or a zero, # a digit or nothing, and ? a digit or a space.
bool isPlaceholder(const Token& t) {
    return t.kind == Token::Raw && (t.text == u'0' || t.text == u'#' || t.text == u'?');
}

// A number through the tokens of one section; the sign is the caller's.
QString formatDigits(double absolute, const std::vector<Token>& ts) {
    // absolute is non-negative. The digits are placed into the placeholders from the first to the
    // last one, with the section's other tokens before and after. Each percent sign multiplies by
    // 100 and still shows itself.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < qsizetype(ts.size()); ++i)
        if (isPlaceholder(ts[size_t(i)])) {
            if (first < 0)
                first = i;
            last = i;
        }
    for (const Token& t : ts)
        if (t.kind == Token::Raw && t.text == u'%')
            absolute *= 100;
    // Without placeholders only General shows the number; the other tokens show their text, and an
    // exponent token shows nothing.
    if (first < 0) { // only text: "General" or literals
        QString out;
        bool shown = false;
        for (const Token& t : ts) {
            if (t.kind == Token::General) {
                out += generalNumber(absolute);
                shown = true;
            } else if (t.kind != Token::Exponent) {
                out += t.text;
            }
        }
        return shown || !out.isEmpty() ? out : QString();
    }

    // The number part: integer placeholders and their literals, the point, the fraction, the exponent.
    std::vector<Token> integerTokens, fractionTokens, exponentTokens;
    bool hasPoint = false, groups = false;
    QString exponentSign;
    int scale = 0;
    enum { IntegerPart, FractionPart, ExponentPart } part = IntegerPart;
    qsizetype numberEnd = last;
    // Walks from the first placeholder to the number's end, splitting the tokens into integer,
    // fraction and exponent parts. The point starts the fraction. Commas in the integer part only
    // turn grouping on and show nothing themselves.
    for (qsizetype i = first; i <= numberEnd; ++i) {
        const Token& t = ts[size_t(i)];
        if (t.kind == Token::Exponent && part != ExponentPart) {
            part = ExponentPart;
            exponentSign = t.text;
            // the exponent's digits follow it, past the last placeholder seen so far
            for (qsizetype j = i + 1; j < qsizetype(ts.size()) && isPlaceholder(ts[size_t(j)]); ++j)
                numberEnd = std::max(numberEnd, j);
            continue;
        }
        if (part == IntegerPart && t.kind == Token::Raw && t.text == u'.') {
            part = FractionPart;
            hasPoint = true;
            continue;
        }
        if (part == IntegerPart && t.kind == Token::Raw && t.text == u',') {
            groups = true;
            continue;
        }
        (part == IntegerPart ? integerTokens : part == FractionPart ? fractionTokens : exponentTokens).push_back(t);
    }
    // Commas right after the last integer placeholder scale by a thousand each, and do not group.
    qsizetype after = numberEnd + 1;
    // Scaling applies only to a number without a point or an exponent. Example: "0,," with 1234567
    // gives two trailing commas, so scale is 2, the value becomes 1.234567, and it shows "1".
    if (!hasPoint && part == IntegerPart) {
        while (after < qsizetype(ts.size()) && ts[size_t(after)].kind == Token::Raw && ts[size_t(after)].text == u',') {
            ++scale;
            ++after;
        }
    }
    if (first > 0 && ts[size_t(first - 1)].kind == Token::Raw && ts[size_t(first - 1)].text == u'.')
        hasPoint = true; // ".00" starts with its point
    for (int i = 0; i < scale; ++i)
        absolute /= 1000;

    // decimals counts the fraction placeholders: the places the value is rounded to.
    int decimals = 0;
    for (const Token& t : fractionTokens)
        if (isPlaceholder(t))
            ++decimals;
    // integerDigits counts the integer placeholders, which also set the exponent's step.
    int integerDigits = 0;
    for (const Token& t : integerTokens)
        if (isPlaceholder(t))
            ++integerDigits;

    // With an exponent, the mantissa's integer placeholders set the step. "0.00E+00" uses any
    // power of ten, while "##0.0E+0" uses only multiples of 3, so 12345 becomes 12.345 and shows
    // "12,3E+3". Zero keeps exponent 0.
    int exponentValue = 0;
    if (!exponentSign.isEmpty() && absolute != 0) {
        const int step = std::max(1, integerDigits);
        const int natural = int(std::floor(std::log10(absolute)));
        exponentValue = step > 1 ? int(std::floor(double(natural) / step)) * step : natural;
        absolute /= std::pow(10.0, exponentValue);
        // Rounding can give the mantissa one digit too many. For example, 9.999 under "0.00E+00"
        // rounds to 10,00, so the exponent grows by one step and the number shows "1,00E+01".
        if (decimalDigits(absolute, decimals).integer.size() > step) {
            exponentValue += step;
            absolute /= std::pow(10.0, step);
        }
    }
    const Decimal d = decimalDigits(absolute, decimals);

    // Integer digits fill the placeholders from the right; the leftmost takes whatever is left.
    QString integerText;
    // Grouping pads the digits to the count of 0 placeholders and puts dots every three; # and ?
    // places and any literals among them show nothing. With "#,##0", 1234567 gives "1.234.567" and
    // 0.4 gives "0".
    if (groups) {
        int zeros = 0;
        for (const Token& t : integerTokens)
            if (t.kind == Token::Raw && t.text == u'0')
                ++zeros;
        QString digits = d.integer;
        if (digits.size() < zeros)
            digits.prepend(QString(zeros - digits.size(), u'0'));
        integerText = groupThousands(digits);
    } else {
        // Without grouping, each placeholder from the right takes one digit, and the leftmost
        // takes all the digits that remain, so "0" still shows 12345 whole. A placeholder with no
        // digit left shows 0 for 0, a space for ? and nothing for #. Literals stay in place:
        // "00-000" gives "12-345" for 12345 and "00-005" for 5.
        QString rest = d.integer;
        int placeholdersLeft = integerDigits;
        for (auto it = integerTokens.rbegin(); it != integerTokens.rend(); ++it) {
            if (!isPlaceholder(*it)) {
                integerText.prepend(it->text);
                continue;
            }
            --placeholdersLeft;
            if (placeholdersLeft == 0) {
                if (!rest.isEmpty()) {
                    integerText.prepend(rest);
                    rest.clear();
                    continue;
                }
            } else if (!rest.isEmpty()) {
                integerText.prepend(rest.back());
                rest.chop(1);
                continue;
            }
            if (it->text == u'0')
                integerText.prepend(u'0');
            else if (it->text == u'?')
                integerText.prepend(u' ');
        }
    }

    QString fractionText;
    {
        // d.fraction has exactly `decimals` digits, one per fraction placeholder. Zeros past the
        // last significant digit show only under 0, as a space under ?, and not at all under #:
        // "0.0#" shows 1.5 as "1,5" and 1.25 as "1,25".
        int used = 0;
        const QString significant = withoutTrailingZeros(d.fraction);
        for (const Token& t : fractionTokens) {
            if (!isPlaceholder(t)) {
                fractionText += t.text;
                continue;
            }
            const QChar digit = d.fraction[used];
            const bool trailingZero = used >= significant.size();
            ++used;
            if (!trailingZero || t.text == u'0')
                fractionText += digit;
            else if (t.text == u'?')
                fractionText += u' ';
        }
    }

    QString exponentText;
    if (!exponentSign.isEmpty()) {
        // The exponent shows at least as many digits as it has 0 placeholders. A plus sign appears
        // only for a format written with E+; a minus always appears for a negative exponent.
        int minDigits = 0;
        for (const Token& t : exponentTokens)
            if (t.kind == Token::Raw && t.text == u'0')
                ++minDigits;
        exponentText =
            QStringLiteral("E") +
            (exponentValue < 0 ? QStringLiteral("-") : (exponentSign == u'+' ? QStringLiteral("+") : QString())) +
            QString::number(std::abs(exponentValue)).rightJustified(minDigits, u'0');
    }

    // Tokens before the first placeholder come first, then the number, then the tokens after the
    // number's end, with General left out.
    QString out;
    for (qsizetype i = 0; i < first; ++i) {
        const Token& t = ts[size_t(i)];
        if (t.kind == Token::Raw && t.text == u'.' && i == first - 1)
            continue;
        out += t.text;
    }
    out += integerText;
    if (hasPoint)
        out += DecimalSeparator;
    out += fractionText + exponentText;
    for (qsizetype i = after; i < qsizetype(ts.size()); ++i)
        if (ts[size_t(i)].kind != Token::General)
            out += ts[size_t(i)].text;
    return out;
}

// Portuguese month names, January first.
const QStringList& monthNames() {
    static const QStringList m{"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                               "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    return m;
}

// Portuguese weekday names from Sunday, matching dayOfWeek() % 7, which maps Sunday's 7 to 0.
const QStringList& weekdays() {
    static const QStringList d{"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                               "quinta-feira", "sexta-feira",   "sábado"};
    return d;
}

// A date serial through the tokens of a date section.
QString formatDate(double serial, const std::vector<Token>& ts, bool date1904) {
    // serial counts days from the workbook's day 0, and its fraction is the time of day;
    // FormatNumber sends negative serials to General, so they do not reach here.
    const double days = std::floor(serial);
    // The time of day in milliseconds, rounded.
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0 * 1000.0));
    qint64 wholeDays = qint64(days);
    const int millis = int(seconds % 1000);
    seconds /= 1000;
    // Rounding can reach a whole day when the fraction is within half a millisecond of 1; the time
    // then becomes midnight of the next day.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++wholeDays;
    }
    // In the 1904 system day 0 is the first day of 1904. In the 1900 system, serials below 60
    // count from 31 Dec 1899, so serial 1 is the first day of 1900. From 60 on they count from 30
    // Dec 1899, so 61 is the first of March. serialOf does the reverse.
    QDate data;
    if (date1904)
        data = QDate(1904, 1, 1).addDays(wholeDays);
    else if (wholeDays < 60)
        data = QDate(1899, 12, 31).addDays(wholeDays);
    else
        data = QDate(1899, 12, 30).addDays(wholeDays);
    // Time of day from the whole seconds; the milliseconds are kept apart in millis.
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    // With an AM/PM marker anywhere in the section, hours use a 12-hour clock.
    bool ampm = false;
    for (const Token& t : ts)
        if (t.kind == Token::AmPm)
            ampm = true;

    // Letter runs: a run of the same letter is one part.
    struct Run {
        QChar letter;
        int length;
        qsizetype token;
    };
    // Each run holds the lowercase letter, how many tokens it spans and the index of its first
    // token; only adjacent tokens of the same letter join, so "dd/dd" makes two runs.
    std::vector<Run> runs;
    for (qsizetype i = 0; i < qsizetype(ts.size()); ++i) {
        const Token& t = ts[size_t(i)];
        if (t.kind != Token::Raw)
            continue;
        const QChar l = t.text.at(0).toLower();
        if (!QStringLiteral("ymdhs").contains(l))
            continue;
        if (!runs.empty() && runs.back().letter == l && runs.back().token + runs.back().length == i)
            ++runs.back().length;
        else
            runs.push_back({l, 1, i});
    }
    // The nearest date letter before (-1) or after (+1) a token, elapsed parts ("[h]") included.
    auto neighbour = [&ts](qsizetype token, int direction) -> QChar {
        const QChar own = ts[size_t(token)].text.at(0).toLower();
        for (qsizetype i = token + direction; i >= 0 && i < qsizetype(ts.size()); i += direction) {
            const Token& t = ts[size_t(i)];
            if (t.kind == Token::Elapsed)
                return t.text.at(0);
            if (t.kind != Token::Raw)
                continue;
            const QChar l = t.text.at(0).toLower();
            if (l == own)
                continue; // the same run
            if (QStringLiteral("ymdhs").contains(l))
                return l;
        }
        return {};
    };
    // These map a run's first token to the run's text and to the number of tokens it spans, for
    // the output loop.
    QHash<qsizetype, QString> text;
    QHash<qsizetype, int> length;
    for (size_t p = 0; p < runs.size(); ++p) {
        const Run& run = runs[p];
        QString s;
        switch (run.letter.unicode()) {
        case u'y':
            // y or yy gives two digits; three or more letters give the whole year.
            s = run.length <= 2 ? QString::number(data.year() % 100).rightJustified(2, u'0')
                                : QString::number(data.year());
            break;
        case u'd':
            // d and dd give the day, ddd the first three letters of the weekday, and more letters
            // the whole weekday name.
            if (run.length == 1)
                s = QString::number(data.day());
            else if (run.length == 2)
                s = QString::number(data.day()).rightJustified(2, u'0');
            else if (run.length == 3)
                s = weekdays()[data.dayOfWeek() % 7].left(3);
            else
                s = weekdays()[data.dayOfWeek() % 7];
            break;
        case u'h': {
            int h = time.hour();
            // On a 12-hour clock, hour 0 shows 12 and hour 13 shows 1.
            if (ampm) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            s = run.length == 1 ? QString::number(h) : QString::number(h).rightJustified(2, u'0');
            break;
        }
        case u's':
            s = run.length == 1 ? QString::number(time.second())
                                : QString::number(time.second()).rightJustified(2, u'0');
            break;
        case u'm': {
            // m or mm means minutes when the nearest date letter before it is h or the nearest one
            // after it is s, with other characters skipped, so "h:mm" and "mm:ss" give minutes and
            // "dd/mm" gives a month. mmm, mmmm and mmmmm give the month's abbreviation, full name
            // and first letter.
            const bool minutes =
                run.length <= 2 && (neighbour(run.token, -1) == u'h' || neighbour(run.token, +1) == u's');
            if (minutes)
                s = run.length == 1 ? QString::number(time.minute())
                                    : QString::number(time.minute()).rightJustified(2, u'0');
            else if (run.length == 1)
                s = QString::number(data.month());
            else if (run.length == 2)
                s = QString::number(data.month()).rightJustified(2, u'0');
            else if (run.length == 3)
                s = monthNames()[data.month() - 1].left(3);
            else if (run.length == 4)
                s = monthNames()[data.month() - 1];
            else
                s = monthNames()[data.month() - 1].left(1);
            break;
        }
        default:
            break;
        }
        text.insert(run.token, s);
        length.insert(run.token, run.length);
    }

    QString out;
    for (qsizetype i = 0; i < qsizetype(ts.size()); ++i) {
        const Token& t = ts[size_t(i)];
        // A run's first token takes the run's text, and the rest of its tokens are skipped.
        if (text.contains(i)) {
            out += text.value(i);
            i += length.value(i) - 1;
            continue;
        }
        switch (t.kind) {
        case Token::AmPm: {
            // Hours 12 to 23 are PM.
            const bool pm = time.hour() >= 12;
            if (t.text == QLatin1String("A/P"))
                out += pm ? u'P' : u'A';
            else
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
            break;
        }
        case Token::Elapsed: {
            // An elapsed count covers the whole serial, not just the day: serial 1.5 under [h]
            // shows 36. The 1e-9 keeps a product just under a whole number from flooring one too
            // low. The count is padded to the number of letters in the bracket.
            const double total = serial * (t.text[0] == u'h' ? 24.0 : t.text[0] == u'm' ? 1440.0 : 86400.0);
            out += QString::number(qint64(std::floor(total + 1e-9))).rightJustified(t.text.size(), u'0');
            break;
        }
        case Token::Raw:
            // A point followed by zeros shows fractions of a second, cut to as many digits as
            // there are zeros: "ss.0" at 250 ms shows ",2".
            if (t.text == u'.' && i + 1 < qsizetype(ts.size()) && ts[size_t(i + 1)].kind == Token::Raw &&
                ts[size_t(i + 1)].text == u'0') {
                int n = 0;
                while (i + 1 < qsizetype(ts.size()) && ts[size_t(i + 1)].kind == Token::Raw &&
                       ts[size_t(i + 1)].text == u'0') {
                    ++n;
                    ++i;
                }
                out += DecimalSeparator + QString::number(millis).rightJustified(3, u'0').left(n);
            } else {
                out += t.text;
            }
            break;
        case Token::General:
            // General inside a date section shows the serial as a number.
            out += generalNumber(serial);
            break;
        default:
            out += t.text;
        }
    }
    return out;
}

// The date serial of a moment, the inverse of formatDate's day count, with the time as a fraction
// of a day.
double serialOf(const QDateTime& moment, bool date1904) {
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = double(base.daysTo(moment.date()));
    // In the 1900 system the days before March 1900 lose one. Counting from 30 Dec 1899 the first
    // day of 1900 is 2, which becomes 1; the first of March is 61 and stays 61. This matches
    // formatDate's two base days.
    if (!date1904 && days < 61)
        days -= 1; // before the 1900 leap day that never was
    return days + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

// A moment whose date format is not known, in the default formats: dd/mm/yyyy, with hh:mm:ss after it when
// withTime.
QString unformattedDate(const QDateTime& moment, bool withTime, bool date1904) {
    // Going through FormatNumber makes these look like formatted cells, with the day first, as in
    // the built-in date formats.
    return Spreadsheet::FormatNumber(serialOf(moment, date1904),
                                     withTime ? QStringLiteral("dd/mm/yyyy hh:mm:ss") : QStringLiteral("dd/mm/yyyy"),
                                     date1904);
}

// The tokens of the text section of a format ("@" with its literals); none when the format has no place for
// text.
std::optional<std::vector<Token>> textSection(const QString& formatCode) {
    // Example: `0;-0;0;"x"@` gives the tokens of `"x"@`, and "@" alone gives its own tokens. A
    // format with two or three sections, or one section without @, gives none, so texts under it
    // show unchanged.
    const QStringList ss = sections(formatCode);
    if (ss.size() >= 4)
        return tokens(ss[3]);
    if (ss.size() == 1 && ss[0].contains(u'@'))
        return tokens(ss[0]);
    return std::nullopt;
}

// A text through the text section of its format: as it is when the format has none.
QString formatText(const QString& text, const std::optional<std::vector<Token>>& section) {
    // Each @ is replaced by the text, Literal and Raw tokens show as written, and other tokens
    // show nothing; a section without @ hides the text.
    if (!section)
        return text;
    QString out;
    for (const Token& t : *section) {
        if (t.kind == Token::Text)
            out += text;
        else if (t.kind == Token::Literal || t.kind == Token::Raw)
            out += t.text;
    }
    return out;
}

// Only the first section decides.
bool isDateFormat(const QString& formatCode) {
    const QStringList ss = sections(formatCode);
    return isDateSection(tokens(ss[0]));
}

// ---- .xlsx -------------------------------------------------------------------------------------------------------

// The attributes of QXmlStreamReader's current start element.
class StreamAttributes final : public XmlAttributes {
public:
    // The current start element's attributes are copied when this object is built and answered by
    // name.
    explicit StreamAttributes(const QXmlStreamReader& xml) : m_attributes(xml.attributes()) {}
    QStringView value(QLatin1StringView name) const override { return m_attributes.value(name); }

private:
    QXmlStreamAttributes m_attributes;
};

// p[0] is the lowest byte, so bytes 0x01 0x02 read as 513.
quint64 littleEndian(const char* p, int bytes) {
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(p[i]);
    return value;
}

// The central directory of an archive is read whole, and libzip takes memory for the entries it declares, when
// the archive is opened: it is checked first. libzip reads every end-of-directory record in the last 64 KB that
// points inside the file, so each of them is checked (a zip64 one through its locator).
void checkZipDirectory(const QString& fileName) {
    // A file that cannot be opened here is left for zip_open to refuse.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return; // libzip says why
    const qint64 size = file.size();
    // The end record is 22 bytes and its comment at most 65535, so any end record libzip may read
    // lies in this tail.
    const qint64 tailStart = std::max<qint64>(0, size - (22 + 65535));
    if (!file.seek(tailStart))
        return;
    const QByteArray tail = file.read(size - tailStart);
    static const QByteArray endSignature("PK\x05\x06", 4);
    // A record's counts matter only when its directory lies within the file. An entry count over
    // MaxZipDirectoryBytes / 46 could not fit in a directory under the limit.
    const auto tooLarge = [&](quint64 entries, quint64 directoryBytes, quint64 directoryOffset) {
        // a record that points past the end of the file is one libzip passes over
        if (directoryOffset > quint64(size) || directoryBytes > quint64(size) - directoryOffset)
            return false;
        // a directory entry takes at least 46 bytes
        return directoryBytes > quint64(Spreadsheet::MaxZipDirectoryBytes) ||
               entries > quint64(Spreadsheet::MaxZipDirectoryBytes / 46);
    };
    // Every end-record signature in the tail is checked, from the last to the first.
    for (qsizetype at = tail.lastIndexOf(endSignature); at >= 0;
         at = at > 0 ? tail.lastIndexOf(endSignature, at - 1) : -1) {
        // A signature with fewer than 22 bytes after it cannot hold a record.
        if (at + 22 > tail.size())
            continue;
        const char* end = tail.constData() + at;
        // The end record's total entries (2 bytes at offset 10), directory size (4 bytes at 12)
        // and directory offset (4 bytes at 16).
        bool over = tooLarge(littleEndian(end + 10, 2), littleEndian(end + 12, 4), littleEndian(end + 16, 4));
        // A zip64 locator sits 20 bytes before the end record; its 8 bytes at offset 8 say where
        // the 56-byte zip64 end record lies. That record's entries, size and offset are 8 bytes
        // each, at 32, 40 and 48.
        if (at >= 20 && tail.mid(at - 20, 4) == QByteArray("PK\x06\x07", 4)) {
            const quint64 where = littleEndian(end - 20 + 8, 8);
            if (where <= quint64(size) - 56 && file.seek(qint64(where))) {
                const QByteArray record = file.read(56);
                if (record.size() == 56 && record.startsWith(QByteArray("PK\x06\x06", 4)))
                    over = over ||
                           tooLarge(littleEndian(record.constData() + 32, 8), littleEndian(record.constData() + 40, 8),
                                    littleEndian(record.constData() + 48, 8));
            }
        }
        // One record over the limit is enough to refuse the file.
        if (over)
            overLimit(fileName, QStringLiteral("%1 no diretório do arquivo compactado")
                                    .arg(megabytes(Spreadsheet::MaxZipDirectoryBytes)));
    }
}

// A zip archive read through libzip; its XML parts are parsed in chunks. A part is refused past MaxPartBytes: by
// the size the archive declares before it is read, and by the bytes inflated while it is read.
class Zip {
public:
    // The directory is checked before zip_open, so an oversized one is refused before libzip
    // allocates for it; an archive libzip cannot open is not a spreadsheet.
    explicit Zip(const QString& fileName) : m_fileName(fileName) {
        checkZipDirectory(fileName);
        int error = 0;
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
        if (!m_zip)
            notASpreadsheet(fileName);
    }
    // zip_discard closes the archive without writing anything to it.
    ~Zip() {
        if (m_zip)
            zip_discard(m_zip);
    }
    // The object owns the libzip handle, and a copy would discard it a second time.
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Names are looked up in UTF-8, exactly as written, with no case folding.
    bool has(const QString& name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    // Hands each token of an XML part to onToken until it answers false or the part ends; false when the
    // part is missing.
    bool parse(const QString& name, const std::function<bool(QXmlStreamReader&)>& onToken) const {
        // open checks the declared size first; a missing part returns false before any reading.
        zip_file_t* file = open(name);
        if (!file)
            return false;
        const FileCloser closer{file};
        // The reader is fed chunk by chunk. Each PrematureEndOfDocumentError before the part's
        // last byte asks for one more chunk.
        QXmlStreamReader xml;
        QByteArray chunk(XmlChunkSize, Qt::Uninitialized);
        bool atEnd = false;
        qint64 total = 0;
        // QXmlStreamReader holds a text or a tag whole until its end: what it was given without answering a
        // token is bounded.
        qint64 waiting = 0;
        for (;;) {
            xml.readNext();
            if (xml.hasError()) {
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !atEnd) {
                    // waiting counts the bytes fed since the last token. Past XmlMaxTokenBytes a
                    // single token is too large, and reading stops before another chunk.
                    if (waiting > XmlMaxTokenBytes)
                        overLimit(m_fileName, QStringLiteral("%1 KB em um só elemento ou texto (%2)")
                                                  .arg(XmlMaxTokenBytes / 1024)
                                                  .arg(name));
                    const qint64 n = readCounted(file, name, chunk.data(), chunk.size(), total);
                    // After the part's last byte, the next premature end is not a request for
                    // data, so a part cut off inside an element ends as damaged.
                    if (n == 0)
                        atEnd = true;
                    else
                        xml.addData(QByteArray(chunk.constData(), qsizetype(n)));
                    waiting += n;
                    continue;
                }
                // Any other XML error is damage, and so is running out of bytes with atEnd already
                // set.
                damaged(m_fileName, QStringLiteral("%1: %2").arg(name, xml.errorString()));
            }
            // A token came out, so the bytes that were waiting were used.
            waiting = 0;
            if (xml.tokenType() == QXmlStreamReader::EndDocument)
                return true;
            // onToken answering false ends the parse early, and this still counts as success.
            if (!onToken(xml))
                return true;
        }
    }

    // Hands the elements and texts of an XML part to a reader until it stops or the part ends; false when
    // the part is missing. The quick reading comes first; where it gives up, QXmlStreamReader reads the part
    // again.
    bool read(const QString& name, XmlPartReader& reader) const {
        // The part is opened once for the quick scan; its bytes go through readCounted, so the
        // size limits hold there too.
        zip_file_t* file = open(name);
        if (!file)
            return false;
        {
            const FileCloser closer{file};
            qint64 total = 0;
            const ByteSource source = [&](char* buffer, qint64 capacity) {
                return readCounted(file, name, buffer, capacity, total);
            };
            // The file closes at the end of this block, before parse opens the part again from its
            // start.
            if (scanXml(source, reader) == ScanResult::Read)
                return true;
        }
        // The reader drops what the quick scan gave it, so nothing is counted or kept twice.
        reader.restart();
        // Only start elements, end elements and characters reach the reader; a false from either
        // element method stops the parse.
        return parse(name, [&reader](QXmlStreamReader& xml) {
            if (xml.isStartElement())
                return reader.startElement(xml.name(), StreamAttributes(xml));
            if (xml.isEndElement())
                return reader.endElement(xml.name());
            if (xml.isCharacters())
                reader.text(xml.text());
            return true;
        });
    }

private:
    // Closes the part on every way out, exceptions included.
    struct FileCloser {
        zip_file_t* f;
        ~FileCloser() { zip_fclose(f); }
    };

    // The part opened for reading, or null when the archive has none of that name.
    zip_file_t* open(const QString& name) const {
        // A missing name gives null, with no error.
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        if (index < 0)
            return nullptr;
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A part the archive declares larger than MaxPartBytes is refused before it is opened;
        // parts without a declared size rely on readCounted alone.
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size > zip_uint64_t(Spreadsheet::MaxPartBytes))
            partTooLarge(name);
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        // A part that is named in the archive but cannot be opened is damage.
        if (!file)
            damaged(m_fileName, QStringLiteral("a parte %1 não pôde ser aberta").arg(name));
        return file;
    }

    [[noreturn]] void unreadable(const QString& name) const {
        damaged(m_fileName, QStringLiteral("a parte %1 não pôde ser lida").arg(name));
    }

    [[noreturn]] void partTooLarge(const QString& name) const {
        overLimit(m_fileName,
                  QStringLiteral("%1 por parte descompactada (%2)").arg(megabytes(Spreadsheet::MaxPartBytes), name));
    }

    // Up to capacity bytes more of a part, total counting those read so far; never more than one byte past the
    // limit is asked for, whatever size the archive declared.
    qint64 readCounted(zip_file_t* file, const QString& name, char* buffer, qint64 capacity, qint64& total) const {
        // Asking for at most one byte past the limit is enough to prove it: with total at
        // MaxPartBytes - 5 and a 64 KB buffer, 6 bytes are requested, and if all 6 arrive the
        // total passes the limit and the part is refused.
        const qint64 wanted = std::min(capacity, Spreadsheet::MaxPartBytes + 1 - total);
        const zip_int64_t n = zip_fread(file, buffer, zip_uint64_t(wanted));
        // A read error is damage, not the end of the part.
        if (n < 0)
            unreadable(name);
        total += n;
        if (total > Spreadsheet::MaxPartBytes)
            partTooLarge(name);
        return qint64(n);
    }

    QString m_fileName;
    // Owned handle, discarded in the destructor.
    zip_t* m_zip = nullptr;
};

// An absent attribute gives an empty string.
QString attribute(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.attributes().value(name).toString();
}

// The relationship id of an element ("r:id"), whatever prefix the file gives its namespace.
QString relationshipId(const QXmlStreamReader& xml) {
    // Matching any "id" attribute that has a namespace avoids depending on the "r" prefix; an "id"
    // with no namespace is skipped.
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return {};
}

// "AB12" -> column 28, row 12; zeros when it is not a reference.
std::pair<int, int> cellReference(QStringView ref) {
    // Letters count in bijective base 26 with A as 1, so "AB" is 1 × 26 + 2 = 28; the digits after
    // them give the row. Either part past Excel's range gives zeros at once, which also keeps the
    // arithmetic from overflowing.
    int column = 0, row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        column = column * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (column > ExcelColumns)
            return {0, 0};
    }
    for (; i < ref.size() && ref[i].isDigit(); ++i) {
        row = row * 10 + (ref[i].unicode() - u'0');
        if (row > ExcelRows)
            return {0, 0};
    }
    // "12" alone gives column 0, which the caller rejects, and "AB" alone gives row 0, which
    // leaves the current row unchanged.
    return {row, column};
}

// QStringView::toInt, without its detour for plain digits.
int parseInt(QStringView text) {
    // Nine digits at most always fit an int. Anything else, including signs or an empty view, goes
    // to toInt, which gives 0 when it fails, so a cell without "s" reads as style 0.
    if (!text.isEmpty() && text.size() <= 9) {
        int n = 0;
        for (const QChar c : text) {
            if (c < u'0' || c > u'9')
                return text.toInt();
            n = n * 10 + (c.unicode() - u'0');
        }
        return n;
    }
    return text.toInt();
}

// Shared strings: the text runs of each item, phonetic guides left out; each one and their count within the limits.
class SharedStringsReader final : public XmlPartReader {
public:
    // The file name and the list are held by reference; items are appended to the caller's list.
    SharedStringsReader(const QString& fileName, QStringList& sharedStrings)
        : m_fileName(fileName), m_sharedStrings(sharedStrings) {}

    // si starts an item, and all its t runs, plain or rich, are joined; text under rPh, at any
    // depth, is left out.
    bool startElement(QStringView name, const XmlAttributes&) override {
        if (name == QLatin1String("si"))
            m_current.clear();
        else if (name == QLatin1String("rPh"))
            ++m_phoneticDepth;
        else if (name == QLatin1String("t"))
            m_inT = true;
        return true;
    }
    bool endElement(QStringView name) override {
        if (name == QLatin1String("si")) {
            // The count is checked before appending, so the list never holds more than
            // MaxSharedStrings items.
            if (m_sharedStrings.size() >= Spreadsheet::MaxSharedStrings)
                overLimit(m_fileName,
                          QStringLiteral("%1 textos compartilhados").arg(countText(Spreadsheet::MaxSharedStrings)));
            m_sharedStrings << m_current;
        } else if (name == QLatin1String("rPh"))
            --m_phoneticDepth;
        else if (name == QLatin1String("t"))
            m_inT = false;
        return true;
    }
    // Text outside t elements, such as whitespace between tags, is ignored; each item is checked
    // against MaxCellChars as it grows.
    void text(QStringView text) override {
        if (m_inT && m_phoneticDepth == 0) {
            if (m_current.size() + text.size() > Spreadsheet::MaxCellChars)
                overLimit(m_fileName, QStringLiteral("%1 caracteres em um texto compartilhado")
                                          .arg(countText(Spreadsheet::MaxCellChars)));
            m_current += text;
        }
    }
    // The fallback parse reads the part again from its start, so the list is emptied to avoid
    // duplicates.
    void restart() override {
        m_sharedStrings.clear();
        m_current.clear();
        m_inT = false;
        m_phoneticDepth = 0;
    }

private:
    const QString& m_fileName;
    QStringList& m_sharedStrings;
    QString m_current;
    bool m_inT = false;
    int m_phoneticDepth = 0;
};

// The cells of the sheet, up to the end of its data, each shown through its style's number format.
class CellReader final : public XmlPartReader {
public:
    // formatOfStyle maps a style index to its number format code; date1904 selects the workbook's
    // day 0 for date cells.
    CellReader(const QString& fileName, Spreadsheet& sheet, const QStringList& sharedStrings,
               std::function<QString(int)> formatOfStyle, bool date1904)
        : m_fileName(fileName), m_cells(fileName, sheet), m_sharedStrings(sharedStrings),
          m_formatOfStyle(std::move(formatOfStyle)), m_date1904(date1904) {}

    bool startElement(QStringView name, const XmlAttributes& attributes) override {
        if (name == QLatin1String("row")) {
            const QStringView r = attributes.value(QLatin1StringView("r"));
            // A row without r is the one after the previous row; a row number outside 1 to 1048576
            // is damage.
            m_row = r.isEmpty() ? m_row + 1 : parseInt(r);
            if (m_row < 1 || m_row > ExcelRows)
                damaged(m_fileName, QStringLiteral("linha %1 fora dos limites").arg(r));
            // Columns restart at each row.
            m_column = 0;
        } else if (name == QLatin1String("c")) {
            const QStringView r = attributes.value(QLatin1StringView("r"));
            // A cell without r takes the next column; one with r takes its column and, when the
            // reference has digits, its row.
            if (r.isEmpty()) {
                ++m_column;
            } else {
                const auto [l, c] = cellReference(r);
                if (c == 0)
                    damaged(m_fileName, QStringLiteral("referência de célula inválida: %1").arg(r));
                m_column = c;
                if (l > 0)
                    m_row = l;
            }
            // A cell that comes before any row element goes on row 1.
            if (m_row < 1)
                m_row = 1;
            if (m_column > ExcelColumns)
                damaged(m_fileName, QStringLiteral("coluna %1 fora dos limites").arg(m_column));
            // Type and style are read now; the value follows in child elements and is used when
            // the cell ends.
            m_type = cellTypeOf(attributes.value(QLatin1StringView("t")));
            m_style = parseInt(attributes.value(QLatin1StringView("s")));
            m_value.clear();
            m_inline.clear();
        } else if (name == QLatin1String("v")) {
            m_inValue = true;
        } else if (name == QLatin1String("is")) {
            m_inInline = true;
        } else if (name == QLatin1String("rPh")) {
            ++m_phoneticDepth;
        } else if (name == QLatin1String("t")) {
            m_inT = true;
        }
        return true;
    }

    // A value or an inline string is refused as soon as it grows past a cell's longest text.
    void text(QStringView text) override {
        if (m_inValue) {
            CellStore::checkCellText(m_fileName, m_value.size() + text.size(), m_row, m_column);
            m_value += text;
        } else if (m_inInline && m_inT && m_phoneticDepth == 0) {
            CellStore::checkCellText(m_fileName, m_inline.size() + text.size(), m_row, m_column);
            m_inline += text;
        }
    }

    bool endElement(QStringView name) override {
        if (name == QLatin1String("v")) {
            m_inValue = false;
        } else if (name == QLatin1String("is")) {
            m_inInline = false;
        } else if (name == QLatin1String("rPh")) {
            --m_phoneticDepth;
        } else if (name == QLatin1String("t")) {
            m_inT = false;
        } else if (name == QLatin1String("c")) {
            // The cell is stored when its end tag arrives, once its value and inline text are
            // complete.
            m_cells.put(m_row, m_column, cell());
        } else if (name == QLatin1String("sheetData")) {
            // The end of sheetData stops the read, so anything after it in the part is not parsed.
            return false;
        }
        return true;
    }

    // m_textSections is kept, since it depends only on the styles.
    void restart() override {
        m_row = m_column = m_style = 0;
        m_type = CellType::Number;
        m_value.clear();
        m_inline.clear();
        m_inValue = m_inInline = m_inT = false;
        m_phoneticDepth = 0;
    }

private:
    // The cell types ("t"); a cell without one, or of a type not known, holds a number.
    enum class CellType { Shared, Inline, Formula, Boolean, Error, Date, Number };

    // "str" is a formula's text result; "n" and any unknown type are read as numbers.
    static CellType cellTypeOf(QStringView t) {
        if (t == QLatin1String("s"))
            return CellType::Shared;
        if (t == QLatin1String("inlineStr"))
            return CellType::Inline;
        if (t == QLatin1String("str"))
            return CellType::Formula;
        if (t == QLatin1String("b"))
            return CellType::Boolean;
        if (t == QLatin1String("e"))
            return CellType::Error;
        if (t == QLatin1String("d"))
            return CellType::Date;
        return CellType::Number;
    }

    // The text section of the style's format, worked out once per style.
    const std::optional<std::vector<Token>>& textSectionOfStyle(int style) {
        // Each style's text section is parsed once per reader and then reused, keyed by style
        // index.
        auto it = m_textSections.find(style);
        if (it == m_textSections.end())
            it = m_textSections.emplace(style, textSection(m_formatOfStyle(style))).first;
        return it->second;
    }

    QString cell() {
        switch (m_type) {
        // v holds an index into the shared strings; an index outside the list is damage.
        case CellType::Shared: {
            bool ok = false;
            const int i = m_value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= m_sharedStrings.size())
                damaged(m_fileName, QStringLiteral("texto compartilhado %1 inexistente").arg(m_value));
            return formatText(m_sharedStrings[i], textSectionOfStyle(m_style));
        }
        case CellType::Inline:
            return formatText(m_inline, textSectionOfStyle(m_style));
        case CellType::Formula:
            return formatText(m_value, textSectionOfStyle(m_style));
        case CellType::Boolean:
            // Only "1" is true.
            return m_value.trimmed() == QLatin1String("1") ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
        case CellType::Error:
            // Error cells show their code as stored.
            return m_value;
        case CellType::Date: {
            // "d" cells hold an ISO 8601 text; one that does not parse is shown as written.
            const QDateTime moment = QDateTime::fromString(m_value.trimmed(), Qt::ISODate);
            if (!moment.isValid())
                return m_value;
            const QString format = m_formatOfStyle(m_style);
            // Without a date format the moment shows in the default formats, with the time only
            // when it is not midnight.
            if (!isDateFormat(format))
                return unformattedDate(moment, moment.time() != QTime(0, 0), m_date1904);
            return Spreadsheet::FormatNumber(serialOf(moment, m_date1904), format, m_date1904);
        }
        case CellType::Number:
            break;
        }
        // A number cell without a value gives an empty text, which put drops.
        if (m_value.trimmed().isEmpty())
            return {};
        bool ok = false;
        const double number = m_value.trimmed().toDouble(&ok);
        if (!ok)
            damaged(m_fileName, QStringLiteral("número inválido: %1").arg(m_value));
        // Example: 1234.5 in a style whose format is "#,##0.00" shows "1.234,50".
        return Spreadsheet::FormatNumber(number, m_formatOfStyle(m_style), m_date1904);
    }

    const QString& m_fileName;
    CellStore m_cells;
    const QStringList& m_sharedStrings;
    std::function<QString(int)> m_formatOfStyle;
    bool m_date1904;
    // Text sections already worked out, by style index.
    std::unordered_map<int, std::optional<std::vector<Token>>> m_textSections;
    // Position and style of the cell being read; the column restarts at 0 on each row.
    int m_row = 0, m_column = 0, m_style = 0;
    CellType m_type = CellType::Number;
    // m_value gathers the text of v; m_inline gathers an inline string's t runs.
    QString m_value, m_inline;
    bool m_inValue = false, m_inInline = false, m_inT = false;
    int m_phoneticDepth = 0;
};

// Reads the first worksheet. workbook.xml names it and gives the date system, its relationship
// gives the part, and styles.xml gives the formats. sharedStrings.xml is read before the cells,
// because they index into it.
void readXlsx(const QString& fileName, Spreadsheet& sheet) {
    const Zip zip(fileName);
    // A zip archive without a workbook part is some other kind of archive, not a spreadsheet.
    if (!zip.has(QStringLiteral("xl/workbook.xml")))
        notASpreadsheet(fileName);

    // The first sheet of the workbook and its part.
    QString firstId, firstSheetName;
    bool date1904 = false;
    // The parse stops at the first sheet element, so workbookPr counts only when it comes before
    // it; date1904 is set by "1" or "true".
    zip.parse(QStringLiteral("xl/workbook.xml"), [&](QXmlStreamReader& xml) {
        if (!xml.isStartElement())
            return true;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QString v = attribute(xml, QLatin1StringView("date1904"));
            date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (xml.name() == QLatin1String("sheet")) {
            firstId = relationshipId(xml);
            firstSheetName = attribute(xml, QLatin1StringView("name"));
            return false;
        }
        return true;
    });
    // No sheet element, or a first sheet without a relationship id, means no worksheets.
    if (firstId.isEmpty())
        noWorksheets(fileName);
    QString part;
    zip.parse(QStringLiteral("xl/_rels/workbook.xml.rels"), [&](QXmlStreamReader& xml) {
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
            attribute(xml, QLatin1StringView("Id")) == firstId) {
            const QString target = attribute(xml, QLatin1StringView("Target"));
            // An absolute target drops its slash. A relative one is resolved against xl/, so
            // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and "../" steps collapse.
            part = target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(QStringLiteral("xl/") + target);
            return false;
        }
        return true;
    });
    // A missing relationships part, a missing relationship, or a target not in the archive is
    // damage.
    if (part.isEmpty() || !zip.has(part))
        damaged(fileName, QStringLiteral("a planilha %1 não está no arquivo").arg(firstSheetName));
    sheet.SetSheetName(firstSheetName);

    // Number formats of the cell styles.
    QHash<int, QString> formats;
    std::vector<int> styles;
    {
        bool inCellXfs = false;
        // Custom formats come from numFmt, keyed by id. Each xf inside cellXfs, in order, gives
        // the format id of the style with that index; xf elements elsewhere are skipped. The parse
        // stops after cellXfs, and a missing styles part leaves both lists empty.
        zip.parse(QStringLiteral("xl/styles.xml"), [&](QXmlStreamReader& xml) {
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("numFmt")) {
                    const QString code = attribute(xml, QLatin1StringView("formatCode"));
                    // each cell of the style goes through its code
                    if (code.size() > Spreadsheet::MaxFormatChars)
                        overLimit(
                            fileName,
                            QStringLiteral("%1 caracteres em um formato de número").arg(Spreadsheet::MaxFormatChars));
                    formats.insert(attribute(xml, QLatin1StringView("numFmtId")).toInt(), code);
                } else if (xml.name() == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inCellXfs && xml.name() == QLatin1String("xf"))
                    styles.push_back(attribute(xml, QLatin1StringView("numFmtId")).toInt());
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                return false;
            }
            return true;
        });
    }
    // A style outside the list uses id 0. A custom format overrides a built-in one with the same
    // id, and an id with neither gives an empty code, which FormatNumber shows as General.
    auto formatOfStyle = [&](int style) {
        const int id = style >= 0 && size_t(style) < styles.size() ? styles[size_t(style)] : 0;
        const auto custom = formats.constFind(id);
        return custom != formats.cend() ? *custom : Spreadsheet::BuiltInFormat(id);
    };

    QStringList sharedStrings;
    {
        SharedStringsReader reader(fileName, sharedStrings);
        // A missing shared strings part leaves the list empty, so any shared-string cell then
        // reads as damaged.
        zip.read(QStringLiteral("xl/sharedStrings.xml"), reader);
    }
    // formatOfStyle refers to formats and styles, which stay alive until the cells are read.
    CellReader cells(fileName, sheet, sharedStrings, formatOfStyle, date1904);
    zip.read(part, cells);
}

// ---- .xls --------------------------------------------------------------------------------------------------------

// FreeXL's text of a date ("yyyy-mm-dd") or a date and time ("yyyy-mm-dd hh:mm:ss") in the default formats;
// FreeXL works out the day from the workbook's day 0 itself.
QString xlsDate(const char* text, bool withTime) {
    // The moment is already a calendar date, so the 1900 system is used only to turn it into a
    // serial and back to the same date.
    const QString s = QString::fromUtf8(text);
    const QDateTime moment = withTime ? QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                      : QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    // Text from FreeXL that does not parse is shown as written.
    return moment.isValid() ? unformattedDate(moment, withTime, false) : s;
}

// The look over the file before FreeXL reads it (XlsScan.h), against the reader's limits.
void checkXls(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ESpreadsheetError(
            QStringLiteral("O arquivo %1 não pôde ser aberto: %2").arg(displayName(fileName), file.errorString()));
    const qint64 size = file.size();
    // The file is mapped when possible and read whole otherwise; either way scanXls sees every
    // byte.
    const uchar* bytes = file.map(0, size);
    QByteArray read;
    if (!bytes) {
        read = file.readAll();
        bytes = reinterpret_cast<const uchar*>(read.constData());
    }
    // The scan is given the same limits the reader enforces, plus the .xls-only cell and sheet
    // counts.
    XlsLimits limits;
    limits.rows = Spreadsheet::MaxRows;
    limits.columns = Spreadsheet::MaxColumns;
    limits.cells = Spreadsheet::MaxXlsCells;
    limits.sharedStrings = Spreadsheet::MaxSharedStrings;
    limits.sheets = Spreadsheet::MaxXlsSheets;
    const std::optional<XlsProblem> problem = scanXls(reinterpret_cast<const char*>(bytes), size, limits);
    if (!problem)
        return;
    // Every case throws, so none falls through to the next.
    switch (problem->kind) {
    case XlsProblem::Kind::Damaged:
        damaged(fileName, problem->damage);
    case XlsProblem::Kind::Rows:
        overLimit(fileName, QStringLiteral("%1 linhas (uma planilha do arquivo chega a %2)")
                                .arg(countText(Spreadsheet::MaxRows), countText(problem->declared)));
    case XlsProblem::Kind::Columns:
        overLimit(fileName, QStringLiteral("%1 colunas (uma planilha do arquivo chega a %2)")
                                .arg(countText(Spreadsheet::MaxColumns), countText(problem->declared)));
    case XlsProblem::Kind::Cells:
        overLimit(fileName, QStringLiteral("%1 células declaradas nas planilhas de um arquivo .xls")
                                .arg(countText(Spreadsheet::MaxXlsCells)));
    case XlsProblem::Kind::SharedStrings:
        overLimit(fileName, QStringLiteral("%1 textos compartilhados (o arquivo declara %2)")
                                .arg(countText(Spreadsheet::MaxSharedStrings), countText(problem->declared)));
    case XlsProblem::Kind::Chart:
        throw ESpreadsheetError(
            QStringLiteral("A planilha %1 não pôde ser lida: ela tem um gráfico que o leitor de arquivos .xls não "
                           "aceita. Salve-a como .xlsx (Pasta de Trabalho do Excel) ou copie as planilhas de "
                           "dados para uma pasta de trabalho sem gráficos.")
                .arg(displayName(fileName)));
    case XlsProblem::Kind::Date:
        overLimit(fileName, QStringLiteral("31/12/9999 numa célula de data (uma célula do arquivo tem o número %1)")
                                .arg(countText(problem->declared)));
    case XlsProblem::Kind::Sheets:
        overLimit(fileName, QStringLiteral("%1 planilhas num arquivo .xls").arg(countText(Spreadsheet::MaxXlsSheets)));
    }
}

void readXls(const QString& fileName, Spreadsheet& sheet) {
    // The scan runs first, so FreeXL reads only files within the limits.
    checkXls(fileName);
    const void* handle = nullptr;
    // closer holds a reference to handle, so it closes whatever freexl_open set, even if a later
    // step throws.
    struct FileCloser {
        const void*& h;
        ~FileCloser() {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    // FreeXL answers OK without a workbook when it stops on a record it cannot take.
    if (freexl_open(QFile::encodeName(fileName).constData(), &handle) != FREEXL_OK || !handle)
        damaged(fileName, QStringLiteral("o formato do Excel 97-2003 não foi reconhecido"));
    unsigned int sheets = 0;
    // A workbook with zero sheets, or whose sheet count cannot be read, has no worksheets.
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        noWorksheets(fileName);
    // Only the first sheet, index 0, is read.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        damaged(fileName, QStringLiteral("a primeira planilha não pôde ser aberta"));
    const char* name = nullptr;
    // A sheet without a readable name leaves SetSheetName uncalled.
    if (freexl_get_worksheet_name(handle, 0, &name) == FREEXL_OK && name)
        sheet.SetSheetName(QString::fromUtf8(name));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        damaged(fileName, QStringLiteral("as dimensões da planilha não puderam ser lidas"));
    CellStore cells(fileName, sheet);
    // FreeXL counts rows and columns from 0, and the sheet from 1.
    for (unsigned int l = 0; l < rows; ++l)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, l, c, &cell) != FREEXL_OK)
                damaged(fileName,
                        QStringLiteral("a célula da linha %1, coluna %2 não pôde ser lida").arg(l + 1).arg(c + 1));
            // Numbers, dates and times are shown through a format FreeXL does not give.
            QString text;
            // asShown false marks the text as one built without the cell's format, which FreeXL
            // does not give; numbers go through FormatNumber with an empty code, which means
            // General.
            bool asShown = false;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = Spreadsheet::FormatNumber(cell.value.int_value, QString());
                break;
            case FREEXL_CELL_DOUBLE:
                text = Spreadsheet::FormatNumber(cell.value.double_value, QString());
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                text = QString::fromUtf8(cell.value.text_value);
                asShown = true;
                break;
            // Times keep FreeXL's text; dates go through xlsDate.
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(cell.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                text = xlsDate(cell.value.text_value, cell.type == FREEXL_CELL_DATETIME);
                break;
            // Other types, empty cells among them, leave the text empty, which put drops.
            default:
                asShown = true;
                break;
            }
            cells.put(int(l) + 1, int(c) + 1, text, asShown);
        }
}

} // namespace

// The codes of the built-in format ids, with dates day first; an id not listed gives an empty
// code, which FormatNumber treats as General.
QString Spreadsheet::BuiltInFormat(int id) {
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    // Ids 14 to 17 all show the full date.
    case 14:
    case 15:
    case 16:
    case 17:
        return QStringLiteral("dd/mm/yyyy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("dd/mm/yyyy hh:mm");
    case 37:
        // Two sections: negatives in parentheses; [Red] shows nothing.
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        return {};
    }
}

QString Spreadsheet::FormatNumber(double value, const QString& formatCode, bool date1904) {
    // An empty or General code, and NaN or infinity under any code, show as General.
    if (formatCode.isEmpty() || formatCode.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ||
        !std::isfinite(value))
        return generalNumber(value);
    const QStringList ss = sections(formatCode);
    QString section = ss[0];
    bool sign = false;
    // A negative with a non-empty second section uses that section without a sign, since the
    // format shows its own. Zero uses the third section when there is one. Any other negative uses
    // the first section with a minus in front.
    if (value < 0 && ss.size() >= 2 && !ss[1].isEmpty())
        section = ss[1];
    else if (value == 0 && ss.size() >= 3)
        section = ss[2];
    else if (value < 0)
        sign = true;
    const std::vector<Token> ts = tokens(section);
    bool onlyText = true;
    for (const Token& t : ts)
        if (t.kind != Token::Text && t.kind != Token::Literal)
            onlyText = false;
    // An empty section, such as zero under "0;-0;", or a section of only text with @, shows the
    // number as General.
    if (ts.empty() || (onlyText && section.contains(u'@')))
        return generalNumber(value); // a text format shows the number as entered
    if (isDateSection(ts)) {
        // Negative values under a date format show as numbers.
        if (value < 0)
            return generalNumber(value);
        return formatDate(value, ts, date1904);
    }
    const QString text = formatDigits(std::fabs(value), ts);
    // The minus is left off when no digit other than 0 shows: -0.001 under "0.00" gives "0,00",
    // not "-0,00".
    bool zero = true;
    for (QChar c : text)
        if (c.isDigit() && c != u'0')
            zero = false;
    return sign && !zero ? QStringLiteral("-") + text : text;
}

Spreadsheet::Spreadsheet(const QString& fileName) {
    QFile file(fileName);
    const QFileInfo info(fileName);
    // A missing path or a directory is reported as not found.
    if (!info.exists() || info.isDir())
        throw ESpreadsheetError(QStringLiteral("O arquivo %1 não foi encontrado.").arg(displayName(fileName)));
    // A pipe or a device is no workbook, and opening one may wait for ever.
    if (!info.isFile())
        notASpreadsheet(fileName);
    // The size is refused before the file is even opened.
    if (info.size() > MaxFileBytes)
        overLimit(fileName, QStringLiteral("%1 por arquivo").arg(megabytes(MaxFileBytes)));
    if (!file.open(QIODevice::ReadOnly))
        throw ESpreadsheetError(
            QStringLiteral("O arquivo %1 não pôde ser aberto: %2").arg(displayName(fileName), file.errorString()));
    // The first eight bytes choose the reader: the zip header for .xlsx, the OLE signature for
    // .xls; anything else, a shorter file included, is not a spreadsheet. The file is closed
    // because each reader opens it again by name.
    const QByteArray head = file.read(8);
    file.close();
    static const QByteArray zip("PK\x03\x04", 4);
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head.startsWith(zip))
        readXlsx(fileName, *this);
    else if (head == ole)
        readXls(fileName, *this);
    else
        notASpreadsheet(fileName);
}

void Spreadsheet::SetCell(int row, int column, const QString& text, bool asShown) {
    // Positions out of range and empty texts are ignored.
    if (row < 1 || column < 1 || row > MaxRows || column > MaxColumns || text.isEmpty())
        return;
    // m_notAsShown keys a cell as row × 65536 + column; setting a cell again as shown removes it
    // from the set.
    if (asShown)
        m_notAsShown.erase(qint64(row) * 65536 + column);
    else
        m_notAsShown.insert(qint64(row) * 65536 + column);
    // Rows grow to reach row; the rows in between stay empty.
    if (size_t(row) > m_rows.size())
        m_rows.resize(size_t(row));
    Row& cells = m_rows[size_t(row) - 1];
    // Cells come in column order: the new one goes at the end, but for a file written otherwise.
    auto at = cells.end();
    if (!cells.empty() && cells.back().first >= column)
        at = std::lower_bound(cells.begin(), cells.end(), column,
                              [](const std::pair<int, QString>& cell, int c) { return cell.first < c; });
    // A column already present has its text replaced; otherwise the cell is inserted where it
    // keeps the row in column order.
    if (at != cells.end() && at->first == column)
        at->second = text;
    else
        cells.insert(at, {column, text});
    // The counts are the highest row and column ever set with text.
    m_rowCount = std::max(m_rowCount, row);
    m_columnCount = std::max(m_columnCount, column);
}

QString Spreadsheet::Cell(int row, int column) const {
    // Positions out of range, or rows never reached, give an empty text.
    if (row < 1 || column < 1 || size_t(row) > m_rows.size())
        return {};
    const Row& cells = m_rows[size_t(row) - 1];
    // The binary search relies on the column order SetCell keeps.
    const auto at = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const std::pair<int, QString>& cell, int c) { return cell.first < c; });
    return at != cells.end() && at->first == column ? at->second : QString();
}

bool Spreadsheet::AsShown(int row, int column) const {
    // A cell never set, or set as shown, counts as shown.
    return !m_notAsShown.contains(qint64(row) * 65536 + column);
}

QString Spreadsheet::CellName(int row, int column) {
    QString letters;
    // Bijective base 26: column 28 gives B, then A, so "AB"; column 27 gives "AA"; CellName(12,
    // 28) is "AB12".
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

} // namespace platform::system
