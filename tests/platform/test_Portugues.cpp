#include "platform/widgets/Application.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

// Qt's own dialogs speak the program's language: the standard buttons, the file dialog's captions.
TEST(Portugues, QtsOwnDialogsAndButtonsSpeakPortuguese) {
    ASSERT_TRUE(platform::widgets::TApplication::InstallPortuguese()) << "Qt's pt_BR catalogue is installed";
    QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                            QDialogButtonBox::No | QDialogButtonBox::Open);
    const std::pair<QDialogButtonBox::StandardButton, const char*> casos[] = {
        {QDialogButtonBox::Cancel, "Cancelar"},
        {QDialogButtonBox::Yes, "Sim"},
        {QDialogButtonBox::No, "Não"},
        {QDialogButtonBox::Open, "Abrir"},
    };
    for (const auto& [botao, texto] : casos) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(botoes.button(botao)->text().remove(u'&'), QString::fromUtf8(texto));
    }

    QFileDialog dialogo;
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList legendas;
    for (QLabel* l : dialogo.findChildren<QLabel*>())
        legendas << l->text().remove(u'&');
    for (QPushButton* b : dialogo.findChildren<QPushButton*>())
        legendas << b->text().remove(u'&');
    const QString todas = legendas.join(u'|');
    for (const char* ingles : {"Look in:", "File name:", "Files of type:", "Cancel", "Open"})
        EXPECT_FALSE(legendas.contains(QLatin1String(ingles))) << ingles << " in " << todas.toStdString();
    EXPECT_TRUE(legendas.contains(QStringLiteral("Cancelar"))) << todas.toStdString();
    EXPECT_EQ(QLocale().name(), QStringLiteral("pt_BR"));
}
