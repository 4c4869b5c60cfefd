#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <QtGlobal>

#include <functional>

// The quick reading of the XML parts of a spreadsheet, and what a reader of a part is handed.
namespace platform::system {

// What a reader of a part sees of an element's start.
class Atributos {
public:
    // The value of the attribute of that qualified name ("r", "xml:space"), empty when there is none.
    virtual QStringView valor(QLatin1StringView nome) const = 0;

protected:
    ~Atributos() = default;
};

// Takes the elements (by their local names) and the texts of a part in the order they stand; inicio and fim
// answer false to stop the reading there.
class LeitorDeParte {
public:
    virtual bool inicio(QStringView nome, const Atributos& atributos) = 0;
    virtual bool fim(QStringView nome) = 0;
    virtual void texto(QStringView texto) = 0;
    // The part is about to be read again from its start: what was taken from it is forgotten.
    virtual void recomeca() = 0;

protected:
    ~LeitorDeParte() = default;
};

// Bytes read from a part at a time.
constexpr qsizetype BlocoXml = 64 * 1024;

// Fills up to the given number of bytes at the address; answers how many, 0 at the end of the part. A part that
// cannot be read raises.
using FonteDeBytes = std::function<qint64(char*, qint64)>;

enum class ResultadoDaVarredura { Lida, Desistiu };

// A quick reading of a part written as spreadsheet programs write it: UTF-8, elements and attributes with ASCII
// names (prefixes declared), texts with the five entities and character references. On anything else (a
// DOCTYPE, CDATA, a comment, a processing instruction past the declaration, a carriage return, another
// encoding, an unknown entity, a tag that does not close its element, a part cut short...) it gives up
// (Desistiu), and the caller reads the part again with QXmlStreamReader, whose answer, the values or an error,
// stands. What the quick reading takes, it hands over as QXmlStreamReader would.
ResultadoDaVarredura varreXml(const FonteDeBytes& fonte, LeitorDeParte& leitor);

} // namespace platform::system
