/*
 * Checks that once TApplication::InstallPortuguese succeeds, Qt's own widgets show Brazilian
 * Portuguese text. The first test builds a button box and a non-native file dialog, gathers their
 * visible captions, and looks for Portuguese words rather than English ones; it also checks that
 * the default QLocale has become pt_BR. The second test fills a temporary folder with a subfolder
 * and a file of known size and time. It then reads the kind, size and date columns of the dialog's
 * detail list.
 */
#include "platform/widgets/Application.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

// Qt's own dialogs speak the program's language: the standard buttons, the file dialog's captions.
TEST(Portugues, QtsOwnDialogsAndButtonsSpeakPortuguese) {
    // The translations are installed before any widget below is built, so each widget is given its
    // texts in the installed language.
    ASSERT_TRUE(platform::widgets::TApplication::InstallPortuguese()) << "Qt's pt_BR catalogue is installed";
    QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                            QDialogButtonBox::No | QDialogButtonBox::Open);
    // Ok is in the box but is not checked; only these four buttons have an expected Portuguese
    // caption.
    const std::pair<QDialogButtonBox::StandardButton, const char*> casos[] = {
        {QDialogButtonBox::Cancel, "Cancelar"},
        {QDialogButtonBox::Yes, "Sim"},
        {QDialogButtonBox::No, "Não"},
        {QDialogButtonBox::Open, "Abrir"},
    };
    for (const auto& [botao, texto] : casos) {
        SCOPED_TRACE(texto);
        // Qt marks a shortcut letter with '&', so it is removed before comparing; "&Abrir" would
        // otherwise not equal "Abrir".
        EXPECT_EQ(botoes.button(botao)->text().remove(u'&'), QString::fromUtf8(texto));
    }

    QFileDialog dialogo;
    // With the non-native dialog, the captions are Qt's own child widgets, so findChildren can
    // reach its labels and buttons.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList legendas;
    for (QLabel* l : dialogo.findChildren<QLabel*>())
        legendas << l->text().remove(u'&');
    for (QPushButton* b : dialogo.findChildren<QPushButton*>())
        legendas << b->text().remove(u'&');
    // The joined captions serve only in the failure messages, to show every caption that was
    // found.
    const QString todas = legendas.join(u'|');
    for (const char* ingles : {"Look in:", "File name:", "Files of type:", "Cancel", "Open"})
        EXPECT_FALSE(legendas.contains(QLatin1String(ingles))) << ingles << " in " << todas.toStdString();
    EXPECT_TRUE(legendas.contains(QStringLiteral("Cancelar"))) << todas.toStdString();
    // Installing the language must also change the default locale, which the formatting of numbers
    // and dates depends on.
    EXPECT_EQ(QLocale().name(), QStringLiteral("pt_BR"));
}

// The list of Qt's file dialog, whatever the session's locale: a folder's kind, a file's size and its date.
TEST(Portugues, TheFileDialogListsKindsSizesAndDatesInPortuguese) {
    ASSERT_TRUE(platform::widgets::TApplication::InstallPortuguese());
    QTemporaryDir pasta;
    ASSERT_TRUE(QDir(pasta.path()).mkdir(QStringLiteral("fotos")));
    QFile foto(pasta.filePath(QStringLiteral("cafe.jpg")));
    ASSERT_TRUE(foto.open(QIODevice::WriteOnly));
    // 1536 bytes is 1.5 KiB, so the size column is expected to read "1,50 KiB", with the
    // Portuguese decimal comma.
    foto.write(QByteArray(1536, 'x'));
    foto.flush();
    // A fixed modification time makes the date column predictable: 5 March 2026 at 14:07 is
    // expected as day/month/year, "05/03/2026 14:07".
    ASSERT_TRUE(foto.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    foto.close();

    QFileDialog dialogo(nullptr, QString(), pasta.path());
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setViewMode(QFileDialog::Detail);
    // The dialog is shown so that its list starts loading the folder; the rows appear only later.
    dialogo.show();
    // "treeView" is the object name of the detail list inside Qt's file dialog; the test fails at
    // once if it is not found.
    auto* lista = dialogo.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(lista, nullptr);
    // Returns the row under the list's root whose first column shows the given name, or -1 while
    // that entry is not listed yet.
    const auto linha = [&](const char* nome) {
        QAbstractItemModel* m = lista->model();
        for (int r = 0; r < m->rowCount(lista->rootIndex()); ++r)
            if (m->index(r, 0, lista->rootIndex()).data().toString() == QLatin1String(nome))
                return r;
        return -1;
    };
    // The listing fills in after the dialog is shown, so this polls for up to 5000 ms until both
    // entries are present.
    QTRY_VERIFY_WITH_TIMEOUT(linha("fotos") >= 0 && linha("cafe.jpg") >= 0, 5000);
    const auto celula = [&](const char* nome, int coluna) {
        return lista->model()->index(linha(nome), coluna, lista->rootIndex()).data().toString();
    };
    // Column 2 holds the kind, column 1 the size and column 3 the date, as read by these three
    // checks.
    EXPECT_EQ(celula("fotos", 2), QStringLiteral("Pasta"));
    EXPECT_EQ(celula("cafe.jpg", 1), QStringLiteral("1,50 KiB"));
    EXPECT_EQ(celula("cafe.jpg", 3), QStringLiteral("05/03/2026 14:07"));
}
