/*
 * Builds and runs a modal dialog that shows one row the dataset could not apply, field by field,
 * and returns the reconcile action the operator picks. ResolveUpdateError gets the form from
 * CreateForm, whose FormCreate loads each data field into a TFieldData, chooses the grid columns
 * and offers the radio actions. The grid is filled only once the form is shown, and again on each
 * change of action or filter. Cells of the new-value column carry a pointer to their TFieldData,
 * through which typed text reaches EditValue; ApplyEditedValues converts that text and writes it
 * to the fields after OK under Correct. The m_filling flag keeps the grid's own item changes
 * during a refill from counting as typing.
 */
#include "receivables/uRecError.h"

#include "platform/core/Errors.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/Fields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <exception>
#include <functional>

using platform::data::EReconcileError;
using platform::data::TClientDataSet;
using platform::data::TField;
using platform::data::TFieldKind;
using platform::data::TFieldType;
using platform::data::TReconcileAction;
using platform::data::TUpdateKind;

namespace {

// Besides being shown, this text is the marker the filters and the merge choice compare against: a
// value whose text equals it counts as unassigned.
const QString SUnchanged = QStringLiteral("<Unchanged>");
const QString SBinary = QStringLiteral("(Binary)");
const QString SNoRecords = QStringLiteral("<No Records>");
const QString SFieldName = QStringLiteral("Field Name");
const QString SOriginal = QStringLiteral("Original Value");
const QString SConflict = QStringLiteral("Conflicting Value");
const QString SValue = QStringLiteral(" Value");
const QString SCaption = QStringLiteral("Update Error - %1");

// New-value cells keep the address of their TFieldData under this role as a quintptr; Qt::UserRole
// + 1 stays clear of Qt's own roles.
constexpr int FieldDataRole = Qt::UserRole + 1;

// Only ftBlob counts as binary; such fields show "(Binary)" and are never editable.
bool isBinaryType(TFieldType type) {
    return type == TFieldType::ftBlob;
}

// Gives both the radio label and its object-name suffix, e.g. raMerge gives "Merge" and
// "ActionMerge"; an unlisted value gives an empty string.
QString actionText(TReconcileAction action) {
    switch (action) {
    case TReconcileAction::raSkip:
        return QStringLiteral("Skip");
    case TReconcileAction::raAbort:
        return QStringLiteral("Abort");
    case TReconcileAction::raMerge:
        return QStringLiteral("Merge");
    case TReconcileAction::raCorrect:
        return QStringLiteral("Correct");
    case TReconcileAction::raCancel:
        return QStringLiteral("Cancel");
    case TReconcileAction::raRefresh:
        return QStringLiteral("Refresh");
    }
    return {};
}

// Reports every keystroke in a cell editor, as the grid's edit-text event does, so that a typed value is
// kept even when the editor is never committed (OK pressed while typing, another action chosen).
class EditTextDelegate : public QStyledItemDelegate {
public:
    EditTextDelegate(QObject* parent, std::function<void(const QModelIndex&, const QString&)> onEdit)
        : QStyledItemDelegate(parent), m_onEdit(std::move(onEdit)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // A persistent index follows its cell and becomes invalid when the row is removed, so
            // a keystroke arriving after a refill is dropped by the isValid check.
            const QPersistentModelIndex at(index);
            // The connection's context is the editor itself, so it ends when the editor is
            // destroyed.
            connect(line, &QLineEdit::textEdited, line, [this, at](const QString& text) {
                if (at.isValid())
                    m_onEdit(at, text);
            });
        }
        return editor;
    }

private:
    std::function<void(const QModelIndex&, const QString&)> m_onEdit;
};

} // namespace

// The order matters: an unassigned value is "<Unchanged>" even for a blob field, blobs never reach
// valueToText, and a failed conversion becomes the displayed text instead of propagating.
QString FieldValueText(const QVariant& value, TFieldType type) {
    if (!value.isValid())
        return SUnchanged;
    if (isBinaryType(type))
        return SBinary;
    try {
        return platform::data::valueToText(value, type);
    } catch (const std::exception& e) {
        return platform::errorMessage(e);
    }
}

// Builds the widgets, layout and connections only; the fields, the grid columns and the actions
// come from FormCreate, which CreateForm runs right after.
TReconcileErrorForm::TReconcileErrorForm(TClientDataSet* DataSet, TUpdateKind UpdateKind,
                                         const EReconcileError& ReconcileError, QWidget* parent)
    : QDialog(parent), FDataSet(DataSet), FError(ReconcileError), FUpdateKind(UpdateKind) {
    setObjectName(QStringLiteral("ReconcileErrorForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(527, 311);

    IconImage = new QLabel(this);
    IconImage->setObjectName(QStringLiteral("IconImage"));
    IconImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    IconImage->setFixedSize(32, 32);

    Label1 = new QLabel(QStringLiteral("Update Type:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    UpdateType = new QLabel(this);
    UpdateType->setObjectName(QStringLiteral("UpdateType"));
    QFont bold = UpdateType->font();
    bold.setBold(true);
    UpdateType->setFont(bold);

    Label3 = new QLabel(QStringLiteral("Error Message:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    ErrorMsg = new QPlainTextEdit(this);
    ErrorMsg->setObjectName(QStringLiteral("ErrorMsg"));
    ErrorMsg->setReadOnly(true);
    ErrorMsg->setTabChangesFocus(true);
    // Four lines: a database message and its context seldom need more.
    ErrorMsg->setFixedHeight(ErrorMsg->fontMetrics().lineSpacing() * 4 +
                             2 * (ErrorMsg->frameWidth() + int(ErrorMsg->document()->documentMargin())));
    Label3->setBuddy(ErrorMsg);

    ActionGroup = new QGroupBox(QStringLiteral(" Reconcile Action "), this);
    ActionGroup->setObjectName(QStringLiteral("ActionGroup"));
    auto* actionLayout = new QGridLayout(ActionGroup);
    actionLayout->setHorizontalSpacing(12);
    actionLayout->setVerticalSpacing(2);
    actionLayout->setContentsMargins(8, 4, 8, 4);
    ActionButtons = new QButtonGroup(this);

    UpdateData = new QTableWidget(this);
    UpdateData->setObjectName(QStringLiteral("UpdateData"));
    // Four columns only until SetupGridColumns sets the real count, which is two to four.
    UpdateData->setColumnCount(4);
    UpdateData->verticalHeader()->hide();
    UpdateData->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    UpdateData->horizontalHeader()->setHighlightSections(false);
    UpdateData->horizontalHeader()->setMinimumSectionSize(20);
    // No horizontal scrolling, because FitColumnWidths shares out the viewport's width.
    UpdateData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UpdateData->setSelectionMode(QAbstractItemView::SingleSelection);
    UpdateData->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Nothing is editable by default; UpdateDataSelectCell turns the triggers on only for an
    // editable cell.
    UpdateData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UpdateData->setWordWrap(false);
    // Every keystroke in an editor reaches UpdateDataSetEditText, with the index's row and column
    // handed over in (column, row) order.
    UpdateData->setItemDelegate(new EditTextDelegate(UpdateData, [this](const QModelIndex& index, const QString& text) {
        UpdateDataSetEditText(index.column(), index.row(), text);
    }));
    // Watching the viewport lets eventFilter refit the columns whenever the grid is resized.
    UpdateData->viewport()->installEventFilter(this);

    ConflictsOnly = new QCheckBox(QStringLiteral("Show conflicting fields only"), this);
    ConflictsOnly->setObjectName(QStringLiteral("ConflictsOnly"));
    ChangedOnly = new QCheckBox(QStringLiteral("Show changed fields only"), this);
    ChangedOnly->setObjectName(QStringLiteral("ChangedOnly"));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {OKBtn, CancelBtn})
        b->setMinimumWidth(75);

    // Icon at the top left, the update kind and the error message beside it and the actions at the right;
    // the grid across the dialog below, its filters and the buttons underneath.
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(6);
    typeRow->addWidget(Label1);
    typeRow->addWidget(UpdateType);
    typeRow->addStretch();
    auto* messageColumn = new QVBoxLayout;
    messageColumn->setSpacing(3);
    messageColumn->addLayout(typeRow);
    messageColumn->addWidget(Label3);
    messageColumn->addWidget(ErrorMsg);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(IconImage, 0, Qt::AlignTop | Qt::AlignHCenter);
    top->addLayout(messageColumn, 1);
    top->addWidget(ActionGroup, 0, Qt::AlignTop);

    auto* checks = new QVBoxLayout;
    checks->setSpacing(2);
    checks->addWidget(ConflictsOnly);
    checks->addWidget(ChangedOnly);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addLayout(checks);
    bottom->addStretch();
    bottom->addWidget(OKBtn, 0, Qt::AlignBottom);
    bottom->addWidget(CancelBtn, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(UpdateData, 1);
    layout->addLayout(bottom);

    connect(OKBtn, &QPushButton::clicked, this, &TReconcileErrorForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TReconcileErrorForm::reject);
    // When the selection moves, idToggled fires for the button being unchecked and for the one
    // being checked; refilling only on the checked one gives a single refill per change.
    connect(ActionButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            DisplayFieldValues();
    });
    connect(ConflictsOnly, &QCheckBox::toggled, this, [this] { DisplayFieldValues(); });
    connect(ChangedOnly, &QCheckBox::toggled, this, [this] { DisplayFieldValues(); });
    // The signal delivers (row, column); UpdateDataSelectCell takes them the other way round.
    connect(UpdateData, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { UpdateDataSelectCell(col, row); });
    // Changes the grid makes to its own items while being refilled or cleared can arrive here as
    // well; m_filling keeps them from being taken as typed values.
    connect(UpdateData, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling)
            UpdateDataSetEditText(item->column(), item->row(), item->text());
    });
}

// FormDestroy empties the grid before the field data, so no cell outlives the TFieldData it points
// to.
TReconcileErrorForm::~TReconcileErrorForm() {
    FormDestroy();
}

// The form has no parent; the caller owns it through the returned pointer.
std::unique_ptr<TReconcileErrorForm> TReconcileErrorForm::CreateForm(TClientDataSet* DataSet, TUpdateKind UpdateKind,
                                                                     const EReconcileError& ReconcileError) {
    auto form = std::make_unique<TReconcileErrorForm>(DataSet, UpdateKind, ReconcileError);
    form->FormCreate();
    return form;
}

// With a null dataset this returns at once: no columns are set up and no action is offered, so
// ActionValue answers raSkip. LoadDataFields must run first, because hasConflict decides the
// columns, and the column indices decide the check boxes and the actions.
void TReconcileErrorForm::FormCreate() {
    if (!FDataSet)
        return;
    bool hasConflict = false;
    LoadDataFields(hasConflict);
    SetupGridColumns(hasConflict);

    setWindowTitle(SCaption.arg(FDataSet->Name));
    UpdateType->setText(platform::data::updateKindText(FUpdateKind));
    QString text = FError.Message();
    if (!FError.Context.isEmpty())
        text += u'\n' + FError.Context;
    ErrorMsg->setPlainText(text);

    // The conflict filter is offered and switched on only when a conflict column exists; the
    // changed filter only when a new-value column exists, that is, for anything but a delete.
    ConflictsOnly->setEnabled(FCurColIdx > 0);
    ConflictsOnly->setChecked(FCurColIdx > 0);
    ChangedOnly->setEnabled(FNewColIdx > 0);
    FillActionList();

    // The row height is the font's height for a sample with ascenders and descenders plus 7
    // pixels, fixed so that every row has the same height.
    const int textHeight = QFontMetrics(UpdateData->font()).size(Qt::TextSingleLine, QStringLiteral("SWgjp")).height();
    UpdateData->verticalHeader()->setMinimumSectionSize(1);
    UpdateData->verticalHeader()->setDefaultSectionSize(textHeight + 7);
    UpdateData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// Only fkData fields are taken, in dataset order. hasConflict becomes true when any field has an
// assigned current value: in a modify where only one field has one, that field shows it and every
// other field shows "<Unchanged>".
void TReconcileErrorForm::LoadDataFields(bool& hasConflict) {
    hasConflict = false;
    for (int i = 0; i < FDataSet->FieldCount(); ++i) {
        TField& field = FDataSet->Fields(i);
        if (field.FieldKind != TFieldKind::fkData)
            continue;
        auto fd = std::make_unique<TFieldData>();
        fd->Field = &field;
        fd->Edited = false;
        if (FUpdateKind != TUpdateKind::ukDelete)
            fd->NewValue = FieldValueText(field.NewValue(), field.DataType());
        // Unassigned: the database holds what the row held when read. A conflict to NULL is a conflict.
        const QVariant cur = field.CurValue();
        fd->CurValue = FieldValueText(cur, field.DataType());
        if (cur.isValid())
            hasConflict = true;
        if (FUpdateKind != TUpdateKind::ukInsert)
            fd->OldValue = FieldValueText(field.OldValue(), field.DataType());
        FDataFields.push_back(std::move(fd));
    }
}

// Example: ukModify with a conflict gives Field Name, the kind's " Value" column, Conflicting
// Value and Original Value, with FNewColIdx 1, FCurColIdx 2 and FOldColIdx 3. ukInsert without a
// conflict gives two columns and leaves FCurColIdx and FOldColIdx at 0; ukDelete sets FOldColIdx
// to 1 only.
void TReconcileErrorForm::SetupGridColumns(bool hasConflict) {
    FNewColIdx = FCurColIdx = FOldColIdx = 0;
    QStringList headers{SFieldName};
    int col = 1;
    if (FUpdateKind == TUpdateKind::ukDelete) {
        FOldColIdx = col++;
        headers << SOriginal;
    } else {
        FNewColIdx = col++;
        headers << platform::data::updateKindText(FUpdateKind) + SValue;
        if (hasConflict) {
            FCurColIdx = col++;
            headers << SConflict;
        }
        if (FUpdateKind == TUpdateKind::ukModify) {
            FOldColIdx = col++;
            headers << SOriginal;
        }
    }
    UpdateData->setColumnCount(col);
    UpdateData->setHorizontalHeaderLabels(headers);
}

// Skip, Cancel and Correct are always offered; Refresh and Merge only with a conflict column.
void TReconcileErrorForm::FillActionList() {
    std::vector<TReconcileAction> actions{TReconcileAction::raSkip, TReconcileAction::raCancel,
                                          TReconcileAction::raCorrect};
    if (FCurColIdx > 0) {
        actions.push_back(TReconcileAction::raRefresh);
        actions.push_back(TReconcileAction::raMerge);
    }
    // Three items a column, as many columns as needed.
    auto* layout = static_cast<QGridLayout*>(ActionGroup->layout());
    for (size_t i = 0; i < actions.size(); ++i) {
        auto* radio = new QRadioButton(actionText(actions[i]), ActionGroup);
        radio->setObjectName(QStringLiteral("Action") + actionText(actions[i]));
        ActionButtons->addButton(radio, int(actions[i]));
        // Row i % 3, column i / 3: with five actions Skip, Cancel and Correct fill the first
        // column, Refresh and Merge the first two rows of the second.
        layout->addWidget(radio, int(i % 3), int(i / 3));
    }
    // Checking Skip here does emit idToggled, but DisplayFieldValues returns at once because the
    // form is not visible yet.
    if (QAbstractButton* first = ActionButtons->button(int(actions.front())))
        first->setChecked(true);
}

// Each button's id is its action's enum value as int; checkedId gives -1 when no button is
// checked, which maps to raSkip.
TReconcileAction TReconcileErrorForm::ActionValue() const {
    const int id = ActionButtons->checkedId();
    return id < 0 ? TReconcileAction::raSkip : TReconcileAction(id);
}

// Checking a button refills the grid through idToggled.
bool TReconcileErrorForm::SetActionValue(TReconcileAction action) {
    QAbstractButton* b = ActionButtons->button(int(action));
    if (!b)
        return false;
    b->setChecked(true);
    return true;
}

TFieldData* TReconcileErrorForm::FieldDataAt(int ACol, int ARow) const {
    const QTableWidgetItem* item = UpdateData->item(ARow, ACol);
    if (!item)
        return nullptr;
    // Cells without this role give an invalid QVariant, whose quintptr value is 0, so they yield
    // null. The pointer stays usable only while FDataFields holds the entry.
    return reinterpret_cast<TFieldData*>(item->data(FieldDataRole).value<quintptr>());
}

// Rebuilds every row from FDataFields. Row 0 starts as "<No Records>" with empty value cells; the
// first field shown overwrites it, and it stays only when the filters hide every field.
void TReconcileErrorForm::DisplayFieldValues() {
    if (!isVisible() || !FDataSet)
        return;
    const TReconcileAction a = ActionValue();
    m_filling = true;
    // An editor still open belongs to a row about to be replaced.
    if (QWidget* editor = UpdateData->indexWidget(UpdateData->currentIndex()))
        emit UpdateData->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    // Going to zero rows first drops every old item before the single placeholder row is made.
    UpdateData->setRowCount(0);
    UpdateData->setRowCount(1);
    auto fixedItem = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    };
    UpdateData->setItem(0, 0, fixedItem(SNoRecords));
    for (int c = 1; c < UpdateData->columnCount(); ++c)
        UpdateData->setItem(0, c, fixedItem(QString()));

    int row = -1;
    for (const auto& owned : FDataFields) {
        TFieldData* fd = owned.get();
        // A field is hidden when the filtered value's text is "<Unchanged>".
        if (ConflictsOnly->isChecked() && fd->CurValue == SUnchanged)
            continue;
        if (ChangedOnly->isChecked() && fd->NewValue == SUnchanged)
            continue;
        ++row;
        if (row >= UpdateData->rowCount())
            UpdateData->setRowCount(row + 1);
        UpdateData->setItem(row, 0, fixedItem(fd->Field->DisplayName()));
        // The new-value text depends on the action: Correct shows the typed text when there is
        // one, Cancel and Refresh show "<Unchanged>", Skip and Merge show the value being sent.
        // Typing "12" under Correct, switching to Skip and back shows "12" again, because
        // EditValue is kept.
        if (FNewColIdx > 0) {
            QString text;
            if (a == TReconcileAction::raCorrect)
                text = fd->Edited ? fd->EditValue : fd->NewValue;
            else if (a == TReconcileAction::raCancel || a == TReconcileAction::raRefresh)
                text = SUnchanged;
            else
                text = fd->NewValue;
            auto* item = fixedItem(text);
            // Only new-value cells carry the pointer, so FieldDataAt gives null for every other
            // column.
            item->setData(FieldDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(fd)));
            if (a == TReconcileAction::raCorrect && !isBinaryType(fd->Field->DataType()))
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            UpdateData->setItem(row, FNewColIdx, item);
        }
        if (FCurColIdx > 0)
            UpdateData->setItem(row, FCurColIdx, fixedItem(fd->CurValue));
        if (FOldColIdx > 0) {
            // Under Merge or Refresh the original column shows the database's value where one is
            // assigned, and the value as read otherwise.
            const bool takesCurrent =
                (a == TReconcileAction::raMerge || a == TReconcileAction::raRefresh) && fd->CurValue != SUnchanged;
            UpdateData->setItem(row, FOldColIdx, fixedItem(takesCurrent ? fd->CurValue : fd->OldValue));
        }
    }
    m_filling = false;
    // The current cell is often (0, 1) already, in which case no currentCellChanged arrives, so
    // the edit triggers are set for the new action explicitly.
    UpdateData->setCurrentCell(0, UpdateData->columnCount() > 1 ? 1 : 0);
    UpdateDataSelectCell(UpdateData->currentColumn(), UpdateData->currentRow());
    FitColumnWidths();
}

// Example: a 500-pixel viewport, four columns and names 150 pixels wide give a name column of
// qBound(60, 150, 125) = 125 and value columns of (500 - 125) / 3 - 1 = 124. The minus one leaves
// slack so the widths together do not exceed the viewport.
void TReconcileErrorForm::FitColumnWidths() {
    const int cols = UpdateData->columnCount();
    if (cols < 2)
        return;
    // The names keep their width, within a third of the grid; the values share the rest.
    const int client = UpdateData->viewport()->width();
    UpdateData->resizeColumnToContents(0);
    const int nameWidth = qBound(60, UpdateData->columnWidth(0), client / 4);
    UpdateData->setColumnWidth(0, nameWidth);
    const int width = (client - nameWidth) / (cols - 1) - 1;
    for (int c = 1; c < cols; ++c)
        UpdateData->setColumnWidth(c, width);
}

// Editing is allowed only under Correct, in the new-value column, on a cell with field data (not
// the "<No Records>" row) and for a non-binary field. The triggers apply to the whole view, so
// they are reset on every cell change.
void TReconcileErrorForm::UpdateDataSelectCell(int ACol, int ARow) {
    const TFieldData* fd = FieldDataAt(ACol, ARow);
    const bool editable = ActionValue() == TReconcileAction::raCorrect && ACol > 0 && ACol == FNewColIdx && fd &&
                          !isBinaryType(fd->Field->DataType());
    UpdateData->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                         : QAbstractItemView::NoEditTriggers);
}

// Reached from the delegate on each keystroke and from itemChanged when an edit is committed. Once
// Edited is set it stays set, even when the text typed equals the value sent, so ApplyEditedValues
// writes it.
void TReconcileErrorForm::UpdateDataSetEditText(int ACol, int ARow, const QString& Value) {
    if (ACol <= 0 || ACol != FNewColIdx)
        return;
    TFieldData* fd = FieldDataAt(ACol, ARow);
    if (!fd || isBinaryType(fd->Field->DataType()))
        return;
    fd->EditValue = Value;
    fd->Edited = true;
}

// Runs the same conversion as ApplyEditedValues, in FDataFields order, and discards the result;
// the first failure is returned with its message.
TFieldData* TReconcileErrorForm::FindInvalidEdit(QString& reason) const {
    for (const auto& fd : FDataFields) {
        if (!fd->Edited)
            continue;
        try {
            platform::data::convertToFieldType(fd->EditValue, fd->Field->DataType(), fd->Field->Size());
        } catch (const std::exception& e) {
            reason = platform::errorMessage(e);
            return fd.get();
        }
    }
    return nullptr;
}

// Every typed value is checked before any is written, so a failure throws with no field changed;
// the values are then converted again and set.
void TReconcileErrorForm::ApplyEditedValues() {
    QString reason;
    if (TFieldData* bad = FindInvalidEdit(reason))
        throw platform::EDatabaseError(
            QStringLiteral("The value typed for %1 cannot be used: %2").arg(bad->Field->DisplayName(), reason));
    for (const auto& fd : FDataFields)
        if (fd->Edited)
            fd->Field->SetNewValue(
                platform::data::convertToFieldType(fd->EditValue, fd->Field->DataType(), fd->Field->Size()));
}

// Typed values are checked only under Correct; other actions close without looking at them. On a
// bad value the dialog stays open and moves to that value's cell, unless a filter hides the row,
// in which case the loop finds no cell and only the focus moves.
void TReconcileErrorForm::accept() {
    if (ActionValue() == TReconcileAction::raCorrect) {
        QString reason;
        if (TFieldData* bad = FindInvalidEdit(reason)) {
            msg.Error(QStringLiteral("The value typed for %1 cannot be used: %2\nCorrect it or choose another action.")
                          .arg(bad->Field->DisplayName(), reason));
            for (int r = 0; r < UpdateData->rowCount(); ++r)
                if (FieldDataAt(FNewColIdx, r) == bad) {
                    UpdateData->setCurrentCell(r, FNewColIdx);
                    break;
                }
            UpdateData->setFocus();
            return;
        }
    }
    QDialog::accept();
}

void TReconcileErrorForm::FormDestroy() {
    // The grid's cells refer to the field data: they go first.
    if (UpdateData) {
        // Keeps any item changes from the clearing out of the typed values.
        m_filling = true;
        UpdateData->setRowCount(0);
        m_filling = false;
    }
    FDataFields.clear();
}

// Only non-spontaneous shows, those started by show or exec rather than by the window system,
// centre the dialog on its screen and fill the grid. isVisible is already true here, so
// DisplayFieldValues goes ahead.
void TReconcileErrorForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        if (QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        DisplayFieldValues();
    }
}

// The event is always passed on; watching it only adds a refit.
bool TReconcileErrorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == UpdateData->viewport() && event->type() == QEvent::Resize)
        FitColumnWidths();
    return QDialog::eventFilter(watched, event);
}

// Typed values are written only after exec returns with OK under Correct, so any other action
// leaves the fields as they were, even when text was typed under Correct earlier.
TReconcileAction ResolveUpdateError(TClientDataSet& DataSet, TUpdateKind UpdateKind,
                                    const EReconcileError& ReconcileError) {
    const std::unique_ptr<TReconcileErrorForm> form =
        TReconcileErrorForm::CreateForm(&DataSet, UpdateKind, ReconcileError);
    if (form->exec() != QDialog::Accepted)
        return TReconcileAction::raAbort;
    const TReconcileAction action = form->ActionValue();
    if (action == TReconcileAction::raCorrect)
        form->ApplyEditedValues();
    return action;
}
