/*
 * Checks the spreadsheet reader from end to end. Python scripts build .xlsx and .xls files in a
 * temporary folder, and each file is opened through the Spreadsheet constructor. The tests compare
 * its cell texts, AsShown flags, row and column counts and sheet name. Refused files are judged by
 * the message of the ESpreadsheetError that the constructor throws. The static helpers
 * FormatNumber and CellName are checked directly against tables of values. The last tests drive
 * scanXml with Parte, a byte source built from a head, a long run of one byte and a tail, and with
 * Textos, a reader that only counts and joins the texts it receives, to bound how much is read and
 * held at once.
 */
#include "TempFolder.h"

#include "platform/system/Spreadsheet.h"
#include "platform/system/XmlScan.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

using platform::system::ESpreadsheetError;
using platform::system::Spreadsheet;

namespace {

// Runs a Python script with Debian's interpreter (openpyxl, xlwt) in the folder; false with the error shown.
::testing::AssertionResult python(const TempFolder& pasta, const QString& script) {
    // The script goes into the folder as gera.py; write returns the file's path, which becomes the
    // interpreter's only argument.
    const QString arquivo = pasta.write(QStringLiteral("gera.py"), script.toUtf8());
    QProcess p;
    // Relative names in the scripts, such as wb.save("cells.xlsx"), land in the temporary folder,
    // where the tests then find them through filePath.
    p.setWorkingDirectory(pasta.path());
    // The interpreter is started by its fixed path, with no search of PATH, and the scripts need
    // the openpyxl, xlwt or zipfile modules that it can import.
    p.start(QStringLiteral("/usr/bin/python3"), {arquivo});
    // There are three ways to fail: not finished within 60 seconds (which includes an interpreter
    // that never started), a crash, or a nonzero exit code such as an uncaught Python exception.
    // The standard error, where Python prints its traceback, becomes the failure text that
    // ASSERT_TRUE shows.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure() << p.readAllStandardError().toStdString();
    // Success carries no message; the files the script wrote are now in the folder.
    return ::testing::AssertionSuccess();
}

// Opens a file only to learn how the constructor refuses it: it returns the refusal's message, or
// an empty string when the file opened. An empty string fails every later contains check with a
// nonempty excerpt, so a file that is read where it should be refused shows up as a failure naming
// that file.
QString mensagem(const QString& arquivo) {
    try {
        // The object is never used; constructing it is the whole test, and it is destroyed at the
        // end of the try block.
        Spreadsheet planilha(arquivo);
    } catch (const ESpreadsheetError& e) {
        // Only ESpreadsheetError is caught; any other exception leaves the helper and fails the
        // test that called it.
        return e.Message();
    }
    // The constructor did not throw, so the file was accepted.
    return {};
}

} // namespace

// How numbers look through their format codes, the Brazilian way.
TEST(SpreadsheetFormats, NumbersAreShownAsTheirFormatSays) {
    // One row of the table: a value, the format code applied to it and the exact text expected.
    struct Caso {
        double valor;
        const char* formato;
        const char* esperado;
    };
    // Covers the decimal comma and the dot between thousands. Rounding follows the decimal the
    // value shows, so 2.675 with "0.00" gives 2,68 although the double lies just below 2.675. A
    // negative that rounds to zero loses its sign (-0.001 gives 0,00), and a carry can open a new
    // group (999.999 gives 1.000,00). Also covered: optional digits, percent (0.125 gives 12,5%),
    // literal digits, quoted text, the second section for negatives and the third for zero,
    // exponents, and General or an empty code printing short forms (0.1 + 0.2 gives 0,3).
    const Caso casos[] = {
        {123, "0000000", "0000123"},
        {12345678, "0000000", "12345678"},
        {2.5, "0.00", "2,50"},
        {2.675, "0.00", "2,68"},
        {-3.456, "0.00", "-3,46"},
        {-0.001, "0.00", "0,00"},
        {0.5, "#.00", ",50"},
        {1234567.891, "#,##0.00", "1.234.567,89"},
        {999.999, "#,##0.00", "1.000,00"},
        {12, "#,##0", "12"},
        {0, "#,##0", "0"},
        {7, "0.0#", "7,0"},
        {7.25, "0.0#", "7,25"},
        {0.125, "0.0%", "12,5%"},
        {12345678, "00000-000", "12345-678"},
        {1500, "[$R$-416] #,##0.00", "R$ 1.500,00"},
        {-1500, "#,##0.00;(#,##0.00)", "(1.500,00)"},
        {0, "0.00;-0.00;\"zero\"", "zero"},
        {12345, "0.00E+00", "1,23E+04"},
        {0.000123, "0.0E+00", "1,2E-04"},
        {5, "\"Lote \"000", "Lote 005"},
        {42, "General", "42"},
        {42, "", "42"},
        {1.25, "General", "1,25"},
        {0.1 + 0.2, "General", "0,3"},
        {-7, "General", "-7"},
        {1e20, "General", "1E+20"},
        {45356, "dd/mm/yyyy", "05/03/2024"},
        {45356, "d/m/yy", "5/3/24"},
        {45356, "yyyy-mm-dd", "2024-03-05"},
        {45356, "dd mmm yyyy", "05 mar 2024"},
        {45356.75, "dd/mm/yyyy hh:mm", "05/03/2024 18:00"},
        {45356.75, "h:mm AM/PM", "6:00 PM"},
        {1.5, "[h]:mm", "36:00"},
        {45356, "@", "45356"},
    };
    // Dates are serial numbers: 45356.75 is 05/03/2024 at 18:00, [h]:mm counts hours past a day
    // (1.5 gives 36:00), and "@" leaves the number as it stands. Each failure names the format and
    // the value.
    for (const Caso& c : casos)
        EXPECT_EQ(Spreadsheet::FormatNumber(c.valor, QString::fromUtf8(c.formato)), QString::fromUtf8(c.esperado))
            << c.formato << " with " << c.valor;
    // The third argument selects the 1904 date system: serial 0 is then 01/01/1904, while under
    // the default system 45356 was 05/03/2024.
    EXPECT_EQ(Spreadsheet::FormatNumber(0, QStringLiteral("dd/mm/yyyy"), true), QStringLiteral("01/01/1904"));
}

// A workbook written by openpyxl: each cell as a spreadsheet program shows it.
TEST(SpreadsheetXlsx, CellsReadAsShown) {
    // Each test has its own temporary folder, so the file names used by the scripts never meet
    // across tests.
    TempFolder pasta;
    // The workbook mixes formatted numbers, text that only looks numeric, a built-in date format
    // and a custom one, a boolean, accented text, a cell with a format but no value (A20) and a
    // second sheet whose text is not to be read.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Tabela"
def cel(ref, valor, formato=None):
    ws[ref] = valor
    if formato:
        ws[ref].number_format = formato
cel("A1", 123, "0000000")
cel("A2", "0012345")
cel("A3", 2.5, "0.00")
cel("A4", 42)
cel("A5", 1.25)
cel("A6", datetime.date(2024, 3, 5), "mm-dd-yy")
cel("A7", datetime.datetime(2024, 3, 5), "yyyy-mm-dd")
cel("A8", 1234567.891, "#,##0.00")
cel("A9", True)
cel("A10", "São José")
cel("B10", "São José")
cel("C12", 7.0)
ws["A20"].number_format = "0.00"
ws2 = wb.create_sheet("Outra")
ws2["A1"] = "não é lida"
wb.save("cells.xlsx")
)")));
    // The reader takes the first sheet; SheetName below confirms it is Tabela.
    const Spreadsheet planilha(pasta.filePath(QStringLiteral("cells.xlsx")));
    // Row and column from 1, and the expected text.
    struct Caso {
        int linha, coluna;
        const char* esperado;
    };
    // A6 carries the date format written as mm-dd-yy, yet reads 05/03/2024, day first. True reads
    // VERDADEIRO and 7.0 reads 7. Row 11 between used rows, the format-only A20, column 50 and row
    // 0 all read as empty instead of throwing.
    const Caso casos[] = {
        {1, 1, "0000123"},    {2, 1, "0012345"},    {3, 1, "2,50"},       {4, 1, "42"},
        {5, 1, "1,25"},       {6, 1, "05/03/2024"}, {7, 1, "2024-03-05"}, {8, 1, "1.234.567,89"},
        {9, 1, "VERDADEIRO"}, {10, 1, "São José"},  {10, 2, "São José"},  {12, 3, "7"},
        {11, 1, ""},          {20, 1, ""},          {1, 50, ""},          {0, 1, ""},
    };
    for (const Caso& c : casos) {
        // Cell takes row and column from 1, the way CellName names them: (10, 2) is B10.
        EXPECT_EQ(planilha.Cell(c.linha, c.coluna), QString::fromUtf8(c.esperado))
            << "row " << c.linha << ", column " << c.coluna;
        // Every xlsx cell counts as shown, empty ones included; the flag turns false only in the
        // xls test below.
        EXPECT_TRUE(planilha.AsShown(c.linha, c.coluna)) << "row " << c.linha << ", column " << c.coluna;
    }
    // RowCount comes from C12, the last cell with a value.
    EXPECT_EQ(planilha.RowCount(), 12) << "a cell with a format and no value is no part of the used range";
    // Three columns, again from C12; A20 adds nothing because its cell holds no value.
    EXPECT_EQ(planilha.ColumnCount(), 3);
    // SheetName is the name from the workbook's list, not the file name of the sheet's part.
    EXPECT_EQ(planilha.SheetName(), QStringLiteral("Tabela"));
}

// A workbook put together part by part: inline strings beside shared ones (with rich-text runs and a phonetic
// guide), cells without references, the first sheet found through the relationships (its part is not
// sheet1.xml), a styled text section.
TEST(SpreadsheetXlsx, InlineAndSharedStringsAndTheFirstSheetThroughItsRelationship) {
    // The parts are written by hand, without openpyxl, so the order of sheets, the form of each
    // relationship and the kinds of cells are exactly as listed here.
    TempFolder pasta;
    // Primeira comes first in the list although its sheetId is 7 and its relationship, rId9, names
    // an absolute target; the id attribute also uses the prefix x instead of r. Shared string 1
    // joins two runs and leaves out the phonetic guide. Style 1 points through cellXfs to the
    // custom text format 170, and style 2 points to built-in format 1, so 3.7 shows as 4; the
    // cellStyleXfs entry is not what s indexes.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import zipfile
partes = {
"[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
"xl/workbook.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:x="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Primeira" sheetId="7" x:id="rId9"/><sheet name="Segunda" sheetId="1" x:id="rId1"/></sheets></workbook>',
"xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="x"/><Relationship Id="rId9" Target="/xl/worksheets/dados.xml" Type="x"/></Relationships>',
"xl/sharedStrings.xml": '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>compartilhado</t></si><si><r><t>duas </t></r><r><t xml:space="preserve">partes </t></r><rPh><t>guia</t></rPh></si></sst>',
"xl/styles.xml": '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts><numFmt numFmtId="170" formatCode="&quot;Cód. &quot;@"/></numFmts><cellStyleXfs><xf numFmtId="2"/></cellStyleXfs><cellXfs><xf numFmtId="0"/><xf numFmtId="170"/><xf numFmtId="1"/></cellXfs></styleSheet>',
"xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>segunda planilha</t></is></c></row></sheetData></worksheet>',
"xl/worksheets/dados.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
  '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>em linha</t></is></c><c r="C1" t="s"><v>1</v></c></row>'
  '<row><c t="inlineStr"><is><r><t>sem </t></r><r><t>referência</t></r></is></c><c s="2"><v>3.7</v></c><c t="s" s="1"><v>0</v></c></row>'
  '<row r="4"><c r="B4" t="b"><v>0</v></c><c r="C4" t="e"><v>#N/A</v></c><c r="D4" t="str"><f>A1</f><v>fórmula</v></c></row>'
  '</sheetData></worksheet>',
}
with zipfile.ZipFile("partes.xlsx", "w") as z:
    for nome, texto in partes.items():
        z.writestr(nome, texto)
)")));
    // Opening has to resolve rId9 through workbook.xml.rels; the text of sheet1.xml, which the
    // other sheet uses, never appears in a case.
    const Spreadsheet planilha(pasta.filePath(QStringLiteral("partes.xlsx")));
    // The name comes from the sheet's entry, not from its part, dados.xml.
    EXPECT_EQ(planilha.SheetName(), QStringLiteral("Primeira"));
    struct Caso {
        int linha, coluna;
        const char* esperado;
    };
    // The second row has no r, so it is row 2, and its three cells without references fill columns
    // 1 to 3. Row 3 does not exist and reads empty. In row 4 a false boolean shows as FALSO, an
    // error value as its text, and a formula cell as its cached result, never as the formula.
    const Caso casos[] = {
        {1, 1, "compartilhado"},      {1, 2, "em linha"}, {1, 3, "duas partes "}, {2, 1, "sem referência"}, {2, 2, "4"},
        {2, 3, "Cód. compartilhado"}, {4, 2, "FALSO"},    {4, 3, "#N/A"},         {4, 4, "fórmula"},        {3, 1, ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(planilha.Cell(c.linha, c.coluna), QString::fromUtf8(c.esperado))
            << "row " << c.linha << ", column " << c.coluna;
    // Row 4 is the last row written, and D4 gives the fourth column.
    EXPECT_EQ(planilha.RowCount(), 4);
    EXPECT_EQ(planilha.ColumnCount(), 4);
}

// A sheet far longer than one read of the archive: every row arrives, none is cut where a chunk ends.
TEST(SpreadsheetXlsx, ALongSheetIsReadWhole) {
    // Six thousand rows of three columns make a sheet part much longer than one block of the
    // archive's reading.
    TempFolder pasta;
    // The first column is text padded to seven digits, the second a number, and the third a long
    // accented text.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Longa")
for i in range(1, 6001):
    ws.append(["%07d" % i, i * 1.5, "descrição da linha %d com um texto comprido o bastante" % i])
wb.save("longa.xlsx")
)")));
    const Spreadsheet planilha(pasta.filePath(QStringLiteral("longa.xlsx")));
    // ASSERT, not EXPECT, so a short sheet stops the test before the lookups below ask for rows
    // that do not exist.
    ASSERT_EQ(planilha.RowCount(), 6000);
    // Rows from both ends and from points spread through the part.
    for (int linha : {1, 2, 777, 3001, 5999, 6000}) {
        // The text column is zero-padded: row 777 reads 0000777.
        EXPECT_EQ(planilha.Cell(linha, 1), QStringLiteral("%1").arg(linha, 7, 10, QChar(u'0')));
        // The expected text is whatever FormatNumber gives with an empty format, so Cell has to
        // format the stored value the way the General cases above do.
        EXPECT_EQ(planilha.Cell(linha, 2), Spreadsheet::FormatNumber(linha * 1.5, QString()));
        // Every row has accents, so a character split where a block ends would change the text.
        EXPECT_EQ(planilha.Cell(linha, 3),
                  QStringLiteral("descrição da linha %1 com um texto comprido o bastante").arg(linha));
    }
}

// The same values written in the different ways XML allows: entities and character references, rich-text runs,
// namespace prefixes, empty elements, cells without references, blanks and quotes in tags, a byte order mark;
// and forms that are read the slow way (line breaks as CR LF, comments, CDATA, processing instructions).
// Texts with accents and references also stand across the blocks a long part is read in.
TEST(SpreadsheetXlsx, TheWaysXmlAllowsReadTheSame) {
    // Each workbook holds one sheet written by hand, so every case controls the XML down to its
    // bytes.
    TempFolder pasta;
    // livro zips one sheet, with shared strings when given; folha wraps rows in a root whose
    // prefix and namespace declarations can be chosen. entidades uses named entities, decimal and
    // hexadecimal references, and a type attribute written as a reference. prefixos puts a prefix
    // on every element and adds markup-compatibility attributes. vazios has empty elements and
    // cells without references. espacos starts with a byte order mark and puts blanks inside tags.
    // lentas has CR LF, comments, CDATA and a processing instruction.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import zipfile
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
def livro(nome, folha, compartilhados=None):
    with zipfile.ZipFile(nome + ".xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<workbook %s xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="F" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS)
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="x"/></Relationships>')
        if compartilhados is not None:
            z.writestr("xl/sharedStrings.xml", compartilhados)
        z.writestr("xl/worksheets/sheet1.xml", folha)
def folha(linhas, raiz='worksheet', ns=NS, p=''):
    return '<%s%s %s><%ssheetData>%s</%ssheetData></%s%s>' % (p, raiz, ns, p, linhas, p, p, raiz)
livro("entidades", folha('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="&#115;"><v>1</v></c>'
    '<c r="C1" t="inlineStr"><is><t>Descri&#231;&#xE3;o &amp; &lt;c&#243;digo&gt;</t></is></c></row>'),
    '<sst %s><si><t>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#65;&#x42;&#x1F600;</t></si>'
    '<si><r><rPr><b/></rPr><t>duas </t></r><r><t xml:space="preserve">  partes  </t></r><rPh><t>guia</t></rPh></si></sst>' % NS)
livro("prefixos", folha('<x:row r="1" spans="1:2" x14ac:dyDescent="0.25"><x:c r="A1" t="s"><x:v>0</x:v></x:c>'
    '<x:c r="B1" t="inlineStr"><x:is><x:r><x:t>em </x:t></x:r><x:r><x:t>linha</x:t></x:r></x:is></x:c></x:row>',
    ns='xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"', p='x:'),
    '<s:sst xmlns:s="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><s:si><s:t>compartilhado</s:t></s:si></s:sst>')
livro("vazios", folha('<row r="1"><c r="A1"/><c r="B1" t="inlineStr"><is><t/></is></c><c r="C1"><v/></c><c r="D1"><v>7</v></c></row>'
    '<row r="2"/><row><c><v>1</v></c><c t="inlineStr"><is><t>sem referência</t></is></c><c r="E3"><v>5</v></c><c><v>6</v></c></row>'))
livro("espacos", '\ufeff<?xml version=\'1.0\' encoding=\'utf-8\' standalone=\'yes\'?>\n' + folha(
    '\n\t<row r = "1" >\n\t\t<c r=\'A1\'  t = "inlineStr" ><is><t xml:space="preserve"> a\tb\n</t></is></c >\n\t</row >\n'))
livro("lentas", '<?xml version="1.0"?>\r\n<!-- escrita a mao -->\r\n' + folha(
    '\r\n<row r="1"><c r="A1" t="inlineStr"><is><t>um<!-- nota -->dois</t></is></c>'
    '<c r="B1" t="inlineStr"><is><t><![CDATA[a <b> & c]]></t></is></c><?marca sim?>'
    '<c r="C1" t="inlineStr"><is><t>linha 1\r\nlinha 2</t></is></c></row>\r\n'))
linhas = ''.join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>a&#231;&#xE3;o &amp; ç %d 😀</t></is></c></row>' % (i, i, i) for i in range(1, 4001))
livro("longa", folha(linhas))
)")));
    // File name without its extension, cell position, expected text.
    struct Caso {
        const char* arquivo;
        int linha, coluna;
        const char* esperado;
    };
    // In vazios, the row after the empty row 2 has no r and is row 3. Its first two cells without
    // references are columns 1 and 2, E3 jumps to column 5, and the next cell without a reference
    // follows it in column 6. In entidades the preserved run gives three spaces between the words,
    // while the bold run property and the phonetic guide add nothing.
    const Caso casos[] = {
        {"entidades", 1, 1, "a & b <c> \"d\" 'e' AB😀"},
        {"entidades", 1, 2, "duas   partes  "},
        {"entidades", 1, 3, "Descrição & <código>"},
        {"prefixos", 1, 1, "compartilhado"},
        {"prefixos", 1, 2, "em linha"},
        {"vazios", 1, 1, ""},
        {"vazios", 1, 2, ""},
        {"vazios", 1, 3, ""},
        {"vazios", 1, 4, "7"},
        {"vazios", 3, 1, "1"},
        {"vazios", 3, 2, "sem referência"},
        {"vazios", 3, 5, "5"},
        {"vazios", 3, 6, "6"},
        {"espacos", 1, 1, " a\tb\n"},
        {"lentas", 1, 1, "umdois"},
        {"lentas", 1, 2, "a <b> & c"},
        {"lentas", 1, 3, "linha 1\nlinha 2"},
        {"longa", 1, 1, "ação & ç 1 😀"},
        {"longa", 1234, 1, "ação & ç 1234 😀"},
        {"longa", 4000, 1, "ação & ç 4000 😀"},
    };
    // Each case opens its file afresh, so cases on the same file never share a reader.
    for (const Caso& c : casos) {
        const Spreadsheet planilha(pasta.filePath(QString::fromUtf8(c.arquivo) + QStringLiteral(".xlsx")));
        EXPECT_EQ(planilha.Cell(c.linha, c.coluna), QString::fromUtf8(c.esperado))
            << c.arquivo << ", row " << c.linha << ", column " << c.coluna;
    }
    // All 4000 rows of longa, each with references and a four-byte character, are checked one by
    // one.
    const Spreadsheet longa(pasta.filePath(QStringLiteral("longa.xlsx")));
    ASSERT_EQ(longa.RowCount(), 4000);
    // ASSERT stops at the first wrong row instead of reporting thousands.
    for (int linha = 1; linha <= 4000; ++linha)
        ASSERT_EQ(longa.Cell(linha, 1), QStringLiteral("ação & ç %1 😀").arg(linha)) << "row " << linha;
}

// Excel 97-2003 files give values without their formats: numbers read as general numbers and dates in the
// default formats, and neither is taken for what the sheet shows; texts are.
TEST(SpreadsheetXls, ValuesReadWithoutTheirFormatsAreNotAsShown) {
    // xlwt writes the older binary format. Its rows and columns count from 0 and Cell's from 1, so
    // write(5, 2) is Cell(6, 3).
    TempFolder pasta;
    // Numbers and dates carry number formats, one text looks numeric, and a second sheet holds
    // text that is not to be read.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import datetime, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Antiga")
ws.write(0, 0, "0012345")
ws.write(1, 0, 123, xlwt.easyxf(num_format_str="0000000"))
ws.write(2, 0, 2.5, xlwt.easyxf(num_format_str="0.00"))
ws.write(3, 0, 42)
ws.write(4, 0, datetime.date(2024, 3, 5), xlwt.easyxf(num_format_str="dd/mm/yyyy"))
ws.write(5, 2, "São José")
ws.write(6, 0, 1197120, xlwt.easyxf(num_format_str="00.000.00"))
ws.write(7, 0, datetime.datetime(2024, 3, 5, 14, 30), xlwt.easyxf(num_format_str="dd/mm/yyyy hh:mm"))
ws.write(8, 0, -3.75)
wb.add_sheet("Outra").write(0, 0, "não é lida")
wb.save("antiga.xls")
)")));
    // SheetName is the first sheet's name, Antiga.
    const Spreadsheet planilha(pasta.filePath(QStringLiteral("antiga.xls")));
    EXPECT_EQ(planilha.SheetName(), QStringLiteral("Antiga"));
    struct Caso {
        int linha, coluna;
        const char* texto;
        bool comoMostrado;
    };
    // The formats are lost: 123 written with "0000000" reads 123, 2.5 with "0.00" reads 2,5, and
    // 1197120 reads without dots. Dates come out as dd/mm/yyyy, with hh:mm:ss added when there is
    // a time. Every number and date is marked as not shown; the text cells and the empty cell (6,
    // 1) are marked as shown.
    const Caso casos[] = {
        {1, 1, "0012345", true},     {2, 1, "123", false},
        {3, 1, "2,5", false},        {4, 1, "42", false},
        {5, 1, "05/03/2024", false}, {6, 3, "São José", true},
        {7, 1, "1197120", false},    {8, 1, "05/03/2024 14:30:00", false},
        {9, 1, "-3,75", false},      {6, 1, "", true},
    };
    // Both the text and the AsShown flag are checked for each cell.
    for (const Caso& c : casos) {
        EXPECT_EQ(planilha.Cell(c.linha, c.coluna), QString::fromUtf8(c.texto))
            << "row " << c.linha << ", column " << c.coluna;
        EXPECT_EQ(planilha.AsShown(c.linha, c.coluna), c.comoMostrado) << "row " << c.linha << ", column " << c.coluna;
    }
    // Row index 8 on the sheet is row 9, and column index 2 of São José gives three columns; the
    // second sheet adds to neither count.
    EXPECT_EQ(planilha.RowCount(), 9);
    EXPECT_EQ(planilha.ColumnCount(), 3);
}

// Cell references as a spreadsheet program writes them.
TEST(PlanilhaNomes, CellsAreNamedByColumnLettersAndRow) {
    // Row, column, expected name.
    struct Caso {
        int linha, coluna;
        const char* nome;
    };
    // Columns count in base 26 with no zero digit: 26 is Z, 27 is AA, 52 is AZ (1 × 26 + 26), 53
    // is BA, 702 is ZZ (26 × 26 + 26) and 703 is AAA. The last case names the largest column and
    // row, XFD1048576.
    const Caso casos[] = {{1, 1, "A1"},     {3, 2, "B3"},     {10, 26, "Z10"},
                          {10, 27, "AA10"}, {1, 52, "AZ1"},   {1, 53, "BA1"},
                          {1, 702, "ZZ1"},  {1, 703, "AAA1"}, {1048576, 16384, "XFD1048576"}};
    // CellName is static, so no file is needed.
    for (const Caso& c : casos)
        EXPECT_EQ(Spreadsheet::CellName(c.linha, c.coluna), QString::fromLatin1(c.nome));
}

// Files that cannot be read say why, in Portuguese.
TEST(PlanilhaErros, UnreadableFilesSayWhy) {
    // The files fail at different stages: one is absent, one is a folder, one is not an archive,
    // one is an archive with no workbook, one is a workbook with no sheets, one is an archive cut
    // short and one has an XML part cut short.
    TempFolder pasta;
    // outro.zip is an archive with nothing of a workbook, and vazia.xlsx has a workbook with an
    // empty sheet list. cortada.xlsx is a valid workbook cut to half its bytes, which drops the
    // archive's directory kept at its end. xml-quebrado.xlsx copies the valid workbook but cuts
    // its sheet part five bytes before the end of the sheet data.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import zipfile, openpyxl
with zipfile.ZipFile("outro.zip", "w") as z:
    z.writestr("leia-me.txt", "nada")
with zipfile.ZipFile("vazia.xlsx", "w") as z:
    z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>')
wb = openpyxl.Workbook()
wb.active["A1"] = "x"
wb.save("boa.xlsx")
dados = open("boa.xlsx", "rb").read()
open("cortada.xlsx", "wb").write(dados[: len(dados) // 2])
with zipfile.ZipFile("boa.xlsx") as origem, zipfile.ZipFile("xml-quebrado.xlsx", "w") as z:
    for item in origem.infolist():
        conteudo = origem.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            conteudo = conteudo[: conteudo.index(b"</sheetData>") - 5]
        z.writestr(item, conteudo)
)")));
    // A text file given the xlsx extension.
    const QString texto = pasta.write(QStringLiteral("notas.xlsx"), "isto não é uma planilha\n");
    // A file of zero bytes.
    const QString vazio = pasta.write(QStringLiteral("vazio.xlsx"), {});
    // An .xls name with an eight-byte header and 600 bytes of filler. The expected message says
    // damaged, not "not a spreadsheet", so the header alone gets the file taken for .xls, and its
    // reading then fails.
    const QString xlsRuim = pasta.write(QStringLiteral("ruim.xls"),
                                        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x'));
    struct Caso {
        QString arquivo;
        const char* trecho;
    };
    // The absent file and the folder are both "not found". Every archive without a readable
    // workbook, including the one cut in half, is "not an Excel spreadsheet". A workbook whose
    // list has no sheet has its own message, and only broken content inside a readable workbook is
    // "damaged".
    const Caso casos[] = {
        {pasta.filePath(QStringLiteral("nao-existe.xlsx")), "não foi encontrado"},
        {pasta.path(), "não foi encontrado"},
        {texto, "não é uma planilha do Excel"},
        {vazio, "não é uma planilha do Excel"},
        {pasta.filePath(QStringLiteral("outro.zip")), "não é uma planilha do Excel"},
        {pasta.filePath(QStringLiteral("vazia.xlsx")), "não tem nenhuma planilha"},
        {pasta.filePath(QStringLiteral("cortada.xlsx")), "não é uma planilha do Excel"},
        {pasta.filePath(QStringLiteral("xml-quebrado.xlsx")), "está danificada"},
        {xlsRuim, "está danificada"},
    };
    for (const Caso& c : casos) {
        const QString m = mensagem(c.arquivo);
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.trecho))) << c.arquivo.toStdString() << ": " << m.toStdString();
        // Each message names the file it is about, by its file name without the folder.
        EXPECT_TRUE(m.contains(QFileInfo(c.arquivo).fileName())) << "the message names the file: " << m.toStdString();
    }
}

// A part damaged anywhere, also past the first block read of it, says so through the XML reader's own message,
// named after the part; a part that is not UTF-8 is refused as a whole block, before a cell in that block is read.
TEST(PlanilhaErros, DamagedXmlSaysWhereWhateverTheBlock) {
    // Most workbooks hold 5000 rows with row 3000 replaced, so the damage lies far past the first
    // block of the sheet part.
    TempFolder pasta;
    // etiqueta closes a cell with the wrong tag, and utf8 puts bytes that are not UTF-8 in a text.
    // utf8_e_indice puts a shared-string index that does not exist in row 1 and non-UTF-8 bytes in
    // row 2, while indice has only the bad index. prefixo uses a prefix never declared, entidade
    // an entity never defined, and repetido gives a cell its r twice. depois_da_raiz adds a second
    // root to the shared strings, and cortada loses the sheet part's last 200 bytes.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import zipfile
NS = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
def livro(nome, folha, compartilhados=b'<sst ' + NS + b'><si><t>um</t></si></sst>'):
    with zipfile.ZipFile(nome + ".xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="F" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="x"/></Relationships>')
        z.writestr("xl/sharedStrings.xml", compartilhados)
        z.writestr("xl/worksheets/sheet1.xml", folha)
def linhas(n, estraga=None):
    return b''.join((estraga if i == 3000 and estraga else b'<row r="%d"><c r="A%d" t="s"><v>0</v></c></row>' % (i, i)) for i in range(1, n + 1))
def folha(corpo):
    return b'<worksheet ' + NS + b'><sheetData>' + corpo + b'</sheetData></worksheet>'
livro("etiqueta", folha(linhas(5000, b'<row r="3000"><c r="A3000" t="s"><v>0</v></x></row>')))
livro("utf8", folha(linhas(5000, b'<row r="3000"><c r="A3000" t="inlineStr"><is><t>\xc3\x28</t></is></c></row>')))
livro("utf8_e_indice", folha(b'<row r="1"><c r="A1" t="s"><v>9</v></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>\xff</t></is></c></row>'))
livro("indice", folha(b'<row r="1"><c r="A1" t="s"><v>9</v></c></row>'))
livro("prefixo", folha(linhas(5000, b'<row r="3000"><y:c r="A3000"><y:v>1</y:v></y:c></row>')))
livro("entidade", folha(linhas(5000, b'<row r="3000"><c r="A3000" t="inlineStr"><is><t>&nada;</t></is></c></row>')))
livro("repetido", folha(linhas(5000, b'<row r="3000"><c r="A3000" r="B3000"><v>1</v></c></row>')))
livro("depois_da_raiz", folha(linhas(10)), b'<sst ' + NS + b'><si><t>um</t></si></sst><sst/>')
livro("cortada", folha(linhas(5000))[:-200])
)")));
    struct Caso {
        const char* arquivo;
        const char* trecho;
    };
    // Only indice is refused for its index, with a message naming index 9. In utf8_e_indice the
    // bad index in row 1 comes before the bad bytes in row 2, yet the message is about the part.
    // depois_da_raiz names the shared-strings part; all the others name the sheet's part.
    const Caso casos[] = {
        {"etiqueta", "xl/worksheets/sheet1.xml: "},      {"utf8", "xl/worksheets/sheet1.xml: "},
        {"utf8_e_indice", "xl/worksheets/sheet1.xml: "}, {"indice", "texto compartilhado 9 inexistente"},
        {"prefixo", "xl/worksheets/sheet1.xml: "},       {"entidade", "xl/worksheets/sheet1.xml: "},
        {"repetido", "xl/worksheets/sheet1.xml: "},      {"depois_da_raiz", "xl/sharedStrings.xml: "},
        {"cortada", "xl/worksheets/sheet1.xml: "},
    };
    for (const Caso& c : casos) {
        const QString m = mensagem(pasta.filePath(QString::fromUtf8(c.arquivo) + QStringLiteral(".xlsx")));
        // Both halves are needed: the general "damaged" phrase, and the part's name followed by a
        // colon, after which the XML reader's message follows.
        EXPECT_TRUE(m.contains(QStringLiteral("está danificada")) && m.contains(QString::fromUtf8(c.trecho)))
            << c.arquivo << ": " << m.toStdString();
    }
}

// ---- limits ------------------------------------------------------------------------------------------------------

// Workbooks made to take the reader's memory or time, each refused with the limit it passes: a cell's text (also
// one that only the quick reading's pieces show, inside a 40 MB part whose header says 1000 bytes), a shared
// string, a format code, a text its format makes too long, the last column and row of a cell with text, an XML
// part (as the archive declares it, and counted while it is inflated when the archive lies), a part of NUL bytes,
// the count of shared strings, the text of all the cells, the archive's directory, the file itself.
TEST(PlanilhaLimites, CraftedWorkbooksAreRefusedWithTheLimitTheyPass) {
    // One folder holds all the crafted workbooks, built by a single script.
    TempFolder pasta;
    // Each workbook passes its limit by the least it can: 32768 characters where 32767 are
    // allowed, a format code of 256, column IW (257) and row 65537. texto_formatado holds exactly
    // 32767 characters, which its format "x"@ turns into 32768. texto_demais has 611 cells of
    // 32767 characters, 20,020,637 in all, where 610 cells would make 19,987,870, under
    // 20,000,000. mente rewrites the sheet's uncompressed size to 1000 bytes in both the local
    // header and the directory.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import struct, zipfile
MB = 1024 * 1024
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
FOLHA = 'xl/worksheets/sheet1.xml'
def folha(linhas):
    return ('<worksheet %s><sheetData>' % NS).encode() + linhas + b'</sheetData></worksheet>'
def livro(nome, corpo, compartilhados=None, estilos=None, mente=False):
    with zipfile.ZipFile(nome + '.xlsx', 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="F" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS)
        z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="x"/></Relationships>')
        if compartilhados is not None:
            z.writestr('xl/sharedStrings.xml', compartilhados)
        if estilos is not None:
            z.writestr('xl/styles.xml', estilos)
        z.writestr(FOLHA, corpo)
    if mente:
        # the sheet's uncompressed size says 1000 bytes, in its local header and in the directory
        dados = bytearray(open(nome + '.xlsx', 'rb').read())
        for assinatura, tamanho, comprimento, nome_em in ((b'PK\x03\x04', 22, 26, 30), (b'PK\x01\x02', 24, 28, 46)):
            at = dados.find(assinatura)
            while at >= 0:
                n = struct.unpack_from('<H', dados, at + comprimento)[0]
                if dados[at + nome_em:at + nome_em + n] == FOLHA.encode():
                    struct.pack_into('<I', dados, at + tamanho, 1000)
                at = dados.find(assinatura, at + 1)
        open(nome + '.xlsx', 'wb').write(dados)
def sst(*textos):
    return '<sst %s>%s</sst>' % (NS, ''.join('<si><t>%s</t></si>' % t for t in textos))
def estilo(codigo):
    return '<styleSheet %s><numFmts><numFmt numFmtId="170" formatCode="%s"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="170"/></cellXfs></styleSheet>' % (NS, codigo)
def linhas(n, celula):
    return b''.join(b'<row r="%d">%s</row>' % (i, celula % i) for i in range(1, n + 1))

livro('valor_longo', folha(b'<row r="1"><c r="A1"><v>' + b'1' * 32768 + b'</v></c></row>'))
livro('valor_enorme', folha(b'<row r="1"><c r="A1"><v>' + b'0' * (40 * MB) + b'</v></c></row>'), mente=True)
livro('em_linha_longo', folha(b'<row r="2"><c r="B2" t="inlineStr"><is><t>' + b'a' * 32768 + b'</t></is></c></row>'))
livro('compartilhado_longo', folha(b'<row r="1"><c r="A1" t="s"><v>0</v></c></row>'), sst('a' * 32768))
livro('formato_longo', folha(b'<row r="1"><c r="A1" s="1"><v>1</v></c></row>'), estilos=estilo('0' * 256))
livro('texto_formatado', folha(b'<row r="3"><c r="C3" t="s" s="1"><v>0</v></c></row>'), sst('a' * 32767),
      estilo('&quot;x&quot;@'))
livro('coluna', folha(b'<row r="1"><c r="IW1" t="inlineStr"><is><t>fora</t></is></c></row>'))
livro('xfd', folha(linhas(20000, b'<c r="XFD%d"><v>1</v></c>')))
livro('linha', folha(b'<row r="65537"><c r="A65537"><v>1</v></c></row>'))
espacos = folha(b' ' * (32 * MB))
livro('parte_grande', espacos)
livro('parte_mentindo', espacos, mente=True)
livro('nulos', b'\0' * (40 * MB), mente=True)
livro('compartilhados_demais', folha(b''), '<sst %s>%s</sst>' % (NS, '<si/>' * 1000001))
livro('texto_demais', folha(linhas(611, b'<c r="A%d" t="s"><v>0</v></c>')), sst('a' * 32767))

# a zip64 end of directory that declares a thousand million entries
livro('diretorio', folha(b'<row r="1"><c r="A1"><v>1</v></c></row>'))
dados = open('diretorio.xlsx', 'rb').read()
fim = dados.rfind(b'PK\x05\x06')
tamanho, inicio = struct.unpack_from('<II', dados, fim + 12)
registro = b'PK\x06\x06' + struct.pack('<QHHIIQQQQ', 44, 45, 45, 0, 0, 10**9, 10**9, tamanho, inicio)
localizador = b'PK\x06\x07' + struct.pack('<IQI', 0, fim, 1)
final = bytearray(dados[fim:])
struct.pack_into('<HH', final, 8, 0xFFFF, 0xFFFF)
open('diretorio.xlsx', 'wb').write(dados[:fim] + registro + localizador + bytes(final))
)")));
    {
        // past the file limit, without taking the room: a sparse file
        QFile grande(pasta.filePath(QStringLiteral("grande.xlsx")));
        // The file is opened for writing only inside this block, so it is closed before the reader
        // opens it.
        ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
        // A few leading bytes, so the file is not empty; only its size is judged.
        grande.write("PK\x03\x04");
        // One byte past MaxFileBytes is enough to pass the per-file limit.
        ASSERT_TRUE(grande.resize(Spreadsheet::MaxFileBytes + 1));
    }
    struct Caso {
        const char* arquivo;
        const char* trecho;
    };
    // valor_enorme's sheet claims 1000 bytes but inflates to 40 MB, yet is refused for its one
    // cell's length. parte_mentindo makes the same claim and gets the same message as
    // parte_grande, whose size is declared honestly. nulos, under the same claim, is damaged
    // rather than too large. diretorio declares a thousand million entries in a zip64 end record,
    // with the plain record's counts set to their largest value. xfd's refusal names the first of
    // its 20000 cells, XFD1.
    const Caso casos[] = {
        {"valor_longo", "excede o limite de 32.767 caracteres em uma célula (A1)."},
        {"valor_enorme", "excede o limite de 32.767 caracteres em uma célula (A1)."},
        {"em_linha_longo", "excede o limite de 32.767 caracteres em uma célula (B2)."},
        {"compartilhado_longo", "excede o limite de 32.767 caracteres em um texto compartilhado."},
        {"formato_longo", "excede o limite de 255 caracteres em um formato de número."},
        {"texto_formatado", "excede o limite de 32.767 caracteres em uma célula (C3)."},
        {"coluna", "excede o limite de 256 colunas (célula IW1)."},
        {"xfd", "excede o limite de 256 colunas (célula XFD1)."},
        {"linha", "excede o limite de 65.536 linhas (célula A65537)."},
        {"parte_grande", "excede o limite de 32 MB por parte descompactada (xl/worksheets/sheet1.xml)."},
        {"parte_mentindo", "excede o limite de 32 MB por parte descompactada (xl/worksheets/sheet1.xml)."},
        {"nulos", "está danificada e não pôde ser lida: xl/worksheets/sheet1.xml: "},
        {"compartilhados_demais", "excede o limite de 1.000.000 textos compartilhados."},
        {"texto_demais", "excede o limite de 20.000.000 caracteres de texto nas células."},
        {"diretorio", "excede o limite de 1 MB no diretório do arquivo compactado."},
        {"grande", "excede o limite de 32 MB por arquivo."},
    };
    // Every file has the .xlsx extension, the sparse one included.
    for (const Caso& c : casos) {
        const QString arquivo = pasta.filePath(QString::fromUtf8(c.arquivo) + QStringLiteral(".xlsx"));
        const QString m = mensagem(arquivo);
        // Every refusal opens with "A planilha " and carries the excerpt for its limit.
        EXPECT_TRUE(m.startsWith(QStringLiteral("A planilha ")) && m.contains(QString::fromUtf8(c.trecho)))
            << c.arquivo << ": " << m.toStdString();
        EXPECT_TRUE(m.contains(QFileInfo(arquivo).fileName())) << "the message names the file: " << m.toStdString();
    }
}

// The limits hold what they name: a cell with text at the last row and column is read, and blank cells past them,
// which keep nothing, are no reason to refuse a sheet. Cells of a row written out of column order are all kept.
TEST(PlanilhaLimites, AWorkbookAtTheLimitsIsRead) {
    TempFolder pasta;
    // Row 1's cells come in the order D, A, C, B, and all of them are kept. C1 holds a shared
    // string of exactly 32767 characters. IV65536 is column 256 of row 65536, the last cell the
    // limits allow, and it holds text. IW65536 and XFD1048576 lie past the column or row limit but
    // carry only a style, no value.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import zipfile
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
with zipfile.ZipFile('limites.xlsx', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="F" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS)
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="x"/></Relationships>')
    z.writestr('xl/sharedStrings.xml', '<sst %s><si><t>%s</t></si></sst>' % (NS, 'b' * 32767))
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet %s><sheetData>'
        '<row r="1"><c r="D1" t="inlineStr"><is><t>d</t></is></c><c r="A1" t="inlineStr"><is><t>a</t></is></c>'
        '<c r="C1" t="s"><v>0</v></c><c r="B1" s="0"/></row>'
        '<row r="65536"><c r="IV65536" t="inlineStr"><is><t>canto</t></is></c><c r="IW65536" s="1"/></row>'
        '<row r="1048576"><c r="XFD1048576" s="1"/></row>'
        '</sheetData></worksheet>' % NS)
)")));
    const Spreadsheet planilha(pasta.filePath(QStringLiteral("limites.xlsx")));
    struct Caso {
        int linha, coluna;
        QString esperado;
    };
    // (65536, 255) and (1, 5) read empty: one is beside the corner cell and the other is a column
    // past D in row 1. B1, with only a style, is empty too.
    const Caso casos[] = {
        {1, 1, QStringLiteral("a")},
        {1, 2, {}},
        {1, 3, QString(32767, u'b')},
        {1, 4, QStringLiteral("d")},
        {65536, 256, QStringLiteral("canto")},
        {65536, 255, {}},
        {2, 1, {}},
        {1, 5, {}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(planilha.Cell(c.linha, c.coluna), c.esperado) << "row " << c.linha << ", column " << c.coluna;
    // The counts reach the limits through IV65536 alone; the style-only cells past it neither
    // raise the counts nor get the sheet refused.
    EXPECT_EQ(planilha.RowCount(), Spreadsheet::MaxRows);
    EXPECT_EQ(planilha.ColumnCount(), Spreadsheet::MaxColumns);
}

// .xls files whose declarations would make FreeXL take the memory, read past what holds them or lose what it took
// are refused before FreeXL reads them: a sheet's dimensions past the rows, the columns or the cells allowed, a
// shared-string table that declares two million strings, a record longer than the format allows, a shared string
// longer than its records, a first sheet of two without its EOF, cut there or running on into the next one, a first
// sheet of two without its dimensions or not where the workbook lists it (FreeXL would take the cells of the sheet
// read last for it), more sheets than allowed, a date cell given a second value (FreeXL would lose the text it wrote
// the first out as), more cell formats than FreeXL keeps, a workbook's record within a sheet, a chart within a
// sheet, a chart sheet whose series give a date cell a second value, a date past 31/12/9999 (FreeXL counts its days
// one by one), a cell outside its sheet's dimensions or outside every sheet (FreeXL would lose the text it made for
// it). Read are: a long shared string that goes on in a CONTINUE record, a sheet without its dimensions when it is
// the only one, large numbers in formats that are not of dates, a second shared text for a cell (FreeXL keeps the
// last).
TEST(PlanilhaLimites, CraftedXlsFilesAreRefusedBeforeTheyAreRead) {
    // All the .xls files come from one script; most are written by xlwt and then have bytes
    // changed in place.
    TempFolder pasta;
    // xls writes a sheet of three texts and three numbers, optionally with a second sheet, extra
    // empty sheets or a 9000-character text, then lets muda change the saved bytes. registro walks
    // record headers, each a type and a length, from offset 512 to find the nth record of a type.
    // fluxo changes the workbook stream before xlwt wraps it in its compound file. inserir moves
    // every listed sheet offset at or past the insertion point by the inserted length.
    ASSERT_TRUE(python(pasta, QStringLiteral(R"(
import datetime, struct, xlwt
def xls(nome, muda=None, longo=False, outra=False, mais=0):
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('Folha')
    if outra:
        wb.add_sheet('Outra').write(0, 0, 'x')
    for i in range(mais):
        wb.add_sheet('F%d' % i)
    for i in range(3):
        ws.write(i, 0, 'texto %d' % i)
        ws.write(i, 1, i)
    if longo:
        ws.write(3, 0, 'L' * 9000)
    wb.save(nome + '.xls')
    if muda:
        dados = bytearray(open(nome + '.xls', 'rb').read())
        muda(dados)
        open(nome + '.xls', 'wb').write(dados)
# xlwt writes the workbook stream whole from the first sector (offset 512): the offset of a record's header there
def registro(dados, tipo, at=512, depois=0):
    while True:
        t, n = struct.unpack_from('<HH', dados, at)
        if t == tipo:
            if depois == 0:
                return at
            depois -= 1
        at += 4 + n
def dimensoes(linhas, colunas):
    def muda(dados):
        at = registro(dados, 0x0200) + 4
        struct.pack_into('<I', dados, at + 4, linhas)
        struct.pack_into('<H', dados, at + 10, colunas)
    return muda
xls('linhas', dimensoes(70000, 2))
xls('colunas', dimensoes(3, 300))
xls('celulas', dimensoes(65536, 256))
xls('compartilhados', lambda dados: struct.pack_into('<I', dados, registro(dados, 0x00FC) + 8, 2000000))
xls('registro', lambda dados: struct.pack_into('<H', dados, registro(dados, 0x0200) + 2, 9000))
# the long string is the fourth of the table: its count of characters, after three of 'texto n'
xls('texto_longo', lambda dados: struct.pack_into('<H', dados, registro(dados, 0x00FC) + 12 + 3 * 10, 20000), longo=True)
xls('longo', longo=True)
# the first sheet's EOF made a record of no meaning, or the end of the records
def eof_da_folha(dados):
    return registro(dados, 0x000A, registro(dados, 0x0200))
xls('sem_eof', lambda dados: struct.pack_into('<H', dados, eof_da_folha(dados), 0x0013), outra=True)
xls('cortada', lambda dados: struct.pack_into('<HH', dados, eof_da_folha(dados), 0, 0), outra=True)
# the first sheet's DIMENSION made a record of no meaning; a second, empty sheet listed a byte past its BOF
sem_dimensoes = lambda dados: struct.pack_into('<H', dados, registro(dados, 0x0200), 0x0013)
xls('sem_dimensoes', sem_dimensoes, outra=True)
xls('sem_dimensoes_unica', sem_dimensoes)
def fora_do_lugar(dados):
    at = registro(dados, 0x0085, depois=1) + 4
    struct.pack_into('<I', dados, at, struct.unpack_from('<I', dados, at)[0] + 1)
xls('fora_do_lugar', fora_do_lugar, mais=1)
xls('planilhas', mais=1024)
# the workbook stream of a sheet of texts and dates, changed before it is put into its compound file: a record's
# fields, or records inserted at an offset (the sheets' listed offsets moved with them)
from xlwt.CompoundDoc import XlsDoc
def fluxo(nome, muda):
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('Folha')
    data = xlwt.easyxf(num_format_str='DD/MM/YYYY')
    for i in range(3):
        ws.write(i, 0, 'texto %d' % i)
        ws.write(i, 1, datetime.date(2026, 3, 5 + i), data)
    dados = bytearray(wb.get_biff_data())
    muda(dados)
    XlsDoc().save(nome + '.xls', bytes(dados))
# the header of the record of a given cell kind in a column, the first or a later one
def celula(dados, tipos, coluna, depois):
    at = 0
    while True:
        t, n = struct.unpack_from('<HH', dados, at)
        if t in tipos and struct.unpack_from('<H', dados, at + 6)[0] == coluna:
            if depois == 0:
                return at
            depois -= 1
        at += 4 + n
# a second value for a cell: the second row's date given to the first row's date cell (FreeXL writes a date out as
# a text), or the second row's shared text to the first row's
fluxo('data_dupla', lambda dados: struct.pack_into('<H', dados, celula(dados, (0x0203, 0x027E), 1, 1) + 4, 0))
fluxo('texto_duplo', lambda dados: struct.pack_into('<H', dados, celula(dados, (0x00FD,), 0, 1) + 4, 0))
def registros(dados):
    at = 0
    while at + 4 <= len(dados):
        t, n = struct.unpack_from('<HH', dados, at)
        yield at, t, n
        at += 4 + n
def inserir(dados, at, novos):
    for r, t, n in list(registros(dados)):
        if t == 0x0085 and struct.unpack_from('<I', dados, r + 4)[0] >= at:
            struct.pack_into('<I', dados, r + 4, struct.unpack_from('<I', dados, r + 4)[0] + len(novos))
    dados[at:at] = novos
def depois_de(dados, tipo, vez=0):
    for r, t, n in registros(dados):
        if t == tipo:
            if vez == 0:
                return r + 4 + n
            vez -= 1
def copia(dados, tipo):
    for r, t, n in registros(dados):
        if t == tipo:
            return bytes(dados[r:r + 4 + n])
def formatos(dados):
    xf = copia(dados, 0x00E0)
    inserir(dados, depois_de(dados, 0x00E0), xf * 8200)
fluxo('formatos', formatos)
fluxo('formato_na_folha', lambda dados: inserir(dados, depois_de(dados, 0x0809, 1), copia(dados, 0x041E)))
def grafico(dados):
    bof = bytearray(copia(dados, 0x0809))
    struct.pack_into('<H', bof, 6, 0x0020)
    inserir(dados, depois_de(dados, 0x0200), bytes(bof) + struct.pack('<HH', 0x000A, 0))
fluxo('grafico_na_folha', grafico)
def folha_de_grafico(dados):
    primeira = [r for r, t, n in registros(dados) if t == 0x0809][1]
    struct.pack_into('<H', dados, primeira + 6, 0x0020)
    struct.pack_into('<H', dados, celula(dados, (0x0203, 0x027E), 1, 1) + 4, 0)
fluxo('folha_de_grafico', folha_de_grafico)
# the first date made 500,000,000 days; the sheet's dimensions cut to its first column; a shared-text cell among the
# workbook's own records
def data_gigante(dados):
    at = celula(dados, (0x0203, 0x027E), 1, 0)
    if struct.unpack_from('<H', dados, at)[0] == 0x0203:
        struct.pack_into('<d', dados, at + 10, 500000000.0)
    else:
        struct.pack_into('<I', dados, at + 10, (500000000 << 2) | 2)
fluxo('data_gigante', data_gigante)
fluxo('fora_das_dimensoes', lambda dados: struct.pack_into('<H', dados, depois_de(dados, 0x0200) - 4, 1))
def celula_sem_folha(dados):
    eof = [r for r, t, n in registros(dados) if t == 0x000A][0]
    inserir(dados, eof, copia(dados, 0x00FD))
fluxo('celula_sem_folha', celula_sem_folha)
# large numbers in formats FreeXL does not take for dates: a count with its unit, a time
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Folha')
ws.write(0, 0, 5000000, xlwt.easyxf(num_format_str='0 "unidades"'))
ws.write(0, 1, 5000000, xlwt.easyxf(num_format_str='[h]:mm'))
wb.save('numeros_grandes.xls')
)")));
    struct Caso {
        const char* arquivo;
        const char* trecho;
    };
    // The numbers in the messages come from the files: 70.000 rows, 300 columns, 2.000.000 strings
    // and 500.000.000 days. celulas reaches but does not pass the row and column limits, 65536 by
    // 256, yet declares 16.777.216 cells. planilhas adds 1024 empty sheets to Folha, 1025 in all.
    // formatos adds 8200 copies of one cell format. texto_longo declares 20000 characters for a
    // string of 9000.
    const Caso casos[] = {
        {"linhas", "excede o limite de 65.536 linhas (uma planilha do arquivo chega a 70.000)."},
        {"colunas", "excede o limite de 256 colunas (uma planilha do arquivo chega a 300)."},
        {"celulas", "excede o limite de 2.000.000 células declaradas nas planilhas de um arquivo .xls."},
        {"compartilhados", "excede o limite de 1.000.000 textos compartilhados (o arquivo declara 2.000.000)."},
        {"registro", "está danificada e não pôde ser lida: um registro de 9000 bytes passa do tamanho"},
        {"texto_longo", "está danificada e não pôde ser lida: um texto compartilhado declara mais caracteres"},
        {"sem_eof", "está danificada e não pôde ser lida: uma planilha termina sem o registro EOF"},
        {"cortada", "está danificada e não pôde ser lida: uma planilha termina sem o registro EOF"},
        {"sem_dimensoes",
         "está danificada e não pôde ser lida: uma planilha sem o registro das suas dimensões não é a última"},
        {"fora_do_lugar", "está danificada e não pôde ser lida: uma planilha não está no lugar que o arquivo indica"},
        {"planilhas", "excede o limite de 1.024 planilhas num arquivo .xls."},
        {"data_dupla", "está danificada e não pôde ser lida: uma célula com texto recebe outro valor na mesma"},
        {"formatos", "está danificada e não pôde ser lida: o arquivo tem mais de 8192 formatos de célula"},
        {"formato_na_folha", "está danificada e não pôde ser lida: um registro da pasta de trabalho aparece dentro"},
        {"grafico_na_folha", "não pôde ser lida: ela tem um gráfico que o leitor de arquivos .xls não aceita."},
        {"folha_de_grafico", "não pôde ser lida: ela tem um gráfico que o leitor de arquivos .xls não aceita."},
        {"data_gigante", "excede o limite de 31/12/9999 numa célula de data (uma célula do arquivo tem o número "
                         "500.000.000)."},
        {"fora_das_dimensoes", "está danificada e não pôde ser lida: uma célula está fora das dimensões que a sua"},
        {"celula_sem_folha", "está danificada e não pôde ser lida: uma célula está fora de todas as planilhas"},
    };
    for (const Caso& c : casos) {
        const QString arquivo = pasta.filePath(QString::fromUtf8(c.arquivo) + QStringLiteral(".xls"));
        // A file that opens gives an empty message, which fails both checks below.
        const QString m = mensagem(arquivo);
        EXPECT_TRUE(m.startsWith(QStringLiteral("A planilha ")) && m.contains(QString::fromUtf8(c.trecho)))
            << c.arquivo << ": " << m.toStdString();
        EXPECT_TRUE(m.contains(QFileInfo(arquivo).fileName())) << "the message names the file: " << m.toStdString();
    }
    // These files have to be read, not refused. longo.xls holds its 9000-character text at row
    // index 3, which is Cell(4, 1).
    const Spreadsheet longo(pasta.filePath(QStringLiteral("longo.xls")));
    EXPECT_EQ(longo.Cell(4, 1), QString(9000, u'L'));
    EXPECT_EQ(longo.Cell(3, 1), QStringLiteral("texto 2"));
    // With only one sheet, a missing dimensions record is accepted; the third row's number 2 reads
    // as 2.
    const Spreadsheet unica(pasta.filePath(QStringLiteral("sem_dimensoes_unica.xls")));
    EXPECT_EQ(unica.Cell(3, 1), QStringLiteral("texto 2"));
    EXPECT_EQ(unica.Cell(3, 2), QStringLiteral("2"));
    // 5000000 with the format 0 "unidades" reads as the bare number, since .xls formats are not
    // applied; the [h]:mm cell only has to be read without a refusal.
    const Spreadsheet grandes(pasta.filePath(QStringLiteral("numeros_grandes.xls")));
    EXPECT_EQ(grandes.Cell(1, 1), QStringLiteral("5000000"));
    EXPECT_FALSE(grandes.Cell(1, 2).isEmpty());
    // texto_duplo moved the second text cell onto row 0, so cell (1, 1) got texto 0 and then texto
    // 1, and the later value is kept. Its first date, 5 March 2026, reads in the default date
    // format.
    const Spreadsheet duplo(pasta.filePath(QStringLiteral("texto_duplo.xls")));
    EXPECT_EQ(duplo.Cell(1, 1), QStringLiteral("texto 1"));
    EXPECT_EQ(duplo.Cell(1, 2), QStringLiteral("05/03/2026"));
}

// ---- quick XML reading -------------------------------------------------------------------------------------------

namespace {

// A part made of a head, a run of one byte and a tail, served as the reading asks for it; counts what it served.
struct Parte {
    // The head, served first.
    QByteArray inicio;
    // The byte repeated quantos times after the head.
    char enche;
    qint64 quantos;
    // The tail, served after the run.
    QByteArray fim;
    // Bytes served so far across every call. It is both the position of the next byte and the
    // count the tests check after a scan.
    qint64 servidos = 0;

    // The source captures this, so the Parte has to outlive the scan that uses it; a second call
    // to fonte continues from servidos, not from the start.
    platform::system::ByteSource fonte() {
        return [this](char* buffer, qint64 capacity) {
            // Total length of the part. The run is never stored; each of its bytes is computed as
            // it is served.
            const qint64 total = inicio.size() + quantos + fim.size();
            qint64 n = 0;
            // Fills up to capacity bytes and stops early at the end of the part; once everything
            // is served, every call returns 0.
            for (; n < capacity && servidos < total; ++n, ++servidos) {
                const qint64 at = servidos;
                // The position picks the piece. With a 3-byte head, position 2 is the head's last
                // byte, positions 3 to quantos + 2 are the fill byte, and the tail starts at 3 +
                // quantos.
                buffer[n] = at < inicio.size()             ? inicio[at]
                            : at < inicio.size() + quantos ? enche
                                                           : fim[at - inicio.size() - quantos];
            }
            return n;
        };
    }
};

// Keeps the texts of a part, and the pieces they came in.
class Textos final : public platform::system::XmlPartReader {
public:
    // Elements are accepted and ignored; only texts are looked at.
    bool startElement(QStringView, const platform::system::XmlAttributes&) override { return true; }
    bool endElement(QStringView) override { return true; }
    // Called once per piece of text the scan hands over: pedacos counts the pieces, maior keeps
    // the longest and total adds up all characters.
    void text(QStringView t) override {
        ++pedacos;
        maior = std::max(maior, t.size());
        total += t.size();
        // Joining is optional, so a test with a 4 MiB text need not hold it.
        if (guarda)
            junto += t;
    }
    // Nothing to reset; the counters and the joined text stay as they are.
    void restart() override {}

    // Whether text pieces are joined into junto.
    bool guarda = true;
    int pedacos = 0;
    // Length of the longest piece, in UTF-16 units.
    qsizetype maior = 0;
    // Characters over all pieces.
    qint64 total = 0;
    QString junto;
};

} // namespace

// A text of many blocks is handed over in pieces of about a block: what the reading holds of a part does not grow
// with it.
TEST(XmlScan, ALongTextComesInPiecesOfAboutABlock) {
    using namespace platform::system;
    // 4 MiB of '0' inside one element: a single text far longer than a block.
    Parte parte{"<a>", '0', 4 * 1024 * 1024, "</a>"};
    Textos textos;
    textos.guarda = false;
    EXPECT_EQ(scanXml(parte.fonte(), textos), ScanResult::Read);
    // Every fill byte is one character, so the pieces add up to quantos.
    EXPECT_EQ(textos.total, parte.quantos);
    // More than one piece means the text was not gathered whole before being handed over.
    EXPECT_GT(textos.pedacos, 1);
    // No piece exceeds two blocks, however long the text is.
    EXPECT_LE(textos.maior, 2 * XmlChunkSize);
}

// What the quick reading does not take stops it where it stands, not at the end of the part: NUL bytes inside or
// before the root, a tag or a declaration that does not end.
TEST(XmlScan, WhatItDoesNotTakeStopsItAtOnce) {
    using namespace platform::system;
    // 8 MiB of the run in each part.
    const qint64 muito = 8 * 1024 * 1024;
    struct Caso {
        const char* nome;
        Parte parte;
    };
    // In each part the fault is its long run: NUL bytes inside or before the root, an attribute
    // value that stays open for 8 MiB, or a declaration whose end comes after 8 MiB of blanks.
    Caso casos[] = {
        {"NUL bytes in the root", {"<a>", '\0', muito, "</a>"}},
        {"NUL bytes before the root", {"", '\0', muito, "<a/>"}},
        {"a tag without its end", {"<a b='", 'x', muito, "'/>"}},
        {"a declaration without its end", {"<?xml version=\"1.0\" ", ' ', muito, "?><a/>"}},
    };
    // Not const, because fonte and the count of served bytes change the case.
    for (Caso& c : casos) {
        // A fresh reader for each case, so its counts do not add up across cases.
        Textos textos;
        EXPECT_EQ(scanXml(c.parte.fonte(), textos), ScanResult::GaveUp) << c.nome;
        // servidos shows how far the scan went: no further than one token's limit plus two blocks,
        // however long the run.
        EXPECT_LE(c.parte.servidos, XmlMaxTokenBytes + 2 * XmlChunkSize) << c.nome;
    }
}

// Wherever a piece ends, the texts read the same: no character, reference or "]]>" is cut, whatever the bytes before
// it (each offset of the pattern falls once where a block ends).
TEST(XmlScan, TextsReadTheSameWhereverAPieceEnds) {
    using namespace platform::system;
    // 23 bytes: a letter, a two-byte UTF-8 letter, an entity, a reference to a four-byte
    // character, a single ], the same character in four UTF-8 bytes, and a letter.
    const QByteArray padrao = "a\xC3\xA9&amp;&#x1F600;]\xF0\x9F\x98\x80x";
    // The same pattern as the reader has to deliver it.
    const QString decodificado = QString::fromUtf8("aé&😀]😀x");
    // Each offset puts that many b's before the pattern, so every byte of the pattern lands in
    // turn on a block end; offset 3 starts with bbb.
    for (int deslocamento = 0; deslocamento < padrao.size(); ++deslocamento) {
        QByteArray texto(deslocamento, 'b');
        QString esperado(deslocamento, u'b');
        // At least three blocks, so two block ends fall inside the text.
        while (texto.size() < 3 * XmlChunkSize) {
            texto += padrao;
            esperado += decodificado;
        }
        // The whole part is the head; a quantos of 0 and an empty tail add nothing.
        Parte parte{"<a>" + texto + "</a>", ' ', 0, {}};
        Textos textos;
        // ASSERT, so a scan that gives up at one offset stops the loop before the text is
        // compared.
        ASSERT_EQ(scanXml(parte.fonte(), textos), ScanResult::Read) << "offset " << deslocamento;
        // The joined pieces have to equal the decoded text exactly.
        EXPECT_EQ(textos.junto, esperado) << "offset " << deslocamento;
    }
    // "]]>" may not stand in a text, also where a piece ends
    for (qint64 antes = 2 * XmlChunkSize - 12; antes < 2 * XmlChunkSize + 4; ++antes) {
        // A full block of text after it keeps the ]]> away from the end of the part.
        Parte parte{"<a>" + QByteArray(antes, 'a') + "]]>" + QByteArray(XmlChunkSize, 'a') + "</a>", ' ', 0, {}};
        Textos textos;
        // Every position has to make the scan give up.
        EXPECT_EQ(scanXml(parte.fonte(), textos), ScanResult::GaveUp) << antes << " bytes before it";
    }
}
