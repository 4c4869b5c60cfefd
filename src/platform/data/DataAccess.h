#pragma once

#include "platform/core/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/Params.h"

#include <QAnyStringView>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace platform::data {

// Shortcuts the data modules share for declaring fields from a table and for reaching fields and parameters
// by name. Names match as FieldByName and ParamByName match them (without regard to case); a name the dataset
// or the statement does not hold raises EDatabaseError as those do. Names written in the source are UTF-8.

// One row of a field table: {"VALOR", ftFMTBcd, 0, 18, 4} or {"ID", ftInteger, 0, 0, 0, true}. size is the
// width of a text, precision and scale the digits and decimals of a decimal.
struct FieldRow {
    const char* name;
    TFieldType type;
    int size = 0;
    int precision = 0;
    int scale = 0;
    bool required = false;
};

// Declares the persistent fields of a dataset read from the database, in the order of the table, after any
// declared before. As AddField: refused on an open dataset and for a name already declared.
void addFields(TClientDataSet& ds, std::initializer_list<FieldRow> fields);
// Replaces the field definitions of a dataset built in memory; CreateDataSet makes the fields.
void setFieldDefs(TClientDataSet& ds, std::initializer_list<FieldRow> fields);

// The current row's value of a field: as Currency (null reads 0), as text (null reads the empty text), and as
// text without the blanks at either end (QString::trimmed; the fixed width of a char column goes too).
Currency currencyOf(const TClientDataSet& ds, QAnyStringView name);
QString textOf(const TClientDataSet& ds, QAnyStringView name);
QString trimmedTextOf(const TClientDataSet& ds, QAnyStringView name);

// Every parameter of that name, in the statement's order (a statement may hold a name twice; ParamByName reaches
// only the first); none for a name the statement does not hold.
std::vector<TParam*> paramsNamed(TParams& params, QAnyStringView name);
// Gives every parameter of that name the type; a name the statement does not hold changes nothing.
void setParamType(TParams& params, QAnyStringView name, TFieldType type);

// Name and text value of parameters to set, in order.
using ParamTexts = std::vector<std::pair<QString, QString>>;
// Sets each named parameter as text, in the order given; a name repeated in the statement sets the first
// parameter of that name (ParamByName). At an unknown name it raises, leaving those before it set.
void setParamsAsString(TParams& params, const ParamTexts& values);

} // namespace platform::data
