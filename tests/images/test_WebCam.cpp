/*
 * Tests that the images system window takes a picture from the webcam dialog. A fake frame source
 * is installed through setFonteQuadrosForTesting in place of a real camera. Each whenModal handler
 * is queued before the click that opens a modal dialog, and then acts on that dialog. Static
 * counters record how often the fake camera starts and stops. Each frame is a solid-colour 320×240
 * image, so one pixel shows which frame reached a control.
 */
#include "FindControl.h"
#include "ImagesFixture.h"
#include "ModalDriver.h"
#include "Mouse.h"
#include "TestPictures.h"

#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Editar.h"
#include "images/Imagens.View.h"
#include "images/uCamera.h"
#include "platform/widgets/Image.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

using platform::MsgStyle;

namespace {

// A camera that shows the frames a test gives it.
class CameraDeTeste final : public TFonteQuadros {
public:
    // Whether the camera is available, and the one frame it shows, are both fixed when it is
    // built.
    CameraDeTeste(bool disponivel, QImage quadro) : m_disponivel(disponivel), m_quadro(std::move(quadro)) {}
    bool Disponivel() const override { return m_disponivel; }
    // Counts the start and emits the single frame at once, so the dialog has a frame as soon as
    // the camera starts.
    void Iniciar() override {
        ++iniciada;
        emit quadro(m_quadro);
    }
    void Parar() override { ++parada; }
    // Shared by every instance and read after the dialogs are gone, so SetUp must zero them before
    // each test.
    static inline int iniciada = 0, parada = 0;

private:
    bool m_disponivel;
    QImage m_quadro;
};

// Each n gives its own colour, e.g. n = 1 gives qRgb(20, 100, 180) and n = 2 gives qRgb(40, 100,
// 160), so comparing one pixel tells the frames apart.
QImage quadroDeTeste(int n) {
    QImage q(320, 240, QImage::Format_RGB32);
    q.fill(qRgb(20 * n, 100, 200 - 20 * n));
    return q;
}

// Returns nullptr when no push button has that object name; callers that click straight away rely
// on the button existing.
QPushButton* botao(QWidget* w, const char* nome) {
    return w->findChild<QPushButton*>(QLatin1String(nome));
}

} // namespace

class WebCamTest : public ImagesFixture {
protected:
    void SetUp() override {
        ImagesFixture::SetUp();
        CameraDeTeste::iniciada = CameraDeTeste::parada = 0;
        // By default an available camera that shows frame 1; a test calls camera() again to
        // replace it.
        camera(true, 1);
        janela = std::make_unique<TFrImagensSistema>();
        // Code that reaches the window through the global FrImagensSistema finds this one;
        // TearDown clears the global before the window is destroyed.
        FrImagensSistema = janela.get();
        janela->resize(1366, 768);
        janela->show();
    }
    void TearDown() override {
        // An empty factory removes the fake source, so it does not outlive the test.
        setFonteQuadrosForTesting({});
        FrImagensSistema = nullptr;
        janela.reset();
        ImagesFixture::TearDown();
    }
    // The factory captures the flag and n by value, and each call to it builds a new
    // CameraDeTeste.
    void camera(bool disponivel, int n) {
        setFonteQuadrosForTesting(
            [disponivel, n] { return std::make_unique<CameraDeTeste>(disponivel, quadroDeTeste(n)); });
    }
    // In the webcam window: the camera command, "Assign" in the camera dialog, then "Utilzar Imagem".
    void capturar() {
        // The outer handler gets the webcam window that btnWebCan opens at the end. It queues the
        // camera dialog's handler before triggering actCamera, and clicks BitBtn1 only after that
        // dialog has closed.
        whenModal([](QWidget* webcam) {
            whenModal([](QWidget* dialogo) {
                EXPECT_EQ(dialogo->windowTitle(), QStringLiteral("Camera Dialog"));
                ASSERT_NE(botao(dialogo, "btnSnapshot"), nullptr);
                ASSERT_NE(botao(dialogo, "btnCancel"), nullptr);
                botao(dialogo, "btnAssign")->click();
            });
            webcam->findChild<QAction*>(QStringLiteral("actCamera"))->trigger();
            botao(webcam, "BitBtn1")->click();
        });
        controle<QPushButton>("btnWebCan")->click();
    }

    template <class T> T* controle(const char* nome) const { return findControl<T>(*janela, nome); }

    std::unique_ptr<TFrImagensSistema> janela;
};

TEST_F(WebCamTest, AFrameFromTheCameraBecomesTheSourceOfTheEditor) {
    controle<QPushButton>("btnNovo")->click();
    controle<QPushButton>("btnAddFoto")->click();
    capturar();
    ASSERT_NE(frWebCam, nullptr);
    EXPECT_EQ(frWebCam->windowTitle(), QStringLiteral("Utilizar WebCam"));
    EXPECT_EQ(frWebCam->BitBtn1->text(), QStringLiteral("Utilzar Imagem"));
    EXPECT_EQ(CameraDeTeste::iniciada, 1);
    EXPECT_GE(CameraDeTeste::parada, 1) << "the camera stops with the dialog";
    // Page 3 is expected to be current once the capture is used.
    EXPECT_EQ(controle<QStackedWidget>("PageControl1")->currentIndex(), 3);
    ASSERT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().size(), QSize(320, 240));
    // Matching frame 1's pixel shows that the editor's picture came from the camera.
    EXPECT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().pixel(5, 5), quadroDeTeste(1).pixel(5, 5));

    // A drag now copies from the frame.
    mouseDrag(controle<platform::widgets::TImage>("Image1"), 0, 0, 40, 30);
    // Dragging over 40 by 30 pixels of Image1 is expected to give Image2 a 40×30 picture.
    EXPECT_EQ(controle<platform::widgets::TImage>("Image2")->Picture().size(), QSize(40, 30));
    // The folder is created relative to the current directory before the webcam window is grabbed
    // into it.
    QDir().mkpath(QStringLiteral("screenshots"));
    frWebCam->grab().save(QStringLiteral("screenshots/5-webcam.png"));
}

TEST_F(WebCamTest, ThePictureIsKeptBetweenCapturesAndClosingFromTheTitleBarChangesNothing) {
    capturar();
    const QRgb primeiro = quadroDeTeste(1).pixel(0, 0);
    // Closed without "Utilzar Imagem": nothing changes.
    controle<platform::widgets::TImage>("Image1")->ClearPicture();
    whenModal([](QWidget* webcam) {
        // The cast assumes the modal widget is a TfrWebCam; its own image control still holds
        // frame 1.
        EXPECT_EQ(static_cast<TfrWebCam*>(webcam)->cxImage1->Picture().pixel(0, 0), quadroDeTeste(1).pixel(0, 0))
            << "the previous capture is still there";
        // Rejecting stands in for the title-bar close, so Image1 must stay empty.
        static_cast<QDialog*>(webcam)->reject();
    });
    controle<QPushButton>("btnWebCan")->click();
    EXPECT_FALSE(controle<platform::widgets::TImage>("Image1")->HasPicture());
    // Taken again with OK and no new frame: the kept picture is used.
    whenModal([](QWidget* webcam) { botao(webcam, "BitBtn1")->click(); });
    controle<QPushButton>("btnWebCan")->click();
    ASSERT_TRUE(controle<platform::widgets::TImage>("Image1")->HasPicture());
    EXPECT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().pixel(0, 0), primeiro);
}

TEST_F(WebCamTest, WithoutACameraTheOperatorIsToldAndAnEmptyPictureMakesAnEmptySource) {
    // Replaces the default source with one that reports no camera, so the camera command only
    // warns and Iniciar is never called.
    camera(false, 1);
    whenModal([](QWidget* webcam) {
        webcam->findChild<QAction*>(QStringLiteral("actCamera"))->trigger();
        botao(webcam, "BitBtn1")->click();
    });
    controle<QPushButton>("btnWebCan")->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
    EXPECT_EQ(messages->entries[0].text, QStringLiteral("Nenhuma câmera foi encontrada."));
    EXPECT_EQ(CameraDeTeste::iniciada, 0);
    EXPECT_FALSE(controle<platform::widgets::TImage>("Image1")->HasPicture());
    EXPECT_TRUE(janela->fObjImagem()->ObjTratarImg()->Fonte().Empty());
}

TEST_F(WebCamTest, APictureFileLoadedIntoTheControlIsUsedLikeAFrame) {
    // Fully opaque blue, so the pixel compares equal to qRgb(0, 0, 255), whose alpha is also 255.
    QImage png(50, 40, QImage::Format_ARGB32);
    png.fill(qRgba(0, 0, 255, 255));
    const QString caminho = exe.file("foto.png");
    ASSERT_TRUE(png.save(caminho, "PNG"));
    whenModal([caminho](QWidget* webcam) {
        // Loading straight into the dialog's image control bypasses the camera entirely.
        static_cast<TfrWebCam*>(webcam)->cxImage1->LoadFromFile(caminho);
        botao(webcam, "BitBtn1")->click();
    });
    controle<QPushButton>("btnWebCan")->click();
    ASSERT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().size(), QSize(50, 40));
    EXPECT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().pixel(3, 3), qRgb(0, 0, 255));
    // Saving the control's picture writes a file that opens again.
    frWebCam->cxImage1->SaveToFile(exe.file("copia.jpg"));
    TImagemEditavel outra;
    outra.LoadFromFile(exe.file("copia.jpg"));
    EXPECT_EQ(outra.Picture().size(), QSize(50, 40));
    // Loading a file that does not exist throws EInvalidGraphic.
    EXPECT_THROW(outra.LoadFromFile(exe.file("nao-existe.png")), platform::imaging::EInvalidGraphic);
}
