/*
 * Checks that a TWebBrowser starts with no view and without the Qt WebEngine library in memory,
 * and that its first Navigate to a local page creates the view, loads the library, records the URL
 * and renders the page title. The helper reads the process memory map from Linux's /proc.
 */
#include "platform/widgets/WebBrowser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Whether a shared library whose name holds `nome` is mapped into this process.
bool carregada(const char* nome) {
    QFile mapas(QStringLiteral("/proc/self/maps"));
    // Where /proc is absent the open fails and every library reads as not loaded.
    if (!mapas.open(QIODevice::ReadOnly))
        return false;
    return mapas.readAll().contains(nome);
}

} // namespace

TEST(WebBrowser, TheEngineIsLoadedWithTheFirstHelpPageAndShowsIt) {
    platform::widgets::TWebBrowser navegador;
    navegador.setObjectName(QStringLiteral("WebBrowser1"));
    navegador.resize(800, 600);
    navegador.show();
    EXPECT_EQ(navegador.View(), nullptr);
    EXPECT_FALSE(carregada("libQt6WebEngineCore")) << "a blank page loads no browser engine";

    QTemporaryDir pasta;
    const QString pagina = pasta.filePath(QStringLiteral("manual.html"));
    QFile f(pagina);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><head><meta charset=\"utf-8\"><title>Manual do Pixadro</title></head>"
            "<body><h1>Adicionar uma imagem</h1><p>Escolha o tipo e o código.</p></body></html>");
    f.close();

    navegador.Navigate(QUrl::fromLocalFile(pagina));
    // If no view was created, the browser's Erro text is printed.
    ASSERT_NE(navegador.View(), nullptr) << navegador.Erro().toStdString();
    EXPECT_TRUE(carregada("libQt6WebEngineCore"));
    EXPECT_EQ(navegador.LocationURL(), QUrl::fromLocalFile(pagina));
    // Loading is asynchronous, so the title is polled for up to 60 seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return navegador.View()->property("title").toString() == QStringLiteral("Manual do Pixadro"); }, 60000))
        << navegador.View()->property("title").toString().toStdString();
    EXPECT_TRUE(navegador.View()->isVisible());
}
