#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A look over an .xls file (Excel 97-2003: a compound file that holds a BIFF workbook stream) before FreeXL reads
// it. FreeXL takes memory for what a file declares (a FAT entry for every slot of the sectors its tables list, the
// mini stream whole, a pointer for every shared string the table declares, a cell for every row and column a
// sheet's dimensions declare, or its cells reach when it declares none) and trusts the lengths it finds (a
// record's, a string's, a stream's chain), reading past what holds them when they lie. The look walks the file as
// FreeXL will, and answers the first place where FreeXL would take more than the limits allow or read past what
// it holds.
namespace platform::system {

struct XlsLimits {
    qint64 rows = 0;          // of one sheet's dimensions
    qint64 columns = 0;       // of one sheet's dimensions, and past the last column of a cell
    qint64 cells = 0;         // rows times columns of all the sheets together
    qint64 sharedStrings = 0; // the count the shared-string table declares
    qint64 sheets = 0;        // the sheets the workbook lists
};

struct XlsProblem {
    // Chart: a chart FreeXL cannot read: one within a sheet (FreeXL takes its end for the sheet's), or a chart
    // sheet whose cache of its series gives a cell holding a text another value, as Excel may write it (FreeXL
    // would lose the text).
    // Date: a number in a date format past 31/12/9999 (declared: the number).
    enum class Kind { Damaged, Rows, Columns, Cells, SharedStrings, Sheets, Chart, Date };
    Kind kind = Kind::Damaged;
    // Damaged: what is wrong, in Portuguese ("a tabela de setores aponta para fora do arquivo"); otherwise how many
    // rows, columns, cells, shared strings or sheets the file declares.
    QString damage;
    qint64 declared = 0;
};

// The first problem of the file's bytes; none when FreeXL may read it.
std::optional<XlsProblem> scanXls(const char* data, qint64 size, const XlsLimits& limits);

} // namespace platform::system
