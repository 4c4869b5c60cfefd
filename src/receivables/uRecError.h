#pragma once

#include "platform/core/MessageService.h"
#include "platform/data/ReconcileDialog.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// One data field of the refused row, as the dialog shows it.
struct TFieldData {
    platform::data::TField* Field = nullptr;
    QString NewValue;  // the value being sent; not filled for a delete
    QString OldValue;  // the value as the row was read; not filled for an insert
    QString CurValue;  // the value now in the database; "<Unchanged>" without a conflict
    QString EditValue; // typed by the operator to correct the row
    bool Edited = false;
};

// Shows a row the database refused while changes were applied, field by field, with the error, and asks
// what to do with it. Under "Correct" the values being sent may be typed over before the retry.
//
// Grid rows are the table's own (0 is the first data row, the header row above it is the table's header);
// column 0 holds the field names.
class TReconcileErrorForm : public QDialog {
    Q_OBJECT
public:
    TReconcileErrorForm(platform::data::TClientDataSet* DataSet, platform::data::TUpdateKind UpdateKind,
                        const platform::data::EReconcileError& ReconcileError, QWidget* parent = nullptr);
    ~TReconcileErrorForm() override;

    static std::unique_ptr<TReconcileErrorForm> CreateForm(platform::data::TClientDataSet* DataSet,
                                                           platform::data::TUpdateKind UpdateKind,
                                                           const platform::data::EReconcileError& ReconcileError);

    QLabel* IconImage = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* UpdateType = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* ErrorMsg = nullptr;
    QGroupBox* ActionGroup = nullptr;
    QButtonGroup* ActionButtons = nullptr; // the radio items, each with its action as id
    QTableWidget* UpdateData = nullptr;
    QCheckBox* ConflictsOnly = nullptr;
    QCheckBox* ChangedOnly = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    platform::data::TClientDataSet* FDataSet = nullptr;
    platform::data::EReconcileError FError;
    platform::data::TUpdateKind FUpdateKind = platform::data::TUpdateKind::ukModify;
    std::vector<std::unique_ptr<TFieldData>> FDataFields;
    // Grid columns of the values being sent, now in the database and as read; 0 when not shown.
    int FNewColIdx = 0;
    int FCurColIdx = 0;
    int FOldColIdx = 0;

    void FormCreate();
    void FormDestroy();
    void DisplayFieldValues();
    void UpdateDataSelectCell(int ACol, int ARow);
    void UpdateDataSetEditText(int ACol, int ARow, const QString& Value);

    // The action of the selected radio item (raSkip when none is).
    platform::data::TReconcileAction ActionValue() const;
    // Selects the radio item of an action; false when it is not offered.
    bool SetActionValue(platform::data::TReconcileAction action);
    // The field data a grid cell refers to; null for the field-name column and the "<No Records>" row.
    TFieldData* FieldDataAt(int ACol, int ARow) const;
    // Sends the typed values instead of the refused ones. Throws EDatabaseError, changing nothing, when one
    // does not convert to its field's type.
    void ApplyEditedValues();

    // OK under "Correct" with a typed value that does not fit its field tells the operator and stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadDataFields(bool& hasConflict);
    void SetupGridColumns(bool hasConflict);
    void FillActionList();
    void FitColumnWidths();
    // First typed value that does not convert: its field data and the reason; null when all do.
    TFieldData* FindInvalidEdit(QString& reason) const;

    platform::TMsgComponent msg;
    bool m_filling = false;
};

// Text of a field value in the dialog: "<Unchanged>" for an unassigned value, "(Binary)" for binary data.
QString FieldValueText(const QVariant& value, platform::data::TFieldType type);

// The reconcile dialog the program installs (installReconcileDialog): shows the form modally and answers the chosen
// action, raAbort when the operator closed it without OK.
platform::data::TReconcileAction ResolveUpdateError(platform::data::TClientDataSet& DataSet,
                                                    platform::data::TUpdateKind UpdateKind,
                                                    const platform::data::EReconcileError& ReconcileError);
