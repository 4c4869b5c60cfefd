#pragma once

#include "platform/core/Errors.h"

#include <QString>

#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::system {

// A workbook that cannot be read: missing, not a spreadsheet, damaged, or without worksheets. The message is
// the operator's.
class ESpreadsheetError : public Exception {
public:
    using Exception::Exception;
};

// The first worksheet of a workbook, read whole when the object is made, answering each cell's text as a
// spreadsheet program shows it. Rows and columns count from 1.
//
// .xlsx (Office Open XML): the first sheet of workbook.xml, found through its relationships; shared and
// inline strings, booleans, and numbers shown through their cell's number format (styles.xml):
// - zero padding and fixed decimals follow the format ("0000000" shows 123 as "0000123", "0.00" shows 2.5 as
//   "2,50"), thousands grouping where the format asks for it ("#,##0.00" shows 1234.5 as "1.234,50"), percent,
//   scientific notation, literal text, currency symbols ("[$R$-416]") and separate sections for negatives and
//   zero;
// - every number is shown the Brazilian way: "," before the decimals, "." between thousands;
// - the built-in date formats (14 to 17) show dd/mm/yyyy, the built-in date-and-time one dd/mm/yyyy hh:mm;
//   a custom date format is followed token by token (d, dd, m, mm, yy, yyyy, h, hh, mm as minutes, ss,
//   AM/PM; month and weekday names in Portuguese);
// - the general format shows up to 15 significant digits without trailing zeros ("7" and not "7.0");
//   fractions ("# ?/?") are shown as general numbers;
// - booleans show VERDADEIRO / FALSO, formula errors their code as stored ("#N/A"), a formula's cached
//   result as a value of its type;
// - text as stored (a text section with "@" adds its literals).
// The sheet's XML is read in chunks, never whole; the cells are kept as text.
//
// .xls (Excel 97-2003) through FreeXL, which gives values and not formats: it tells a number from a date or
// a time, and no more. A number is answered as a general number and a date as dd/mm/yyyy (hh:mm:ss with a
// time of day), the way a .xlsx cell without a format reads; a format the sheet shows them through is not
// known (a code "0001234" formatted "0000000" reads "1234", "11.971.20" formatted "00.000.00" reads
// "1197120"), so these cells are not AsShown. Texts read as shown. The file is looked over before FreeXL reads it
// (its compound-file tables, record sizes, the dimensions its sheets declare, the count of its shared strings),
// since FreeXL takes memory for what a file declares.
//
// Limits: a workbook past any of them is refused with "A planilha <file> excede o limite de ...", and the check
// comes before the memory is spent: a size a file declares is checked before it is taken, and bytes are counted
// while they are read, since a declared size can lie. Memory grows with the cells stored, not with what the file
// declares: a row keeps only the cells it has.
class Spreadsheet {
public:
    // The file itself (also what FreeXL reads of an .xls).
    static constexpr qint64 MaxFileBytes = 32LL * 1024 * 1024;
    // One part of an .xlsx (a sheet, the shared strings, the styles...), uncompressed: the size the archive declares
    // and the bytes inflated.
    static constexpr qint64 MaxPartBytes = 32LL * 1024 * 1024;
    // The central directory of an .xlsx archive, which is read whole when it is opened.
    static constexpr qint64 MaxZipDirectoryBytes = 1024 * 1024;
    // The rows and columns of the cells with text: those of the Excel 97-2003 format (an .xlsx cell with text past
    // them is refused; blank cells past them are not read).
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    // The text of one cell, and of one shared string, in UTF-16 units: Excel's own limit.
    static constexpr int MaxCellChars = 32767;
    // The text of all the cells of the sheet together.
    static constexpr qint64 MaxSheetChars = 20'000'000;
    // The shared strings of a workbook (.xlsx) or the count its shared-string table declares (.xls).
    static constexpr int MaxSharedStrings = 1'000'000;
    // A number format code: Excel's own limit.
    static constexpr int MaxFormatChars = 255;
    // The cells (rows times columns) the sheets of an .xls declare together, for which FreeXL takes memory
    // whether they hold anything or not.
    static constexpr qint64 MaxXlsCells = 2'000'000;
    // The sheets an .xls lists: FreeXL looks through all of them for each sheet it reads.
    static constexpr int MaxXlsSheets = 1024;

    // Reads the file; raises ESpreadsheetError (in Portuguese) when it is missing, is not a spreadsheet, is damaged,
    // has no worksheet, or passes a limit.
    explicit Spreadsheet(const QString& fileName);

    // The text shown in a cell; empty for a blank cell or one outside the sheet.
    QString Cell(int row, int column) const;
    // The used range: the last row and the last column that hold a cell with some text (blank cells that
    // only carry a format do not count).
    int RowCount() const { return m_rowCount; }
    int ColumnCount() const { return m_columnCount; }
    // The name of the worksheet read.
    const QString& SheetName() const { return m_sheetName; }
    // Whether the text answered for a cell is the one the sheet shows; false only for an .xls number, date or
    // time (above). A blank cell is shown as it is.
    bool AsShown(int row, int column) const;
    // A cell's reference as a spreadsheet program names it: column letters, then row ("B3", "AA10").
    static QString CellName(int row, int column);

    // A number as the format code shows it (the rules above); date1904 for workbooks whose day 0 is
    // 1904-01-01. An empty code or "General" is the general number.
    static QString FormatNumber(double value, const QString& formatCode, bool date1904 = false);
    // The code of a built-in number format id (0 to 49), empty for an id without one.
    static QString BuiltInFormat(int id);

    // Used while reading; asShown false for a text the sheet may show otherwise. A cell past MaxRows or MaxColumns
    // is not kept: the readers refuse it before.
    void SetCell(int row, int column, const QString& text, bool asShown = true);
    void SetSheetName(const QString& name) { m_sheetName = name; }

private:
    // The cells of a row that hold text, by column, in column order.
    using Row = std::vector<std::pair<int, QString>>;
    std::vector<Row> m_rows;
    int m_rowCount = 0;
    int m_columnCount = 0;
    QString m_sheetName;
    // Cells whose text may not be the one shown, by row * 65536 + column.
    std::unordered_set<qint64> m_notAsShown;
};

} // namespace platform::system
