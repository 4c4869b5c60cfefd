#include "platform/widgets/DataGrid.h"

#include "platform/widgets/Application.h"

#include <QFile>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace platform::widgets {

using platform::data::TClientDataSet;
using platform::data::TDataSetModel;
using platform::data::TDataSource;
using platform::data::TField;

namespace {

// Paints each row's background in the grid's colour for it; the active row drops the selection
// highlight and shows its text in black.
class RowColorDelegate final : public QStyledItemDelegate {
public:
    explicit RowColorDelegate(TDataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor color = m_grid->RowColor(index.row());
        if (!color.isValid())
            return;
        option->backgroundBrush = color;
        const TDataSetModel* model = m_grid->DataModel();
        if (model && index.row() == model->currentRow() && m_grid->ColorActiveRow().isValid()) {
            option->state &= ~QStyle::State_Selected;
            option->palette.setColor(QPalette::Text, Qt::black);
            option->palette.setColor(QPalette::HighlightedText, Qt::black);
        }
    }

private:
    TDataGrid* m_grid;
};

} // namespace

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new RowColorDelegate(this));
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionsMovable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        const int column = shownColumnOf(logical);
        if (column < 0)
            return;
        emit titleClick(column);
        if (OnTitleClick)
            Guarded([this, column] { OnTitleClick(column); })();
    });
}

TDataGrid::~TDataGrid() = default;

void TDataGrid::SetDataSet(TClientDataSet* dataSet) {
    if (m_model && m_model->DataSet() == dataSet && !m_source)
        return;
    showModel(dataSet ? new TDataSetModel(dataSet, this) : nullptr, nullptr);
}

void TDataGrid::SetDataSource(TDataSource* source) {
    if (m_model && m_source == source)
        return;
    showModel(source && source->DataSet ? new TDataSetModel(source, this) : nullptr, source);
}

void TDataGrid::showModel(TDataSetModel* model, TDataSource* source) {
    TDataSetModel* old = m_model;
    m_model = nullptr;
    m_source = source;
    setModel(nullptr);
    delete old;
    // A grid over a source that may modify edits in place; any other grid only shows.
    setEditTriggers(source ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers);
    if (!model)
        return;
    m_model = model;
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDataGrid::hideDeletedColumns);
    connect(m_model, &TDataSetModel::currentRowChanged, this, &TDataGrid::followDataSet);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (m_following || !m_model || !current.isValid())
                    return;
                // The dataset's events may refuse the move: the error box tells, the grid goes on.
                Guarded([this, row = current.row()] { m_model->setCurrentRow(row); })();
                viewport()->update();
            });
    if (m_designed.empty())
        hideDeletedColumns();
    else
        applyColumns();
    followDataSet(m_model->currentRow());
}

TClientDataSet* TDataGrid::DataSet() const {
    return m_model ? m_model->DataSet() : nullptr;
}

void TDataGrid::SetColorEven(const QColor& color) {
    m_colorEven = color;
    viewport()->update();
}

void TDataGrid::SetColorOdd(const QColor& color) {
    m_colorOdd = color;
    viewport()->update();
}

void TDataGrid::SetColorActiveRow(const QColor& color) {
    m_colorActiveRow = color;
    viewport()->update();
}

QColor TDataGrid::RowColor(int row) const {
    if (row < 0)
        return {};
    if (m_model && row == m_model->currentRow() && m_colorActiveRow.isValid())
        return m_colorActiveRow;
    const int recNo = row + 1;
    return recNo % 2 == 0 ? m_colorEven : m_colorOdd;
}

int TDataGrid::shownColumnOf(int logical) const {
    if (!m_model || logical < 0 || isColumnHidden(logical))
        return -1;
    int shown = 0;
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual) {
        const int l = horizontalHeader()->logicalIndex(visual);
        if (l == logical)
            return shown;
        if (!isColumnHidden(l))
            ++shown;
    }
    return -1;
}

int TDataGrid::logicalColumnOf(int column) const {
    if (!m_model || column < 0)
        return -1;
    int shown = 0;
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual) {
        const int l = horizontalHeader()->logicalIndex(visual);
        if (isColumnHidden(l))
            continue;
        if (shown++ == column)
            return l;
    }
    return -1;
}

int TDataGrid::ColumnCount() const {
    if (!m_model)
        return 0;
    int count = 0;
    for (int l = 0; l < m_model->columnCount(); ++l)
        if (!isColumnHidden(l))
            ++count;
    return count;
}

TField* TDataGrid::ColumnField(int column) const {
    const int logical = logicalColumnOf(column);
    return logical < 0 ? nullptr : m_model->FieldAt(logical);
}

void TDataGrid::SetColumns(std::vector<TGridColumn> columns) {
    m_designed = std::move(columns);
    m_deletedFields.clear();
    applyColumns();
}

std::vector<TDataGrid::TGridColumn> TDataGrid::Columns() const {
    std::vector<TGridColumn> out;
    if (!m_model)
        return m_designed;
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual) {
        const int l = horizontalHeader()->logicalIndex(visual);
        if (isColumnHidden(l))
            continue;
        TGridColumn c;
        if (size_t(l) < m_designed.size()) {
            c = m_designed[size_t(l)];
        } else if (const TField* f = m_model->FieldAt(l)) {
            c.FieldName = f->FieldName();
            c.Title = f->DisplayName();
        }
        c.Width = columnWidth(l);
        out.push_back(c);
    }
    return out;
}

void TDataGrid::AppendColumn(const QString& fieldName, const QString& title, int width) {
    std::vector<TGridColumn> columns = m_designed.empty() || m_model ? Columns() : m_designed;
    columns.push_back({fieldName, title, width});
    SetColumns(std::move(columns));
}

void TDataGrid::applyColumns() {
    if (!m_model)
        return;
    std::vector<platform::data::TDataSetModel::TShownColumn> shown;
    for (const TGridColumn& c : m_designed)
        shown.push_back({c.FieldName, c.Title});
    m_model->SetShownColumns(std::move(shown));
    // A fresh collection stands in its own order.
    for (int l = 0; l < horizontalHeader()->count(); ++l)
        horizontalHeader()->moveSection(horizontalHeader()->visualIndex(l), l);
    hideDeletedColumns();
}

bool TDataGrid::SaveColumns(const QString& path) const {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text;
    for (const TGridColumn& c : Columns()) {
        QString title = c.Title;
        title.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        text += (c.FieldName + u'\t' + title + u'\t' + QString::number(c.Width) + u'\n').toUtf8();
    }
    return f.write(text) == text.size();
}

bool TDataGrid::LoadColumns(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    std::vector<TGridColumn> columns;
    // A layout file is small; anything larger is not one.
    const QByteArray text = f.read(1 << 20);
    for (const QString& line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() < 3 || parts[0].trimmed().isEmpty())
            continue;
        bool ok = false;
        const int width = parts[2].trimmed().toInt(&ok);
        columns.push_back({parts[0].trimmed(), parts[1], ok && width > 0 && width < 10000 ? width : 0});
    }
    if (columns.empty())
        return false;
    SetColumns(std::move(columns));
    return true;
}

void TDataGrid::DeleteColumn(int column) {
    const int logical = logicalColumnOf(column);
    if (logical < 0)
        return;
    if (!m_designed.empty()) {
        // The collection loses the column; the others keep their order, titles and widths.
        std::vector<TGridColumn> columns = Columns();
        columns.erase(columns.begin() + column);
        SetColumns(std::move(columns));
        return;
    }
    if (TField* field = m_model->FieldAt(logical))
        m_deletedFields << field->FieldName().toUpper();
    setColumnHidden(logical, true);
}

int TDataGrid::Col() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return 0;
    return shownColumnOf(current.column()) + 1;
}

void TDataGrid::hideDeletedColumns() {
    if (!m_model)
        return;
    for (int l = 0; size_t(l) < m_designed.size() && l < m_model->columnCount(); ++l)
        if (m_designed[size_t(l)].Width > 0)
            setColumnWidth(l, m_designed[size_t(l)].Width);
    // Columns follow their fields: a field of another position after a new layout keeps its state.
    for (int l = 0; l < m_model->columnCount(); ++l) {
        const TField* field = m_model->FieldAt(l);
        setColumnHidden(l, field && m_deletedFields.contains(field->FieldName().toUpper()));
    }
}

void TDataGrid::followDataSet(int row) {
    if (!m_model)
        return;
    m_following = true;
    if (row >= 0 && row < m_model->rowCount()) {
        int column = currentIndex().isValid() && !isColumnHidden(currentIndex().column()) ? currentIndex().column()
                                                                                          : logicalColumnOf(0);
        if (column >= 0)
            setCurrentIndex(m_model->index(row, column));
    } else {
        selectionModel()->clearCurrentIndex();
    }
    m_following = false;
    viewport()->update();
}

} // namespace platform::widgets
