#include "platform/core/ProfileFile.h"

#include "platform/core/Errors.h"
#include "platform/core/RegularFile.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>
#include <vector>

namespace platform {

namespace {

// How the file's bytes are turned into text and back.
enum class Encoding { Utf8, Utf8Bom, Windows1252, Utf16LE, Utf16BE };

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEBom("\xFF\xFE", 2);
const QByteArray kUtf16BEBom("\xFE\xFF", 2);
const char* const kWindows1252 = "Windows-1252";

QByteArray bomOf(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8Bom:
        return kUtf8Bom;
    case Encoding::Utf16LE:
        return kUtf16LEBom;
    case Encoding::Utf16BE:
        return kUtf16BEBom;
    case Encoding::Utf8:
    case Encoding::Windows1252:
        break;
    }
    return {};
}

QString decode(Encoding encoding, QByteArrayView bytes) {
    switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return QString::fromUtf8(bytes);
    case Encoding::Windows1252: {
        QStringDecoder decoder(kWindows1252);
        return decoder(bytes);
    }
    case Encoding::Utf16LE: {
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return decoder(bytes);
    }
    case Encoding::Utf16BE: {
        QStringDecoder decoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return decoder(bytes);
    }
    }
    return {};
}

// Answers nullopt when the text cannot be written in that encoding.
std::optional<QByteArray> encode(Encoding encoding, const QString& text) {
    switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return text.toUtf8();
    case Encoding::Windows1252: {
        QStringEncoder encoder(kWindows1252);
        QByteArray bytes = encoder(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
    case Encoding::Utf16LE: {
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return QByteArray(encoder(text));
    }
    case Encoding::Utf16BE: {
        QStringEncoder encoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return QByteArray(encoder(text));
    }
    }
    return std::nullopt;
}

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)QString(decoder(bytes));
    return !decoder.hasError();
}

// Blanks as the Windows routines see them; Ctrl-Z is the end-of-file mark of old editors.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' || u == 0x1A;
}

QString trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool sameName(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

// One line of the file: its text without the line ending, the ending itself, and the bytes as they
// were read, which are written back untouched unless the line changed.
struct Line {
    QString text;
    QString ending;
    QByteArray raw;
    bool changed = false;
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct LineMeaning {
    LineKind kind = LineKind::Other;
    QString name;              // section or key name, trimmed
    QString value;             // key value, trimmed
    qsizetype replaceFrom = 0; // where a new value goes when the key's value is replaced
};

LineMeaning meaningOf(const QString& text) {
    LineMeaning meaning;
    qsizetype start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    if (start == text.size()) {
        meaning.kind = LineKind::Blank;
        return meaning;
    }
    if (text[start] == u';') {
        meaning.kind = LineKind::Comment;
        return meaning;
    }
    if (text[start] == u'[') {
        const qsizetype close = text.indexOf(u']', start + 1);
        if (close >= 0) {
            meaning.kind = LineKind::Section;
            meaning.name = trimmed(QStringView(text).mid(start + 1, close - start - 1));
            return meaning;
        }
        // A '[' without its ']' is no section; Windows reads such a line as an ordinary one.
    }
    const qsizetype equals = text.indexOf(u'=', start);
    if (equals < 0)
        return meaning;
    meaning.name = trimmed(QStringView(text).mid(start, equals - start));
    if (meaning.name.isEmpty())
        return meaning;
    meaning.kind = LineKind::Key;
    meaning.value = trimmed(QStringView(text).mid(equals + 1));
    meaning.replaceFrom = equals + 1;
    if (!meaning.value.isEmpty()) {
        // Keep the blanks the author put after '='.
        while (isBlank(text[meaning.replaceFrom]))
            ++meaning.replaceFrom;
    }
    return meaning;
}

struct Document {
    Encoding encoding = Encoding::Utf8;
    std::vector<Line> lines;
};

// Splits text into lines, each with its ending ("\r\n", "\n" or none for a last line without one).
std::vector<std::pair<QString, QString>> splitText(const QString& text) {
    std::vector<std::pair<QString, QString>> parts;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', pos);
        if (newline < 0) {
            parts.emplace_back(text.mid(pos), QString());
            break;
        }
        qsizetype textEnd = newline;
        if (textEnd > pos && text[textEnd - 1] == u'\r')
            --textEnd;
        parts.emplace_back(text.mid(pos, textEnd - pos), text.mid(textEnd, newline + 1 - textEnd));
        pos = newline + 1;
    }
    return parts;
}

Document parse(const QByteArray& bytes) {
    Document doc;
    QByteArrayView body(bytes);
    if (bytes.startsWith(kUtf8Bom)) {
        doc.encoding = Encoding::Utf8Bom;
        body = body.sliced(kUtf8Bom.size());
    } else if (bytes.startsWith(kUtf16LEBom)) {
        doc.encoding = Encoding::Utf16LE;
        body = body.sliced(kUtf16LEBom.size());
    } else if (bytes.startsWith(kUtf16BEBom)) {
        doc.encoding = Encoding::Utf16BE;
        body = body.sliced(kUtf16BEBom.size());
    } else if (!isValidUtf8(body)) {
        doc.encoding = Encoding::Windows1252;
    }

    if (doc.encoding == Encoding::Utf16LE || doc.encoding == Encoding::Utf16BE) {
        // Two bytes a character: split the decoded text; its lines encode back to the same bytes.
        for (auto& [text, ending] : splitText(decode(doc.encoding, body))) {
            Line line{text, ending, encode(doc.encoding, text + ending).value_or(QByteArray()), false};
            doc.lines.push_back(std::move(line));
        }
        return doc;
    }

    // One byte for every ASCII character: split the bytes so each line's bytes are kept exactly.
    qsizetype pos = 0;
    while (pos < body.size()) {
        qsizetype newline = body.indexOf('\n', pos);
        const qsizetype next = newline < 0 ? body.size() : newline + 1;
        const QByteArrayView raw = body.sliced(pos, next - pos);
        qsizetype textEnd = newline < 0 ? next : newline;
        if (newline >= 0 && textEnd > pos && body[textEnd - 1] == '\r')
            --textEnd;
        Line line;
        line.text = decode(doc.encoding, body.sliced(pos, textEnd - pos));
        line.ending = decode(doc.encoding, body.sliced(textEnd, next - textEnd));
        line.raw = raw.toByteArray();
        doc.lines.push_back(std::move(line));
        pos = next;
    }
    return doc;
}

QByteArray serialize(Document& doc) {
    // A Windows-1252 file stays Windows-1252 while every changed line can be written in it;
    // otherwise the whole file becomes UTF-8, which the reader recognises, and no text is lost.
    bool keepEncoding = true;
    std::vector<QByteArray> changedBytes(doc.lines.size());
    for (size_t i = 0; i < doc.lines.size() && keepEncoding; ++i) {
        const Line& line = doc.lines[i];
        if (!line.changed)
            continue;
        if (auto bytes = encode(doc.encoding, line.text + line.ending))
            changedBytes[i] = *bytes;
        else
            keepEncoding = false;
    }

    QByteArray out;
    if (keepEncoding) {
        out += bomOf(doc.encoding);
        for (size_t i = 0; i < doc.lines.size(); ++i)
            out += doc.lines[i].changed ? changedBytes[i] : doc.lines[i].raw;
    } else {
        doc.encoding = Encoding::Utf8;
        for (const Line& line : doc.lines)
            out += (line.text + line.ending).toUtf8();
    }
    return out;
}

struct FileBytes {
    bool exists = false;
    QByteArray bytes;
};

// Reads the whole file; a missing file is no error. On failure throws with the given verb phrase.
FileBytes readFile(const QString& fileName, const QString& failurePrefix) {
    FileBytes result;
    if (std::optional<QByteArray> bytes = readRegularFile(fileName, kProfileFileMaxSize, failurePrefix)) {
        result.exists = true;
        result.bytes = std::move(*bytes);
    }
    return result;
}

QString cutToMaxLength(QString value) {
    if (value.size() > kProfileValueMaxLength) {
        qsizetype length = kProfileValueMaxLength;
        // Never leave half of a surrogate pair at the end.
        if (value[length - 1].isHighSurrogate())
            --length;
        value.truncate(length);
    }
    return value;
}

QString withoutQuotes(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& fileName) {
    // Windows strips trailing blanks from the default it answers.
    QString fallback = defaultValue;
    while (!fallback.isEmpty() && isBlank(fallback.back()))
        fallback.chop(1);
    fallback = cutToMaxLength(fallback);

    const FileBytes file = readFile(fileName, QStringLiteral("Unable to read "));
    if (!file.exists)
        return fallback;

    const QString wantedSection = trimmed(section);
    const QString wantedKey = trimmed(key);
    const Document doc = parse(file.bytes);
    bool inSection = false;
    for (const Line& line : doc.lines) {
        const LineMeaning meaning = meaningOf(line.text);
        if (meaning.kind == LineKind::Section) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(meaning.name, wantedSection);
        } else if (inSection && meaning.kind == LineKind::Key && sameName(meaning.name, wantedKey)) {
            return cutToMaxLength(withoutQuotes(meaning.value));
        }
    }
    return fallback;
}

void WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName) {
    const QString failurePrefix = QStringLiteral("Unable to write to ");
    const FileBytes file = readFile(fileName, failurePrefix);
    Document doc = parse(file.bytes);

    // New lines follow the file's own line endings; a new file gets CRLF, as Windows writes it.
    QString ending = QStringLiteral("\r\n");
    for (const Line& line : doc.lines) {
        if (!line.ending.isEmpty()) {
            ending = line.ending;
            break;
        }
    }
    auto newLine = [&](const QString& text) { return Line{text, ending, {}, true}; };
    auto terminate = [&](Line& line) {
        if (line.ending.isEmpty()) {
            line.ending = ending;
            line.changed = true;
        }
    };

    const QString wantedSection = trimmed(section);
    const QString wantedKey = trimmed(key);

    // Find the first section of that name and, inside it, the key or the last line that is not blank.
    std::optional<size_t> sectionAt;
    size_t lastFilled = 0;
    bool replaced = false;
    for (size_t i = 0; i < doc.lines.size() && !replaced; ++i) {
        const LineMeaning meaning = meaningOf(doc.lines[i].text);
        if (meaning.kind == LineKind::Section) {
            if (sectionAt)
                break;
            if (sameName(meaning.name, wantedSection))
                sectionAt = lastFilled = i;
        } else if (sectionAt && meaning.kind == LineKind::Key && sameName(meaning.name, wantedKey)) {
            Line& line = doc.lines[i];
            const QString text = line.text.left(meaning.replaceFrom) + value;
            if (text == line.text)
                return; // nothing changes; leave the file alone
            line.text = text;
            line.changed = true;
            replaced = true;
        } else if (sectionAt && meaning.kind != LineKind::Blank) {
            lastFilled = i;
        }
    }

    if (!replaced) {
        const QString keyLine = wantedKey + QLatin1Char('=') + value;
        if (sectionAt) {
            // At the end of the section, before the blank lines that separate it from the next one.
            terminate(doc.lines[lastFilled]);
            doc.lines.insert(doc.lines.begin() + qsizetype(lastFilled) + 1, newLine(keyLine));
        } else {
            // Right after the last line, with no blank line between, as the Windows routines append it.
            if (!doc.lines.empty())
                terminate(doc.lines.back());
            doc.lines.push_back(newLine(QLatin1Char('[') + wantedSection + QLatin1Char(']')));
            doc.lines.push_back(newLine(keyLine));
        }
    }

    const QByteArray bytes = serialize(doc);
    if (file.exists && bytes == file.bytes)
        return;

    QSaveFile out(fileName);
    // Where the folder is closed to us but the file itself may be written, write it in place:
    // not atomic, but better than losing the setting.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(failurePrefix + fileName + QStringLiteral(": ") + out.errorString());
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw Exception(failurePrefix + fileName + QStringLiteral(": ") + out.errorString());
}

} // namespace platform
