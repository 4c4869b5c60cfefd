#pragma once

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QAbstractTableModel>

namespace platform::data {

// Shows a client dataset in a grid: one column per visible field, one row per
// row in view. The current row follows the dataset and moves it.
//
// Made over a data source that may modify, the grid edits: a cell of a data field that is not read-only
// takes typed text, the dataset moves to that row and goes into edit (AutoEdit), and the text goes into
// the field, which posts when the grid leaves the row. A refused value reaches the operator as an error
// message and leaves the field as it was.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(TClientDataSet* dataSet, QObject* parent = nullptr);
    explicit TDataSetModel(TDataSource* source, QObject* parent = nullptr);
    ~TDataSetModel() override;

    TClientDataSet* DataSet() const { return m_dataSet; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The columns to show, by field name and title, in order; none: every visible field. A name the
    // dataset does not have gives an empty column under its title.
    struct TShownColumn {
        QString FieldName;
        QString Title;
    };
    void SetShownColumns(std::vector<TShownColumn> columns);
    const std::vector<TShownColumn>& ShownColumns() const { return m_shown; }

    // The field shown in a column, or nullptr.
    TField* FieldAt(int column) const;
    // Moves the dataset to a row of the grid (0-based).
    void setCurrentRow(int row);
    int currentRow() const;

signals:
    // The dataset moved to another row (0-based; -1 when empty).
    void currentRowChanged(int row);

private:
    void onDataSetEvent(TDataEvent e);
    void rebuildColumns();

    TClientDataSet* m_dataSet;
    TDataSource* m_source = nullptr;
    int m_observer = 0;
    std::vector<int> m_columns; // field index per column
    std::vector<TShownColumn> m_shown;
    bool m_moving = false;
};

} // namespace platform::data
