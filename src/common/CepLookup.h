#pragma once

#include <QList>
#include <QString>

namespace platform {

// One address found for a postal code.
struct TCepEndereco {
    QString CEP;
    QString Tipo_Logradouro; // street type: "Rua", "Avenida", ...
    QString Logradouro;      // street name
    QString Complemento;
    QString Bairro;    // district
    QString Municipio; // city
    QString UF;        // state code
    QString IBGE_Municipio;
    QString IBGE_UF;
};

// A postal-code lookup: whoever makes the lookup fills the list of addresses it found; readers only
// read that list, in order.
class TCepLookup {
public:
    virtual ~TCepLookup() = default;
    virtual QList<TCepEndereco> Enderecos() const = 0;
};

} // namespace platform
