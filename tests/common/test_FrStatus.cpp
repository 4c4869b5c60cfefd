/*
 * Tests the status window TfrStatus and the platform seam that opens it. For each test the fixture
 * installs AbreFrStatus as the status-window factory and puts the previous factory back
 * afterwards. The tests check the window's designed layout, that SetText, SetRange and Step called
 * through platform::StatusWindow reach its label and gauge, and that the global frStatus follows
 * the most recently opened window still open. They also check that with no factory, or one that
 * makes nothing, openStatusWindow still returns an object whose calls show nothing.
 * ProcessaPendentes tells whether a call lets the event loop run.
 */
#include "FindControl.h"
#include "common/uFrStatus.h"
#include "platform/core/StatusWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The factory the program installs, for the length of a test.
class FrStatusTest : public ::testing::Test {
protected:
    // installStatusWindowFactory returns the factory it replaces, which is kept in m_anterior so
    // TearDown can restore it.
    void SetUp() override { m_anterior = platform::installStatusWindowFactory(AbreFrStatus); }
    void TearDown() override {
        platform::installStatusWindowFactory(m_anterior);
        // Each test must leave no status window open, so the shared reference is null by the time
        // the fixture ends.
        EXPECT_EQ(frStatus, nullptr);
    }

    // Whether an event posted now has been handled once acao returns.
    template <typename F> bool ProcessaPendentes(F acao) {
        // The flag is shared, so the lambda can still write to it safely if the timer fires after
        // this function returns.
        auto tratado = std::make_shared<bool>(false);
        // A zero-delay timer only fires once the event loop runs, so a true result means acao
        // processed pending events.
        QTimer::singleShot(0, [tratado] { *tratado = true; });
        acao();
        // The flag is read as soon as acao returns. If the timer fires later, only the shared flag
        // changes.
        return *tratado;
    }

private:
    // The factory that was in place before SetUp.
    platform::StatusWindowFactory m_anterior;
};

TEST_F(FrStatusTest, LayoutAsDesigned) {
    TfrStatus janela;
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Status"));
    // With the minimum size equal to the maximum size, the user cannot resize the 417x81 window.
    EXPECT_EQ(janela.size(), QSize(417, 81));
    EXPECT_EQ(janela.minimumSize(), janela.maximumSize());
    EXPECT_TRUE(janela.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_FALSE(janela.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(janela.isModal());

    EXPECT_EQ(findControl<QLabel>(janela, "lblTexto")->objectName(), QStringLiteral("lblTexto"));
    EXPECT_EQ(findControl<QLabel>(janela, "lblTexto")->pos(), QPoint(8, 8));
    EXPECT_EQ(findControl<QLabel>(janela, "lblTexto")->text(), QStringLiteral("Aguarde..."));
    EXPECT_EQ(findControl<QProgressBar>(janela, "ggBar")->objectName(), QStringLiteral("ggBar"));
    EXPECT_EQ(findControl<QProgressBar>(janela, "ggBar")->geometry(), QRect(8, 30, 403, 33));
    EXPECT_EQ(findControl<QProgressBar>(janela, "ggBar")->minimum(), 0);
    EXPECT_EQ(findControl<QProgressBar>(janela, "ggBar")->value(), 0);
    EXPECT_TRUE(findControl<QProgressBar>(janela, "ggBar")->isTextVisible());
    // Minimum 0, value 0 and the default maximum give the text "0%".
    EXPECT_EQ(findControl<QProgressBar>(janela, "ggBar")->text(), QStringLiteral("0%"));
    // A routine with nothing to count shows an empty gauge.
    janela.SetRange(0);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // percentage. SetRange(0) must therefore still leave the minimum below the maximum.
    EXPECT_LT(findControl<QProgressBar>(janela, "ggBar")->minimum(),
              findControl<QProgressBar>(janela, "ggBar")->maximum());
    EXPECT_EQ(findControl<QProgressBar>(janela, "ggBar")->text(), QStringLiteral("0%"));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is centred on the primary screen's available area, allowing one pixel of
    // rounding.
    EXPECT_LE((janela.geometry().center() - area.center()).manhattanLength(), 1);
    // Made, not open: not the shared reference yet.
    EXPECT_EQ(frStatus, nullptr);
}

TEST_F(FrStatusTest, OpenedThroughTheSeamShowsTextAndProgress) {
    std::unique_ptr<platform::StatusWindow> status;
    // Opening must process pending events, so the window is drawn at once rather than after the
    // calling routine ends.
    EXPECT_TRUE(ProcessaPendentes([&] { status = platform::openStatusWindow(); }));
    ASSERT_NE(frStatus, nullptr);
    // The object handed back by the seam is the same TfrStatus that frStatus points to.
    EXPECT_EQ(frStatus, dynamic_cast<TfrStatus*>(status.get()));
    EXPECT_TRUE(frStatus->isVisible());
    TfrStatus* janela = frStatus;

    const QString texto = QStringLiteral("Aguarde... Calculando Totais do Pedido.");
    EXPECT_TRUE(ProcessaPendentes([&] { status->SetText(texto); }));
    EXPECT_EQ(findControl<QLabel>(*janela, "lblTexto")->text(), texto);
    EXPECT_EQ(findControl<QLabel>(*janela, "lblTexto")->pos(), QPoint(8, 8));
    // The label is widened to fit its whole text.
    EXPECT_GE(findControl<QLabel>(*janela, "lblTexto")->width(),
              findControl<QLabel>(*janela, "lblTexto")->sizeHint().width());

    struct Passo {
        int faixa; // >= 0: SetRange(faixa); else Step(n)
        int n;
        int valor;
        const char* texto;
    };
    // Trace: range 4, then step 1 gives 1 (25%) and step 2 gives 3 (75%). Step 5 stops at the
    // maximum 4 (100%), and one more step stays at 4. Range 10 resets the value to 0, step 3 gives
    // 30%, and step -5 stops at 0 instead of going negative.
    const std::vector<Passo> steps = {
        {4, 0, 0, "0%"},    {-1, 1, 1, "25%"}, {-1, 2, 3, "75%"}, {-1, 5, 4, "100%"},
        {-1, 1, 4, "100%"}, {10, 0, 0, "0%"},  {-1, 3, 3, "30%"}, {-1, -5, 0, "0%"},
    };
    for (const Passo& p : steps) {
        SCOPED_TRACE(p.faixa >= 0 ? QStringLiteral("range %1").arg(p.faixa).toStdString()
                                  : QStringLiteral("step %1").arg(p.n).toStdString());
        // Each call must also process pending events, so the progress shows while a long routine
        // is still running.
        EXPECT_TRUE(ProcessaPendentes([&] { p.faixa >= 0 ? status->SetRange(p.faixa) : status->Step(p.n); }));
        if (p.faixa >= 0) {
            EXPECT_EQ(findControl<QProgressBar>(*janela, "ggBar")->maximum(), p.faixa);
        }
        EXPECT_EQ(findControl<QProgressBar>(*janela, "ggBar")->value(), p.valor);
        EXPECT_EQ(findControl<QProgressBar>(*janela, "ggBar")->text(), QString::fromLatin1(p.texto));
    }

    // A full gauge is painted sky blue.
    status->SetRange(2);
    status->Step(2);
    const QImage imagem = findControl<QProgressBar>(*janela, "ggBar")->grab().toImage();
    // The pixel at x=6, halfway down, lies inside the filled chunk.
    EXPECT_EQ(imagem.pixelColor(6, imagem.height() / 2), QColor(0x87, 0xCE, 0xEB));
    // Leaves the gauge partly filled for the screenshot.
    status->SetRange(3);
    status->Step(2);
    // mkpath creates the screenshots folder if it is missing. The whole window is then saved next
    // to the test binary.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    janela->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/status.png"));

    // Close hides the window and clears the shared reference.
    status->Close();
    EXPECT_EQ(frStatus, nullptr);
    EXPECT_FALSE(janela->isVisible());
    // After closing nothing shows again.
    status->SetText(QStringLiteral("depois"));
    status->Step(1);
    EXPECT_FALSE(janela->isVisible());
    EXPECT_EQ(frStatus, nullptr);
}

TEST_F(FrStatusTest, ReferenceFollowsTheOpenWindows) {
    auto primeira = platform::openStatusWindow();
    TfrStatus* a = frStatus;
    ASSERT_NE(a, nullptr);
    {
        auto segunda = platform::openStatusWindow();
        ASSERT_NE(frStatus, nullptr);
        // Each open makes a new window, and the newest one becomes the reference.
        EXPECT_NE(frStatus, a);
        // Destroyed without Close: the reference goes back to the window still open.
    }
    EXPECT_EQ(frStatus, a);
    auto terceira = platform::openStatusWindow();
    TfrStatus* c = frStatus;
    // The first one closes while the third is open: the third stays the reference, and closing it clears it.
    primeira->Close();
    EXPECT_EQ(frStatus, c);
    // Releasing an object that is already closed leaves the reference alone.
    primeira.reset();
    terceira->Close();
    EXPECT_EQ(frStatus, nullptr);
}

TEST(StatusWindow, WithoutAFactoryNothingShows) {
    // An empty factory, as if none were installed. The factory it replaces is restored at the end.
    auto anterior = platform::installStatusWindowFactory({});
    // The top-level widgets are counted beforehand, to prove that no window appears.
    const int janelas = int(QApplication::topLevelWidgets().size());
    auto status = platform::openStatusWindow();
    // Even with no factory the caller gets an object, so the calls below need no null checks.
    ASSERT_NE(status, nullptr);
    status->SetText(QStringLiteral("texto"));
    status->SetRange(3);
    status->Step(1);
    status->Close();
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), janelas);
    EXPECT_EQ(frStatus, nullptr);
    // A factory that makes nothing is the same as none.
    platform::installStatusWindowFactory([] { return std::unique_ptr<platform::StatusWindow>(); });
    EXPECT_NE(platform::openStatusWindow(), nullptr);
    // Installing answers the one replaced.
    const platform::StatusWindowFactory nula = platform::installStatusWindowFactory(anterior);
    // The factory handed back is the null-returning lambda installed above.
    ASSERT_TRUE(static_cast<bool>(nula));
    EXPECT_EQ(nula(), nullptr);
}

} // namespace
