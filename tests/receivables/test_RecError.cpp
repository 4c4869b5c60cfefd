/*
 * Tests the form that shows a row the database refused, and the FieldValueText formatter, against
 * a fixture's client data set over T_ITEM and against a server shared by two workstations. Helpers
 * on RecErrorFormTest build each kind of refused row as a pending change that the database then
 * rejects on ApplyUpdates. refuse() opens the form directly from OnReconcileError so a test can
 * inspect it without a modal loop. resolve() lets ResolveUpdateError run the dialog and drives it
 * through whenModal. The anonymous-namespace helpers read the grid by field name and work the
 * actions and cell editors the way an operator does.
 */
#include "DataFixture.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"

#include "platform/core/Currency.h"
#include "receivables/uRecError.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <functional>

using namespace platform::data;
using platform::Currency;
using platform::MsgStyle;

namespace {

// Ordered by ID so the client data set holds the rows in key order.
QString itemsSql() {
    return QStringLiteral("select * from T_ITEM order by ID");
}

// Expects every column to have a horizontal header item; the captions come back in column order.
QStringList headers(const QTableWidget* grid) {
    QStringList list;
    for (int c = 0; c < grid->columnCount(); ++c)
        list << grid->horizontalHeaderItem(c)->text();
    return list;
}

// A cell without an item reads as an empty string, so tests can compare blank value cells, such as
// those beside "<No Records>", with QString().
QString cell(const QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

// Grid row of a field, -1 when it is not shown.
int rowOf(const TReconcileErrorForm& f, const QString& field) {
    // Column 0 holds the field name; the first matching row is returned.
    for (int r = 0; r < f.UpdateData->rowCount(); ++r)
        if (cell(f.UpdateData, r, 0) == field)
            return r;
    return -1;
}

// Lists only the rows the current filters leave, in grid order, which is what the cases compare
// against.
QStringList shownFields(const TReconcileErrorForm& f) {
    QStringList list;
    for (int r = 0; r < f.UpdateData->rowCount(); ++r)
        list << cell(f.UpdateData, r, 0);
    return list;
}

// Follows the group box's child order, which the cases expect as Skip, Cancel, Correct, then
// Refresh and Merge when they are offered.
QStringList offeredActions(const TReconcileErrorForm& f) {
    QStringList list;
    for (QRadioButton* b : f.ActionGroup->findChildren<QRadioButton*>())
        list << b->text();
    return list;
}

// Whether a cell editor is open on that cell.
bool editorOpen(const TReconcileErrorForm& f, int row, int col) {
    // When the form refuses an edit, editItem leaves no widget on the index, so this returns
    // false.
    return f.UpdateData->indexWidget(f.UpdateData->model()->index(row, col)) != nullptr;
}

// Opens the cell editor of a field's value being sent and types over it, as the operator does.
void typeCorrection(TReconcileErrorForm& f, const QString& field, const QString& text) {
    const int row = rowOf(f, field);
    // An ASSERT here only returns from this helper; the failure is recorded and the calling lambda
    // goes on.
    ASSERT_GE(row, 0) << field.toStdString();
    // Makes the cell current first, because the form sets the grid's edit triggers from the
    // current cell and the chosen action.
    f.UpdateData->setCurrentCell(row, f.FNewColIdx);
    f.UpdateData->editItem(f.UpdateData->item(row, f.FNewColIdx));
    auto* editor = qobject_cast<QLineEdit*>(f.UpdateData->indexWidget(f.UpdateData->model()->index(row, f.FNewColIdx)));
    ASSERT_NE(editor, nullptr) << "no editor for " << field.toStdString();
    // Selecting all makes the typed text replace the shown value, so "Dois" becomes "Novo" and not
    // "DoisNovo".
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

void choose(TReconcileErrorForm& f, TReconcileAction action) {
    // Buttons are registered under the action's integer value; a null button means the form did
    // not offer that action, for example Refresh on a refused insert.
    QAbstractButton* b = f.ActionButtons->button(int(action));
    ASSERT_NE(b, nullptr) << "action not offered: " << int(action);
    b->click();
}

// Puts a reconcile dialog in place for a test and the previous one back afterwards.
class ScopedReconcileDialog {
public:
    // installReconcileDialog hands back the dialog it replaces, and that dialog is kept here so
    // the destructor can put it back.
    explicit ScopedReconcileDialog(ReconcileDialog dialog) : m_previous(installReconcileDialog(std::move(dialog))) {}
    ~ScopedReconcileDialog() { installReconcileDialog(std::move(m_previous)); }
    // Copying is deleted so the previous dialog is restored exactly once.
    ScopedReconcileDialog(const ScopedReconcileDialog&) = delete;
    ScopedReconcileDialog& operator=(const ScopedReconcileDialog&) = delete;

private:
    ReconcileDialog m_previous;
};

} // namespace

// An invalid QVariant means the value was never assigned and shows "<Unchanged>" whatever the
// type, whereas a typed null QVariant is a null read back and shows empty. A blob shows
// "(Binary)", but a memo shows its text. Currency raw 41000 is 4.1 at four decimal places, shown
// with a decimal comma and no trailing zeros, and dates read day/month/year.
TEST(RecErrorFieldValueText, UnassignedBinaryAndOrdinaryValues) {
    struct Case {
        const char* name;
        QVariant value;
        TFieldType type;
        const char* expected;
    } cases[] = {
        {"unassigned", QVariant(), TFieldType::ftString, "<Unchanged>"},
        {"unassigned blob", QVariant(), TFieldType::ftBlob, "<Unchanged>"},
        {"null read back", QVariant(QMetaType::fromType<QString>()), TFieldType::ftInteger, ""},
        {"blob", QByteArray("\x01\x02", 2), TFieldType::ftBlob, "(Binary)"},
        {"memo is text", QStringLiteral("linha"), TFieldType::ftMemo, "linha"},
        {"text", QStringLiteral("Café"), TFieldType::ftString, "Café"},
        {"integer", 42, TFieldType::ftInteger, "42"},
        {"decimal", QVariant::fromValue(Currency::FromRaw(41000)), TFieldType::ftFMTBcd, "4,1"},
        {"date", QDate(2024, 3, 1), TFieldType::ftDate, "01/03/2024"},
    };
    for (const Case& k : cases) {
        // Names the failing case in the test output.
        SCOPED_TRACE(k.name);
        EXPECT_EQ(FieldValueText(k.value, k.type), QString::fromUtf8(k.expected));
    }
}

class RecErrorFormTest : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        // Every test starts with T_ITEM open in the client data set; the chain comes from
        // DataFixture.
        c = chain(itemsSql());
        c->cds.Open();
    }

    // The change stays pending in the client data set until ApplyUpdates sends it, and that is
    // where the refusal happens.
    void edit(int id, const char* field, const QVariant& value) {
        ASSERT_TRUE(c->cds.Locate("ID", id));
        c->cds.Edit();
        c->cds.FieldByName(QString::fromLatin1(field)).SetValue(value);
        c->cds.Post();
    }

public:
    // The refused rows the dialog meets.
    void modifyWithConflict() {
        // NOME is changed in memory, then changed behind it in the database, so applying finds the
        // stored value differs from the one read ("Açúcar") and reports a conflict in NOME.
        edit(2, "NOME", QStringLiteral("Dois"));
        db.exec("update T_ITEM set NOME = 'Alheio' where ID = 2");
    }
    void modifyWithoutConflict() {
        // The constraint is added after the rows were read, so the update of QTDE to -1 fails
        // while no column of the row was changed by anyone else.
        db.exec("alter table T_ITEM add constraint CK_ITEM_QTDE check (QTDE >= 0)");
        edit(2, "QTDE", -1);
    }
    void insertOfAnExistingKey() {
        // ID 1 already exists, so the insert fails and the stored row ("Café") becomes the
        // conflicting values.
        c->cds.Append();
        c->cds.FieldByName("ID").SetAsInteger(1);
        c->cds.FieldByName("NOME").SetAsString(QStringLiteral("Duplicado"));
        c->cds.Post();
    }
    void insertRefused() {
        // ID 9 is new, so the only obstacle is the check on QTDE = -5 and there is no stored row
        // to compare with.
        db.exec("alter table T_ITEM add constraint CK_ITEM_QTDE check (QTDE >= 0)");
        c->cds.Append();
        c->cds.FieldByName("ID").SetAsInteger(9);
        c->cds.FieldByName("NOME").SetAsString(QStringLiteral("Novo"));
        c->cds.FieldByName("QTDE").SetAsInteger(-5);
        c->cds.Post();
    }
    void deleteOfAChangedRow() {
        // The row is deleted in memory, then its NOME is changed in the database, so the delete
        // meets a row that no longer matches the one read ("Arroz").
        ASSERT_TRUE(c->cds.Locate("ID", 3));
        c->cds.Delete();
        db.exec("update T_ITEM set NOME = 'Outro' where ID = 3");
    }

protected:
    // Applies the changes; the refused row is shown in a visible form handed to inspect, which answers the
    // action (the form itself is closed without its modal loop).
    void refuse(const std::function<TReconcileAction(TReconcileErrorForm&)>& inspect) {
        // Counts handler calls; each setup helper produces exactly one refused row.
        int calls = 0;
        c->cds.OnReconcileError = [&](TClientDataSet& ds, const EReconcileError& e, TUpdateKind kind,
                                      TReconcileAction& a) {
            ++calls;
            auto form = TReconcileErrorForm::CreateForm(&ds, kind, e);
            // Shown but not executed, so the test can read its widgets and the handler returns at
            // once with inspect's answer.
            form->show();
            a = inspect(*form);
        };
        c->cds.ApplyUpdates(-1);
        EXPECT_EQ(calls, 1);
    }

    // Applies the changes with the dialog the program installs, driven by drive once it is up.
    TReconcileAction resolve(const std::function<void(TReconcileErrorForm&)>& drive) {
        // Defaults to raSkip so the return is defined even if the handler never runs; in that case
        // driven stays false and the test fails.
        TReconcileAction answered = TReconcileAction::raSkip;
        bool driven = false;
        c->cds.OnReconcileError = [&](TClientDataSet& ds, const EReconcileError& e, TUpdateKind kind,
                                      TReconcileAction& a) {
            // Registered before ResolveUpdateError, so the callback is already waiting when the
            // form goes modal and can drive it from inside the modal loop.
            whenModal([&](QWidget* w) {
                auto* form = qobject_cast<TReconcileErrorForm*>(w);
                ASSERT_NE(form, nullptr);
                driven = true;
                drive(*form);
            });
            // The answer goes both to the data layer and back to the test.
            a = answered = ResolveUpdateError(ds, kind, e);
        };
        c->cds.ApplyUpdates(-1);
        EXPECT_TRUE(driven);
        return answered;
    }

    QString nameInMemory(int id) {
        // Reads the client data set's value, not the database's, to show what an action did to
        // memory.
        EXPECT_TRUE(c->cds.Locate("ID", id));
        return c->cds.FieldByName("NOME").AsString();
    }

    // Records the messages the program shows; tests read their style and text.
    ScopedMessageRecorder messages;
    std::unique_ptr<TDataSetChain> c;
};

// ---- the form for each kind of refused row ------------------------------------------------------

struct RefusedRowCase {
    const char* name;
    // Points to one of the setup helpers, called on the running fixture.
    void (RecErrorFormTest::*make)();
    TUpdateKind kind;
    QStringList headers;
    QStringList actions;
    bool conflictsOnly;           // enabled and checked
    bool changedOnly;             // enabled
    QStringList shown;            // fields shown as the form opens
    QStringList row;              // one field's row, column by column
    QStringList shownChangedOnly; // with "Show changed fields only" checked too; empty when it is disabled
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RefusedRowCase& k, std::ostream* os) {
    *os << k.name;
}

// T_ITEM's columns in grid order; all of them are shown when ConflictsOnly is disabled and so
// unchecked.
const QStringList allFields{"ID", "NOME", "TIPO", "QTDE", "PRECO", "DATA", "MOMENTO", "NOTA", "DADOS"};

// Only the cases with a stored row to compare against get a "Conflicting Value" column, Refresh
// and Merge, and start with ConflictsOnly checked. This is why ModifyWithConflict opens showing
// only NOME. Under ChangedOnly the inserts show the fields their Append assigned, for example ID,
// NOME and QTDE. A delete has nothing changed, so that filter is disabled and its list is empty.
const RefusedRowCase refusedRowCases[] = {
    {"ModifyWithConflict",
     &RecErrorFormTest::modifyWithConflict,
     TUpdateKind::ukModify,
     {"Field Name", "Modified Value", "Conflicting Value", "Original Value"},
     {"Skip", "Cancel", "Correct", "Refresh", "Merge"},
     true,
     true,
     {"NOME"},
     {"NOME", "Dois", "Alheio", "Açúcar"},
     {"NOME"}},
    {"ModifyWithoutConflict",
     &RecErrorFormTest::modifyWithoutConflict,
     TUpdateKind::ukModify,
     {"Field Name", "Modified Value", "Original Value"},
     {"Skip", "Cancel", "Correct"},
     false,
     true,
     allFields,
     {"QTDE", "-1", "1,25"},
     {"QTDE"}},
    {"InsertOfAnExistingKey",
     &RecErrorFormTest::insertOfAnExistingKey,
     TUpdateKind::ukInsert,
     {"Field Name", "Inserted Value", "Conflicting Value"},
     {"Skip", "Cancel", "Correct", "Refresh", "Merge"},
     true,
     true,
     allFields,
     {"NOME", "Duplicado", "Café"},
     {"ID", "NOME"}},
    {"InsertRefused",
     &RecErrorFormTest::insertRefused,
     TUpdateKind::ukInsert,
     {"Field Name", "Inserted Value"},
     {"Skip", "Cancel", "Correct"},
     false,
     true,
     allFields,
     {"QTDE", "-5"},
     {"ID", "NOME", "QTDE"}},
    {"DeleteOfAChangedRow",
     &RecErrorFormTest::deleteOfAChangedRow,
     TUpdateKind::ukDelete,
     {"Field Name", "Original Value"},
     {"Skip", "Cancel", "Correct"},
     false,
     false,
     allFields,
     {"NOME", "Arroz"},
     {}},
};

class RecErrorRefusedRowTest : public RecErrorFormTest, public ::testing::WithParamInterface<RefusedRowCase> {};

TEST_P(RecErrorRefusedRowTest, ColumnsActionsAndFiltersFollowTheRefusedRow) {
    const RefusedRowCase& k = GetParam();
    (this->*k.make)();
    refuse([&](TReconcileErrorForm& f) {
        EXPECT_EQ(f.FUpdateKind, k.kind);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Update Error - cdsTeste"));
        EXPECT_EQ(f.UpdateType->text(), updateKindText(k.kind));
        EXPECT_TRUE(f.UpdateType->font().bold());
        EXPECT_EQ(f.FError.Context, updateKindText(k.kind) + QStringLiteral(" T_ITEM"));
        EXPECT_FALSE(f.FError.Message().isEmpty());
        EXPECT_EQ(f.ErrorMsg->toPlainText(), f.FError.Message() + u'\n' + f.FError.Context)
            << f.ErrorMsg->toPlainText().toStdString();
        EXPECT_TRUE(f.ErrorMsg->isReadOnly());

        EXPECT_EQ(headers(f.UpdateData), k.headers);
        // Gives the first listed caption's index, or 0 when none is present. An absent column is
        // therefore expected at index 0, the field-name column: InsertRefused expects FCurColIdx
        // and FOldColIdx to be 0.
        const auto columnOf = [&](std::initializer_list<const char*> names) {
            for (const char* n : names)
                if (k.headers.contains(QLatin1String(n)))
                    return int(k.headers.indexOf(QLatin1String(n)));
            return 0;
        };
        EXPECT_EQ(f.FNewColIdx, columnOf({"Modified Value", "Inserted Value"}));
        EXPECT_EQ(f.FCurColIdx, columnOf({"Conflicting Value"}));
        EXPECT_EQ(f.FOldColIdx, columnOf({"Original Value"}));
        // The form keeps field data for every field, whatever the filters show.
        EXPECT_EQ(int(f.FDataFields.size()), allFields.size());

        EXPECT_EQ(offeredActions(f), k.actions);
        EXPECT_EQ(f.ActionValue(), TReconcileAction::raSkip) << "the first item is selected";
        EXPECT_EQ(f.ConflictsOnly->isEnabled(), k.conflictsOnly);
        EXPECT_EQ(f.ConflictsOnly->isChecked(), k.conflictsOnly);
        EXPECT_EQ(f.ChangedOnly->isEnabled(), k.changedOnly);
        EXPECT_FALSE(f.ChangedOnly->isChecked());
        EXPECT_EQ(f.UpdateData->verticalHeader()->defaultSectionSize(), f.UpdateData->fontMetrics().height() + 7);

        EXPECT_EQ(shownFields(f), k.shown);
        const int row = rowOf(f, k.row.first());
        EXPECT_GE(row, 0);
        QStringList cells;
        for (int col = 0; col < f.UpdateData->columnCount(); ++col)
            cells << cell(f.UpdateData, row, col);
        EXPECT_EQ(cells, k.row);
        // The cursor starts on the first shown row, in the first value column.
        EXPECT_EQ(f.UpdateData->currentRow(), 0);
        EXPECT_EQ(f.UpdateData->currentColumn(), 1);

        // The value columns share the grid's width.
        const int client = f.UpdateData->viewport()->width();
        // Column 0 keeps its width and the value columns split the rest, less one pixel each. For
        // example, a viewport of 500 with a first column of 100 and four columns gives (500 - 100)
        // / 3 - 1 = 132.
        const int share = (client - f.UpdateData->columnWidth(0)) / (f.UpdateData->columnCount() - 1) - 1;
        for (int col = 1; col < f.UpdateData->columnCount(); ++col)
            EXPECT_EQ(f.UpdateData->columnWidth(col), share) << col;

        // Clicking is only meaningful when the box is enabled; the result combines it with
        // ConflictsOnly as the case set it.
        if (k.changedOnly) {
            f.ChangedOnly->click();
            EXPECT_EQ(shownFields(f), k.shownChangedOnly);
        }
        // Skip leaves the change pending and the database untouched.
        return TReconcileAction::raSkip;
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecErrorRefusedRowTest, ::testing::ValuesIn(refusedRowCases),
                         [](const ::testing::TestParamInfo<RefusedRowCase>& info) { return info.param.name; });

// ---- actions, corrections and the mended faults ------------------------------------------------

TEST_F(RecErrorFormTest, TheActionDecidesWhatTheValueColumnsShowAndWhatMayBeTyped) {
    // Under Cancel and Refresh the sent column shows "<Unchanged>", and under Refresh and Merge
    // the original column shows the conflicting value. Only Correct lets the sent column be
    // edited; the name, conflicting and original columns never can be.
    modifyWithConflict();
    refuse([&](TReconcileErrorForm& f) {
        const int row = rowOf(f, QStringLiteral("NOME"));
        struct Case {
            TReconcileAction action;
            const char* sent;
            const char* original;
            bool editable;
        } cases[] = {
            {TReconcileAction::raSkip, "Dois", "Açúcar", false},
            {TReconcileAction::raCancel, "<Unchanged>", "Açúcar", false},
            {TReconcileAction::raCorrect, "Dois", "Açúcar", true},
            {TReconcileAction::raRefresh, "<Unchanged>", "Alheio", false},
            {TReconcileAction::raMerge, "Dois", "Alheio", false},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(int(k.action));
            choose(f, k.action);
            EXPECT_EQ(f.ActionValue(), k.action);
            EXPECT_EQ(cell(f.UpdateData, row, f.FNewColIdx), QString::fromUtf8(k.sent));
            EXPECT_EQ(cell(f.UpdateData, row, f.FCurColIdx), QStringLiteral("Alheio"));
            EXPECT_EQ(cell(f.UpdateData, row, f.FOldColIdx), QString::fromUtf8(k.original));
            for (int col : {0, f.FCurColIdx, f.FOldColIdx}) {
                f.UpdateData->editItem(f.UpdateData->item(row, col));
                EXPECT_FALSE(editorOpen(f, row, col)) << "column " << col;
            }
            f.UpdateData->setCurrentCell(row, f.FNewColIdx);
            // The edit triggers follow the current cell and the chosen action, so they are checked
            // only after the cursor is on the sent column.
            EXPECT_EQ(f.UpdateData->editTriggers() != QAbstractItemView::NoEditTriggers, k.editable);
            f.UpdateData->editItem(f.UpdateData->item(row, f.FNewColIdx));
            EXPECT_EQ(editorOpen(f, row, f.FNewColIdx), k.editable);
        }

        // A column nobody changed keeps what was read under Merge.
        f.ConflictsOnly->click();
        EXPECT_EQ(cell(f.UpdateData, rowOf(f, QStringLiteral("TIPO")), f.FOldColIdx), QStringLiteral("PR "));
        EXPECT_EQ(cell(f.UpdateData, rowOf(f, QStringLiteral("TIPO")), f.FCurColIdx), QStringLiteral("<Unchanged>"));

        // What was typed survives a look at the other actions.
        choose(f, TReconcileAction::raCorrect);
        typeCorrection(f, QStringLiteral("NOME"), QStringLiteral("Novo"));
        choose(f, TReconcileAction::raSkip);
        EXPECT_EQ(cell(f.UpdateData, rowOf(f, QStringLiteral("NOME")), f.FNewColIdx), QStringLiteral("Dois"));
        f.ConflictsOnly->click();
        choose(f, TReconcileAction::raCorrect);
        EXPECT_EQ(cell(f.UpdateData, rowOf(f, QStringLiteral("NOME")), f.FNewColIdx), QStringLiteral("Novo"));
        const TFieldData* nome = f.FieldDataAt(f.FNewColIdx, rowOf(f, QStringLiteral("NOME")));
        EXPECT_NE(nome, nullptr);
        if (nome) {
            EXPECT_TRUE(nome->Edited);
            EXPECT_EQ(nome->EditValue, QStringLiteral("Novo"));
            EXPECT_EQ(nome->NewValue, QStringLiteral("Dois"));
        }
        return TReconcileAction::raSkip;
    });
    // The handler answered Skip, so nothing typed reached memory.
    EXPECT_EQ(nameInMemory(2), QStringLiteral("Dois"));
}

TEST_F(RecErrorFormTest, OkUnderSkipAnswersSkipAndSendsNothingTyped) {
    modifyWithConflict();
    const TReconcileAction action = resolve([](TReconcileErrorForm& f) {
        choose(f, TReconcileAction::raCorrect);
        typeCorrection(f, QStringLiteral("NOME"), QStringLiteral("Novo"));
        choose(f, TReconcileAction::raSkip);
        // OK is the default button, so Enter also confirms.
        EXPECT_TRUE(f.OKBtn->isDefault());
        f.OKBtn->click();
    });
    // Skip leaves the change pending and the other user's "Alheio" in the database.
    EXPECT_EQ(action, TReconcileAction::raSkip);
    EXPECT_EQ(nameInMemory(2), QStringLiteral("Dois"));
    EXPECT_EQ(c->cds.ChangeCount(), 1);
    EXPECT_EQ(db.scalar("select NOME from T_ITEM where ID = 2").toString(), QStringLiteral("Alheio"));
}

TEST_F(RecErrorFormTest, ClosingWithoutOkAbortsAndSendsNothingTyped) {
    modifyWithConflict();
    struct Case {
        const char* name;
        std::function<void(TReconcileErrorForm&)> close;
    } cases[] = {
        {"cancel button", [](TReconcileErrorForm& f) { f.CancelBtn->click(); }},
        {"escape", [](TReconcileErrorForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"window closed", [](TReconcileErrorForm& f) { f.close(); }},
    };
    // Each iteration applies the same pending change again, so each close meets the same conflict;
    // every way of closing answers raAbort and drops what was typed.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TReconcileAction action = resolve([&](TReconcileErrorForm& f) {
            choose(f, TReconcileAction::raCorrect);
            typeCorrection(f, QStringLiteral("NOME"), QStringLiteral("Novo"));
            k.close(f);
            EXPECT_FALSE(f.isVisible());
        });
        EXPECT_EQ(action, TReconcileAction::raAbort);
        EXPECT_EQ(nameInMemory(2), QStringLiteral("Dois"));
        EXPECT_EQ(c->cds.ChangeCount(), 1);
    }
}

// Filters that leave nothing show a row of their own: it has no field data, and selecting or typing into it
// does nothing.
TEST_F(RecErrorFormTest, TheNoRecordsRowCannotBeEdited) {
    edit(2, "NOME", QStringLiteral("Dois"));
    // Only TIPO conflicts and only NOME was changed, so the two filters together leave no field
    // and the grid shows its "<No Records>" row.
    db.exec("update T_ITEM set TIPO = 'XX' where ID = 2"); // the conflict is in a column this user left alone
    const TReconcileAction action = resolve([](TReconcileErrorForm& f) {
        EXPECT_TRUE(f.ConflictsOnly->isChecked());
        EXPECT_EQ(shownFields(f), QStringList{"TIPO"});
        f.ChangedOnly->click();
        choose(f, TReconcileAction::raCorrect);
        ASSERT_EQ(f.UpdateData->rowCount(), 1);
        EXPECT_EQ(cell(f.UpdateData, 0, 0), QStringLiteral("<No Records>"));
        for (int col = 1; col < f.UpdateData->columnCount(); ++col) {
            EXPECT_EQ(cell(f.UpdateData, 0, col), QString()) << col;
            EXPECT_EQ(f.FieldDataAt(col, 0), nullptr) << col;
        }
        f.UpdateData->setCurrentCell(0, f.FNewColIdx);
        // The handlers are called directly, including with positions outside the grid (column 7,
        // row 9 and row 5), and must leave every field's Edited flag false.
        f.UpdateDataSelectCell(f.FNewColIdx, 0);
        EXPECT_EQ(f.UpdateData->editTriggers(), QAbstractItemView::NoEditTriggers);
        f.UpdateData->editItem(f.UpdateData->item(0, f.FNewColIdx));
        EXPECT_FALSE(editorOpen(f, 0, f.FNewColIdx));
        f.UpdateDataSetEditText(f.FNewColIdx, 0, QStringLiteral("x"));
        f.UpdateDataSetEditText(f.FNewColIdx, 5, QStringLiteral("x"));
        f.UpdateDataSelectCell(7, 9);
        for (const auto& fd : f.FDataFields)
            EXPECT_FALSE(fd->Edited) << fd->Field->FieldName().toStdString();
        f.OKBtn->click();
    });
    // Correct with nothing typed answers raCorrect and leaves the row as it was.
    EXPECT_EQ(action, TReconcileAction::raCorrect);
    EXPECT_EQ(nameInMemory(2), QStringLiteral("Dois"));
    EXPECT_EQ(c->cds.ChangeCount(), 1);
}

TEST_F(RecErrorFormTest, BinaryCellsCannotBeEditedButTextBlobsCan) {
    ASSERT_TRUE(c->cds.Locate("ID", 2));
    c->cds.Edit();
    c->cds.FieldByName("DADOS").SetValue(QByteArray("\x00\x01\x02", 3));
    c->cds.FieldByName("NOTA").SetAsString(QStringLiteral("anotação"));
    c->cds.FieldByName("NOME").SetAsString(QStringLiteral("Dois"));
    c->cds.Post();
    db.exec("update T_ITEM set NOME = 'Alheio' where ID = 2");
    const TReconcileAction action = resolve([](TReconcileErrorForm& f) {
        // Unchecking ConflictsOnly shows DADOS and NOTA, which were changed but do not conflict.
        f.ConflictsOnly->click();
        choose(f, TReconcileAction::raCorrect);
        const int dados = rowOf(f, QStringLiteral("DADOS"));
        ASSERT_GE(dados, 0);
        EXPECT_EQ(cell(f.UpdateData, dados, f.FNewColIdx), QStringLiteral("(Binary)"));
        ASSERT_NE(f.FieldDataAt(f.FNewColIdx, dados), nullptr);
        f.UpdateData->setCurrentCell(dados, f.FNewColIdx);
        // A binary cell has field data, but neither the grid nor the edit handler lets it change.
        EXPECT_EQ(f.UpdateData->editTriggers(), QAbstractItemView::NoEditTriggers);
        f.UpdateData->editItem(f.UpdateData->item(dados, f.FNewColIdx));
        EXPECT_FALSE(editorOpen(f, dados, f.FNewColIdx));
        f.UpdateDataSetEditText(f.FNewColIdx, dados, QStringLiteral("texto"));
        EXPECT_FALSE(f.FieldDataAt(f.FNewColIdx, dados)->Edited);

        EXPECT_EQ(cell(f.UpdateData, rowOf(f, QStringLiteral("NOTA")), f.FNewColIdx), QStringLiteral("anotação"));
        typeCorrection(f, QStringLiteral("NOTA"), QStringLiteral("corrigida"));
        f.OKBtn->click();
    });
    // The memo correction reaches memory while the bytes stay as they were posted.
    EXPECT_EQ(action, TReconcileAction::raCorrect);
    ASSERT_TRUE(c->cds.Locate("ID", 2));
    EXPECT_EQ(c->cds.FieldByName("NOTA").AsString(), QStringLiteral("corrigida"));
    EXPECT_EQ(c->cds.FieldByName("DADOS").AsBytes(), QByteArray("\x00\x01\x02", 3));
}

TEST_F(RecErrorFormTest, ATypedValueThatDoesNotFitKeepsTheDialogOpen) {
    modifyWithConflict();
    const TReconcileAction action = resolve([&](TReconcileErrorForm& f) {
        f.ConflictsOnly->click();
        choose(f, TReconcileAction::raCorrect);
        // "abc" cannot be read as QTDE, so OK shows one error naming the field and the quoted
        // text, keeps the dialog open and moves the cursor to that value.
        typeCorrection(f, QStringLiteral("QTDE"), QStringLiteral("abc"));
        f.OKBtn->click();
        EXPECT_TRUE(f.isVisible()) << "the dialog stays for another try";
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
        EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("QTDE")))
            << messages->texts().join(u'|').toStdString();
        EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("'abc'")));
        EXPECT_EQ(f.UpdateData->currentRow(), rowOf(f, QStringLiteral("QTDE"))) << "the cursor goes to the value";
        EXPECT_EQ(f.UpdateData->currentColumn(), f.FNewColIdx);

        // "3,5" is read with a decimal comma into Currency raw 35000, and the dialog closes
        // without another message.
        typeCorrection(f, QStringLiteral("QTDE"), QStringLiteral("3,5"));
        f.OKBtn->click();
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(action, TReconcileAction::raCorrect);
    EXPECT_EQ(messages->entries.size(), 1u);
    ASSERT_TRUE(c->cds.Locate("ID", 2));
    EXPECT_EQ(c->cds.FieldByName("QTDE").AsCurrency(), Currency::FromRaw(35000));
    // NOME keeps "Dois" and one change is still pending.
    EXPECT_EQ(c->cds.FieldByName("NOME").AsString(), QStringLiteral("Dois"));
    EXPECT_EQ(c->cds.ChangeCount(), 1);
}

TEST_F(RecErrorFormTest, LayoutShowsEveryControlWhole) {
    modifyWithConflict();
    refuse([&](TReconcileErrorForm& f) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        // Expects the fixed form size and centring within two pixels of the screen's available
        // area.
        EXPECT_EQ(f.size(), QSize(527, 311));
        if (QScreen* screen = f.screen()) {
            const QPoint off = f.frameGeometry().center() - screen->availableGeometry().center();
            EXPECT_LE(off.manhattanLength(), 2) << "centred on the screen";
        }
        const QList<QWidget*> controls{f.IconImage,   f.Label1,      f.UpdateType, f.Label3,
                                       f.ErrorMsg,    f.ActionGroup, f.UpdateData, f.ConflictsOnly,
                                       f.ChangedOnly, f.OKBtn,       f.CancelBtn};
        // Each control must be visible, lie wholly inside the form and overlap no other listed
        // control; labels and buttons must also be at least their size hint.
        for (QWidget* w : controls) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_TRUE(w->isVisible());
            const QRect r(w->mapTo(&f, QPoint(0, 0)), w->size());
            EXPECT_TRUE(f.rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
                EXPECT_GE(w->width(), w->sizeHint().width());
                EXPECT_GE(w->height(), w->sizeHint().height());
            }
            for (QWidget* other : controls) {
                if (other == w)
                    continue;
                EXPECT_FALSE(r.intersects(QRect(other->mapTo(&f, QPoint(0, 0)), other->size())))
                    << other->objectName().toStdString();
            }
        }
        EXPECT_LE(f.ActionGroup->fontMetrics().horizontalAdvance(f.ActionGroup->title()), f.ActionGroup->width());
        const QHeaderView* header = f.UpdateData->horizontalHeader();
        for (int col = 0; col < f.UpdateData->columnCount(); ++col)
            EXPECT_LE(header->sectionSizeHint(col), f.UpdateData->columnWidth(col)) << "header of column " << col;
        for (QRadioButton* b : f.ActionGroup->findChildren<QRadioButton*>()) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_TRUE(f.ActionGroup->rect().contains(QRect(b->pos(), b->size())));
            EXPECT_GE(b->width(), b->sizeHint().width());
        }

        // Saves a picture of the form to the folder named by the environment variable, or to
        // screenshots under the current directory.
        const QString folder = qEnvironmentVariable("PIXADRO_SCREENSHOTS", QDir::currentPath() + "/screenshots");
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(f.grab().save(folder + "/recerror.png")) << folder.toStdString();
        return TReconcileAction::raSkip;
    });
}

// ---- two workstations on one server -----------------------------------------------------------

// Two workstations load the same product through a server and both change it; the first saves, and the
// second's save raises the dialog the program installs.
class RecErrorTwoWorkstationsTest : public DataFixture {
protected:
    // The connection is declared before the chain, so the chain, which holds the connection's
    // address, is destroyed first.
    struct Workstation {
        TSQLConnection connection;
        std::unique_ptr<TDataSetChain> chain;
    };

    void open(Workstation& w) {
        connect(w.connection);
        // Both workstations open the same database through the server, each on its own connection.
        w.connection.Params.SetValues(QStringLiteral("Database"), server.databaseName(db.path()));
        w.connection.KeepConnection = true;
        w.chain = std::make_unique<TDataSetChain>(
            &w.connection, QStringLiteral("Produto"),
            QStringLiteral("select ID, CODIGO, DESCRICAO, PRECO, SALDO from PRODUTO where CODIGO = '000001'"));
        w.chain->cds.Open();
        ASSERT_EQ(w.chain->cds.RecordCount(), 1);
    }
    static void set(Workstation& w, const char* field, const QVariant& value) {
        w.chain->cds.Edit();
        w.chain->cds.FieldByName(QString::fromLatin1(field)).SetValue(value);
        w.chain->cds.Post();
    }
    // The product as the database holds it: DESCRICAO, PRECO, SALDO.
    QStringList stored(Workstation& w) {
        // A fresh query on the connection reads what the database holds, not the client data set's
        // cache.
        TDataSetChain read(&w.connection, QStringLiteral("Leitura"),
                           QStringLiteral("select DESCRICAO, PRECO, SALDO from PRODUTO where CODIGO = '000001'"));
        read.cds.Open();
        return {read.cds.FieldByName("DESCRICAO").AsString(), read.cds.FieldByName("PRECO").AsString(),
                read.cds.FieldByName("SALDO").AsString()};
    }
    static QStringList inMemory(Workstation& w) {
        TClientDataSet& cds = w.chain->cds;
        cds.First();
        return {cds.FieldByName("DESCRICAO").AsString(), cds.FieldByName("PRECO").AsString(),
                cds.FieldByName("SALDO").AsString()};
    }

    FirebirdServer server;
};

TEST_F(RecErrorTwoWorkstationsTest, EachActionOfTheDialogDoesWhatTheDataLayerDefines) {
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    ScopedMessageRecorder messages;
    // Installs ResolveUpdateError as the dialog for this test and restores the previous one at the
    // end; the second workstation's handler goes through askReconcileAction.
    ScopedReconcileDialog dialog(ResolveUpdateError);
    const QString agua = QStringLiteral("ÁGUA MINERAL SEM GÁS 500ML");
    // The product starts as DESCRICAO agua, PRECO 2,5 and SALDO 240. The first workstation saves
    // PRECO 2,75 and SALDO 200, and the second changes PRECO to 2,9 and DESCRICAO. Skip and abort
    // keep the second workstation's edits pending. Merge keeps its edits, takes SALDO 200 and
    // clears the change. Cancel returns to the values read, and refresh takes the stored row.
    // Correct's typed "3,10" shows as "3,1".
    const QStringList first{agua, "2,75", "200"}; // what the first workstation saved
    struct Case {
        const char* name;
        TReconcileAction choice; // raAbort: the dialog is cancelled
        const char* typed;       // typed over PRECO under Correct
        int changesLeft;
        QStringList memory; // the second workstation's row afterwards
    } cases[] = {
        {"skip", TReconcileAction::raSkip, nullptr, 1, {"AGUA B", "2,9", "240"}},
        {"abort", TReconcileAction::raAbort, nullptr, 1, {"AGUA B", "2,9", "240"}},
        {"merge", TReconcileAction::raMerge, nullptr, 0, {"AGUA B", "2,9", "200"}},
        {"correct", TReconcileAction::raCorrect, "3,10", 1, {"AGUA B", "3,1", "240"}},
        {"cancel", TReconcileAction::raCancel, nullptr, 0, {agua, "2,5", "240"}},
        {"refresh", TReconcileAction::raRefresh, nullptr, 0, first},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Fresh workstations for each case, destroyed at the end of the iteration.
        Workstation a, b;
        open(a);
        open(b);
        b.chain->cds.OnReconcileError = [](TClientDataSet& ds, const EReconcileError& e, TUpdateKind kind,
                                           TReconcileAction& action) { action = askReconcileAction(ds, kind, e); };
        set(a, "PRECO", QVariant::fromValue(Currency::FromRaw(27500)));
        set(a, "SALDO", 200);
        set(b, "PRECO", QVariant::fromValue(Currency::FromRaw(29000)));
        set(b, "DESCRICAO", QStringLiteral("AGUA B"));
        // The first save must go through with no errors.
        ASSERT_EQ(a.chain->cds.ApplyUpdates(0), 0);

        QStringList seen;
        bool driven = false;
        whenModal([&](QWidget* w) {
            auto* f = qobject_cast<TReconcileErrorForm*>(w);
            ASSERT_NE(f, nullptr);
            driven = true;
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Update Error - cdsProduto"));
            EXPECT_EQ(f->UpdateType->text(), QStringLiteral("Modified"));
            EXPECT_TRUE(f->ErrorMsg->toPlainText().contains(QStringLiteral("Modified PRODUTO")));
            // PRECO was changed by both, and SALDO only by the first workstation; DESCRICAO does
            // not conflict and is not listed.
            EXPECT_EQ(shownFields(*f), (QStringList{"PRECO", "SALDO"})) << "the conflicting fields";
            for (const char* field : {"PRECO", "SALDO"}) {
                const int row = rowOf(*f, QString::fromLatin1(field));
                seen << QString::fromLatin1(field) << cell(f->UpdateData, row, f->FNewColIdx)
                     << cell(f->UpdateData, row, f->FCurColIdx) << cell(f->UpdateData, row, f->FOldColIdx);
            }
            // Cancelling the dialog stands for raAbort.
            if (k.choice == TReconcileAction::raAbort) {
                f->CancelBtn->click();
                return;
            }
            choose(*f, k.choice);
            if (k.typed)
                typeCorrection(*f, QStringLiteral("PRECO"), QString::fromLatin1(k.typed));
            f->OKBtn->click();
        });
        // One row is refused whichever action is taken.
        EXPECT_EQ(b.chain->cds.ApplyUpdates(-1), 1);
        EXPECT_TRUE(driven);
        EXPECT_EQ(seen, (QStringList{"PRECO", "2,9", "2,75", "2,5", "SALDO", "<Unchanged>", "200", "240"}));
        EXPECT_EQ(b.chain->cds.ChangeCount(), k.changesLeft);
        EXPECT_EQ(inMemory(b), k.memory);
        // Even merge and correct only change memory here, so the database keeps the first
        // workstation's values.
        EXPECT_EQ(stored(a), first) << "nothing of the second workstation reached the database";
        EXPECT_TRUE(messages->entries.empty());

        // Puts PRECO and SALDO back for the next case; DESCRICAO never reached the database, so it
        // needs no reset.
        TSQLQuery reset(&a.connection);
        reset.SetSQL(QStringLiteral("update PRODUTO set PRECO = 2.50, SALDO = 240 where CODIGO = '000001'"));
        EXPECT_EQ(reset.ExecSQL(), 1);
        a.connection.Close();
        b.connection.Close();
    }
}
