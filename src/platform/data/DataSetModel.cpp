#include "platform/data/DataSetModel.h"

#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"

#include <limits>

namespace platform::data {

TDataSetModel::TDataSetModel(TClientDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    rebuildColumns();
    m_observer = m_dataSet->AddObserver([this](TDataEvent e) { onDataSetEvent(e); });
}

TDataSetModel::TDataSetModel(TDataSource* source, QObject* parent) : TDataSetModel(source->DataSet, parent) {
    m_source = source;
}

TDataSetModel::~TDataSetModel() {
    m_dataSet->RemoveObserver(m_observer);
}

namespace {
// A designed column whose field the dataset does not have.
constexpr int kNoField = std::numeric_limits<int>::min();
} // namespace

void TDataSetModel::SetShownColumns(std::vector<TShownColumn> columns) {
    beginResetModel();
    m_shown = std::move(columns);
    rebuildColumns();
    endResetModel();
}

void TDataSetModel::rebuildColumns() {
    m_columns.clear();
    if (!m_shown.empty()) {
        for (const TShownColumn& shown : m_shown) {
            const TField* field = m_dataSet->FindField(shown.FieldName);
            m_columns.push_back(field ? field->Index() : kNoField);
        }
        return;
    }
    for (int i = 0; i < m_dataSet->FieldCount(); ++i)
        if (m_dataSet->Fields(i).Visible)
            m_columns.push_back(i);
    // Maintained summaries after the columns of the rows, the same value on every row.
    for (int i = 0; i < m_dataSet->AggFieldCount(); ++i)
        if (m_dataSet->AggFields(i).Visible)
            m_columns.push_back(m_dataSet->AggFields(i).Index());
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_dataSet->RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

TField* TDataSetModel::FieldAt(int column) const {
    if (column < 0 || column >= int(m_columns.size()))
        return nullptr;
    const int index = m_columns[size_t(column)];
    if (index == kNoField)
        return nullptr;
    if (index < 0)
        return -1 - index < m_dataSet->AggFieldCount() ? &m_dataSet->AggFields(-1 - index) : nullptr;
    return index < m_dataSet->FieldCount() ? &m_dataSet->Fields(index) : nullptr;
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_dataSet->ViewCount())
        return {};
    TField* field = FieldAt(index.column());
    if (!field)
        return {};
    if (role == Qt::EditRole && field->Index() >= 0) {
        const bool editing = index.row() == m_dataSet->RecNo() - 1 && m_dataSet->State() != TDataSetState::dsBrowse;
        return editing ? field->AsString()
                       : valueToText(m_dataSet->ViewValues(index.row())[size_t(field->Index())], field->DataType());
    }
    if (role == Qt::DisplayRole) {
        // Show the row being edited from the edit buffer, the others as posted.
        if (field->Index() < 0 ||
            (index.row() == m_dataSet->RecNo() - 1 && m_dataSet->State() != TDataSetState::dsBrowse))
            return field->DisplayText();
        const QVariant& v = m_dataSet->ViewValues(index.row())[size_t(field->Index())];
        if (!field->OnGetText && field->DisplayFormat.isEmpty() && !isBlobType(field->DataType()))
            return valueToText(v, field->DataType());
        return m_dataSet->DisplayTextAt(index.row(), field->Index());
    }
    if (role == Qt::TextAlignmentRole) {
        TFieldType t = field->DataType();
        if (isIntegerType(t) || isDecimalType(t) || t == TFieldType::ftFloat)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section >= 0 && size_t(section) < m_shown.size() && !m_shown[size_t(section)].Title.isEmpty())
            return m_shown[size_t(section)].Title;
        TField* f = FieldAt(section);
        if (f)
            return f->DisplayName();
        return section >= 0 && size_t(section) < m_shown.size() ? QVariant(m_shown[size_t(section)].FieldName)
                                                                : QVariant();
    }
    return section + 1;
}

void TDataSetModel::setCurrentRow(int row) {
    if (row < 0 || row >= m_dataSet->RecordCount() || row == m_dataSet->RecNo() - 1)
        return;
    // The flag comes down however the move ends: an event handler may refuse it.
    struct Moving {
        bool& flag;
        explicit Moving(bool& f) : flag(f) { flag = true; }
        ~Moving() { flag = false; }
    } moving(m_moving);
    m_dataSet->SetRecNo(row + 1);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const TField* field = index.isValid() ? FieldAt(index.column()) : nullptr;
    if (field && m_source && m_source->CanModify() && field->FieldKind == TFieldKind::fkData && !field->ReadOnly &&
        !isBlobType(field->DataType()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TField* field = FieldAt(index.column());
    // A grid calls in from Qt's own code: nothing may escape from here.
    try {
        setCurrentRow(index.row());
        m_source->Edit();
        if (value.metaType().id() == QMetaType::QString)
            field->SetAsString(value.toString());
        else
            field->SetValue(value);
    } catch (const std::exception& e) {
        messages().Msg(MsgStyle::Error, errorMessage(e));
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

int TDataSetModel::currentRow() const {
    return m_dataSet->RecNo() - 1;
}

void TDataSetModel::onDataSetEvent(TDataEvent e) {
    if (m_moving && e != TDataEvent::deDataSetScroll)
        return;
    switch (e) {
    case TDataEvent::deLayoutChange:
    case TDataEvent::deDataSetChange:
        beginResetModel();
        rebuildColumns();
        endResetModel();
        emit currentRowChanged(currentRow());
        break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deUpdateState:
        if (int r = currentRow(); r >= 0 && !m_columns.empty())
            emit dataChanged(index(r, 0), index(r, int(m_columns.size()) - 1));
        break;
    case TDataEvent::deDataSetScroll:
        if (!m_moving)
            emit currentRowChanged(currentRow());
        break;
    }
}

} // namespace platform::data
