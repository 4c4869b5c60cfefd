#include "platform/system/XlsScan.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

namespace platform::system {

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
// FreeXL's buffer for one record: the BIFF8 limit.
constexpr qint64 MaxRecordBytes = 8224;
// FreeXL keeps the format of this many cell formats (XF), and reads past them for a cell given a later one.
constexpr size_t MaxCellFormats = 8192;
// The type of a chart sheet's substream, in its BOF.
constexpr quint32 ChartSubstream = 0x0020;
// 31/12/9999, the last date Excel has, as its count of days.
constexpr double LastDate = 2958465;

// BIFF record types read here.
enum : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    Continue = 0x003C,
    Sst = 0x00FC,
    BoundSheet = 0x0085,
    Dimension = 0x0200,
    Format = 0x041E,
    Xf = 0x00E0,
    Label = 0x0204,
    LabelSst = 0x00FD,
    Number = 0x0203,
    Rk = 0x027E,
    MulRk = 0x00BD,
    BoolErr = 0x0205,
};

quint32 le(const char* p, int bytes) {
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(p[i]);
    return value;
}

class XlsScanner {
public:
    XlsScanner(const char* data, qint64 size, const XlsLimits& limits) : m_data(data), m_size(size), m_limits(limits) {}

    void run() {
        if (m_size < 512)
            damaged(QStringLiteral("o arquivo é menor que o cabeçalho de um arquivo composto"));
        const quint32 shift = le(m_data + 0x1E, 2);
        if (shift != 9 && shift != 12)
            damaged(QStringLiteral("o tamanho de setor do arquivo composto é inválido"));
        m_sectorSize = qint64(1) << shift;
        m_perSector = m_sectorSize / 4;
        m_sectors = m_size / m_sectorSize - 1; // sector n stands at (n + 1) * m_sectorSize, after the header
        readFat();
        checkMiniFat();
        findStreams();
        walkWorkbook();
    }

private:
    [[noreturn]] static void damaged(const QString& what) {
        XlsProblem p;
        p.damage = what;
        throw p;
    }

    [[noreturn]] static void over(XlsProblem::Kind kind, qint64 declared) {
        XlsProblem p;
        p.kind = kind;
        p.declared = declared;
        throw p;
    }

    const char* sector(quint32 n) const {
        if (qint64(n) >= m_sectors)
            damaged(QStringLiteral("a tabela de setores aponta para fora do arquivo"));
        return m_data + (qint64(n) + 1) * m_sectorSize;
    }

    // The next sector of a chain, as FreeXL's FAT has it.
    quint32 next(quint32 n) const {
        const qint64 listed = qint64(n) / m_perSector;
        if (listed >= qint64(m_fat.size()))
            damaged(QStringLiteral("um setor não tem entrada na tabela de setores"));
        return le(sector(m_fat[size_t(listed)]) + (qint64(n) % m_perSector) * 4, 4);
    }

    // FreeXL reads every FAT sector the header and the DIFAT chain list, repeats included, and keeps an entry for
    // each slot: no more may be listed than the sectors of the file need.
    void readFat() {
        const qint64 most = m_sectors / m_perSector + 2;
        const auto list = [&](quint32 n) {
            sector(n);
            m_fat.push_back(n);
            if (qint64(m_fat.size()) > most)
                damaged(QStringLiteral("a tabela de setores é maior que o arquivo"));
        };
        for (int i = 0; i < 109; ++i)
            if (const quint32 n = le(m_data + 0x4C + 4 * i, 4); n != FreeSector)
                list(n);
        const quint32 difatSectors = le(m_data + 0x48, 4);
        if (difatSectors == 0)
            return;
        if (difatSectors > m_sectors)
            damaged(QStringLiteral("a tabela de setores é maior que o arquivo"));
        quint32 n = le(m_data + 0x44, 4);
        for (quint32 blocks = 0;;) {
            const char* block = sector(n);
            ++blocks;
            bool end = false;
            for (qint64 k = 0; k < m_perSector; ++k) {
                const quint32 v = le(block + 4 * k, 4);
                if (v == EndOfChain) {
                    end = true;
                    break;
                }
                if (k == m_perSector - 1)
                    n = v;
                else if (v != FreeSector)
                    list(v);
            }
            if (blocks == difatSectors || end)
                break;
        }
    }

    // The mini FAT, also kept an entry a slot, cannot describe more mini sectors (64 bytes) than the file holds.
    void checkMiniFat() {
        const quint32 miniFatSectors = le(m_data + 0x40, 4);
        if (miniFatSectors == 0)
            return;
        m_miniCutoff = le(m_data + 0x38, 4);
        if (qint64(miniFatSectors) * m_perSector > m_size / 64 + m_perSector)
            damaged(QStringLiteral("a tabela de minissetores é maior que o arquivo"));
    }

    // FreeXL looks for the root and the workbook among the entries of the directory's first sector only.
    void findStreams() {
        const char* directory = sector(le(m_data + 0x30, 4));
        for (qint64 at = 0; at + 128 <= m_sectorSize; at += 128) {
            const char* entry = directory + at;
            const quint32 nameBytes = le(entry + 0x40, 2);
            if (nameBytes > 64)
                damaged(QStringLiteral("um nome no diretório do arquivo composto é longo demais"));
            QString name;
            for (quint32 i = 0; i + 1 < nameBytes; i += 2) {
                const auto c = char16_t(le(entry + i, 2));
                if (c == 0)
                    break;
                name += QChar(c);
            }
            if (name == QLatin1String("Root Entry")) {
                m_rootStart = le(entry + 0x74, 4);
                m_rootSize = le(entry + 0x78, 4);
            }
            if (name == QLatin1String("Workbook") || name == QLatin1String("Book")) {
                m_bookStart = le(entry + 0x74, 4);
                m_bookSize = le(entry + 0x78, 4);
                return;
            }
        }
        damaged(QStringLiteral("o arquivo não tem a pasta de trabalho (Workbook)"));
    }

    // The bytes FreeXL reads the records from, and how far it reads a header and a record's body.
    void walkWorkbook() {
        QByteArray stream;
        qint64 headerEnd, bodyEnd;
        const bool mini = m_bookSize <= m_miniCutoff;
        if (mini) {
            // The whole mini stream (the root's chain) is taken into memory, and the records are read from its start.
            if (m_rootSize > m_size)
                damaged(QStringLiteral("o minifluxo declara mais bytes do que o arquivo tem"));
            quint32 n = m_rootStart;
            bool ended = false;
            while (stream.size() < qsizetype(m_rootSize)) {
                stream.append(sector(n), qsizetype(std::min<qint64>(m_sectorSize, m_rootSize - stream.size())));
                n = next(n);
                if (n == EndOfChain) {
                    ended = true;
                    break;
                }
            }
            if (!ended || stream.size() != qsizetype(m_rootSize))
                damaged(QStringLiteral("o minifluxo não tem o tamanho que declara"));
            headerEnd = std::min<qint64>(m_bookSize, m_rootSize);
            bodyEnd = m_rootSize;
        } else {
            // A regular stream is read to the end of its chain, which must stop where its size does, and never
            // come back to a sector.
            const qint64 needed = (qint64(m_bookSize) + m_sectorSize - 1) / m_sectorSize;
            std::vector<bool> seen(size_t(std::max<qint64>(m_sectors, 0)));
            quint32 n = m_bookStart;
            for (qint64 i = 1;; ++i) {
                const char* data = sector(n);
                if (seen[n])
                    damaged(QStringLiteral("a cadeia de setores da pasta de trabalho volta sobre si mesma"));
                seen[n] = true;
                stream.append(data, qsizetype(m_sectorSize));
                n = next(n);
                if ((n == EndOfChain) != (i == needed))
                    damaged(QStringLiteral("a cadeia de setores da pasta de trabalho não tem o tamanho que declara"));
                if (n == EndOfChain)
                    break;
            }
            stream.truncate(qsizetype(m_bookSize));
            headerEnd = bodyEnd = m_bookSize;
        }

        for (qint64 at = 0; at + 4 <= headerEnd;) {
            const quint32 type = le(stream.constData() + at, 2), length = le(stream.constData() + at + 2, 2);
            if (length > MaxRecordBytes)
                damaged(QStringLiteral("um registro de %1 bytes passa do tamanho que o formato permite").arg(length));
            if (!mini && type == 0 && length == 0)
                break;
            if (at + 4 + length > bodyEnd) {
                if (mini)
                    damaged(QStringLiteral("um registro passa do fim do minifluxo"));
                break;
            }
            // FreeXL reads each record into the same buffer, and reads fields past a short record there.
            std::memcpy(m_record.data(), stream.constData() + at + 4, length);
            record(type, length, at);
            at += 4 + length;
        }
        // A sheet ends with its EOF: FreeXL may lose the cells of one that does not (when the workbook has more
        // sheets), and never free them.
        if (m_inSubstream)
            damaged(QStringLiteral("uma planilha termina sem o registro EOF"));
        endSubstream();
        checkSheetsWithoutDimensions();
    }

    // After its first pass FreeXL takes the cells of each listed sheet that declared no dimensions, but takes them
    // for the sheet read last, not for that one: the cells of the last are lost when it had its own, and FreeXL
    // fails when no listed sheet was read last. Only the sheet read last may go without dimensions.
    void checkSheetsWithoutDimensions() const {
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            if (m_sheets[i].dimensioned || (m_active && *m_active == i))
                continue;
            if (!m_sheets[i].found)
                damaged(QStringLiteral("uma planilha não está no lugar que o arquivo indica"));
            damaged(QStringLiteral("uma planilha sem o registro das suas dimensões não é a última do arquivo"));
        }
    }

    // A field of the current record; past its length, what the buffer still holds of an earlier one. Past the
    // buffer, FreeXL would read what is not a record at all.
    quint32 field(qint64 at, int bytes) const {
        if (at < 0 || at + bytes > MaxRecordBytes)
            damaged(QStringLiteral("um campo passa do tamanho que um registro pode ter"));
        return le(m_record.data() + at, bytes);
    }

    void record(quint32 type, qint64 length, qint64 at) {
        if (type == Continue) {
            if (m_previous == Sst)
                continueStrings(length);
            return;
        }
        m_previous = type;
        if (m_biff == 0) { // the first record: the workbook's BOF, which says the version
            const quint32 version = field(0, 2);
            if (type != Bof || (version != 0x0500 && version != 0x0600))
                damaged(QStringLiteral("a pasta de trabalho não começa pelo registro BOF de uma versão conhecida"));
            m_biff = version == 0x0600 ? 8 : 5;
            m_inSubstream = true;
            return;
        }
        if (!m_inSubstream) {
            if (type != Bof)
                damaged(QStringLiteral("falta o registro BOF de uma planilha"));
            m_inSubstream = true;
            m_chart = field(2, 2) == ChartSubstream;
            // FreeXL reads the sheet whose listed start is this BOF's offset, the first one listed there; none when
            // no sheet starts here.
            m_active.reset();
            for (size_t i = 0; i < m_sheets.size(); ++i)
                if (m_sheets[i].start == at) {
                    m_active = i;
                    m_sheets[i].found = true;
                    break;
                }
            return;
        }
        // The workbook's own records (its sheets, cell formats and number formats) come before its first EOF:
        // FreeXL reads the cells of a sheet without dimensions again once it has read them all, and the sheets'
        // records would then meet other formats, or, for a sheet's listing, another sheet.
        if (m_sheetsStarted && (type == BoundSheet || type == Xf || type == Format))
            damaged(QStringLiteral("um registro da pasta de trabalho aparece dentro de uma planilha"));
        switch (type) {
        case Bof: // a chart within the sheet, or the next sheet of one that did not end
            if (field(2, 2) == ChartSubstream)
                over(XlsProblem::Kind::Chart, 0);
            damaged(QStringLiteral("uma planilha termina sem o registro EOF"));
        case Eof:
            endSubstream();
            m_inSubstream = false;
            m_sheetsStarted = true;
            break;
        case Sst:
            if (!m_stringsStarted) {
                m_stringsStarted = true;
                m_stringCount = field(4, 4);
                if (m_stringCount > m_limits.sharedStrings)
                    over(XlsProblem::Kind::SharedStrings, m_stringCount);
                strings(8, length);
            } else {
                continueStrings(length);
            }
            break;
        case Dimension: {
            // FreeXL takes a sheet's cells anew at each of its DIMENSION records and loses those taken before.
            if (m_hasDimension)
                damaged(QStringLiteral("uma planilha declara as suas dimensões mais de uma vez"));
            const qint64 rows = m_biff == 8 ? field(4, 4) : field(2, 2);
            const qint64 columns = m_biff == 8 ? field(10, 2) : field(6, 2);
            if (rows > m_limits.rows)
                over(XlsProblem::Kind::Rows, rows);
            if (columns > m_limits.columns)
                over(XlsProblem::Kind::Columns, columns);
            m_declared += rows * columns; // FreeXL takes the cells at every DIMENSION
            m_hasDimension = true;
            if (m_active) {
                Sheet& sheet = m_sheets[*m_active];
                sheet.dimensioned = true;
                sheet.rows = rows;
                sheet.columns = columns;
            }
            addCells(0);
            break;
        }
        case BoundSheet: // the listing of a sheet, whatever the substream
            if (qint64(m_sheets.size()) >= m_limits.sheets)
                over(XlsProblem::Kind::Sheets, qint64(m_sheets.size()) + 1);
            m_sheets.push_back({field(0, 4), false, false});
            break;
        case Format:
            if (m_biff == 8)
                checkText(2, 4, length);
            switch (formatKind(length)) {
            case FormatKind::Date:
                m_dayFormats.insert(field(0, 2));
                m_textFormats.insert(field(0, 2));
                break;
            case FormatKind::Time:
                m_textFormats.insert(field(0, 2));
                break;
            case FormatKind::Number:
                break;
            }
            break;
        case Xf:
            if (m_xfFormats.size() == MaxCellFormats)
                damaged(QStringLiteral("o arquivo tem mais de %1 formatos de célula").arg(MaxCellFormats));
            m_xfFormats.push_back(quint16(field(2, 2)));
            break;
        case Label:
            if (m_biff == 8)
                checkText(6, 8, length);
            else if (8 + qint64(field(6, 2)) > length)
                shortText();
            cell(field(0, 2), field(2, 2), 1, [](qint64) { return true; });
            break;
        case MulRk: {
            // FreeXL reads a value while (offset + 6) < length, from offset 4, one column each
            const qint64 values = length > 10 ? (length - 11) / 6 + 1 : 0;
            for (qint64 k = 0; k < values; ++k)
                if (dayXf(field(4 + 6 * k, 2)))
                    checkDate(rkValue(field(6 + 6 * k, 4)));
            cell(field(0, 2), field(2, 2), values, [this](qint64 k) { return textXf(field(4 + 6 * k, 2)); });
            break;
        }
        case Number:
        case Rk:
            if (dayXf(field(4, 2))) {
                double value = 0;
                if (type == Rk) {
                    value = rkValue(field(6, 4));
                } else {
                    const quint64 bits = field(6, 4) | quint64(field(10, 4)) << 32;
                    std::memcpy(&value, &bits, sizeof value);
                }
                checkDate(value);
            }
            cell(field(0, 2), field(2, 2), 1, [this](qint64) { return textXf(field(4, 2)); });
            break;
        case LabelSst:
        case BoolErr:
            cell(field(0, 2), field(2, 2), 1, [](qint64) { return false; });
            break;
        default:
            break;
        }
    }

    // A text of lengthAt's count of characters, whose option byte stands at textAt, must fit in its record.
    void checkText(qint64 lengthAt, qint64 textAt, qint64 length) {
        if (textAt >= length)
            shortText();
        const quint32 options = field(textAt, 1);
        const qint64 start = 1 + ((options & 0x08) ? 2 : 0) + ((options & 0x04) ? 4 : 0);
        if (textAt + start + qint64(field(lengthAt, 2)) * ((options & 0x01) ? 2 : 1) > length)
            shortText();
    }

    [[noreturn]] static void shortText() {
        damaged(QStringLiteral("um texto declara mais caracteres do que o seu registro tem"));
    }

    // A record giving the values of count cells of a row, from a column on; text(k) says whether FreeXL keeps the
    // k-th as a text of its own (a text, or a number in a date or time format, which it writes out).
    template <typename HoldsText> void cell(qint64 row, qint64 column, qint64 count, HoldsText text) {
        const qint64 lastColumn = column + std::max<qint64>(count - 1, 0);
        if (row >= m_limits.rows)
            over(XlsProblem::Kind::Rows, row + 1);
        if (lastColumn >= m_limits.columns)
            over(XlsProblem::Kind::Columns, lastColumn + 1);
        // FreeXL fails on a value it has no cell for, and loses the text it made for it: one outside every listed
        // sheet, or outside the dimensions its sheet declared.
        if (count > 0 && !m_active)
            damaged(QStringLiteral("uma célula está fora de todas as planilhas da pasta de trabalho"));
        if (count > 0 && m_sheets[*m_active].dimensioned &&
            (row >= m_sheets[*m_active].rows || lastColumn >= m_sheets[*m_active].columns))
            damaged(QStringLiteral("uma célula está fora das dimensões que a sua planilha declara"));
        m_maxRow = std::max(m_maxRow, row);
        m_maxColumn = std::max(m_maxColumn, lastColumn);
        m_hasCells = true;
        for (qint64 k = 0; k < count; ++k)
            written(row * m_limits.columns + column + k, text(k));
    }

    // FreeXL keeps a new value over a cell's old one without freeing the old one's text: a cell holding a text
    // of its own may not be given another value in its sheet.
    void written(qint64 at, bool text) {
        if (m_texts.empty())
            m_texts.resize(size_t((m_limits.rows * m_limits.columns + 63) / 64));
        quint64& word = m_texts[size_t(at / 64)];
        const quint64 bit = quint64(1) << (at % 64);
        if (word & bit) {
            if (m_chart)
                over(XlsProblem::Kind::Chart, 0);
            damaged(QStringLiteral("uma célula com texto recebe outro valor na mesma planilha"));
        }
        if (!text)
            return;
        if (word == 0)
            m_touched.push_back(size_t(at / 64));
        word |= bit;
    }

    // FreeXL writes a date out by counting its days one by one from 1900: a date past the last one Excel has
    // (31/12/9999) would keep it counting for seconds.
    static void checkDate(double value) {
        if (value > LastDate)
            over(XlsProblem::Kind::Date, value < 1e18 ? qint64(value) : qint64(1e18));
    }

    // The number an RK value stands for: a 30-bit integer or the top of a double, divided by 100 when it says so.
    static double rkValue(quint32 rk) {
        double value = 0;
        if (rk & 0x02) {
            value = double(qint32(rk) >> 2);
        } else {
            const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
            std::memcpy(&value, &bits, sizeof value);
        }
        return (rk & 0x01) ? value / 100 : value;
    }

    // Whether FreeXL writes numbers in the cell format xf out as texts: dates, dates with times and times, built in
    // or the workbook's.
    bool textXf(quint32 xf) const {
        if (xf >= m_xfFormats.size())
            return false;
        const quint16 format = m_xfFormats[xf];
        return (format >= 14 && format <= 22) || (format >= 45 && format <= 47) || m_textFormats.contains(format);
    }

    // Whether FreeXL counts the days of numbers in the cell format xf: dates, and dates with times.
    bool dayXf(quint32 xf) const {
        if (xf >= m_xfFormats.size())
            return false;
        const quint16 format = m_xfFormats[xf];
        return (format >= 14 && format <= 17) || format == 22 || m_dayFormats.contains(format);
    }

    // How FreeXL takes the code of the current FORMAT record, from the letters it has, wherever they stand: a month
    // with a year or a day is a date, a month with an hour or a second a time. The code is read as bytes whatever
    // the version and the text's width (more letters than FreeXL sees, never fewer): FreeXL reads a BIFF5 code
    // from its fourth byte on, taking that byte for the length, and so may read past the record into what the
    // buffer kept of earlier ones.
    enum class FormatKind { Number, Date, Time };
    FormatKind formatKind(qint64 length) const {
        const qint64 end = std::max(length, m_biff == 5 ? 4 + qint64(uchar(m_record[3])) : 0);
        bool y = false, m = false, d = false, h = false, s = false;
        for (qint64 i = 2; i < end; ++i) {
            const char c = char(std::tolower(uchar(m_record[size_t(i)])));
            y |= c == 'y';
            m |= c == 'm';
            d |= c == 'd';
            h |= c == 'h';
            s |= c == 's';
        }
        if (m && (y || d))
            return FormatKind::Date;
        return m && (h || s) ? FormatKind::Time : FormatKind::Number;
    }

    void addCells(qint64 cells) {
        if (m_declared + cells > m_limits.cells)
            over(XlsProblem::Kind::Cells, m_declared + cells);
    }

    // A sheet without dimensions gets cells up to the last row and column its cells reach.
    void endSubstream() {
        if (!m_hasDimension && m_hasCells) {
            addCells((m_maxRow + 1) * (m_maxColumn + 1));
            m_declared += (m_maxRow + 1) * (m_maxColumn + 1);
        }
        m_hasDimension = m_hasCells = false;
        m_maxRow = m_maxColumn = 0;
        for (const size_t w : m_touched)
            m_texts[w] = 0;
        m_touched.clear();
    }

    // The shared strings from offset at of the current record, as FreeXL reads them: a string whose characters
    // run past the record goes on in the next CONTINUE record, which FreeXL takes to hold all the rest.
    void strings(qint64 at, qint64 length) {
        for (; m_stringIndex < m_stringCount; ++m_stringIndex) {
            if (at >= length)
                return;
            if (at + 3 > length)
                shortString();
            const qint64 characters = field(at, 2);
            const quint32 options = field(at + 2, 1);
            qint64 start = 1, extra = 0;
            if (options & 0x08) {
                extra += qint64(field(at + 3, 2)) * 4;
                start += 2;
            }
            if (options & 0x04) {
                extra += field(at + 2 + start, 4);
                start += 4;
            }
            at += 2 + start;
            if (at > length)
                shortString();
            const qint64 width = (options & 0x01) ? 2 : 1;
            if (characters * width > length - at) {
                m_pendingCharacters = characters - (length - at) / width;
                m_pendingExtra = extra;
                return;
            }
            at += characters * width + extra;
        }
    }

    void continueStrings(qint64 length) {
        qint64 at = 0;
        if (m_pendingCharacters > 0) {
            if (length < 1)
                shortString();
            const qint64 width = (field(0, 1) & 0x01) ? 2 : 1;
            if (1 + m_pendingCharacters * width > length)
                shortString();
            at = 1 + m_pendingCharacters * width + m_pendingExtra;
            m_pendingCharacters = 0;
            ++m_stringIndex;
        }
        strings(at, length);
    }

    [[noreturn]] static void shortString() {
        damaged(QStringLiteral("um texto compartilhado declara mais caracteres do que os seus registros têm"));
    }

    const char* m_data;
    qint64 m_size;
    const XlsLimits& m_limits;
    qint64 m_sectorSize = 0, m_perSector = 0, m_sectors = 0;
    std::vector<quint32> m_fat; // the FAT sectors, in FreeXL's order
    quint32 m_miniCutoff = 0;
    quint32 m_rootStart = EndOfChain, m_rootSize = 0;
    quint32 m_bookStart = 0, m_bookSize = 0;

    struct Sheet {
        qint64 start;     // the offset of its BOF in the workbook stream, as listed
        bool found;       // a BOF stood there
        bool dimensioned; // it declared its dimensions
        qint64 rows = 0, columns = 0;
    };
    std::vector<Sheet> m_sheets;    // as listed, in order
    std::optional<size_t> m_active; // the sheet FreeXL reads now

    std::array<char, MaxRecordBytes> m_record{};
    quint32 m_previous = 0;
    int m_biff = 0;
    bool m_inSubstream = false;
    bool m_sheetsStarted = false; // the workbook's own records ended
    bool m_chart = false;         // the substream is a chart sheet's
    bool m_hasDimension = false, m_hasCells = false;
    qint64 m_maxRow = 0, m_maxColumn = 0;
    std::vector<quint64> m_texts;     // a bit for each cell of the sheet holding a text, by row then column
    std::vector<size_t> m_touched;    // the words of m_texts with a bit set
    std::vector<quint16> m_xfFormats; // the format of each cell format (XF), in order
    QSet<quint32> m_textFormats;      // the workbook's formats FreeXL writes out as texts
    QSet<quint32> m_dayFormats;       // those of them whose days FreeXL counts
    qint64 m_declared = 0;
    bool m_stringsStarted = false;
    qint64 m_stringCount = 0, m_stringIndex = 0;
    qint64 m_pendingCharacters = 0, m_pendingExtra = 0;
};

} // namespace

std::optional<XlsProblem> scanXls(const char* data, qint64 size, const XlsLimits& limits) {
    try {
        XlsScanner(data, size, limits).run();
    } catch (const XlsProblem& problem) {
        return problem;
    }
    return std::nullopt;
}

} // namespace platform::system
