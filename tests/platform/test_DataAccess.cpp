/*
 * Checks the data access helpers against DataFixture's database. The tests cover field and
 * parameter lookup by names written as string literals, and field tables that declare persistent
 * fields or in-memory definitions. They also cover the by-name readers currencyOf, textOf and
 * trimmedTextOf, the helpers that set parameters by name, and TDataSetChain built with its SQL or
 * given it afterwards by define. Lookups ignore case throughout, and an unknown name raises
 * EDatabaseError with a message naming it, except in setParamType, which ignores it.
 */
#include "DataFixture.h"

#include "platform/core/Currency.h"
#include "platform/data/DataAccess.h"

#include <functional>
#include <optional>

using namespace platform::data;
using platform::Currency;
using platform::EDatabaseError;

namespace {

// Collects parameter names in list order so that two chains' parameters can be compared as one
// value.
QStringList paramNames(const TParams& params) {
    QStringList names;
    for (const TParam& p : params)
        names << p.Name;
    return names;
}

} // namespace

class DataAccessTest : public DataFixture {};

// A name written in the source reaches what the same name as a QString reaches, or raises as that does.
TEST_F(DataAccessTest, NamesWrittenInTheSourceFindWhatTheirTextFinds) {
    auto c = chain(QStringLiteral("select ID, NOME, TIPO from T_ITEM where NOME = :NOME or TIPO = :TIPO"));
    TClientDataSet& cds = c->cds;
    cds.Params.ParamByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("Café"));
    cds.Open();
    // Only the characters up to the terminating null must count as the name, not all sixteen bytes
    // of the array.
    char buffer[16] = "ID"; // an array longer than the name it holds
    struct Case {
        const char* what;
        std::function<TField&()> byLiteral;
        QString byText;
    };
    const Case fields[] = {
        {"same case", [&]() -> TField& { return cds.FieldByName("NOME"); }, QStringLiteral("NOME")},
        {"other case", [&]() -> TField& { return cds.FieldByName("tipo"); }, QStringLiteral("tipo")},
        {"name in a longer array", [&]() -> TField& { return cds.FieldByName(buffer); }, QStringLiteral("ID")},
        {"unknown", [&]() -> TField& { return cds.FieldByName("NOMES"); }, QStringLiteral("NOMES")},
        {"trailing blank", [&]() -> TField& { return cds.FieldByName("NOME "); }, QStringLiteral("NOME ")},
    };
    for (const Case& k : fields) {
        SCOPED_TRACE(k.what);
        if (TField* expected = cds.FindField(k.byText)) {
            EXPECT_EQ(&k.byLiteral(), expected);
        } else {
            try {
                k.byLiteral();
                ADD_FAILURE() << "no error";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("cdsTeste: Field '%1' not found").arg(k.byText));
            }
        }
    }
    // The parameter set before Open reached the query, so the selected row's NOME is that text.
    EXPECT_EQ(cds.FieldByName("NOME").AsString(), QStringLiteral("Café"));

    const TParams& params = cds.Params;
    // Params is reached both non-const and through a const reference, and both lookups must return
    // the element itself, ignoring case.
    EXPECT_EQ(&cds.Params.ParamByName("tipo"), &cds.Params[1]);
    EXPECT_EQ(&params.ParamByName("NOME"), &params[0]);
    try {
        cds.Params.ParamByName("TIPOS");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter 'TIPOS' not found"));
    }

    // A stored procedure's own lookup is the one reached: SQL Server's "@" names the same parameter.
    TSQLStoredProc proc(&connection);
    proc.Params.CreateParam(QStringLiteral("@VALOR"));
    EXPECT_EQ(&proc.ParamByName("valor"), &proc.Params[0]);
    // A prefix of a parameter name does not match.
    EXPECT_THROW(proc.ParamByName("VALO"), EDatabaseError);

    // Names outside ASCII are read as the UTF-8 the source is written in.
    TClientDataSet memory(QStringLiteral("cdsMemoria"));
    setFieldDefs(memory, {{"DESCRIÇÃO", TFieldType::ftString, 20}});
    memory.CreateDataSet();
    // Case-insensitive matching extends past ASCII: lower-case ç and ã find the upper-case
    // definition, whose stored name comes back unchanged.
    EXPECT_EQ(memory.FieldByName("descrição").FieldName(), QStringLiteral("DESCRIÇÃO"));
}

// FieldRow is read as name, type, size, precision, scale and required, and members left out take
// zero or false.
TEST_F(DataAccessTest, FieldTablesDeclareTypesSizesAndRequiredFields) {
    using enum TFieldType;
    const std::initializer_list<FieldRow> table = {{"ID", ftInteger, 0, 0, 0, true}, {"NOME", ftString, 10},
                                                   {"TIPO", ftFixedChar, 3},         {"QTDE", ftFMTBcd, 0, 18, 4},
                                                   {"PRECO", ftFMTBcd, 0, 15, 2},    {"DATA", ftDate}};
    // The fields must match the table in count, order and every declared attribute.
    auto checkFields = [&](const TClientDataSet& ds) {
        ASSERT_EQ(ds.FieldCount(), int(table.size()));
        int i = 0;
        for (const FieldRow& row : table) {
            SCOPED_TRACE(row.name);
            const TField& f = ds.Fields(i++);
            EXPECT_EQ(f.FieldName(), QString::fromUtf8(row.name));
            EXPECT_EQ(f.DataType(), row.type);
            EXPECT_EQ(f.Size(), row.size);
            EXPECT_EQ(f.Precision(), row.precision);
            EXPECT_EQ(f.Scale(), row.scale);
            EXPECT_EQ(f.Required, row.required);
        }
    };

    // Persistent fields of a dataset read from the database: only those, in the table's order.
    auto c = chain(QStringLiteral("select * from T_ITEM order by ID"));
    addFields(c->cds, table);
    checkFields(c->cds);
    // Opening keeps the declared fields rather than adding the query's other columns.
    c->cds.Open();
    checkFields(c->cds);
    c->cds.Next();
    // 41000 raw units is 4.10, read from the second row through the declared PRECO field.
    EXPECT_EQ(c->cds.FieldByName("PRECO").AsCurrency(), Currency::FromRaw(41000));
    // addFields raises while the dataset is open, and on a closed one it raises for a name already
    // present in another case; once closed, a new name is appended.
    EXPECT_THROW(addFields(c->cds, {{"NOTA", ftMemo}}), EDatabaseError);
    c->cds.Close();
    EXPECT_THROW(addFields(c->cds, {{"nome", ftString, 10}}), EDatabaseError);
    addFields(c->cds, {{"NOTA", ftMemo}});
    EXPECT_EQ(c->cds.FieldCount(), int(table.size()) + 1);

    // Definitions of a dataset built in memory: a second table replaces the first.
    TClientDataSet memory(QStringLiteral("cdsMemoria"));
    setFieldDefs(memory, {{"OUTRO", ftFloat}});
    // Defining again discards OUTRO, so only the table's fields are created.
    setFieldDefs(memory, table);
    memory.CreateDataSet();
    checkFields(memory);
    memory.Append();
    memory.FieldByName("ID").SetAsInteger(7);
    // 12345 raw units fits QTDE's scale of four and reads back unchanged after Post.
    memory.FieldByName("QTDE").SetAsCurrency(Currency::FromRaw(12345));
    memory.Post();
    EXPECT_EQ(memory.FieldByName("QTDE").AsCurrency(), Currency::FromRaw(12345));
}

TEST_F(DataAccessTest, ValueReadersByName) {
    // This row sets only NOME, so its other columns are null.
    db.exec(QStringLiteral("insert into T_ITEM (ID, NOME) values (4, '  Feijão ')"));
    auto c = chain(QStringLiteral("select * from T_ITEM order by ID"));
    c->cds.Open();
    // What each reader answers; a reader left out is not asked (a number is not read as text here, nor a name as
    // Currency).
    struct Case {
        int id;
        const char* field;
        std::optional<Currency> currency;
        std::optional<QString> text;
        std::optional<QString> trimmed;
    };
    // TIPO keeps the trailing blank of its fixed width, and only trimmedTextOf removes it.
    const Case cases[] = {
        {1, "NOME", {}, QStringLiteral("Café"), QStringLiteral("Café")},
        {1, "TIPO", {}, QStringLiteral("GP "), QStringLiteral("GP")},
        {1, "qtde", Currency::FromRaw(25000), {}, {}},
        {3, "PRECO", Currency::FromRaw(3500), {}, {}},
        {4, "NOME", {}, QStringLiteral("  Feijão "), QStringLiteral("Feijão")},
        // Null reads 0 and the empty text.
        {4, "QTDE", Currency(), QString(), QString()},
        {4, "TIPO", Currency(), QString(), QString()},
        {4, "DATA", Currency(), QString(), QString()},
        {4, "NOTA", Currency(), QString(), QString()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(k.id).arg(QLatin1String(k.field)).toStdString());
        // Locate moves the current row, and every reader reads from that row.
        ASSERT_TRUE(c->cds.Locate(QStringLiteral("ID"), k.id));
        if (k.currency) {
            EXPECT_EQ(currencyOf(c->cds, k.field), *k.currency);
        }
        if (k.text) {
            EXPECT_EQ(textOf(c->cds, k.field), *k.text);
        }
        if (k.trimmed) {
            EXPECT_EQ(trimmedTextOf(c->cds, k.field), *k.trimmed);
        }
    }
    // A name held in a QString reads the same (the current row is the last of the table).
    EXPECT_EQ(currencyOf(c->cds, QStringLiteral("PRECO")), Currency());
    // The unary plus turns each lambda into a plain function pointer, so the three share one type
    // in the initializer list; each must raise the same not-found message.
    for (auto reader : {+[](const TClientDataSet& ds) { currencyOf(ds, "QUANTIDADE"); },
                        +[](const TClientDataSet& ds) { textOf(ds, "QUANTIDADE"); },
                        +[](const TClientDataSet& ds) { trimmedTextOf(ds, "QUANTIDADE"); }}) {
        try {
            reader(c->cds);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("cdsTeste: Field 'QUANTIDADE' not found"));
        }
    }
}

TEST_F(DataAccessTest, ParametersSetAsTextFromAList) {
    // An empty SQL with command text allowed, so the statement is given to cds directly.
    auto c = chain({}, true);
    TClientDataSet& cds = c->cds;
    cds.SetCommandText(QStringLiteral("select ID from T_ITEM where NOME = :NOME and TIPO = :TIPO"));
    // Names match ignoring case, and each parameter set this way becomes ftString.
    setParamsAsString(cds.Params, {{QStringLiteral("nome"), QStringLiteral("Café")}, {QStringLiteral("TIPO"), "GP"}});
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(cds.FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(cds.Params[1].DataType, TFieldType::ftString);
    // Parameter values survive Close, as the checks below depend on.
    cds.Close();

    // An unknown name raises; the names before it are set.
    try {
        setParamsAsString(cds.Params, {{QStringLiteral("NOME"), QStringLiteral("Arroz")}, {"NAO_HA", "x"}});
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter 'NAO_HA' not found"));
    }
    // NOME took the new text before the failure; TIPO was not in this list and keeps GP from the
    // first call.
    EXPECT_EQ(cds.Params[0].AsString(), QStringLiteral("Arroz"));
    EXPECT_EQ(cds.Params[1].AsString(), QStringLiteral("GP"));

    // A name the statement holds twice: the first of them, as ParamByName.
    cds.SetCommandText(QStringLiteral("select ID from T_ITEM where NOME = :VALOR or TIPO = :VALOR"));
    setParamsAsString(cds.Params, {{QStringLiteral("VALOR"), QStringLiteral("PR")}});
    EXPECT_EQ(cds.Params[0].AsString(), QStringLiteral("PR"));
    // Only the first parameter of the repeated name is set, and the second stays null.
    EXPECT_TRUE(cds.Params[1].IsNull());
}

TEST_F(DataAccessTest, EveryParameterOfANameTakesTheTypeOrTheValue) {
    auto c = chain({}, true);
    TClientDataSet& cds = c->cds;
    cds.SetCommandText(QStringLiteral("select ID from T_ITEM where NOME = :VALOR or TIPO = :valor or ID = :ID"));
    // paramsNamed returns every parameter whose name matches regardless of case, in statement
    // order, and an empty vector when none does.
    const std::vector<TParam*> named = paramsNamed(cds.Params, "Valor");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0], &cds.Params[0]);
    EXPECT_EQ(named[1], &cds.Params[1]);
    EXPECT_TRUE(paramsNamed(cds.Params, "VALORES").empty());

    setParamType(cds.Params, QStringLiteral("valor"), TFieldType::ftFixedChar);
    // setParamType ignores an unknown name rather than raising, and ID, named by neither call,
    // keeps ftUnknown.
    setParamType(cds.Params, "NAO_HA", TFieldType::ftInteger);
    EXPECT_EQ(cds.Params[0].DataType, TFieldType::ftFixedChar);
    EXPECT_EQ(cds.Params[1].DataType, TFieldType::ftFixedChar);
    EXPECT_EQ(cds.Params[2].DataType, TFieldType::ftUnknown);

    for (TParam* p : paramsNamed(cds.Params, "VALOR"))
        p->SetAsString(QStringLiteral("GP"));
    cds.Params.ParamByName("ID").SetAsInteger(0);
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 2); // the two of type GP, found by the second parameter
}

// A chain given its text after it was made is the chain made with that text.
TEST_F(DataAccessTest, AChainDefinedAfterItWasMadeIsTheChainMadeWithItsText) {
    const QString sql = QStringLiteral("select ID, NOME from T_ITEM where ID > :MIN and ID < :MAX");
    for (bool allowCommandText : {false, true}) {
        SCOPED_TRACE(allowCommandText);
        // Both chains name their dataset cds followed by the given name, as checked for defined
        // below.
        TDataSetChain made(&connection, QStringLiteral("Feita"), sql, allowCommandText);
        TDataSetChain defined(&connection, QStringLiteral("Definida"));
        defined.define(sql, allowCommandText);
        EXPECT_EQ(defined.cds.Name, QStringLiteral("cdsDefinida"));
        EXPECT_EQ(defined.qry.SQL(), sql);
        EXPECT_EQ(defined.dsp.Options, made.dsp.Options);
        EXPECT_EQ(paramNames(defined.cds.Params), paramNames(made.cds.Params));
        // Parameters come from the :MIN and :MAX markers in statement order.
        EXPECT_EQ(paramNames(defined.cds.Params), (QStringList{"MIN", "MAX"}));
        for (TDataSetChain* chain : {&made, &defined}) {
            chain->cds.Params.ParamByName("MIN").SetAsInteger(1);
            // Only ID 2 lies strictly between 1 and 3.
            chain->cds.Params.ParamByName("MAX").SetAsInteger(3);
            chain->cds.Open();
            EXPECT_EQ(chain->cds.RecordCount(), 1);
            EXPECT_EQ(chain->cds.FieldByName("NOME").AsString(), QStringLiteral("Açúcar"));
            chain->cds.Close();
        }
        // New command text on the client dataset opens only when the chain allows command text;
        // otherwise Open raises EDatabaseError.
        defined.cds.SetCommandText(QStringLiteral("select ID from T_ITEM"));
        if (allowCommandText) {
            defined.cds.Open();
            EXPECT_EQ(defined.cds.RecordCount(), 3);
        } else {
            EXPECT_THROW(defined.cds.Open(), EDatabaseError);
        }
    }
}
