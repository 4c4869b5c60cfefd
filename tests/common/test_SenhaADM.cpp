#include "FindControl.h"
#include "ModalDriver.h"
#include "ModulesFixture.h"

#include "common/uFrUserAutorizado.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using platform::MsgStyle;

class SenhaADMTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
    // Types into the dialog and presses "Validar", or closes it when fechar is set.
    void responde(const QString& nome, const QString& senha, bool fechar = false) {
        whenModal([=](QWidget* w) {
            auto* d = qobject_cast<TfrUserAutorizado*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Informe um usuário autorizado"));
            QTest::keyClicks(findControl<QLineEdit>(*d, "edtNome"), nome);
            QTest::keyClicks(findControl<QLineEdit>(*d, "edtSenha"), senha);
            if (fechar)
                d->reject();
            else
                findControl<QPushButton>(*d, "btnOk")->click();
            if (d->isVisible())
                d->reject();
        });
    }
    void senhaSuporte(const char* senha) {
        QFile f(exe.file("pixadro.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[SUPORTE]\nSENHA=") + senha + "\n");
    }
};

TEST_F(SenhaADMTest, AnswersByUserPasswordAndPermission) {
    struct Case {
        const char* name;
        const char *nome, *senha, *permissao;
        bool esperado;
        const char* aviso; // nullptr: no message
        bool fechar;
    } cases[] = {
        {"supervisor", "SUPERVISOR", "PIX2024", "ADM", true, nullptr, false},
        {"typed in lower case", "supervisor", "pix2024", "ADM", true, nullptr, false},
        {"user without the permission", "CAIXA", "CAIXA01", "ADM", false,
         "Esse usuário não possui esse tipo de permissão.", false},
        {"user with another permission", "CAIXA", "CAIXA01", "VENDAS", true, nullptr, false},
        {"wrong password", "SUPERVISOR", "ERRADA", "ADM", false, "Senha e/ou nome de usuário inválidos.", false},
        {"quote in the name", "O'BRIEN", "X' OR '1'='1", "ADM", false, "Senha e/ou nome de usuário inválidos.", false},
        {"empty name", "", "PIX2024", "ADM", false, "Informe o nome do usuário.", false},
        {"empty password", "SUPERVISOR", "", "ADM", false, "Informe a senha do usuário.", false},
        {"closed", "SUPERVISOR", "PIX2024", "ADM", false, nullptr, true},
        {"support without a configured password", "SUPORTE", "QUALQUER", "ADM", false,
         "Senha e/ou nome de usuário inválidos.", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        messages->entries.clear();
        responde(QString::fromUtf8(k.nome), QString::fromUtf8(k.senha), k.fechar);
        EXPECT_EQ(fSenhaADM(QString::fromLatin1(k.permissao)), k.esperado);
        if (k.aviso) {
            ASSERT_EQ(messages->entries.size(), 1u);
            EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
            EXPECT_EQ(messages->entries[0].text, QString::fromUtf8(k.aviso));
        } else {
            EXPECT_TRUE(messages->entries.empty());
        }
    }
}

TEST_F(SenhaADMTest, SupportAccountNeedsNoUserRow) {
    senhaSuporte("sup123");
    responde(QStringLiteral("suporte"), QStringLiteral("sup123"));
    EXPECT_TRUE(fSenhaADM(QStringLiteral("PERMISSAO_QUE_NAO_EXISTE")));
    EXPECT_TRUE(messages->entries.empty());
    responde(QStringLiteral("SUPORTE"), QStringLiteral("OUTRA"));
    EXPECT_FALSE(fSenhaADM(QStringLiteral("ADM")));
}

TEST_F(SenhaADMTest, UnknownPermissionColumnIsReported) {
    responde(QStringLiteral("SUPERVISOR"), QStringLiteral("PIX2024"));
    EXPECT_FALSE(fSenhaADM(QStringLiteral("NAO_EXISTE")));
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fSenhaADM]:  ")));
}

TEST(UserAutorizadoDialog, BoxesTakeCapitalsAndTheirLengths) {
    TfrUserAutorizado d;
    QTest::keyClicks(findControl<QLineEdit>(d, "edtNome"), QStringLiteral("jose da silva junior"));
    QTest::keyClicks(findControl<QLineEdit>(d, "edtSenha"), QStringLiteral("abcdefghij"));
    EXPECT_EQ(findControl<QLineEdit>(d, "edtNome")->text(), QStringLiteral("JOSE DA SILVA J"));
    EXPECT_EQ(findControl<QLineEdit>(d, "edtSenha")->text(), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(findControl<QLineEdit>(d, "edtSenha")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(findControl<QPushButton>(d, "btnOk")->text(), QStringLiteral("Validar"));
    EXPECT_EQ(findControl<QPushButton>(d, "btnOk")->toolTip(), QStringLiteral("Validar usuário"));
}
