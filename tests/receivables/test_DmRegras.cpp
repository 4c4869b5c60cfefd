#include "ModulesFixture.h"

using platform::MsgStyle;

class DmRegrasTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
};

TEST_F(DmRegrasTest, LerConfigReadsExactlyAndWarnsWhenMissing) {
    db.exec("insert into CONFIG (ID, SESSAO, CONTEUDO, VALOR) values (900, 'TESTE', 'VAZIO', '')");
    db.exec("insert into CONFIG (ID, SESSAO, CONTEUDO, VALOR) values (901, 'TESTE', 'ESPACOS', '  x  ')");
    db.exec("insert into CONFIG (ID, SESSAO, CONTEUDO, VALOR) values (902, 'TESTE', 'DUAS', 'primeira')");
    db.exec("insert into CONFIG (ID, SESSAO, CONTEUDO, VALOR) values (903, 'TESTE', 'DUAS', 'segunda')");
    struct Case {
        const char *sessao, *conteudo, *valor;
        bool aviso;
    } cases[] = {
        {"SISTEMA", "MULTIEMPRESA", "SIM", false}, {"TESTE", "VAZIO", "", false},
        {"TESTE", "ESPACOS", "  x  ", false},      {"TESTE", "DUAS", "primeira", false},
        {"sistema", "MULTIEMPRESA", "", true},     {"TESTE", "X' or '1'='1", "", true},
    };
    for (const Case& k : cases) {
        messages->entries.clear();
        EXPECT_EQ(fLerConfig(k.sessao, k.conteudo), QString::fromUtf8(k.valor)) << k.sessao << "/" << k.conteudo;
        ASSERT_EQ(messages->entries.size(), k.aviso ? 1u : 0u);
        if (k.aviso) {
            EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
            EXPECT_EQ(messages->entries[0].text, QStringLiteral("Configuração [%1 - %2] não foi encontrada. Contate o "
                                                                "suporte técnico.")
                                                     .arg(k.sessao, k.conteudo));
        }
    }
}

TEST_F(DmRegrasTest, LerConfigReportsADatabaseError) {
    db.exec("alter table CONFIG drop VALOR");
    EXPECT_EQ(fLerConfig("SISTEMA", "MULTIEMPRESA"), QString());
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fLerConfig] : ")))
        << messages->entries[0].text.toStdString();
}

TEST_F(DmRegrasTest, SavingAReceivableFillsTheReleaseDate) {
    db.exec("update or insert into BANCOS (ID, CODBANCO, NOMEBANCO, DIASCOBRANCA) values (91, '091', 'TESTE', 1) "
            "matching (ID)");
    auto& cds = dmRegras->cdsIntegReceber;
    cds.Params.ParamByName("NR_INTEG").SetAsString("TESTE-1");
    cds.Open();
    ASSERT_TRUE(cds.IsEmpty());
    cds.Append();
    cds.FieldByName("NR_INTEG").SetAsString("TESTE-1");
    cds.FieldByName("DATA_VEN").SetAsDateTime(QDateTime(QDate(2024, 3, 2), QTime())); // a Saturday
    cds.FieldByName("COD_BANCO").SetAsString("091");
    cds.Post();
    EXPECT_EQ(cds.FieldByName("DATA_LIB").AsDate(), QDate(2024, 3, 5));
    EXPECT_EQ(cds.FieldByName("DIASCOBRANCA").AsInteger(), 1);
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select DATA_LIB from RECEBER where NR_INTEG = 'TESTE-1'").toDate(), QDate(2024, 3, 5));

    // No bank days and no configured default: the save fails after the warning.
    db.exec("delete from CONFIG where SESSAO = 'RECEBER'");
    cds.Edit();
    cds.FieldByName("COD_BANCO").SetAsString("999");
    EXPECT_THROW(cds.Post(), platform::Exception);
    EXPECT_EQ(cds.State(), platform::data::TDataSetState::dsEdit);
    ASSERT_FALSE(messages->entries.empty());
    EXPECT_EQ(messages->entries.back().style, MsgStyle::Warning);
}

TEST_F(DmRegrasTest, ProductionEntriesOfADocument) {
    dmRegras->AbrirEstoqueProducao(QStringLiteral("X' or '1'='1"));
    EXPECT_TRUE(dmRegras->cdsAuxEstoque.Active());
    EXPECT_TRUE(dmRegras->cdsAuxEstoque.IsEmpty());
    EXPECT_NE(dmRegras->cdsAuxEstoque.FindField("DT_PRODUCAO"), nullptr);
}
