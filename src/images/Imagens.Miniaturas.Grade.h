#pragma once

#include "images/Imagens.Miniaturas.h"
#include "platform/widgets/DataGrid.h"

#include <QList>
#include <QObject>
#include <QTimer>

// The thumbnails of a picture search in a column of its grid. The grid's dataset has the field "ID";
// the column shows no field (see Coluna). Whenever the rows in view change (a scroll, a new search, a
// resize) the IDs in view are handed to the loader once the events waiting are done; each thumbnail
// appears as it comes. Owned by the grid.
class TMiniaturasGrade : public QObject {
    Q_OBJECT
public:
    // column: the grid's column (as the model counts) whose cells show the thumbnails.
    TMiniaturasGrade(platform::widgets::TDataGrid* grade, int coluna, TImagensDao* store);
    ~TMiniaturasGrade() override;

    // The column of the grid's collection that holds the thumbnails: no field, "Imagem".
    static platform::widgets::TDataGrid::TGridColumn Coluna();

    TMiniaturas& Miniaturas() { return m_miniaturas; }
    // The IDs of the rows in view, top to bottom.
    QList<int> IdsVisiveis() const;
    // The ID of a row of the grid (0-based), -1 when there is none.
    int IdDaLinha(int linha) const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void aoTrocarLinhas();

    platform::widgets::TDataGrid* m_grade;
    QObject* m_vista;
    TMiniaturas m_miniaturas;
    QTimer m_aposEventos;
};
