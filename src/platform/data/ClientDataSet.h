#pragma once

#include "platform/core/Errors.h"
#include "platform/data/DataExpr.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"
#include "platform/data/Provider.h"
#include "platform/data/RowValues.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::data {

class TDataSetProvider;
class TSQLConnection;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum class TUpdateKind { ukModify, ukInsert, ukDelete };
enum class TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
enum TIndexOption : unsigned { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };

QString updateKindText(TUpdateKind kind);

// A row refused by the database while changes were applied.
class EReconcileError : public EDatabaseError {
public:
    EReconcileError(const QString& message, const QString& context = {}) : EDatabaseError(message), Context(context) {}
    QString Context;
};

struct TIndexDef {
    QString Name;
    QString Fields; // "A;B"
    unsigned Options = 0;
    QString DescFields; // fields sorted descending when Options has no ixDescending
    QString CaseInsFields;
};

class TIndexDefs {
public:
    TIndexDef& Add(const QString& name, const QString& fields, unsigned options = 0);
    const TIndexDef* Find(const QString& name) const;
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }

private:
    std::vector<TIndexDef> m_items;
};

class TClientDataSet;

// A summary over the rows of a dataset ("sum(VALOR)", "sum(QTDE * PRECO)").
class TAggregate {
public:
    TAggregate(TClientDataSet* owner, const QString& name, const QString& expression);
    QString AggregateName;
    bool Active = true;
    const QString& Expression() const { return m_expression; }
    void SetExpression(const QString& expression);
    // The value over the posted rows in view; null when it has no rows to summarise
    // or when the aggregate or the dataset's aggregates are inactive.
    QVariant Value() const;

private:
    TClientDataSet* m_owner;
    QString m_expression;
    std::shared_ptr<AggregateExpr> m_parsed;
    // The last value and the owner's data version it was computed at; a single row posted since moves it by that
    // row's part alone where the summary allows (see AggregateExpr::Move).
    mutable std::optional<std::uint64_t> m_computedAt;
    mutable QVariant m_value;
    std::shared_ptr<AggregateExpr::Running> m_running = AggregateExpr::NewRunning();
};

class TAggregates {
public:
    explicit TAggregates(TClientDataSet* owner) : m_owner(owner) {}
    TAggregate& Add(const QString& name, const QString& expression);
    TAggregate* Find(const QString& name);
    TAggregate& AggregateByName(const QString& name);
    int Count() const { return int(m_items.size()); }
    TAggregate& operator[](int i) { return *m_items.at(size_t(i)); }

private:
    TClientDataSet* m_owner;
    std::vector<std::unique_ptr<TAggregate>> m_items;
};

// What a dataset tells its observers (grids, models).
enum class TDataEvent { deLayoutChange, deDataSetChange, deRecordChange, deDataSetScroll, deUpdateState };

// Rows held in memory, read through a provider and written back by applying
// the change log. Reads like the client dataset the business modules expect.
class TClientDataSet {
public:
    explicit TClientDataSet(const QString& name = {});
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    QString Name;

    // Source of the rows.
    TDataSetProvider* Provider() const { return m_provider; }
    void SetProvider(TDataSetProvider* provider);
    const QString& CommandText() const { return m_commandText; }
    // Sets the text the provider runs instead of its own (when it allows it);
    // Params follow the ":NAME" parameters of the text.
    void SetCommandText(const QString& text);
    TParams Params;
    // Refreshes Params from the provider's statement.
    void FetchParams();

    // Declared fields for a dataset built in memory (CreateDataSet).
    std::vector<TFieldDef> FieldDefs;
    void CreateDataSet();
    // Declares a persistent field; it survives Close and keeps its events.
    TField& AddField(const TFieldDef& def);
    TField& AddField(const QString& name, TFieldType type, int size = 0, bool required = false);

    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    // Runs the command text (or the provider's statement) that returns no rows.
    void Execute();
    // Reads the rows again; refused while changes are pending.
    void Refresh();
    TDataSetState State() const { return m_state; }

    // Navigation over the rows in view (filter, index and master range applied).
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Locate(const QString& keyFields, const QVariantList& keyValues, unsigned options = 0);
    bool Locate(const QString& keyField, const QVariant& keyValue, unsigned options = 0) {
        return Locate(keyField, QVariantList{keyValue}, options);
    }
    QVariant Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultField);

    int FieldCount() const { return int(m_fields.size()); }
    TField& Fields(int i) const { return *m_fields.at(size_t(i)); }
    // A maintained summary shown as a field ("SUM(PC_MPPROD)"): FieldByName finds it, grids show it in
    // every row, it is never written and never sent to the database. Like the aggregates collection it
    // answers null while AggregatesActive is off or the dataset is closed. It survives Close.
    TField& AddAggregateField(const QString& name, const QString& expression, TFieldType type = TFieldType::ftFMTBcd);
    int AggFieldCount() const { return int(m_aggFields.size()); }
    TField& AggFields(int i) const { return *m_aggFields.at(size_t(i)).field; }
    TField& FieldByName(const QString& name) const;
    // The same for a name written in the source, FieldByName("CODIGO"): read as UTF-8 up to its end.
    template <std::size_t N> TField& FieldByName(const char (&name)[N]) const {
        return FieldByName(QString::fromUtf8(QByteArrayView(name)));
    }
    TField* FindField(const QString& name) const;

    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    // Posts the row being edited or inserted; a row whose fields were not set since Edit, Insert or
    // Append (OnNewRecord's values aside) is cancelled instead.
    void CheckBrowseMode();
    // Whether a field was set since the row went into edit or insert.
    bool Modified() const { return m_modified; }

    // Change log.
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;
    // Writes the change log back in one transaction. maxErrors: how many refused
    // rows are tolerated (-1: any); beyond that everything is rolled back and the
    // log stays as it was. Answers the number of refused rows. A broken link is no
    // refusal: EConnectionLost reaches the caller, nothing is stored, the log stays.
    // Inside a transaction already started on the connection the apply joins it: what it wrote is kept or
    // undone by the caller's commit or rollback (the applied rows have left the log by then), and an
    // apply refused beyond maxErrors undoes only its own writes.
    int ApplyUpdates(int maxErrors);
    void CancelUpdates();
    void MergeChangeLog();

    // Filtering.
    const QString& Filter() const { return m_filter; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    std::function<void(TClientDataSet&, bool& accept)> OnFilterRecord;

    // Ordering.
    TIndexDefs IndexDefs;
    const QString& IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& fields);

    // Summaries.
    TAggregates Aggregates{this};
    // Discards every row and every pending change; the dataset stays open with its fields.
    void EmptyDataSet();
    bool AggregatesActive() const { return m_aggregatesActive; }
    void SetAggregatesActive(bool active) { m_aggregatesActive = active; }

    // Nesting: the detail's rows belong to the master row whose masterFields
    // equal their detailFields; they are read and saved with the master.
    void AddNestedDetail(TClientDataSet* detail, const QStringList& masterFields, const QStringList& detailFields);
    TClientDataSet* Master() const { return m_master; }

    // Events.
    using DataSetEvent = std::function<void(TClientDataSet&)>;
    DataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    DataSetEvent BeforeInsert, AfterInsert, OnNewRecord;
    DataSetEvent BeforeEdit, AfterEdit, BeforePost, AfterPost;
    DataSetEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    DataSetEvent AfterScroll;
    std::function<void(TClientDataSet&, const EReconcileError&, TUpdateKind, TReconcileAction&)> OnReconcileError;

    // Observers (item models). Answers an id for RemoveObserver.
    int AddObserver(std::function<void(TDataEvent)> observer);
    void RemoveObserver(int id);
    void DisableControls() { ++m_controlsDisabled; }
    void EnableControls();

    // Used by fields.
    QVariant FieldValue(int index) const;
    void SetFieldValue(TField& field, const QVariant& value);
    QVariant FieldOldValue(int index) const;
    QVariant FieldCurValue(int index) const;
    // While a refused row is reconciled: its value being sent, unassigned where the change left the
    // column alone; otherwise the field's value.
    QVariant FieldNewValue(int index) const;
    void SetFieldNewValue(int index, const QVariant& value);
    // Display text of a field in a row of the view, without moving the dataset.
    QString DisplayTextAt(int viewRow, int fieldIndex) const;
    // Row values of the rows in view, for summaries.
    int ViewCount() const { return int(m_view.size()); }
    const RowValues& ViewValues(int i) const { return m_view[size_t(i)]->values; }
    int FieldIndex(const QString& name) const;
    // Changes whenever the rows in view or their posted values may have changed; summaries keep their value
    // while it stays the same.
    std::uint64_t DataVersion() const { return m_dataVersion; }
    // When the only change from data version `from` to the present one was one row posted in place or added at
    // the end of the view: that row's values before (null for an added row) and now.
    struct RowChange {
        const RowValues* before;
        const RowValues* after;
    };
    std::optional<RowChange> OnlyRowChangeSince(std::uint64_t from) const;

private:
    struct Row {
        RowValues values;
        std::unique_ptr<RowValues> original;
        TUpdateStatus status = TUpdateStatus::usUnmodified;
        quint64 changeSeq = 0;
        const RowValues& oldValues() const { return original ? *original : values; }
    };
    struct Change {
        TClientDataSet* dataSet;
        Row* row;
    };
    struct Reconciling {
        Row* row;
        std::vector<QVariant> cur;
    };

    void checkActive() const;
    void checkBrowse() const;
    void createFields(const std::vector<TFieldDef>& defs, std::vector<int>& columnOfField);
    void loadRows(std::vector<RowValues>&& rows, const std::vector<int>& columnOfField,
                  const std::vector<TFieldDef>& defs, bool append);
    void openDetails();
    void loadDetail(TClientDataSet* detail);
    void rebuildView(bool keepCurrent = true);
    bool rowVisible(Row* row) const;
    // Whether summaries are kept over the rows (aggregates or aggregate fields, and active).
    bool summarised() const { return m_aggregatesActive && (Aggregates.Count() > 0 || !m_aggFields.empty()); }
    Row* currentRow() const;
    void setCursor(int index, bool scrolled = true);
    void doAfterScroll();
    void notify(TDataEvent e);
    void collectChanges(std::vector<Change>& deletes, std::vector<Change>& others);
    void mergeRow(Row* row);
    void cancelRow(Row* row);
    void eraseRow(Row* row);
    void reconcile(const Change& change, const EReconcileError& error, bool& abort);
    void detailsFollowMaster();
    void fillLinkFields();
    void beginInsert(Row* before);
    void masterFollowsChange();
    std::vector<int> fieldIndexes(const QString& names) const;
    // Index in the view of the first row with those key values, or -1.
    int findRow(const QString& keyFields, const QVariantList& keyValues, unsigned options) const;
    TUpdateKind kindOf(const Row* row) const;
    // The row as the provider writes it; fields receives the field list it points at.
    TDeltaRow deltaOf(Row* row, std::vector<TField*>& fields) const;

    TDataSetProvider* m_provider = nullptr;
    QString m_commandText;
    std::vector<std::unique_ptr<TField>> m_fields;
    bool m_persistentFields = false;
    // Aggregate fields carry negative indexes: -1 is the first.
    struct AggField {
        std::unique_ptr<TField> field;
        std::unique_ptr<TAggregate> aggregate;
        mutable QVariant value;
    };
    std::vector<AggField> m_aggFields;
    std::map<QString, int> m_fieldIndex; // upper-case name -> index

    std::vector<std::unique_ptr<Row>> m_rows;
    std::vector<Row*> m_view;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    TDataSetState m_state = TDataSetState::dsInactive;
    std::vector<QVariant> m_buffer;
    Row* m_editRow = nullptr;
    Row* m_insertBefore = nullptr;
    bool m_modified = false;
    quint64 m_changeSeq = 0;
    std::optional<Reconciling> m_reconciling;

    QString m_filter;
    bool m_filtered = false;
    std::optional<DataExpr> m_filterExpr;
    QString m_indexName;
    QString m_indexFieldNames;
    bool m_aggregatesActive = false;

    TClientDataSet* m_master = nullptr;
    QStringList m_masterFields, m_linkFields;
    std::vector<TClientDataSet*> m_details;
    bool m_loadedWithMaster = false;
    bool m_closing = false;

    std::uint64_t m_dataVersion = 0;
    // The last row posted without the view being built again, kept while summaries are active: the version it
    // moved the data from, and the row's values before (none for a row added).
    struct LastPost {
        std::uint64_t from = 0;
        std::optional<RowValues> before;
        const Row* row = nullptr;
    };
    std::optional<LastPost> m_lastPost;

    std::map<int, std::function<void(TDataEvent)>> m_observers;
    int m_nextObserver = 1;
    int m_controlsDisabled = 0;
    bool m_pendingNotify = false;
};

} // namespace platform::data
