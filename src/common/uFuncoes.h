#pragma once

#include <QChar>
#include <QString>

#include <concepts>
#include <vector>

namespace platform::data {
class TClientDataSet;
class TField;
} // namespace platform::data

namespace platform::widgets {
class TDataGrid;
}

// Replaces each of "àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ" by the letter at the same place of
// "aaeouaoaeioucuAAEOUAOAEIOUCU"; every other character is kept.
QString fTiraAcento(const QString& vTexto);

// Replaces the accented Latin-1 letters À-Ä Ç È-Ë Ì-Ï Ñ Ò-Ö Ù-Ü and their small forms by their base
// letter; every other character (Å, Æ, Ø, Ý, ...) is kept.
QString fRemoveAcentos(const QString& vTexto);

// Replaces every vCaracter of the text by vNovoCaracter.
QString fSubstituiCaracter(const QString& vTexto, QChar vCaracter, QChar vNovoCaracter);

// Removes every ".", "-", "/", "\", ",", ";", "(" and ")".
QString fTiraPontuacao(const QString& vTexto);

// True when the text is not empty and holds only the digits 0 to 9.
bool fSoNumeros(const QString& vTexto);

// The client datasets a data module owns.
using TDataSetList = std::vector<platform::data::TClientDataSet*>;

// Closes every client dataset of a data module (entries that are null are passed over). Data modules
// call it when they are created, so that every dataset starts closed.
void pFechaDataSets(const TDataSetList& vDataSets);

// The same for a data module that lists its client datasets with DataSets().
template <class TDataModule>
requires requires(TDataModule& m) {
    { m.DataSets() } -> std::convertible_to<TDataSetList>;
}
void pFechaDataSets(TDataModule& vDataModule) {
    pFechaDataSets(TDataSetList(vDataModule.DataSets()));
}

// Removes the grid column under the cursor: the grid's current column index less one (for the row
// indicator), when that is not negative.
void pDeletarColuna(platform::widgets::TDataGrid* Grid);

// Shows a numeric field with thousands separators and two decimals, negatives with a minus sign.
void pFormataCampoValor(platform::data::TField& vCampo);
