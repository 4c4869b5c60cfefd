/*
 * Drives the shared message service's real QMessageBox for each style. The callback is registered
 * with whenModal before Msg is called, because Msg does not return until the modal box has been
 * answered. The callback records the box's icon, text, font and button count, then clicks the
 * button for the case, which decides Msg's result.
 */
#include "ModalDriver.h"

#include "platform/widgets/MessageDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

using platform::MsgStyle;

// The real boxes of the shared message component: icon, buttons, font and the answer.
TEST(DialogMessageServiceTest, EachStyleShowsItsBoxAndAConfirmationAnswersAsClicked) {
    platform::widgets::DialogMessageService servico;
    struct Caso {
        MsgStyle estilo;
        QMessageBox::Icon icone;
        QMessageBox::StandardButton clicar;
        bool resposta;
    } casos[] = {
        {MsgStyle::Error, QMessageBox::Critical, QMessageBox::Ok, true},
        {MsgStyle::Warning, QMessageBox::Warning, QMessageBox::Ok, true},
        {MsgStyle::Information, QMessageBox::Information, QMessageBox::Ok, true},
        {MsgStyle::Confirmation, QMessageBox::Question, QMessageBox::Yes, true},
        {MsgStyle::Confirmation, QMessageBox::Question, QMessageBox::No, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(platform::msgStyleName(c.estilo).toStdString() + " " + std::to_string(int(c.clicar)));
        QMessageBox::Icon visto = QMessageBox::NoIcon;
        QString texto, familia;
        int pixels = 0;
        int botoes = 0;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // ASSERT_NE inside the lambda only returns from the lambda, so a wrong widget type
            // leaves the recorded values at their defaults and the checks after Msg fail.
            ASSERT_NE(box, nullptr);
            visto = box->icon();
            texto = box->text();
            familia = box->font().family();
            pixels = box->button(c.clicar)->font().pixelSize();
            botoes = int(box->buttons().size());
            box->button(c.clicar)->click();
        });
        EXPECT_EQ(servico.Msg(c.estilo, QStringLiteral("Texto da mensagem")), c.resposta);
        EXPECT_EQ(visto, c.icone);
        EXPECT_EQ(texto, QStringLiteral("Texto da mensagem"));
        EXPECT_EQ(familia, QStringLiteral("Arial"));
        EXPECT_EQ(pixels, 12);
        // Only a confirmation has a second button (Yes and No); the other styles have just Ok.
        EXPECT_EQ(botoes, c.estilo == MsgStyle::Confirmation ? 2 : 1);
    }
}
