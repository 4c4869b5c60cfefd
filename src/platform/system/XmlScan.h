#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <QtGlobal>

#include <functional>

// The quick reading of the XML parts of a spreadsheet, and what a reader of a part is handed.
namespace platform::system {

// What a reader of a part sees of an element's start.
class XmlAttributes {
public:
    // The value of the attribute of that qualified name ("r", "xml:space"), empty when there is none.
    virtual QStringView value(QLatin1StringView name) const = 0;

protected:
    ~XmlAttributes() = default;
};

// Takes the elements (by their local names) and the texts of a part in the order they stand; startElement and
// endElement answer false to stop the reading there. A long text may come in several calls of text, one after the
// other: the reader joins them (and may refuse one that grows too long by throwing).
class XmlPartReader {
public:
    virtual bool startElement(QStringView name, const XmlAttributes& attributes) = 0;
    virtual bool endElement(QStringView name) = 0;
    virtual void text(QStringView text) = 0;
    // The part is about to be read again from its start: what was taken from it is forgotten.
    virtual void restart() = 0;

protected:
    ~XmlPartReader() = default;
};

// Bytes read from a part at a time.
constexpr qsizetype XmlChunkSize = 64 * 1024;
// The longest tag or declaration a reading holds while it waits for its end; a text is handed over in pieces
// instead, so that what is held of a part stays within a few blocks whatever it holds. A cell's longest text
// (32,767 characters), written all in character references, fits.
constexpr qsizetype XmlMaxTokenBytes = 512 * 1024;

// Fills up to the given number of bytes at the address; answers how many, 0 at the end of the part. A part that
// cannot be read raises.
using ByteSource = std::function<qint64(char*, qint64)>;

enum class ScanResult { Read, GaveUp };

// A quick reading of a part written as spreadsheet programs write it: UTF-8, elements and attributes with ASCII
// names (prefixes declared), texts with the five entities and character references. On anything else (a
// DOCTYPE, CDATA, a comment, a processing instruction past the declaration, a carriage return, another
// encoding, an unknown entity, a tag that does not close its element, a part cut short, a tag longer than
// XmlMaxTokenBytes, a character XML does not allow such as NUL...) it gives up (GaveUp) as soon as it meets it,
// and the caller reads the part again with QXmlStreamReader, whose answer, the values or an error, stands. What
// the quick reading takes, it hands over as QXmlStreamReader would, a long text in pieces (above).
ScanResult scanXml(const ByteSource& source, XmlPartReader& reader);

} // namespace platform::system
