#pragma once

#include "images/Imagens.Controller.Dao.h"
#include "platform/imaging/JpegImage.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QLabel;

namespace platform::widgets {
class TImage;
}

// Turns a source picture into the picture that is stored. The source is shown at its own size in
// the working image; the operator drags a rectangle over it (a dotted outline follows the pointer) and
// on release over the picture the pixels inside the rectangle are copied, unscaled, into the copy area
// as a new JPEG of quality 90. Also shows a stored Base64 text as a picture.
//
// The editor owns no control: the main window gives it two image controls and two labels. The cut-out
// itself, the bytes that are saved, stays in the editor; the copy area only shows it.
class TImagesnEditar {
public:
    using TImage = platform::widgets::TImage;

    TImagesnEditar();
    ~TImagesnEditar();
    TImagesnEditar(const TImagesnEditar&) = delete;
    TImagesnEditar& operator=(const TImagesnEditar&) = delete;

    // The factory an image store is given by the window that owns it.
    static TImagensDao::Editor Criar();

    TImage* imagemPrincipal() const { return FimagemPrincipal; }
    void SetimagemPrincipal(TImage* value) { FimagemPrincipal = value; }
    TImage* imageCopia() const { return FimageCopia; }
    void SetimageCopia(TImage* value) { FimageCopia = value; }
    QLabel* largura() const { return Flargura; }
    void Setlargura(QLabel* value) { Flargura = value; }
    QLabel* altura() const { return Faltura; }
    void Setaltura(QLabel* value) { Faltura = value; }

    // Attaches the mouse handlers below to the working image, replacing what it had.
    void Execute();
    // Lets the operator choose a JPEG file and loads it as the source.
    void pAbrirImagem();
    // Loads a JPEG file as the source; on failure raises and the source stays as it was.
    void pCarregarArquivo(const QString& vCaminho);
    // Makes a bitmap the source (a webcam frame, a pasted picture) and shows it without an outline.
    void pAtribuirImagem(const QImage& vBitmap);
    // Shows the source with the current selection outline in the working image.
    void draw_res();
    // Copies the selected rectangle into the copy area.
    void pCopiarImagem();
    // Shows in imagem the picture that a Base64 text encodes. A text that is not Base64 raises; bytes
    // that are no picture are ignored and the control keeps what it showed.
    void pDecodeImg(TImage*& imagem, const QByteArray& vBase64);

    void pImagemMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void pImagemMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void pImagemMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void pImagemClick();

    const platform::imaging::TJPEGImage& Fonte() const { return jpg_tmp; }
    // The JPEG file of the last cut-out (quality 90); empty before the first copy and after
    // pLimparRecorte.
    const QByteArray& Recorte() const { return FRecorte; }
    // Forgets the cut-out and empties the copy area.
    void pLimparRecorte();
    // Called after each copy into the copy area.
    std::function<void()> OnCopia;

    // Extras, off by default. A fixed shape for the rectangles dragged (width / height; 0: free). Handles:
    // a press inside the last rectangle moves it and a press on one of its corners resizes it from the
    // opposite corner, instead of starting a new rectangle.
    void SetProporcao(double vLarguraPorAltura);
    double Proporcao() const { return FProporcao; }
    void SetAjustarSelecao(bool vAjustar);
    bool AjustarSelecao() const { return FAjustar; }
    // Moves the last rectangle by (dx, dy) pixels of the picture and copies it again.
    void pMoverSelecao(int dx, int dy);
    // The last rectangle, in the picture's pixels.
    QRect Selecao() const;

    bool isMouseDown = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

private:
    TImage* FimagemPrincipal = nullptr;
    TImage* FimageCopia = nullptr;
    QLabel* Faltura = nullptr;
    QLabel* Flargura = nullptr;
    std::unique_ptr<QFileDialog> SavePictureDialog1;
    // Only while "Abir Imagem" asks for a file.
    std::unique_ptr<QFileDialog> OpenPictureDialog1;
    QString FUltimaPasta;
    platform::imaging::TJPEGImage jpg_tmp;
    QByteArray FRecorte;
    double FProporcao = 0;
    bool FAjustar = false;
    // What a press started: a new rectangle, or moving the last one from where it was.
    bool FMovendo = false;
    QPoint FInicioMover;
    QRect FSelecaoAoMover;
};
