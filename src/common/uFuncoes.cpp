#include "common/uFuncoes.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Fields.h"
#include "platform/widgets/DataGrid.h"

void pFechaDataSets(const TDataSetList& vDataSets) {
    for (platform::data::TClientDataSet* cds : vDataSets)
        if (cds)
            cds->Close();
}

void pDeletarColuna(platform::widgets::TDataGrid* Grid) {
    if (!Grid)
        return;
    if (const int coluna = Grid->Col() - 1; coluna >= 0)
        Grid->DeleteColumn(coluna);
}

void pFormataCampoValor(platform::data::TField& vCampo) {
    vCampo.DisplayFormat = QStringLiteral(",0.00;-,0.00");
}
