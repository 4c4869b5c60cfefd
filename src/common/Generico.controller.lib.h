#pragma once

#include "common/CepLookup.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace platform::widgets {
class TDataGrid;
}

// A small toolbox for the screens and data modules: standard grid colours, the embedded browser's
// emulation level, the internet check, greeting texts, file versions and address fields from a
// postal-code lookup. A caller creates one, uses it and frees it.
class TLib {
public:
    TLib();
    TLib(const TLib&) = delete;
    TLib& operator=(const TLib&) = delete;

    // Source of the addresses read by BuscarCep; whoever sets it makes the lookup. Without one,
    // BuscarCep reads an empty list.
    std::shared_ptr<platform::TCepLookup> ACBrCEP1;

    int StyleGrid() const { return FStyleGrid; }
    void SetStyleGrid(int value) { FStyleGrid = value; }
    // Colour texts in the platform's notation ("clGradientActiveCaption", "$00F0CAA6", "12632256").
    const QString& CorLinhaAtiva() const { return FCorLinhaAtiva; }
    void SetCorLinhaAtiva(const QString& value) { FCorLinhaAtiva = value; }
    const QString& CorZebra() const { return FCorZebra; }
    void SetCorZebra(const QString& value) { FCorZebra = value; }
    const QString& CorEven() const { return FCorEven; }
    void SetCorEven(const QString& value) { FCorEven = value; }
    const QString& Logradouro() const { return FLogradouro; }
    const QString& Cidade() const { return FCidade; }
    const QString& Bairro() const { return FBairro; }
    const QString& Uf() const { return FUf; }

    // Active row "clGradientActiveCaption", even rows SISTEMA/COREVEN, odd rows SISTEMA/CORZEBRA of the
    // stored configuration; an empty colour leaves the grid's own. A text that is not a colour raises.
    // Without a grid nothing is read or set.
    void DefinePadraoGrid(platform::widgets::TDataGrid* Grid);
    // Sets (or with 0 removes) this program's emulation level of the embedded browser in the current
    // user's registry. Failures are ignored.
    void EmulatedIE(int Versao);
    // Whether the system reports an internet connection; a failing query is reported and answers false.
    bool FVerificaInternet();
    // "Logado às: " and the current time as "HH:MM".
    QString MostraHorarioLogado();
    // Today's weekday name, "-" and the date as "DD/MM/YYYY".
    QString MostraSemanaData();
    // The file version of a Windows executable or library as "major.minor.release.build"; empty for a
    // file without version information.
    QString FileVersion(const QString& path);
    // Fills Logradouro, Bairro, Cidade and Uf from the lookup's addresses (the last one wins); an empty
    // list empties them. vCEP is not used: the caller has made the lookup.
    void BuscarCep(const QString& vCEP);

private:
    int FStyleGrid = 0;
    QString FCorLinhaAtiva;
    QString FCorZebra;
    QString FCorEven;
    QString FLogradouro;
    QString FCidade;
    QString FBairro;
    QString FUf;
};
