#include "ModulesFixture.h"

#include "adjustments/DORUROR.controller.ajustes.h"
#include "receivables/RECEBER.controller.DiaCreditoCobranca.h"

#include <functional>

using platform::MsgStyle;

TEST(FormataTelefone, RegistryMask) {
    struct Case {
        const char* numero;
        bool celular;
        const char* esperado;
    } cases[] = {
        {"11 5555 1234", false, "(11)5555-1234"},
        {"5555-1234", false, "(11)5555-1234"},
        {"011 5555 1234", false, "(11)5555-1234"},
        {"(11)5555-1234", false, "(11)5555-1234"},
        {"555512345", false, "555512345"},
        {"(21) 3333.4444", false, "(21)3333-4444"},
        {"", false, ""},
        {"11 95555 1234", true, "(11)95555-1234"},
        {"95555-1234", true, "(11)95555-1234"},
        {"(11)95555-1234", true, "(11)95555-1234"},
        {"0 21 98888 7777", true, "(21)98888-7777"},
        {"5555-1234", true, "55551234"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TAjuste::FormataTelefone(QString::fromLatin1(k.numero), k.celular), QString::fromLatin1(k.esperado))
            << k.numero << (k.celular ? " mobile" : " telephone");
}

class AjustesSobDemandaTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
    void TearDown() override {
        TAjuste::AguardarTarefas();
        ModulesFixture::TearDown();
    }
    QStringList mensagensSimples() {
        QStringList l;
        for (const auto& e : messages->entries)
            if (e.plain)
                l << e.text;
        return l;
    }
    TAjuste ajuste;
};

TEST_F(AjustesSobDemandaTest, TelephonesOfEveryRowTakeTheMask) {
    db.exec(
        "update CADASTRO set TELEFONE = '11 5555 1234', CELULAR = '95555-1234', FAX = '5555 0000' where CODCAD = 1");
    db.exec("update CADASTRO set TELEFONE = '12345', CELULAR = null where CODCAD = 2");
    ajuste.AjustaFormatacaoTElCelCadastroGeral();
    auto um = db.rows("select TELEFONE, CELULAR, FAX from CADASTRO where CODCAD = 1").first();
    EXPECT_EQ(um[0].toString(), QStringLiteral("(11)5555-1234"));
    EXPECT_EQ(um[1].toString(), QStringLiteral("(11)95555-1234"));
    EXPECT_EQ(um[2].toString(), QStringLiteral("5555 0000"));
    EXPECT_EQ(db.scalar("select TELEFONE from CADASTRO where CODCAD = 2").toString(), QStringLiteral("12345"));
    EXPECT_EQ(db.scalar("select count(*) from CADASTRO where CODCAD = 2 and CELULAR is null").toInt(), 1);
}

// One refused row and the routine gives up every change it made, the good rows' included.
TEST_F(AjustesSobDemandaTest, ARefusedTelephoneRowDiscardsEveryChange) {
    db.exec("update CADASTRO set TELEFONE = '11 5555 1234' where CODCAD = 1");
    db.exec("update CADASTRO set TELEFONE = '21 5555 4321' where CODCAD = 2");
    db.exec("alter table CADASTRO add constraint CK_TESTE check (TELEFONE <> '(21)5555-4321')");
    DmConexao->FBConnection.Close();
    ajuste.AjustaFormatacaoTElCelCadastroGeral();
    EXPECT_EQ(db.scalar("select TELEFONE from CADASTRO where CODCAD = 1").toString(), QStringLiteral("11 5555 1234"));
    EXPECT_EQ(db.scalar("select TELEFONE from CADASTRO where CODCAD = 2").toString(), QStringLiteral("21 5555 4321"));
    EXPECT_EQ(dmAjustes->cdsAux.Active(), false);
}

TEST_F(AjustesSobDemandaTest, AccountCodesReachEveryDocument) {
    db.exec("update CADASTRO set CODPLCONTA = ''");
    EXPECT_THROW(ajuste.AjustaContas(), platform::Exception);
    EXPECT_TRUE(mensagensSimples().isEmpty());

    db.exec("update CADASTRO set CODPLCONTA = '1.1' where CODCAD = 1");
    db.exec("update PEDIDO set COD_PLCONTA = null");
    db.exec("update RECEBER set COD_PLCONTA = null");
    ajuste.AjustaContas();
    EXPECT_EQ(mensagensSimples(), QStringList{QStringLiteral("Rotina Concluída.")});
    EXPECT_EQ(db.scalar("select count(*) from PEDIDO where COD_CLI = 1 and COD_PLCONTA is distinct from '1.1'").toInt(),
              0);
    EXPECT_EQ(
        db.scalar("select count(*) from RECEBER where COD_CLI = 1 and COD_PLCONTA is distinct from '1.1'").toInt(), 0);
    EXPECT_EQ(db.scalar("select count(*) from PEDIDO where COD_CLI <> 1 and COD_PLCONTA is not null").toInt(), 0);
}

TEST_F(AjustesSobDemandaTest, TaxOriginIsCopiedButNotTheNcm) {
    db.exec("update PRODUTO set ORIGEM = '9', TRIB_ICMS = 'X', CFOP = 'X', TRIB_ICMS_SAT = 'X', CFOPSAT = 'X', "
            "NCM = '11111111' where CODIGO in ('000002', '000003')");
    ajuste.AjustaCadastroArquivoOrigem();
    EXPECT_EQ(mensagensSimples(), QStringList{QStringLiteral("Rotina concluida!")});
    auto copiado =
        db.rows("select ORIGEM, TRIB_ICMS, CFOP, TRIB_ICMS_SAT, CFOPSAT, NCM from PRODUTO where CODIGO = '000002'")
            .first();
    EXPECT_EQ(copiado[0].toString(), QStringLiteral("0"));
    EXPECT_EQ(copiado[1].toString(), QStringLiteral("060"));
    EXPECT_EQ(copiado[2].toString(), QStringLiteral("5405"));
    EXPECT_EQ(copiado[3].toString(), QStringLiteral("500"));
    EXPECT_EQ(copiado[4].toString(), QStringLiteral("5405"));
    EXPECT_EQ(copiado[5].toString(), QStringLiteral("11111111"));
    EXPECT_EQ(db.scalar("select ORIGEM from PRODUTO where CODIGO = '000003'").toString(), QStringLiteral("9"));
}

TEST_F(AjustesSobDemandaTest, MissingStockRowsAreAddedPerCompany) {
    db.exec("delete from CADESTLOJA");
    db.exec("delete from EMPRESA where CODEMPRESA > 2");
    db.exec("delete from PRODUTO where CODIGO not in ('000001', '000002')");
    db.exec(
        "insert into CADESTLOJA (ID, CODIGO, ESTOQUE_MIM, LOCALIZACAO, CODEMPRESA) values (7, '000001', 5, 'X', 1)");
    db.exec("update PRODUTO set ESTOQUE_MIM = 12.5, LOCALIZACAO = 'C3' where CODIGO = '000002'");
    ajuste.AjustaCadastroAuxProduto();
    EXPECT_EQ(mensagensSimples(), QStringList{QStringLiteral("Rotina Concluida")});
    auto rows = db.rows("select ID, CODIGO, CODEMPRESA, ESTOQUE_MIM, LOCALIZACAO from CADESTLOJA order by ID");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1][0].toInt(), 8) << "numbers continue after the highest";
    QStringList pares;
    for (const auto& r : rows)
        pares << r[1].toString() + u'/' + r[2].toString();
    pares.sort();
    EXPECT_EQ(pares, (QStringList{"000001/1", "000001/2", "000002/1", "000002/2"}));
    EXPECT_EQ(db.scalar("select LOCALIZACAO from CADESTLOJA where CODIGO = '000002' and CODEMPRESA = 2").toString(),
              QStringLiteral("C3"));
}

TEST_F(AjustesSobDemandaTest, ARefusedRowStoresNothingAndIsReportedInsteadOfSuccess) {
    struct Caso {
        const char* nome;
        const char* recusa; // makes the database refuse one of the rows the routine writes
        const char* contagem;
        std::function<void(TAjuste&)> rotina;
    } casos[] = {
        {"tax origin", "alter table PRODUTO add constraint CK_TESTE check (ORIGEM <> '0' or CODIGO <> '000002')",
         "select count(*) from PRODUTO where ORIGEM = '9'", [](TAjuste& a) { a.AjustaCadastroArquivoOrigem(); }},
        {"stock rows", "alter table CADESTLOJA add constraint CK_TESTE check (CODIGO <> '000002')",
         "select count(*) from CADESTLOJA", [](TAjuste& a) { a.AjustaCadastroAuxProduto(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        messages->entries.clear();
        db.exec("update PRODUTO set ORIGEM = '9' where CODIGO in ('000002', '000003')");
        db.exec("delete from CADESTLOJA");
        db.exec(c.recusa);
        DmConexao->FBConnection.Close();
        const int antes = db.scalar(c.contagem).toInt();
        c.rotina(ajuste);
        ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join('\n').toStdString();
        EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
        EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("1 registro(s) recusado(s)")));
        EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("CK_TESTE")));
        EXPECT_EQ(db.scalar(c.contagem).toInt(), antes) << "nothing was stored";
        DmConexao->FBConnection.Close();
        db.exec("alter table " + QString::fromLatin1(c.recusa).section(u' ', 2, 2) + " drop constraint CK_TESTE");
    }
}

TEST_F(AjustesSobDemandaTest, ReleaseDatesAreRecomputedInTheBackground) {
    db.exec("update RECEBER set DATA_LIB = null, DIASCOBRANCA = null");
    ajuste.AjustaDataLibReceber();
    TAjuste::AguardarTarefas();
    // Each row as the calculator gives it on the program's own connection.
    TDiaCreditoCobranca calculo;
    const auto rows = db.rows("select NR_INTEG, COD_BANCO, DATA_VEN, DATA_LIB, DIASCOBRANCA from RECEBER");
    ASSERT_FALSE(rows.isEmpty());
    for (const auto& r : rows) {
        calculo.SetVencimento(QDateTime(r[2].toDate(), QTime()));
        calculo.SetCodBanco(r[1].toString());
        EXPECT_EQ(r[3].toDate(), calculo.RetornaDataLiberacao().date()) << r[0].toString().toStdString();
        EXPECT_EQ(r[4].toInt(), calculo.DiasCobranca());
    }
}

TEST_F(AjustesSobDemandaTest, ReleaseDatesAreAllOrNothing) {
    db.exec("update RECEBER set DATA_LIB = null");
    const QString ultimo = db.scalar("select max(NR_INTEG) from RECEBER").toString();
    db.exec("create exception E_RECUSADO 'recusado'");
    db.exec(QStringLiteral("create trigger T_RECUSA for RECEBER before update as begin if (new.NR_INTEG = '%1') then "
                           "exception E_RECUSADO; end")
                .arg(ultimo));
    ajuste.AjustaDataLibReceber();
    TAjuste::AguardarTarefas();
    EXPECT_EQ(db.scalar("select count(*) from RECEBER where DATA_LIB is not null").toInt(), 0);
    EXPECT_TRUE(messages->entries.empty()) << "nobody is told";
}

TEST_F(AjustesSobDemandaTest, ProductCheck) {
    EXPECT_FALSE(ajuste.VerificaCadastroProduto());
    db.exec("delete from PRODUTO");
    EXPECT_TRUE(ajuste.VerificaCadastroProduto());
}

TEST_F(AjustesSobDemandaTest, PendingAdjustmentsRunBeforeARoutineThatSharesTheirDatasets) {
    DmConexao->FBConnection.Close();
    db.exec("update AJUSTE set REALIZADO = 'N' where ID = 3");
    db.exec("update CADASTRO set TELEFONE = '5555-1234' where CODCAD = 1");
    ajuste.AjustaFormatacaoTElCelCadastroGeral();
    EXPECT_EQ(db.scalar("select TELEFONE from CADASTRO where CODCAD = 1").toString(), QStringLiteral("(11)5555-1234"));
    EXPECT_EQ(db.scalar("select REALIZADO from AJUSTE where ID = 3").toString().trimmed(), QStringLiteral("S"));
}
