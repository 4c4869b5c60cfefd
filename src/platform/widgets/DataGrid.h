#pragma once

#include "platform/data/DataSetModel.h"

#include <QColor>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

namespace platform::widgets {

// A data grid over a client dataset: one row per row in view, whole-row selection, the current row
// following the dataset. Rows are painted in the grid's row colours: the dataset's current row in the
// active-row colour (with black text), the others by their row number (the dataset's RecNo) in the
// even-row or the odd-row colour. An invalid colour leaves the grid's own colour. Clicking a column
// title reports the column.
class TDataGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    // The dataset shown; nullptr shows nothing. The grid does not own it.
    void SetDataSet(platform::data::TClientDataSet* dataSet);
    platform::data::TClientDataSet* DataSet() const;
    // Shows the source's dataset; where the source may modify, the grid edits it in place.
    void SetDataSource(platform::data::TDataSource* source);
    platform::data::TDataSetModel* DataModel() const { return m_model; }

    QColor ColorEven() const { return m_colorEven; }
    void SetColorEven(const QColor& color);
    QColor ColorOdd() const { return m_colorOdd; }
    void SetColorOdd(const QColor& color);
    QColor ColorActiveRow() const { return m_colorActiveRow; }
    void SetColorActiveRow(const QColor& color);
    // The colour of a row of the grid (0-based): the active-row colour for the current row when there is
    // one, else the even- or odd-row colour; invalid where the grid's own colour applies. Without an
    // active-row colour the current row shows the selection highlight over its colour.
    QColor RowColor(int row) const;

    // The columns as shown, left to right (0-based).
    int ColumnCount() const;
    platform::data::TField* ColumnField(int column) const;
    // Removes a shown column; it stays removed when the dataset is opened again.
    void DeleteColumn(int column);

    // The column collection: which fields the grid shows, in which order, under which titles and how
    // wide. Without designed columns the grid shows every visible field of its dataset.
    struct TGridColumn {
        QString FieldName;
        QString Title;
        int Width = 0; // pixels; 0: the grid's own width
    };
    void SetColumns(std::vector<TGridColumn> columns);
    // The columns as they stand now: the operator's moves, widths and deletions included.
    std::vector<TGridColumn> Columns() const;
    // Adds a column at the end (designing the grid's present columns first when it had none).
    void AppendColumn(const QString& fieldName, const QString& title, int width = 0);
    // Writes the column collection to a file, and reads it back (false, columns unchanged, when the file
    // cannot be read or holds no column). One line per column: field, title and width split by tabs.
    bool SaveColumns(const QString& path) const;
    bool LoadColumns(const QString& path);
    // The current column counted as the platform's grids count it, the row indicator being column 0:
    // 1 for the first shown column; 0 when no cell is current.
    int Col() const;

    // Called with the shown column whose title was clicked, after titleClick() is emitted.
    std::function<void(int column)> OnTitleClick;

signals:
    void titleClick(int column);

private:
    int shownColumnOf(int logical) const;
    int logicalColumnOf(int column) const;
    void hideDeletedColumns();
    void showModel(platform::data::TDataSetModel* model, platform::data::TDataSource* source);
    void followDataSet(int row);

    platform::data::TDataSetModel* m_model = nullptr;
    platform::data::TDataSource* m_source = nullptr;
    QColor m_colorEven, m_colorOdd, m_colorActiveRow;
    QStringList m_deletedFields;
    std::vector<TGridColumn> m_designed;
    void applyColumns();
    bool m_following = false;
};

} // namespace platform::widgets
