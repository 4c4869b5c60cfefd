#include "ModulesFixture.h"

#include "receivables/RECEBER.controller.DiaCreditoCobranca.h"

class DiaCreditoCobrancaTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        db.exec("delete from BANCOS");
        db.exec("insert into BANCOS (ID, CODBANCO, NOMEBANCO, DIASCOBRANCA) values (1, '001', 'UM DIA', 1)");
        db.exec("insert into BANCOS (ID, CODBANCO, NOMEBANCO, DIASCOBRANCA) values (2, '002', 'DOIS DIAS', 2)");
        db.exec("insert into BANCOS (ID, CODBANCO, NOMEBANCO, DIASCOBRANCA) values (3, '003', 'TRES DIAS', 3)");
        db.exec("insert into BANCOS (ID, CODBANCO, NOMEBANCO, DIASCOBRANCA) values (4, '000', 'ZERO', 0)");
        db.exec("insert into BANCOS (ID, CODBANCO, NOMEBANCO, DIASCOBRANCA) values (5, 'NUL', 'NULO', null)");
        db.exec("insert into BANCOS (ID, CODBANCO, NOMEBANCO, DIASCOBRANCA) values (6, 'NEG', 'NEGATIVO', -4)");
        db.exec("update CONFIG set VALOR = '3' where SESSAO = 'RECEBER' and CONTEUDO = 'DLIBERACAO_COB'");
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
};

TEST_F(DiaCreditoCobrancaTest, WorkedDates) {
    struct Case {
        QDate vencimento;
        const char* banco;
        QDate liberacao;
        int dias;
    } cases[] = {
        {{2024, 3, 1}, "002", {2024, 3, 4}, 2},  // Friday + 2 = Sunday -> Monday
        {{2024, 3, 2}, "001", {2024, 3, 5}, 1},  // Saturday -> Monday, + 1 = Tuesday
        {{2024, 3, 3}, "000", {2024, 3, 7}, 3},  // Sunday -> Monday, bank 0 -> configured 3: Thursday
        {{2024, 3, 6}, "003", {2024, 3, 11}, 3}, // Wednesday + 3 = Saturday -> Monday
        {{2024, 3, 3}, "NUL", {2024, 3, 7}, 3},  // a null like a 0
        {{2024, 3, 4}, "XYZ", {2024, 3, 7}, 3},  // no bank row: configured days
        {{2024, 3, 8}, "NEG", {2024, 3, 4}, -4}, // negative days go back in time
    };
    TDiaCreditoCobranca calculo;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.vencimento.toString(Qt::ISODate).toStdString() + " " + k.banco);
        calculo.SetVencimento(QDateTime(k.vencimento, QTime(15, 30)));
        calculo.SetCodBanco(QString::fromLatin1(k.banco));
        QDateTime liberacao = calculo.RetornaDataLiberacao();
        EXPECT_EQ(liberacao.date(), k.liberacao);
        EXPECT_EQ(liberacao.time(), QTime(15, 30)) << "the time of day is carried through";
        EXPECT_EQ(calculo.DiasCobranca(), k.dias);
    }
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(DiaCreditoCobrancaTest, WeekendDays) {
    const int esperado[] = {0, 0, 0, 0, 0, 2, 1}; // Monday .. Sunday
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(TDiaCreditoCobranca::VerificaFimSemana(QDateTime(QDate(2024, 3, 4).addDays(d), QTime(23, 59))),
                  esperado[d]);
}

TEST_F(DiaCreditoCobrancaTest, MissingOrBadConfigurationFailsTheComputation) {
    struct Case {
        const char* preparo;
        bool warning;
    } cases[] = {
        {"update CONFIG set VALOR = 'dois' where SESSAO = 'RECEBER'", false},
        {"delete from CONFIG where SESSAO = 'RECEBER' and CONTEUDO = 'DLIBERACAO_COB'", true},
    };
    for (const Case& k : cases) {
        messages->entries.clear();
        db.exec(QString::fromLatin1(k.preparo));
        TDiaCreditoCobranca calculo;
        calculo.SetVencimento(QDateTime(QDate(2024, 3, 4), QTime()));
        calculo.SetCodBanco("000");
        EXPECT_THROW(calculo.RetornaDataLiberacao(), platform::Exception) << k.preparo;
        EXPECT_EQ(!messages->entries.empty(), k.warning);
        if (k.warning) {
            EXPECT_EQ(messages->entries.front().text,
                      QStringLiteral(
                          "Configuração [RECEBER - DLIBERACAO_COB] não foi encontrada. Contate o suporte técnico."));
        }
    }
}
