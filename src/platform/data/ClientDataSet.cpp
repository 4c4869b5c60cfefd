#include "platform/data/ClientDataSet.h"

#include "platform/data/Connection.h"
#include "platform/data/Provider.h"
#include "platform/data/SqlQuery.h"

#include <algorithm>
#include <set>

namespace platform::data {

QString updateKindText(TUpdateKind kind) {
    switch (kind) {
    case TUpdateKind::ukModify:
        return QStringLiteral("Modified");
    case TUpdateKind::ukInsert:
        return QStringLiteral("Inserted");
    case TUpdateKind::ukDelete:
        return QStringLiteral("Deleted");
    }
    return {};
}

// ---- index definitions and aggregates -------------------------------------

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, unsigned options) {
    for (auto& d : m_items)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0) {
            d.Fields = fields;
            d.Options = options;
            return d;
        }
    m_items.push_back(TIndexDef{name, fields, options, {}, {}});
    return m_items.back();
}

const TIndexDef* TIndexDefs::Find(const QString& name) const {
    for (const auto& d : m_items)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

TAggregate::TAggregate(TClientDataSet* owner, const QString& name, const QString& expression)
    : AggregateName(name), m_owner(owner) {
    SetExpression(expression);
}

void TAggregate::SetExpression(const QString& expression) {
    m_parsed = std::make_shared<AggregateExpr>(AggregateExpr::Parse(expression));
    m_expression = expression;
    m_computedAt.reset();
}

QVariant TAggregate::Value() const {
    if (!Active || !m_owner->AggregatesActive() || !m_owner->Active())
        return {};
    const TClientDataSet* ds = m_owner;
    if (m_computedAt == ds->DataVersion())
        return m_value;
    // The expression asks for its fields by the same few names on every row: each is looked up once.
    std::vector<std::pair<QString, int>> indexes;
    auto indexOf = [ds, &indexes](const QString& name) {
        for (const auto& [known, index] : indexes)
            if (known == name)
                return index;
        const int index = ds->FieldIndex(name);
        if (index < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
        indexes.emplace_back(name, index);
        return index;
    };
    // Expressions know times to the millisecond.
    auto resolverOf = [&indexOf](const RowValues* values) -> FieldResolver {
        return [values, &indexOf](const QString& name) -> QVariant {
            return toMilliseconds((*values)[size_t(indexOf(name))]);
        };
    };
    if (m_computedAt) {
        if (const auto change = ds->OnlyRowChangeSince(*m_computedAt)) {
            const FieldResolver before = change->before ? resolverOf(change->before) : FieldResolver();
            const FieldResolver after = resolverOf(change->after);
            if (auto moved = m_parsed->Move(*m_running, change->before ? &before : nullptr, &after)) {
                m_value = std::move(*moved);
                m_computedAt = ds->DataVersion();
                return m_value;
            }
        }
    }
    m_value = m_parsed->Evaluate(
        ds->ViewCount(), [ds, &resolverOf](int row) { return resolverOf(&ds->ViewValues(row)); }, *m_running);
    m_computedAt = ds->DataVersion();
    return m_value;
}

TAggregate& TAggregates::Add(const QString& name, const QString& expression) {
    m_items.push_back(std::make_unique<TAggregate>(m_owner, name, expression));
    return *m_items.back();
}

TAggregate* TAggregates::Find(const QString& name) {
    for (auto& a : m_items)
        if (a->AggregateName.compare(name, Qt::CaseInsensitive) == 0)
            return a.get();
    return nullptr;
}

TAggregate& TAggregates::AggregateByName(const QString& name) {
    if (TAggregate* a = Find(name))
        return *a;
    throw EDatabaseError(QStringLiteral("Aggregate '%1' not found").arg(name));
}

// ---- life cycle ------------------------------------------------------------

TClientDataSet::TClientDataSet(const QString& name) : Name(name) {}

TClientDataSet::~TClientDataSet() {
    for (TClientDataSet* d : m_details)
        d->m_master = nullptr;
    if (m_master) {
        auto& ds = m_master->m_details;
        ds.erase(std::remove(ds.begin(), ds.end(), this), ds.end());
    }
}

void TClientDataSet::SetProvider(TDataSetProvider* provider) {
    m_provider = provider;
    if (Params.Count() == 0)
        FetchParams();
}

void TClientDataSet::FetchParams() {
    if (!m_provider || !m_provider->DataSet)
        return;
    TParams fresh;
    if (!m_commandText.isEmpty()) {
        fresh = TParams::ForStatement(parseSqlParams(m_commandText).positions);
    } else {
        for (const TParam& p : m_provider->DataSet->Params)
            fresh.CreateParam(p.Name, p.ParamType);
    }
    fresh.AssignValues(Params);
    Params = std::move(fresh);
}

void TClientDataSet::SetCommandText(const QString& text) {
    if (Active())
        Close();
    m_commandText = text;
    TParams fresh = TParams::ForStatement(parseSqlParams(text).positions);
    fresh.AssignValues(Params);
    Params = std::move(fresh);
}

TField& TClientDataSet::AddField(const TFieldDef& def) {
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (!m_persistentFields) {
        m_fields.clear();
        m_fieldIndex.clear();
    }
    if (FindField(def.Name))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(def.Name));
    m_persistentFields = true;
    m_fields.push_back(std::make_unique<TField>(this, def, int(m_fields.size())));
    m_fieldIndex[def.Name.toUpper()] = int(m_fields.size()) - 1;
    return *m_fields.back();
}

TField& TClientDataSet::AddField(const QString& name, TFieldType type, int size, bool required) {
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    if (isDecimalType(type)) {
        def.Precision = 18;
        def.Scale = 4;
    }
    return AddField(def);
}

void TClientDataSet::createFields(const std::vector<TFieldDef>& defs, std::vector<int>& columnOfField) {
    columnOfField.clear();
    if (m_persistentFields) {
        for (auto& f : m_fields) {
            int column = -1;
            for (size_t c = 0; c < defs.size(); ++c)
                if (defs[c].Name.compare(f->FieldName(), Qt::CaseInsensitive) == 0) {
                    column = int(c);
                    break;
                }
            if (column < 0 && f->FieldKind == TFieldKind::fkData && !defs.empty())
                throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name, f->FieldName()));
            if (column >= 0)
                f->SetOrigin(defs[size_t(column)].Origin, defs[size_t(column)].OriginField);
            columnOfField.push_back(column);
        }
        return;
    }
    m_fields.clear();
    m_fieldIndex.clear();
    for (size_t c = 0; c < defs.size(); ++c) {
        m_fields.push_back(std::make_unique<TField>(this, defs[c], int(c)));
        m_fieldIndex.emplace(defs[c].Name.toUpper(), int(c));
        columnOfField.push_back(int(c));
    }
}

void TClientDataSet::loadRows(std::vector<RowValues>&& rows, const std::vector<int>& columnOfField,
                              const std::vector<TFieldDef>& defs, bool append) {
    if (!append)
        m_rows.clear();
    m_rows.reserve(m_rows.size() + rows.size());
    bool identity = columnOfField.size() == defs.size();
    for (size_t i = 0; identity && i < columnOfField.size(); ++i)
        identity = columnOfField[i] == int(i) && m_fields[i]->DataType() == defs[i].DataType;
    for (auto& values : rows) {
        auto row = std::make_unique<Row>();
        if (identity) {
            row->values = std::move(values);
        } else {
            const std::vector<QVariant> read = values.toVector();
            std::vector<QVariant> own(m_fields.size());
            for (size_t f = 0; f < m_fields.size(); ++f)
                if (columnOfField[f] >= 0)
                    own[f] = convertToFieldType(read[size_t(columnOfField[f])], m_fields[f]->DataType(),
                                                m_fields[f]->Size());
            row->values = RowValues(own);
        }
        m_rows.push_back(std::move(row));
    }
}

void TClientDataSet::Open() {
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(*this);
    if (m_master) {
        if (!m_master->Active())
            throw EDatabaseError(QStringLiteral("%1: the master dataset is not open").arg(Name));
        // Rows arrive with the master; a detail closed and opened again keeps them.
        if (!m_loadedWithMaster) {
            TConnectionUse use(m_master->m_provider ? m_master->m_provider->Connection() : nullptr);
            m_master->loadDetail(this);
        }
    } else {
        if (!m_provider)
            throw EDatabaseError(QStringLiteral("%1: Missing data provider or data packet").arg(Name));
        TDataPacket packet = m_provider->GetRecords(m_commandText, Params);
        std::vector<int> columns;
        createFields(packet.defs, columns);
        loadRows(std::move(packet.rows), columns, packet.defs, false);
    }
    m_state = TDataSetState::dsBrowse;
    m_changeSeq = 0;
    if (!m_details.empty())
        openDetails();
    rebuildView(false);
    setCursor(m_view.empty() ? -1 : 0, false);
    notify(TDataEvent::deLayoutChange);
    if (AfterOpen)
        AfterOpen(*this);
    doAfterScroll();
}

void TClientDataSet::openDetails() {
    // One use of the link for all the detail reads, so it is not reopened per master row.
    TConnectionUse use(m_provider ? m_provider->Connection() : nullptr);
    for (TClientDataSet* d : m_details)
        loadDetail(d);
}

void TClientDataSet::loadDetail(TClientDataSet* d) {
    if (!d->m_provider)
        throw EDatabaseError(QStringLiteral("%1: Missing data provider").arg(d->Name));
    d->Cancel();
    d->m_rows.clear();
    d->m_view.clear();
    ++d->m_dataVersion;
    std::vector<int> columns;
    bool fieldsMade = false;
    auto readFor = [&](const RowValues* masterValues) {
        TParams params;
        for (const TParam& p : d->m_provider->DataSet->Params) {
            TParam& np = params.CreateParam(p.Name);
            int mi = FieldIndex(p.Name);
            if (masterValues && mi >= 0) {
                np.DataType = m_fields[size_t(mi)]->DataType();
                np.SetValue((*masterValues)[size_t(mi)]);
            }
        }
        TDataPacket packet = d->m_provider->GetRecords(QString(), params);
        if (!fieldsMade) {
            d->createFields(packet.defs, columns);
            fieldsMade = true;
        }
        d->loadRows(std::move(packet.rows), columns, packet.defs, true);
    };
    for (auto& row : m_rows)
        readFor(&row->values);
    if (!fieldsMade)
        readFor(nullptr);
    d->m_state = TDataSetState::dsBrowse;
    d->m_loadedWithMaster = true;
    d->m_changeSeq = 0;
    if (!d->m_details.empty())
        d->openDetails();
}

void TClientDataSet::CreateDataSet() {
    if (Active())
        Close();
    if (!m_persistentFields && FieldDefs.empty())
        throw EDatabaseError(QStringLiteral("%1: Field definitions are missing").arg(Name));
    std::vector<int> columns;
    if (!m_persistentFields)
        createFields(FieldDefs, columns);
    m_rows.clear();
    m_state = TDataSetState::dsBrowse;
    rebuildView(false);
    setCursor(-1, false);
    notify(TDataEvent::deLayoutChange);
    if (AfterOpen)
        AfterOpen(*this);
}

void TClientDataSet::Close() {
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    m_closing = true;
    for (TClientDataSet* d : m_details)
        d->Close();
    m_closing = false;
    // A detail closed while its master stays open keeps its rows and their
    // changes, which belong to the master's rows.
    const bool keepRows = m_master && m_master->Active() && !m_master->m_closing;
    m_state = TDataSetState::dsInactive;
    if (!keepRows) {
        m_rows.clear();
        m_loadedWithMaster = false;
    }
    m_view.clear();
    ++m_dataVersion;
    m_buffer.clear();
    m_editRow = nullptr;
    m_cursor = -1;
    m_eof = m_bof = true;
    if (!m_persistentFields && !keepRows) {
        m_fields.clear();
        m_fieldIndex.clear();
    }
    notify(TDataEvent::deLayoutChange);
    if (AfterClose)
        AfterClose(*this);
}

void TClientDataSet::Execute() {
    if (!m_provider)
        throw EDatabaseError(QStringLiteral("%1: Missing data provider").arg(Name));
    m_provider->Execute(m_commandText, Params);
}

void TClientDataSet::Refresh() {
    checkActive();
    CheckBrowseMode();
    if (ChangeCount() > 0)
        throw EDatabaseError(QStringLiteral("Must apply updates before refreshing data"));
    int recNo = RecNo();
    if (m_master) {
        m_master->Refresh();
        return;
    }
    if (!m_provider)
        throw EDatabaseError(QStringLiteral("%1: Missing data provider").arg(Name));
    TDataPacket packet = m_provider->GetRecords(m_commandText, Params);
    std::vector<int> columns;
    createFields(packet.defs, columns);
    loadRows(std::move(packet.rows), columns, packet.defs, false);
    if (!m_details.empty())
        openDetails();
    rebuildView(false);
    setCursor(m_view.empty() ? -1 : std::clamp(recNo - 1, 0, int(m_view.size()) - 1), false);
    notify(TDataEvent::deLayoutChange);
    for (TClientDataSet* d : m_details) {
        d->rebuildView(false);
        d->setCursor(d->m_view.empty() ? -1 : 0, false);
        d->notify(TDataEvent::deLayoutChange);
    }
    doAfterScroll();
}

// ---- fields ----------------------------------------------------------------

int TClientDataSet::FieldIndex(const QString& name) const {
    // Names are mostly written as the columns are, in capitals: found as given without a copy.
    auto it = m_fieldIndex.find(name);
    if (it == m_fieldIndex.end())
        it = m_fieldIndex.find(name.toUpper());
    return it == m_fieldIndex.end() ? -1 : it->second;
}

TField* TClientDataSet::FindField(const QString& name) const {
    int i = FieldIndex(name);
    if (i >= 0)
        return m_fields[size_t(i)].get();
    for (const AggField& a : m_aggFields)
        if (a.field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return a.field.get();
    return nullptr;
}

TField& TClientDataSet::AddAggregateField(const QString& name, const QString& expression, TFieldType type) {
    if (FindField(name))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    TFieldDef def = fieldDef(name, type);
    if (isDecimalType(type)) {
        def.Precision = 18;
        def.Scale = 4;
    }
    def.ProviderFlags = 0;
    AggField a;
    a.aggregate = std::make_unique<TAggregate>(this, name, expression);
    a.field = std::make_unique<TField>(this, def, -1 - int(m_aggFields.size()));
    a.field->FieldKind = TFieldKind::fkAggregate;
    a.field->ReadOnly = true;
    a.field->ProviderFlags = 0;
    m_aggFields.push_back(std::move(a));
    notify(TDataEvent::deLayoutChange);
    return *m_aggFields.back().field;
}

TField& TClientDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name, name));
}

QVariant TClientDataSet::FieldValue(int index) const {
    static const QVariant null;
    if (index < 0) {
        const AggField& a = m_aggFields.at(size_t(-1 - index));
        a.value = a.aggregate->Value();
        return a.value;
    }
    if (m_reconciling)
        return m_reconciling->row->values[size_t(index)];
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return m_buffer[size_t(index)];
    Row* row = currentRow();
    return row ? row->values[size_t(index)] : null;
}

QVariant TClientDataSet::FieldOldValue(int index) const {
    if (index < 0)
        return FieldValue(index);
    if (m_reconciling)
        return m_reconciling->row->oldValues()[size_t(index)];
    Row* row = m_state == TDataSetState::dsEdit ? m_editRow : currentRow();
    if (m_state == TDataSetState::dsInsert || !row)
        return {};
    return row->oldValues()[size_t(index)];
}

QVariant TClientDataSet::FieldNewValue(int index) const {
    if (!m_reconciling || index < 0)
        return FieldValue(index);
    const Row* row = m_reconciling->row;
    const QVariant value = row->values[size_t(index)];
    // A column the refused change left alone has no new value.
    if (row->status == TUpdateStatus::usModified &&
        compareValues(value, row->oldValues()[size_t(index)], m_fields[size_t(index)]->DataType()) == 0 &&
        isNullValue(value) == isNullValue(row->oldValues()[size_t(index)]))
        return {};
    return value;
}

QVariant TClientDataSet::FieldCurValue(int index) const {
    if (m_reconciling && !m_reconciling->cur.empty() && index >= 0)
        return m_reconciling->cur[size_t(index)];
    return {};
}

void TClientDataSet::SetFieldNewValue(int index, const QVariant& value) {
    if (!m_reconciling)
        throw EDatabaseError(
            QStringLiteral("%1: new values can be set only while a refused row is reconciled").arg(Name));
    m_reconciling->row->values.set(size_t(index), value);
    ++m_dataVersion;
}

namespace {
// A decimal brought to its column's scale as the database stores it: Firebird rounds half away from
// zero. Money fields of four decimals and values of other types pass unchanged.
QVariant toFieldScale(const QVariant& value, const TField& field) {
    const bool decimal = field.DataType() == TFieldType::ftFMTBcd || field.DataType() == TFieldType::ftCurrency;
    if (!decimal || field.Scale() <= 0 || field.Scale() >= 4 || isNullValue(value))
        return value;
    std::int64_t unit = 1;
    for (int i = field.Scale(); i < 4; ++i)
        unit *= 10;
    const std::int64_t raw = value.value<Currency>().Raw();
    std::int64_t q = raw / unit;
    const std::int64_t r = raw % unit;
    if (2 * (r < 0 ? -r : r) >= unit)
        q += raw < 0 ? -1 : 1;
    // Near either end of the range the rounded value can fall outside it.
    std::int64_t rounded = 0;
    if (__builtin_mul_overflow(q, unit, &rounded))
        Currency::OutOfRange();
    return QVariant::fromValue(Currency::FromRaw(rounded));
}
} // namespace

void TClientDataSet::SetFieldValue(TField& field, const QVariant& value) {
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name));
    if (field.ReadOnly || field.Index() < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
    QVariant stored = toFieldScale(convertToFieldType(value, field.DataType(), field.Size()), field);
    QVariant& slot = m_buffer[size_t(field.Index())];
    QVariant previous = slot;
    slot = stored;
    if (field.OnValidate) {
        try {
            field.OnValidate(field);
        } catch (...) {
            m_buffer[size_t(field.Index())] = previous;
            throw;
        }
    }
    m_modified = true;
    if (field.OnChange)
        field.OnChange(field);
    notify(TDataEvent::deRecordChange);
}

// ---- navigation ------------------------------------------------------------

void TClientDataSet::checkActive() const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name));
}

TClientDataSet::Row* TClientDataSet::currentRow() const {
    if (m_cursor < 0 || m_cursor >= int(m_view.size()))
        return nullptr;
    return m_view[size_t(m_cursor)];
}

void TClientDataSet::setCursor(int index, bool scrolled) {
    int before = m_cursor;
    m_cursor = m_view.empty() ? -1 : std::clamp(index, 0, int(m_view.size()) - 1);
    if (m_cursor != before || !scrolled) {
        detailsFollowMaster();
        if (scrolled) {
            notify(TDataEvent::deDataSetScroll);
            doAfterScroll();
        }
    }
}

void TClientDataSet::doAfterScroll() {
    if (AfterScroll && Active())
        AfterScroll(*this);
}

void TClientDataSet::detailsFollowMaster() {
    for (TClientDataSet* d : m_details) {
        if (!d->Active())
            continue;
        if (d->m_state == TDataSetState::dsEdit || d->m_state == TDataSetState::dsInsert)
            d->Cancel();
        d->rebuildView(false);
        d->m_cursor = d->m_view.empty() ? -1 : 0;
        d->m_eof = d->m_bof = d->m_view.empty();
        d->detailsFollowMaster();
        d->notify(TDataEvent::deLayoutChange);
        d->doAfterScroll();
    }
}

void TClientDataSet::First() {
    checkActive();
    CheckBrowseMode();
    setCursor(0);
    m_bof = true;
    m_eof = m_view.empty();
}

void TClientDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    setCursor(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void TClientDataSet::Next() {
    checkActive();
    CheckBrowseMode();
    if (m_cursor + 1 >= int(m_view.size())) {
        m_eof = true;
        return;
    }
    setCursor(m_cursor + 1);
    m_bof = false;
    m_eof = false;
}

void TClientDataSet::Prior() {
    checkActive();
    CheckBrowseMode();
    if (m_cursor <= 0) {
        m_bof = true;
        return;
    }
    setCursor(m_cursor - 1);
    m_bof = false;
    m_eof = false;
}

int TClientDataSet::RecNo() const {
    // While a refused row is reconciled, that row is the current one.
    if (m_reconciling) {
        const auto at = std::find(m_view.begin(), m_view.end(), m_reconciling->row);
        return at == m_view.end() ? -1 : int(at - m_view.begin()) + 1;
    }
    if (m_state == TDataSetState::dsInsert)
        return -1;
    return m_cursor < 0 ? 0 : m_cursor + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    setCursor(recNo - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_view.empty();
}

QString TClientDataSet::DisplayTextAt(int viewRow, int fieldIndex) const {
    auto* self = const_cast<TClientDataSet*>(this);
    // The field reads the current row: point at the wanted one for the moment,
    // with no scroll, no detail following and no event.
    struct Restore {
        TClientDataSet* ds;
        int cursor;
        TDataSetState state;
        ~Restore() {
            ds->m_cursor = cursor;
            ds->m_state = state;
        }
    } restore{self, m_cursor, m_state};
    self->m_cursor = viewRow;
    self->m_state = TDataSetState::dsBrowse;
    return (fieldIndex < 0 ? AggFields(-1 - fieldIndex) : Fields(fieldIndex)).DisplayText();
}

int TClientDataSet::RecordCount() const {
    return Active() ? int(m_view.size()) : 0;
}

std::vector<int> TClientDataSet::fieldIndexes(const QString& names) const {
    std::vector<int> out;
    for (const QString& n : names.split(u';', Qt::SkipEmptyParts)) {
        QString name = n.trimmed();
        int i = FieldIndex(name);
        if (i < 0)
            throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name, name));
        out.push_back(i);
    }
    return out;
}

int TClientDataSet::findRow(const QString& keyFields, const QVariantList& keyValues, unsigned options) const {
    std::vector<int> idx = fieldIndexes(keyFields);
    if (int(idx.size()) != keyValues.size())
        throw EDatabaseError(QStringLiteral("%1: the number of key values does not match the key fields").arg(Name));
    std::vector<QVariant> keys;
    for (size_t k = 0; k < idx.size(); ++k) {
        const TField& f = *m_fields[size_t(idx[k])];
        // Partial and case-insensitive matches compare texts.
        if ((options & (loPartialKey | loCaseInsensitive)) && isTextType(f.DataType()))
            keys.push_back(keyValues[int(k)]);
        else
            keys.push_back(isNullValue(keyValues[int(k)]) ? QVariant()
                                                          : convertToFieldType(keyValues[int(k)], f.DataType(), 0));
    }
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t r = 0; r < m_view.size(); ++r) {
        const Row* row = m_view[r];
        bool match = true;
        for (size_t k = 0; match && k < idx.size(); ++k) {
            const TField& f = *m_fields[size_t(idx[k])];
            const QVariant v = row->values[size_t(idx[k])];
            if (isNullValue(keys[k]) || isNullValue(v)) {
                match = isNullValue(keys[k]) && isNullValue(v);
            } else if (isTextType(f.DataType())) {
                QString text = v.toString(), key = keys[k].toString();
                match = (options & loPartialKey) ? text.startsWith(key, cs) : text.compare(key, cs) == 0;
            } else {
                match = compareValues(v, keys[k], f.DataType()) == 0;
            }
        }
        if (match)
            return int(r);
    }
    return -1;
}

bool TClientDataSet::Locate(const QString& keyFields, const QVariantList& keyValues, unsigned options) {
    checkActive();
    CheckBrowseMode();
    const int r = findRow(keyFields, keyValues, options);
    if (r < 0)
        return false;
    setCursor(r);
    m_eof = m_bof = false;
    return true;
}

QVariant TClientDataSet::Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultField) {
    checkActive();
    // Reads the row where it stands; the dataset does not move.
    const int r = findRow(keyFields, keyValues, 0);
    return r < 0 ? QVariant() : m_view[size_t(r)]->values[size_t(FieldByName(resultField).Index())];
}

// ---- editing ---------------------------------------------------------------

void TClientDataSet::checkBrowse() const {
    checkActive();
    if (m_state != TDataSetState::dsBrowse)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in browse mode").arg(Name));
}

void TClientDataSet::CheckBrowseMode() {
    // A row being edited in a detail is posted before its master moves or saves.
    for (TClientDataSet* d : m_details)
        if (d->Active())
            d->CheckBrowseMode();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    // A row that nothing changed is given up rather than stored; a master whose details are open
    // may carry their changes and is always posted.
    if (!m_modified && m_details.empty())
        Cancel();
    else
        Post();
}

void TClientDataSet::Edit() {
    checkActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    Row* row = currentRow();
    if (!row) {
        Append();
        return;
    }
    masterFollowsChange();
    if (BeforeEdit)
        BeforeEdit(*this);
    m_buffer = row->values.toVector();
    m_editRow = row;
    m_state = TDataSetState::dsEdit;
    m_modified = false;
    notify(TDataEvent::deUpdateState);
    if (AfterEdit)
        AfterEdit(*this);
}

void TClientDataSet::fillLinkFields() {
    if (!m_master)
        return;
    for (int i = 0; i < m_linkFields.size(); ++i) {
        int di = FieldIndex(m_linkFields[i]);
        if (di >= 0)
            m_buffer[size_t(di)] = convertToFieldType(m_master->FieldByName(m_masterFields[i]).Value(),
                                                      m_fields[size_t(di)]->DataType(), m_fields[size_t(di)]->Size());
    }
}

void TClientDataSet::Insert() {
    checkActive();
    CheckBrowseMode();
    if (m_master && m_master->RecordCount() == 0 && m_master->State() != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("%1: the master dataset has no current row").arg(Name));
    beginInsert(currentRow());
}

void TClientDataSet::Append() {
    checkActive();
    CheckBrowseMode();
    beginInsert(nullptr);
}

void TClientDataSet::masterFollowsChange() {
    // A detail's rows are part of their master row: changing them edits the master.
    if (m_master && m_master->m_state == TDataSetState::dsBrowse && m_master->currentRow())
        m_master->Edit();
}

void TClientDataSet::beginInsert(Row* before) {
    masterFollowsChange();
    if (BeforeInsert)
        BeforeInsert(*this);
    m_insertBefore = before;
    m_buffer.assign(m_fields.size(), QVariant());
    m_editRow = nullptr;
    m_state = TDataSetState::dsInsert;
    fillLinkFields();
    detailsFollowMaster();
    if (OnNewRecord)
        OnNewRecord(*this);
    // Values given by OnNewRecord are defaults, not the operator's changes.
    m_modified = false;
    notify(TDataEvent::deUpdateState);
    if (AfterInsert)
        AfterInsert(*this);
}

void TClientDataSet::Post() {
    checkActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    for (TClientDataSet* d : m_details)
        if (d->Active())
            d->CheckBrowseMode();
    if (BeforePost)
        BeforePost(*this);
    for (auto& f : m_fields)
        if (f->Required && f->FieldKind == TFieldKind::fkData && isNullValue(m_buffer[size_t(f->Index())]))
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
    Row* posted = nullptr;
    std::optional<RowValues> before;
    if (m_state == TDataSetState::dsEdit) {
        posted = m_editRow;
        if (summarised())
            before = posted->values;
        if (posted->status == TUpdateStatus::usUnmodified) {
            posted->original = std::make_unique<RowValues>(std::move(posted->values));
            posted->status = TUpdateStatus::usModified;
        }
        posted->values = RowValues(m_buffer);
        m_buffer.clear();
        posted->changeSeq = ++m_changeSeq;
    } else {
        auto row = std::make_unique<Row>();
        row->values = RowValues(m_buffer);
        m_buffer.clear();
        row->status = TUpdateStatus::usInserted;
        row->changeSeq = ++m_changeSeq;
        posted = row.get();
        auto at = m_rows.end();
        if (m_insertBefore)
            at =
                std::find_if(m_rows.begin(), m_rows.end(), [this](const auto& r) { return r.get() == m_insertBefore; });
        m_rows.insert(at, std::move(row));
    }
    m_buffer.clear();
    m_editRow = nullptr;
    const bool appendedAtEnd = m_state == TDataSetState::dsInsert && !m_insertBefore;
    const bool edited = m_state == TDataSetState::dsEdit;
    m_insertBefore = nullptr;
    m_state = TDataSetState::dsBrowse;
    // With every row in view in its stored order, an edited row keeps its place and an appended one goes
    // last: the view need not be built again.
    // A detail row stays in its master's range while it keeps the master's key.
    const bool plainView = !m_filtered && m_indexName.isEmpty() && m_indexFieldNames.trimmed().isEmpty() &&
                           (!m_master || rowVisible(posted));
    const bool inPlace = edited && m_cursor >= 0 && m_cursor < int(m_view.size()) && m_view[size_t(m_cursor)] == posted;
    if (plainView && (appendedAtEnd || inPlace)) {
        if (summarised())
            m_lastPost = LastPost{m_dataVersion, std::move(before), posted};
        ++m_dataVersion;
        if (appendedAtEnd)
            m_view.push_back(posted);
    } else {
        rebuildView(false);
    }
    if (m_cursor < 0 || m_cursor >= int(m_view.size()) || m_view[size_t(m_cursor)] != posted) {
        // A row appended at the end of the view is found there without a search through the view.
        auto it = !m_view.empty() && m_view.back() == posted ? m_view.end() - 1
                                                             : std::find(m_view.begin(), m_view.end(), posted);
        if (it != m_view.end())
            m_cursor = int(it - m_view.begin());
        else
            m_cursor = m_view.empty() ? -1 : std::clamp(m_cursor, 0, int(m_view.size()) - 1);
    }
    m_eof = m_bof = m_view.empty();
    detailsFollowMaster();
    notify(TDataEvent::deDataSetChange);
    if (AfterPost)
        AfterPost(*this);
}

void TClientDataSet::Cancel() {
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    m_buffer.clear();
    m_editRow = nullptr;
    m_insertBefore = nullptr;
    m_state = TDataSetState::dsBrowse;
    detailsFollowMaster();
    notify(TDataEvent::deDataSetChange);
    if (AfterCancel)
        AfterCancel(*this);
}

void TClientDataSet::Delete() {
    checkActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_state == TDataSetState::dsEdit)
        Cancel();
    Row* row = currentRow();
    if (!row)
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name));
    masterFollowsChange();
    if (BeforeDelete)
        BeforeDelete(*this);
    // The row's detail rows go with it.
    for (TClientDataSet* d : m_details) {
        if (!d->Active())
            continue;
        d->CheckBrowseMode();
        while (!d->IsEmpty())
            d->Delete();
    }
    if (row->status == TUpdateStatus::usInserted) {
        eraseRow(row);
    } else {
        if (row->status == TUpdateStatus::usUnmodified)
            row->original = std::make_unique<RowValues>(row->values);
        else if (row->status == TUpdateStatus::usModified)
            row->values = *row->original;
        row->status = TUpdateStatus::usDeleted;
        row->changeSeq = ++m_changeSeq;
    }
    int keep = m_cursor;
    rebuildView(false);
    setCursor(keep, false);
    m_eof = m_bof = m_view.empty();
    notify(TDataEvent::deDataSetChange);
    if (AfterDelete)
        AfterDelete(*this);
    doAfterScroll();
}

void TClientDataSet::EmptyDataSet() {
    checkActive();
    if (m_state != TDataSetState::dsBrowse)
        Cancel();
    // A detail gives up the rows of the current master row; a master gives up its details' rows too.
    std::function<void(TClientDataSet&, bool)> discard = [&discard](TClientDataSet& ds, bool all) {
        if (all) {
            ds.m_rows.clear();
        } else {
            std::set<Row*> gone(ds.m_view.begin(), ds.m_view.end());
            std::erase_if(ds.m_rows, [&gone](const auto& r) { return gone.count(r.get()) > 0; });
        }
        for (TClientDataSet* d : ds.m_details)
            discard(*d, true);
        if (ds.Active()) {
            ds.rebuildView(false);
            ds.setCursor(-1, false);
            ds.m_eof = ds.m_bof = true;
            ds.notify(TDataEvent::deDataSetChange);
        }
    };
    discard(*this, m_master == nullptr);
    doAfterScroll();
}

void TClientDataSet::eraseRow(Row* row) {
    ++m_dataVersion;
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [row](const auto& r) { return r.get() == row; }),
                 m_rows.end());
}

// ---- view: range, filter, order --------------------------------------------

void TClientDataSet::SetFilter(const QString& filter) {
    m_filter = filter;
    m_filterExpr.reset();
    if (!filter.trimmed().isEmpty())
        m_filterExpr = DataExpr::Parse(filter);
    if (Active() && m_filtered) {
        CheckBrowseMode();
        rebuildView(false);
        setCursor(0, false);
        notify(TDataEvent::deLayoutChange);
        doAfterScroll();
    }
}

void TClientDataSet::SetFiltered(bool filtered) {
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    if (Active()) {
        CheckBrowseMode();
        rebuildView(false);
        setCursor(0, false);
        m_eof = m_bof = m_view.empty();
        notify(TDataEvent::deLayoutChange);
        doAfterScroll();
    }
}

void TClientDataSet::SetIndexName(const QString& name) {
    if (!name.isEmpty() && !IndexDefs.Find(name))
        throw EDatabaseError(QStringLiteral("%1: Index '%2' not found").arg(Name, name));
    m_indexName = name;
    m_indexFieldNames.clear();
    if (Active()) {
        CheckBrowseMode();
        rebuildView(true);
        notify(TDataEvent::deLayoutChange);
    }
}

void TClientDataSet::SetIndexFieldNames(const QString& fields) {
    m_indexFieldNames = fields;
    m_indexName.clear();
    if (Active()) {
        CheckBrowseMode();
        rebuildView(true);
        notify(TDataEvent::deLayoutChange);
    }
}

bool TClientDataSet::rowVisible(Row* row) const {
    if (row->status == TUpdateStatus::usDeleted)
        return false;
    if (m_master) {
        for (int i = 0; i < m_linkFields.size(); ++i) {
            int di = FieldIndex(m_linkFields[i]);
            const TField& mf = m_master->FieldByName(m_masterFields[i]);
            QVariant mv = mf.Value();
            if (di < 0 || isNullValue(mv) ||
                compareValues(row->values[size_t(di)], convertToFieldType(mv, m_fields[size_t(di)]->DataType(), 0),
                              m_fields[size_t(di)]->DataType()) != 0)
                return false;
        }
    }
    if (m_filtered) {
        if (m_filterExpr) {
            const auto& values = row->values;
            bool ok = m_filterExpr->Matches([this, &values](const QString& name) -> QVariant {
                int i = FieldIndex(name);
                if (i < 0)
                    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name, name));
                return toMilliseconds(values[size_t(i)]); // expressions know times to the millisecond
            });
            if (!ok)
                return false;
        }
        if (OnFilterRecord) {
            bool accept = true;
            auto* self = const_cast<TClientDataSet*>(this);
            // The handler reads the row through the fields; the view comes back however it ends.
            struct Restore {
                TClientDataSet* ds;
                std::vector<Row*> view;
                int cursor;
                TDataSetState state;
                ~Restore() {
                    ++ds->m_dataVersion;
                    ds->m_view = std::move(view);
                    ds->m_cursor = cursor;
                    ds->m_state = state;
                }
            } restore{self, self->m_view, self->m_cursor, self->m_state};
            ++self->m_dataVersion;
            self->m_view = {row};
            self->m_cursor = 0;
            self->m_state = TDataSetState::dsBrowse;
            OnFilterRecord(*self, accept);
            if (!accept)
                return false;
        }
    }
    return true;
}

std::optional<TClientDataSet::RowChange> TClientDataSet::OnlyRowChangeSince(std::uint64_t from) const {
    if (!m_lastPost || m_lastPost->from != from || m_dataVersion != from + 1)
        return std::nullopt;
    return RowChange{m_lastPost->before ? &*m_lastPost->before : nullptr, &m_lastPost->row->values};
}

void TClientDataSet::rebuildView(bool keepCurrent) {
    ++m_dataVersion;
    Row* current = keepCurrent ? currentRow() : nullptr;
    std::vector<Row*> view;
    view.reserve(m_rows.size());
    bool ranged = m_master != nullptr;
    bool simple = !ranged && !m_filtered;
    for (auto& r : m_rows)
        if (simple ? r->status != TUpdateStatus::usDeleted : rowVisible(r.get()))
            view.push_back(r.get());

    QString fields;
    unsigned options = 0;
    QStringList descFields, caseInsFields;
    if (!m_indexName.isEmpty()) {
        if (const TIndexDef* d = IndexDefs.Find(m_indexName)) {
            fields = d->Fields;
            options = d->Options;
            descFields = d->DescFields.split(u';', Qt::SkipEmptyParts);
            caseInsFields = d->CaseInsFields.split(u';', Qt::SkipEmptyParts);
        }
    } else {
        fields = m_indexFieldNames;
    }
    if (!fields.trimmed().isEmpty()) {
        struct Key {
            int index;
            bool desc;
            bool caseIns;
            TFieldType type;
        };
        std::vector<Key> keys;
        for (int i : fieldIndexes(fields)) {
            const TField& f = *m_fields[size_t(i)];
            auto listed = [&](const QStringList& l) {
                return std::any_of(l.begin(), l.end(), [&](const QString& n) {
                    return n.trimmed().compare(f.FieldName(), Qt::CaseInsensitive) == 0;
                });
            };
            keys.push_back({i, (options & ixDescending) || listed(descFields),
                            (options & ixCaseInsensitive) || listed(caseInsFields), f.DataType()});
        }
        std::stable_sort(view.begin(), view.end(), [&keys](const Row* a, const Row* b) {
            for (const Key& k : keys) {
                int c = compareForOrder(a->values[size_t(k.index)], b->values[size_t(k.index)], k.type, k.caseIns);
                if (c != 0)
                    return k.desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    m_view = std::move(view);
    if (keepCurrent) {
        auto it = std::find(m_view.begin(), m_view.end(), current);
        m_cursor = it != m_view.end() ? int(it - m_view.begin()) : (m_view.empty() ? -1 : 0);
    }
}

// ---- nesting -----------------------------------------------------------------

void TClientDataSet::AddNestedDetail(TClientDataSet* detail, const QStringList& masterFields,
                                     const QStringList& detailFields) {
    if (!detail || detail == this || masterFields.size() != detailFields.size() || masterFields.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: invalid nested dataset link").arg(Name));
    detail->m_master = this;
    detail->m_masterFields = masterFields;
    detail->m_linkFields = detailFields;
    m_details.push_back(detail);
}

// ---- change log --------------------------------------------------------------

int TClientDataSet::ChangeCount() const {
    int n = 0;
    for (const auto& r : m_rows)
        if (r->status != TUpdateStatus::usUnmodified)
            ++n;
    for (const TClientDataSet* d : m_details)
        n += d->ChangeCount();
    return n;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (m_reconciling)
        return m_reconciling->row->status;
    Row* row = currentRow();
    return row ? row->status : TUpdateStatus::usUnmodified;
}

TUpdateKind TClientDataSet::kindOf(const Row* row) const {
    switch (row->status) {
    case TUpdateStatus::usInserted:
        return TUpdateKind::ukInsert;
    case TUpdateStatus::usDeleted:
        return TUpdateKind::ukDelete;
    default:
        return TUpdateKind::ukModify;
    }
}

void TClientDataSet::collectChanges(std::vector<Change>& deletes, std::vector<Change>& others) {
    std::vector<Change> mine;
    for (auto& r : m_rows)
        if (r->status != TUpdateStatus::usUnmodified)
            mine.push_back({this, r.get()});
    std::stable_sort(mine.begin(), mine.end(),
                     [](const Change& a, const Change& b) { return a.row->changeSeq < b.row->changeSeq; });
    // Details lose their deleted rows before the master row goes, and get
    // their new rows after the master row exists.
    std::vector<Change> detailDeletes, detailOthers;
    for (TClientDataSet* d : m_details)
        d->collectChanges(detailDeletes, detailOthers);
    deletes.insert(deletes.end(), detailDeletes.begin(), detailDeletes.end());
    for (const Change& c : mine)
        (c.row->status == TUpdateStatus::usDeleted && m_master ? deletes : others).push_back(c);
    others.insert(others.end(), detailOthers.begin(), detailOthers.end());
}

void TClientDataSet::mergeRow(Row* row) {
    if (row->status == TUpdateStatus::usDeleted) {
        eraseRow(row);
        return;
    }
    row->original.reset();
    row->status = TUpdateStatus::usUnmodified;
}

void TClientDataSet::cancelRow(Row* row) {
    ++m_dataVersion;
    switch (row->status) {
    case TUpdateStatus::usInserted:
        eraseRow(row);
        break;
    case TUpdateStatus::usModified:
    case TUpdateStatus::usDeleted:
        row->values = *row->original;
        row->original.reset();
        row->status = TUpdateStatus::usUnmodified;
        break;
    case TUpdateStatus::usUnmodified:
        break;
    }
}

TDeltaRow TClientDataSet::deltaOf(Row* row, std::vector<TField*>& fields) const {
    fields.clear();
    for (const auto& f : m_fields)
        fields.push_back(f.get());
    TDeltaRow delta;
    delta.kind = row->status == TUpdateStatus::usInserted  ? TDeltaRow::Insert
                 : row->status == TUpdateStatus::usDeleted ? TDeltaRow::Delete
                                                           : TDeltaRow::Modify;
    delta.fields = &fields;
    delta.oldValues = &row->oldValues();
    delta.newValues = &row->values;
    return delta;
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
    checkActive();
    CheckBrowseMode();
    if (m_master)
        return m_master->ApplyUpdates(maxErrors);
    if (!m_provider)
        throw EDatabaseError(QStringLiteral("%1: Missing data provider").arg(Name));
    TSQLConnection* connection = m_provider->Connection();
    if (!connection)
        throw EDatabaseError(QStringLiteral("%1: Missing connection").arg(Name));
    // The link is held for the whole apply. Opening it may run its after-connect
    // work, so the change log is read only afterwards.
    TConnectionUse use(connection);
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: the dataset was closed while the connection opened").arg(Name));

    std::vector<Change> changes;
    {
        std::vector<Change> others;
        collectChanges(changes, others);
        changes.insert(changes.end(), others.begin(), others.end());
    }
    if (changes.empty())
        return 0;

    struct Refused {
        Change change;
        EReconcileError error;
    };
    std::vector<Refused> refused;
    std::vector<Change> applied;
    bool rolledBack = false;
    // The providers let their prepared statements go however the apply ends.
    struct EndApply {
        std::vector<TDataSetProvider*> providers;
        ~EndApply() {
            for (TDataSetProvider* p : providers)
                p->EndApply();
        }
    } endApply;
    for (const Change& c : changes)
        if (std::find(endApply.providers.begin(), endApply.providers.end(), c.dataSet->m_provider) ==
            endApply.providers.end())
            endApply.providers.push_back(c.dataSet->m_provider);
    // Inside a transaction the caller started, the apply is one step of the caller's work: a savepoint
    // stands for the transaction of its own, and the caller commits or rolls back the whole.
    const bool joined = connection->InTransaction();
    const QString savepoint = QStringLiteral("APPLY_UPDATES");
    try {
        if (joined)
            connection->Savepoint(savepoint);
        else
            connection->StartTransaction();
        for (const Change& c : changes) {
            std::vector<TField*> fields;
            const TDeltaRow delta = c.dataSet->deltaOf(c.row, fields);
            try {
                c.dataSet->m_provider->ApplyDelta(c.dataSet->m_commandText, delta);
                applied.push_back(c);
            } catch (const EConnectionLost&) {
                throw; // not the row's fault: the whole apply fails
            } catch (const EDatabaseError& e) {
                QString context = updateKindText(c.dataSet->kindOf(c.row));
                try {
                    context += u' ' + c.dataSet->m_provider->TableName(c.dataSet->m_commandText);
                } catch (const std::exception&) {
                }
                refused.push_back({c, EReconcileError(e.Message(), context)});
                if (maxErrors >= 0 && int(refused.size()) > maxErrors)
                    break;
            }
        }
        if (maxErrors >= 0 && int(refused.size()) > maxErrors) {
            if (joined)
                connection->RollbackToSavepoint(savepoint);
            else
                connection->Rollback();
            rolledBack = true;
        } else if (joined) {
            connection->ReleaseSavepoint(savepoint);
        } else {
            connection->Commit();
        }
    } catch (const EConnectionLost&) {
        // Nothing was stored and the change log stays as it was, for another try on a new link.
        try {
            connection->Close();
        } catch (...) {
        }
        throw;
    } catch (...) {
        if (joined) {
            try {
                if (connection->InTransaction())
                    connection->RollbackToSavepoint(savepoint);
            } catch (const std::exception&) {
                // the caller's rollback undoes it all the same
            }
        } else if (connection->InTransaction()) {
            connection->Rollback();
        }
        throw;
    }

    std::vector<TClientDataSet*> touched{this};
    for (size_t i = 0; i < touched.size(); ++i)
        for (TClientDataSet* d : touched[i]->m_details)
            touched.push_back(d);
    // Rows may have left the change log (and the memory); the views follow
    // before anyone looks at them again, also when a reconcile handler raises.
    auto refreshViews = [&touched] {
        for (TClientDataSet* ds : touched) {
            int keep = ds->m_cursor;
            ds->rebuildView(true);
            if (ds->m_cursor < 0 && !ds->m_view.empty())
                ds->m_cursor = std::clamp(keep, 0, int(ds->m_view.size()) - 1);
        }
    };

    // Applied rows leave the log only when their transaction was kept.
    if (!rolledBack)
        for (const Change& c : applied)
            c.dataSet->mergeRow(c.row);
    refreshViews();
    try {
        bool abort = false;
        for (const Refused& r : refused) {
            if (abort)
                break;
            r.change.dataSet->reconcile(r.change, r.error, abort);
            refreshViews();
        }
    } catch (...) {
        refreshViews();
        for (TClientDataSet* ds : touched)
            ds->notify(TDataEvent::deDataSetChange);
        throw;
    }
    for (TClientDataSet* ds : touched)
        ds->notify(TDataEvent::deDataSetChange);
    return int(refused.size());
}

void TClientDataSet::reconcile(const Change& change, const EReconcileError& error, bool& abort) {
    Row* row = change.row;
    TReconcileAction action = TReconcileAction::raSkip;
    std::vector<TField*> fields;
    const TDeltaRow delta = deltaOf(row, fields);
    std::optional<std::vector<QVariant>> current;
    try {
        current = m_provider->FetchCurrent(m_commandText, delta);
    } catch (const std::exception&) {
        current.reset();
    }
    Reconciling ctx{row, {}};
    if (current) {
        ctx.cur.resize(m_fields.size());
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const QVariant& db = (*current)[i];
            const QVariant& as = row->oldValues()[i];
            bool differs = delta.kind == TDeltaRow::Insert || compareValues(db, as, m_fields[i]->DataType()) != 0;
            if (differs)
                ctx.cur[i] = db;
        }
    }
    if (OnReconcileError) {
        m_reconciling = std::move(ctx);
        try {
            OnReconcileError(*this, error, kindOf(row), action);
        } catch (...) {
            m_reconciling.reset();
            throw;
        }
        m_reconciling.reset();
    }
    switch (action) {
    case TReconcileAction::raSkip:
    case TReconcileAction::raCorrect:
        break;
    case TReconcileAction::raAbort:
        abort = true;
        break;
    case TReconcileAction::raMerge:
        ++m_dataVersion;
        // What this user changed stays; every other column takes what the database holds now.
        if (current && row->status == TUpdateStatus::usModified)
            for (size_t i = 0; i < m_fields.size(); ++i)
                if ((*current)[i].isValid() &&
                    compareValues(row->values[i], row->oldValues()[i], m_fields[i]->DataType()) == 0)
                    row->values.set(i, isNullValue((*current)[i]) ? QVariant() : (*current)[i]);
        mergeRow(row);
        break;
    case TReconcileAction::raCancel:
        cancelRow(row);
        break;
    case TReconcileAction::raRefresh:
        ++m_dataVersion;
        if (current && row->status != TUpdateStatus::usInserted) {
            // Every column read from the table takes the database's value, NULL included.
            for (size_t i = 0; i < m_fields.size(); ++i)
                if ((*current)[i].isValid())
                    row->values.set(i, isNullValue((*current)[i]) ? QVariant() : (*current)[i]);
            row->original.reset();
            row->status = TUpdateStatus::usUnmodified;
        } else {
            cancelRow(row);
            if (!current && row->status != TUpdateStatus::usInserted)
                eraseRow(row);
        }
        break;
    }
}

void TClientDataSet::CancelUpdates() {
    if (!Active())
        return;
    Cancel();
    for (TClientDataSet* d : m_details)
        d->CancelUpdates();
    std::vector<Row*> changed;
    for (auto& r : m_rows)
        if (r->status != TUpdateStatus::usUnmodified)
            changed.push_back(r.get());
    for (Row* r : changed)
        cancelRow(r);
    rebuildView(true);
    if (m_cursor < 0 && !m_view.empty())
        m_cursor = 0;
    m_eof = m_bof = m_view.empty();
    if (!m_master)
        detailsFollowMaster();
    notify(TDataEvent::deDataSetChange);
}

void TClientDataSet::MergeChangeLog() {
    for (TClientDataSet* d : m_details)
        d->MergeChangeLog();
    std::vector<Row*> changed;
    for (auto& r : m_rows)
        if (r->status != TUpdateStatus::usUnmodified)
            changed.push_back(r.get());
    for (Row* r : changed)
        mergeRow(r);
}

// ---- observers ----------------------------------------------------------------

int TClientDataSet::AddObserver(std::function<void(TDataEvent)> observer) {
    m_observers[m_nextObserver] = std::move(observer);
    return m_nextObserver++;
}

void TClientDataSet::RemoveObserver(int id) {
    m_observers.erase(id);
}

void TClientDataSet::EnableControls() {
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0 && m_pendingNotify) {
        m_pendingNotify = false;
        notify(TDataEvent::deLayoutChange);
    }
}

void TClientDataSet::notify(TDataEvent e) {
    if (m_controlsDisabled > 0) {
        m_pendingNotify = true;
        return;
    }
    auto observers = m_observers;
    for (auto& [id, o] : observers)
        o(e);
}

} // namespace platform::data
