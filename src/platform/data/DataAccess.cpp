/*
 * Builds field definitions from FieldRow tables and reaches fields and parameters by name. Each
 * row passes through one helper that reads the UTF-8 name, hands type and sizes to fieldDef and
 * then sets the required flag. addFields gives each definition to the dataset in turn, while
 * setFieldDefs empties the definition list and refills it.
 */
#include "platform/data/DataAccess.h"

namespace platform::data {

namespace {

TFieldDef definition(const FieldRow& row) {
    TFieldDef def = fieldDef(QString::fromUtf8(row.name), row.type, row.size, row.precision, row.scale);
    def.Required = row.required;
    return def;
}

} // namespace

void addFields(TClientDataSet& ds, std::initializer_list<FieldRow> fields) {
    for (const FieldRow& row : fields)
        ds.AddField(definition(row));
}

void setFieldDefs(TClientDataSet& ds, std::initializer_list<FieldRow> fields) {
    // Clearing first makes the call a replacement, not an addition; rows are pushed as given, with
    // no check for repeated names at this point.
    ds.FieldDefs.clear();
    for (const FieldRow& row : fields)
        ds.FieldDefs.push_back(definition(row));
}

Currency currencyOf(const TClientDataSet& ds, QAnyStringView name) {
    return ds.FieldByName(name.toString()).AsCurrency();
}

QString textOf(const TClientDataSet& ds, QAnyStringView name) {
    return ds.FieldByName(name.toString()).AsString();
}

QString trimmedTextOf(const TClientDataSet& ds, QAnyStringView name) {
    return ds.FieldByName(name.toString()).AsString().trimmed();
}

std::vector<TParam*> paramsNamed(TParams& params, QAnyStringView name) {
    const QString wanted = name.toString();
    std::vector<TParam*> named;
    // Every parameter is visited rather than stopping at the first match, so a name written twice
    // in the statement yields both pointers.
    for (TParam& p : params)
        if (p.Name.compare(wanted, Qt::CaseInsensitive) == 0)
            named.push_back(&p);
    return named;
}

void setParamType(TParams& params, QAnyStringView name, TFieldType type) {
    for (TParam* p : paramsNamed(params, name))
        p->DataType = type;
}

void setParamsAsString(TParams& params, const ParamTexts& values) {
    for (const auto& [name, value] : values)
        params.ParamByName(name).SetAsString(value);
}

} // namespace platform::data
