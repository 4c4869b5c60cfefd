#pragma once

#include <QString>

namespace platform::data {
class TClientDataSet;
}

// Carries out the one-time database adjustments listed in table AJUSTE.
// Made for one run and freed right after it.
class TAjuste {
public:
    // Runs every pending adjustment once.
    void RealizarAjustes();
    // Runs the adjustment with that number; other numbers do nothing.
    void FazerAjuste(int Value);
    // Marks adjustment Value done.
    void AjusteRealizado(int Value);

    // Adjustment 1: every menu configuration row without a routine gets "MENU".
    void AjusteConfigMenu(int value);
    // Adjustment 2: CADASTRO.ROTA from text to integer, keeping the routes.
    void AjustaRota(int value);
    // Adjustment 3: PRODUTO.STATUS recreated as two fixed characters.
    void ExcluiCampoStatus();

private:
    // Steps of the route migration.
    void ExcluiObjetoRota();
    void CriaNovoCampoTempRota();
    void AcertaCampoRota();
    void AjustaCampoRota();
    void CopiaDadosTemp();
    void ExcluiCampoTem();
    void CriaDependencia();

    static void Executa(platform::data::TClientDataSet& cds, const QString& sql);
    static void Abre(platform::data::TClientDataSet& cds, const QString& sql);
};
