/*
 * Implements the fuzz bodies: each turns the raw bytes into the form one reader takes (a scratch
 * file, a QString, or a zip archive assembled here), calls that reader, and tests its promises
 * through check, which prints the promise and aborts. Each target catches only the exception its
 * reader uses to refuse input, so any other exception escapes to libFuzzer or the replay test as a
 * finding. File readers get their bytes through ScratchFile, whose path carries the process id and
 * which is removed both before first use and on destruction. fuzzTargets hands out a fixed table
 * of the eight bodies by name.
 */
#include "FuzzTargets.h"

#include "connection/ConexaoServidorClient.h"
#include "platform/core/ProfileFile.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataExpr.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"
#include "platform/system/Spreadsheet.h"
#include "platform/system/VersionResource.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fuzz {

namespace {

// A promise of the reader under test was broken: say which, and stop as a crash does.
void check(bool holds, const char* promise) {
    // Aborting rather than returning makes libFuzzer and the sanitizers record the input as a
    // crash and keep it.
    if (!holds) {
        std::fprintf(stderr, "fuzz: broken promise: %s\n", promise);
        std::abort();
    }
}

// QByteArray copies the bytes here; size is narrowed to qsizetype, which fuzz inputs never
// approach.
QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A file of this process in memory-backed storage, removed when the object goes.
class ScratchFile {
public:
    // The pid in the name keeps parallel fuzz workers apart, e.g.
    // "/dev/shm/pixadro-fuzz-4711-picture.jpg"; /dev/shm keeps the many writes per second off disk
    // when it exists.
    explicit ScratchFile(const char* nameAndSuffix) {
        const QString folder =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        m_path = QStringLiteral("%1/pixadro-fuzz-%2-%3")
                     .arg(folder)
                     .arg(QCoreApplication::applicationPid())
                     .arg(QLatin1String(nameAndSuffix));
        // A leftover from an earlier process with the same pid is cleared, so writeArchive's
        // existence check reflects only what this run wrote.
        QFile::remove(m_path);
    }
    ~ScratchFile() { QFile::remove(m_path); }
    // Copies are forbidden so that no two objects remove the same path, one while the other still
    // uses it.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const QString& path() const { return m_path; }
    // A failed open or a short write aborts: a reader must never be blamed for a file that was not
    // fully written.
    void write(const QByteArray& bytes) const {
        QFile file(m_path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
              "the scratch file can be written");
    }

private:
    QString m_path;
};

} // namespace

// ---- pictures ----------------------------------------------------------------------------------------------------

int fuzzJpeg(const std::uint8_t* data, std::size_t size) {
    using namespace platform::imaging;
    const ScratchFile file("picture.jpg");
    file.write(bytesOf(data, size));
    TJPEGImage picture;
    try {
        // A refused file raises EInvalidGraphic; any other exception is a finding.
        picture.LoadFromFile(file.path());
    } catch (const EInvalidGraphic&) {
        check(picture.Empty(), "a refused file leaves the picture as it was");
        return 0;
    }
    const int w = picture.Width();
    const int h = picture.Height();
    // The product is taken in 64 bits, since two int sides near their limits would overflow int
    // before the comparison.
    check(w > 0 && h > 0 && qint64(w) * h <= MaxPixels, "a loaded picture has pixels, within the limit");
    check(isJpeg(picture.SaveToBytes()), "a loaded picture writes out as a JPEG");
    // The editor's drags: a rectangle inside the picture, and one reaching past its top-left corner and its bottom.
    const std::array<QRect, 2> crops = {QRect(w / 4, h / 4, w / 2 + 1, h / 2 + 1), QRect(-2, -3, w / 2 + 3, h + 5)};
    // For a 200×150 picture the rectangles are (50, 37, 101, 76) and (-2, -3, 103, 155); the
    // second's height h + 5 can exceed MaxJpegSide when the picture is close to it.
    for (const QRect& r : crops) {
        // An oversized rectangle has to be refused with EInvalidGraphic; if cropToJpeg returns
        // instead, the check inside the try aborts.
        if (r.width() > MaxJpegSide || r.height() > MaxJpegSide) {
            try {
                (void)cropToJpeg(picture.Bitmap(), r, 90);
                check(false, "a crop longer than a JPEG holds is refused");
            } catch (const EInvalidGraphic&) {
            }
            continue;
        }
        const TJPEGImage copy = cropToJpeg(picture.Bitmap(), r, 90);
        check(copy.Width() == r.width() && copy.Height() == r.height(), "a crop has the rectangle's size");
        // Decoding the stored bytes again checks the encoded JPEG, not only the in-memory object
        // that cropToJpeg returned.
        const QImage again = decodeJpeg(copy.SaveToBytes());
        check(again.size() == r.size(), "a crop's JPEG decodes at the rectangle's size");
    }
    return 0;
}

// ---- spreadsheets ------------------------------------------------------------------------------------------------

namespace {

// Reads a workbook as the importers do: every cell of the used range, up to a corner that keeps a run quick.
void readWorkbook(const QString& path) {
    using platform::system::Spreadsheet;
    // ESpreadsheetError is the readers' refusal and may come from opening or from any cell read;
    // both end the run quietly.
    try {
        const Spreadsheet sheet(path);
        check(sheet.RowCount() >= 0 && sheet.RowCount() <= Spreadsheet::MaxRows, "rows within the limit");
        check(sheet.ColumnCount() >= 0 && sheet.ColumnCount() <= Spreadsheet::MaxColumns, "columns within the limit");
        // The caps bound a run at 300 × 40 = 12000 cells, however large the used range the
        // workbook claims.
        const int rows = std::min(sheet.RowCount(), 300);
        const int columns = std::min(sheet.ColumnCount(), 40);
        // Rows and columns are numbered from 1, as Cell and AsShown take them.
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) {
                const QString text = sheet.Cell(r, c);
                check(text.size() <= Spreadsheet::MaxCellChars, "a cell's text within the limit");
                (void)sheet.AsShown(r, c);
            }
        // One row past the used range must read as empty text rather than fail or return stale
        // data.
        check(sheet.Cell(sheet.RowCount() + 1, 1).isEmpty(), "nothing below the used range");
    } catch (const platform::system::ESpreadsheetError&) {
    }
}

// The parts a workbook needs, in the order the bytes give them.
constexpr std::array<const char*, 5> WorkbookParts = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                                      "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                                                      "xl/styles.xml"};

// Stores the parts (uncompressed) in a new archive at path; false when libzip makes none (no part at all).
bool writeArchive(const QString& path, const QList<QByteArray>& parts) {
    // Stores the parts uncompressed under the fixed names, dropping any part past the fifth; an
    // entry libzip refuses is skipped. Returns whether a file exists afterwards.
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    check(archive != nullptr, "an archive can be made");
    // Fewer than five parts give a workbook with parts missing, which the reader must refuse or
    // read, not crash on.
    for (qsizetype i = 0; i < parts.size() && size_t(i) < WorkbookParts.size(); ++i) {
        // With freep 0 libzip does not own the buffer and reads it at zip_close, so parts must
        // stay alive until then; the caller's list does.
        zip_source_t* source = zip_source_buffer(archive, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
        check(source != nullptr, "a part can be added");
        const zip_int64_t index = zip_file_add(archive, WorkbookParts[size_t(i)], source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip takes over a source only when zip_file_add succeeds; on failure it has to be
            // freed here.
            zip_source_free(source);
            continue;
        }
        // Stored entries keep each part's bytes as given in the archive, so a mutation arrives at
        // the XML readers intact.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // libzip writes no file for an archive with no entries, which is why the result is the file's
    // existence rather than zip_close's.
    check(zip_close(archive) == 0, "the archive can be written");
    return QFile::exists(path);
}

} // namespace

int fuzzXlsx(const std::uint8_t* data, std::size_t size) {
    const ScratchFile file("workbook.xlsx");
    const QByteArray bytes = bytesOf(data, size);
    // "PK" opens a zip local file header, so such input is taken as an archive and written as it
    // stands.
    if (bytes.startsWith("PK")) {
        file.write(bytes);
    } else {
        QList<QByteArray> parts;
        qsizetype from = 0;
        // Splitting "A\n====\nB" gives "A" then "B"; input without the separator is one part, an
        // empty input one empty part, and a trailing separator adds an empty last part.
        static const QByteArray separator("\n====\n");
        for (;;) {
            const qsizetype at = bytes.indexOf(separator, from);
            parts.append(bytes.mid(from, at < 0 ? -1 : at - from));
            if (at < 0)
                break;
            from = at + separator.size();
        }
        // Without a written file there is nothing for the reader to open.
        if (!writeArchive(file.path(), parts))
            return 0;
    }
    readWorkbook(file.path());
    return 0;
}

// The .xls reader gets the bytes unchanged; readWorkbook applies the same caps and checks as for
// .xlsx.
int fuzzXls(const std::uint8_t* data, std::size_t size) {
    const ScratchFile file("workbook.xls");
    file.write(bytesOf(data, size));
    readWorkbook(file.path());
    return 0;
}

// ---- settings file -----------------------------------------------------------------------------------------------

int fuzzIni(const std::uint8_t* data, std::size_t size) {
    const ScratchFile file("settings.ini");
    const QByteArray bytes = bytesOf(data, size);
    file.write(bytes);
    // The first section and the first key after it, as far as plain names go; and names the program reads.
    static const QRegularExpression sectionLine(QStringLiteral("^\\s*\\[\\s*(\\w+)\\s*\\]"),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression keyLine(QStringLiteral("^\\s*(\\w+)\\s*="), QRegularExpression::MultilineOption);
    // Latin-1 maps every byte to one character, so the search never fails on bytes that are not
    // valid text.
    const QString text = QString::fromLatin1(bytes);
    // These names are used when no section line matches; e.g. "[Banco]\nHost=x" gives section
    // Banco and key Host instead.
    QString section = QStringLiteral("CONEXAO");
    QString key = QStringLiteral("SERVIDOR");
    const QRegularExpressionMatch foundSection = sectionLine.match(text);
    if (foundSection.hasMatch()) {
        section = foundSection.captured(1);
        // The key is searched only after the section header, so a key line before the first
        // section is never taken.
        const QRegularExpressionMatch foundKey = keyLine.match(text, foundSection.capturedEnd());
        if (foundKey.hasMatch())
            key = foundKey.captured(1);
    }
    try {
        for (const auto& [s, k] :
             {std::pair(section, key), std::pair(QStringLiteral("SERVICO_CONEXAO"), QStringLiteral("URL"))}) {
            // The default "padrão" is not ASCII, so a value falling back to it still passes
            // through the length check.
            const QString value = platform::GetPrivateProfileString(s, k, QStringLiteral("padrão"), file.path());
            check(value.size() <= platform::kProfileValueMaxLength, "a value within the longest answered");
        }
        // A value written is the value read back, in whatever file it was written into.
        const QString written = QStringLiteral("valor gravado 1");
        // Writing into a damaged file must still give back exactly the written value from the same
        // path.
        platform::WritePrivateProfileString(section, key, written, file.path());
        check(platform::GetPrivateProfileString(section, key, QString(), file.path()) == written,
              "a value written reads back");
    } catch (const platform::Exception&) {
        // A file that cannot be read or written; a scratch file always can, below the size limit.
        check(qint64(size) > platform::kProfileFileMaxSize, "a small file is read");
    }
    return 0;
}

// ---- filter expressions ------------------------------------------------------------------------------------------

int fuzzFilter(const std::uint8_t* data, std::size_t size) {
    using namespace platform::data;
    // Invalid UTF-8 does not fail here: QString::fromUtf8 substitutes replacement characters, so
    // every input reaches the parser.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // One field of each kind gives a filter a column of every type to compare, convert and cast
    // against.
    TClientDataSet cds(QStringLiteral("cdsFiltro"));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("CODIGO"), TFieldType::ftInteger));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("GRANDE"), TFieldType::ftLargeint));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("NOME"), TFieldType::ftString, 20));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("SIGLA"), TFieldType::ftFixedChar, 4));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("PRECO"), TFieldType::ftCurrency));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("ALIQUOTA"), TFieldType::ftFMTBcd, 0, 18, 4));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("PESO"), TFieldType::ftFloat));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("ATIVO"), TFieldType::ftBoolean));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("DATA"), TFieldType::ftDate));
    cds.FieldDefs.push_back(fieldDef(QStringLiteral("MOMENTO"), TFieldType::ftTimeStamp));
    // The field definitions must be complete before CreateDataSet, since the rows below are
    // appended against them.
    cds.CreateDataSet();
    struct Row {
        qint64 codigo, grande;
        const char* nome;
        const char* sigla;
        qint64 precoRaw;
        double peso;
        bool ativo;
        QDate data;
    };
    // The rows hold edge values: the lowest 32-bit int, both 64-bit extremes, a quote, percent and
    // underscore in a name, an empty text, a leap day and a QDate that is not valid.
    const std::array<Row, 3> rows = {{
        {1, 10, "Caneta azul", "GP", 12'5000, 0.5, true, QDate(2024, 2, 29)},
        {-2147483647 - 1, std::numeric_limits<qint64>::max(), "O'Brien %_", "", -1, -1e308, false, QDate(1900, 1, 1)},
        {0, std::numeric_limits<qint64>::min(), "", "ÇÃO", std::numeric_limits<qint64>::max(), 0.0, true, QDate()},
    }};
    for (const Row& row : rows) {
        cds.Append();
        // Every codigo here fits in 32 bits, so narrowing to int keeps the value the integer field
        // is given.
        cds.FieldByName("CODIGO").SetValue(QVariant(int(row.codigo)));
        cds.FieldByName("GRANDE").SetValue(QVariant(row.grande));
        cds.FieldByName("NOME").SetAsString(QString::fromUtf8(row.nome));
        cds.FieldByName("SIGLA").SetAsString(QString::fromUtf8(row.sigla));
        cds.FieldByName("PRECO").SetAsCurrency(platform::Currency::FromRaw(row.precoRaw));
        // The integer division gives, e.g., 125000 / 3 = 41666 and -1 / 3 = 0.
        cds.FieldByName("ALIQUOTA").SetAsCurrency(platform::Currency::FromRaw(row.precoRaw / 3));
        cds.FieldByName("PESO").SetAsFloat(row.peso);
        cds.FieldByName("ATIVO").SetAsBoolean(row.ativo);
        // The third row's date is not valid, so its DATA and MOMENTO stay null; the others get
        // 3661 s, i.e. 01:01:01, on their date.
        if (row.data.isValid()) {
            cds.FieldByName("DATA").SetValue(row.data);
            cds.FieldByName("MOMENTO").SetAsDateTime(row.data.startOfDay().addSecs(3661));
        }
        cds.Post();
    }
    // A row of nulls.
    cds.Append();
    // With the row of nulls appended here, the dataset holds four rows, the bound the count check
    // allows.
    cds.Post();

    try {
        cds.SetFilter(text);
        cds.SetFiltered(true);
        int seen = 0;
        for (cds.First(); !cds.Eof(); cds.Next())
            ++seen;
        // Walking First to Eof under the filter must visit exactly RecordCount rows, and never
        // more than the four stored.
        check(seen == cds.RecordCount() && seen <= int(rows.size()) + 1, "the filtered rows are the rows counted");
    } catch (const platform::EDatabaseError&) {
    }
    try {
        // The same text is also parsed on its own, as a value expression with no dataset behind
        // it.
        const DataExpr expression = DataExpr::Parse(text);
        const QVariantMap values = {
            {QStringLiteral("CODIGO"), QVariant(qlonglong(7))},
            {QStringLiteral("NOME"), QStringLiteral("GP  ")},
            {QStringLiteral("PRECO"), QVariant::fromValue(platform::Currency::FromRaw(-99'9999))},
            {QStringLiteral("PESO"), QVariant(2.5)},
            {QStringLiteral("DATA"), QDate(2000, 12, 31)},
            {QStringLiteral("VAZIO"), QVariant()}};
        (void)expression.Evaluate([&](const QString& name) {
            // Names are matched in upper case, so "nome" and "NOME" resolve alike; an unknown name
            // throws the same EDatabaseError the parser uses for refusals, which the catch below
            // absorbs.
            const auto at = values.constFind(name.toUpper());
            if (at == values.constEnd())
                throw platform::EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
            return at.value();
        });
    } catch (const platform::EDatabaseError&) {
    }
    return 0;
}

// ---- codecs and replies ------------------------------------------------------------------------------------------

int fuzzBase64(const std::uint8_t* data, std::size_t size) {
    using namespace platform::imaging;
    const QByteArray bytes = bytesOf(data, size);
    if (const std::optional<QByteArray> decoded = base64Decode(bytes)) {
        // E.g. 8 characters give at most 6 bytes and 5 characters at most 3, since a partial group
        // contributes at most three bytes.
        check(decoded->size() <= bytes.size() / 4 * 3, "at most three bytes for every four characters");
        // Comparing the two optionals also requires the re-encoded text to decode at all.
        check(base64Decode(base64Encode(*decoded)) == decoded, "what decodes encodes and decodes the same");
    }
    const QByteArray encoded = base64Encode(bytes);
    // E.g. 4 bytes give (4 + 2) / 3 * 4 = 8 characters and no bytes give none.
    check(encoded.size() == (bytes.size() + 2) / 3 * 4, "four characters for every three bytes, padded");
    // QByteArray::toBase64 with its defaults uses the standard alphabet with '=' padding, the
    // reference here.
    check(encoded == bytes.toBase64(), "the standard alphabet and padding");
    check(base64Decode(encoded) == bytes, "any bytes come back from their text");
    return 0;
}

int fuzzReply(const std::uint8_t* data, std::size_t size) {
    const QByteArray content = bytesOf(data, size);
    const TCaminhoServidor read = fCaminhoDaResposta(content);
    // Other outcomes of Leitura carry no promise here; only a reported location is checked.
    if (read.Leitura == TLeituraCaminho::Caminho) {
        check(!read.Caminho.contains(u'-'), "dashes become backslashes");
        // A location comes only from a reply that is itself one JSON object holding it.
        QJsonParseError error;
        const QJsonDocument alone = QJsonDocument::fromJson(content, &error);
        check(error.error == QJsonParseError::NoError && alone.isObject() &&
                  alone.object().value(QLatin1String("caminho")).isString(),
              "a location comes from an object with a text \"caminho\"");
    }
    return 0;
}

// The result is discarded: only a crash, a sanitizer report or an exception counts.
int fuzzPeVersion(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the input's size, so a read past its end is caught.
    (void)platform::system::ParseFixedFileInfo(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}

namespace {

// Adding a target takes a body above, a row here and seed files under tests/fuzz/corpus/<name>,
// since the replay test fails a target with none.
constexpr std::array<FuzzTarget, 8> Targets = {{
    {"jpeg", fuzzJpeg},
    {"xlsx", fuzzXlsx},
    {"xls", fuzzXls},
    {"ini", fuzzIni},
    {"filter", fuzzFilter},
    {"base64", fuzzBase64},
    {"reply", fuzzReply},
    {"peversion", fuzzPeVersion},
}};

} // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole program.
std::span<const FuzzTarget> fuzzTargets() {
    return Targets;
}

} // namespace fuzz
