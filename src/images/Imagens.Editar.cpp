#include "images/Imagens.Editar.h"

#include "images/Imagens.Importacao.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/PictureTools.h"
#include "platform/widgets/Image.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>

#include <cmath>
#include <cstdlib>

namespace {

std::unique_ptr<QFileDialog> criarDialogo(QFileDialog::AcceptMode modo) {
    auto dialogo = std::make_unique<QFileDialog>();
    dialogo->setAcceptMode(modo);
    dialogo->setFileMode(modo == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialogo->setOption(QFileDialog::DontUseNativeDialog);
    dialogo->setWindowModality(Qt::ApplicationModal);
    return dialogo;
}

} // namespace

TImagesnEditar::TImagesnEditar() : SavePictureDialog1(criarDialogo(QFileDialog::AcceptSave)) {}

TImagesnEditar::~TImagesnEditar() = default;

TImagensDao::Editor TImagesnEditar::Criar() {
    return TImagensDao::Editor(new TImagesnEditar, [](TImagesnEditar* editor) { delete editor; });
}

void TImagesnEditar::pLimparRecorte() {
    FRecorte.clear();
    if (FimageCopia)
        FimageCopia->ClearPicture();
}

void TImagesnEditar::Execute() {
    if (!FimagemPrincipal)
        return;
    FimagemPrincipal->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        pImagemMouseDown(b, s, x, y);
    };
    FimagemPrincipal->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) { pImagemMouseMove(s, x, y); };
    FimagemPrincipal->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        pImagemMouseUp(b, s, x, y);
    };
    FimagemPrincipal->OnClick = [this] { pImagemClick(); };
}

void TImagesnEditar::pAbrirImagem() {
    // A fresh dialog each time, gone once it closes: a dialog kept between uses keeps its completion
    // list, which could stay open over the picture after the dialog closed and eat the next click.
    OpenPictureDialog1 = criarDialogo(QFileDialog::AcceptOpen);
    if (!FUltimaPasta.isEmpty())
        OpenPictureDialog1->setDirectory(FUltimaPasta);
    OpenPictureDialog1->setNameFilter(QStringLiteral("JPG (*.jpeg *.jpg)"));
    const bool aceito = OpenPictureDialog1->exec() == QDialog::Accepted;
    const QStringList arquivos = OpenPictureDialog1->selectedFiles();
    FUltimaPasta = OpenPictureDialog1->directory().absolutePath();
    for (QCompleter* completar : OpenPictureDialog1->findChildren<QCompleter*>())
        if (completar->popup())
            completar->popup()->hide();
    OpenPictureDialog1.reset();
    if (!aceito || arquivos.isEmpty())
        return;
    pCarregarArquivo(arquivos.first());
}

void TImagesnEditar::pCarregarArquivo(const QString& vCaminho) {
    platform::imaging::TJPEGImage nova;
    nova.LoadFromFile(vCaminho);
    jpg_tmp = std::move(nova);
    draw_res();
}

void TImagesnEditar::pAtribuirImagem(const QImage& vBitmap) {
    jpg_tmp.Assign(vBitmap);
    if (FimagemPrincipal) {
        FimagemPrincipal->SetPicture(jpg_tmp.Bitmap());
        FimagemPrincipal->SetOutline(std::nullopt);
    }
}

void TImagesnEditar::draw_res() {
    if (!FimagemPrincipal)
        return;
    // The source is handed over once; the outline is an overlay over it.
    if (FimagemPrincipal->Picture().cacheKey() != jpg_tmp.Bitmap().cacheKey() ||
        FimagemPrincipal->HasPicture() != !jpg_tmp.Empty())
        FimagemPrincipal->SetPicture(jpg_tmp.Bitmap());
    FimagemPrincipal->SetOutline(Selecao());
}

QRect TImagesnEditar::Selecao() const {
    return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)), QSize(std::abs(x0 - x1), std::abs(y0 - y1)));
}

void TImagesnEditar::SetProporcao(double vLarguraPorAltura) {
    FProporcao = vLarguraPorAltura > 0 ? vLarguraPorAltura : 0;
}

void TImagesnEditar::SetAjustarSelecao(bool vAjustar) {
    FAjustar = vAjustar;
    if (FimagemPrincipal)
        FimagemPrincipal->OutlineHandles = vAjustar;
    draw_res();
}

void TImagesnEditar::pMoverSelecao(int dx, int dy) {
    const QRect r = Selecao().translated(dx, dy);
    if (r.isEmpty() || jpg_tmp.Empty())
        return;
    x0 = r.left();
    y0 = r.top();
    x1 = r.left() + r.width();
    y1 = r.top() + r.height();
    pCopiarImagem();
}

void TImagesnEditar::pImagemMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
    isMouseDown = true;
    FMovendo = false;
    const QRect r = Selecao();
    if (FAjustar && !r.isEmpty()) {
        // A corner within a few pixels of the screen, whatever the zoom.
        const double zoom = FimagemPrincipal ? FimagemPrincipal->Zoom() : 1.0;
        const int perto = std::max(3, int(std::ceil(6 / zoom)));
        const QPoint cantos[] = {r.topLeft(), QPoint(r.left() + r.width(), r.top()),
                                 QPoint(r.left(), r.top() + r.height()),
                                 QPoint(r.left() + r.width(), r.top() + r.height())};
        for (int i = 0; i < 4; ++i)
            if (std::abs(X - cantos[i].x()) <= perto && std::abs(Y - cantos[i].y()) <= perto) {
                // Resizing is dragging again from the opposite corner.
                x0 = cantos[3 - i].x();
                y0 = cantos[3 - i].y();
                return;
            }
        if (r.contains(X, Y)) {
            FMovendo = true;
            FInicioMover = QPoint(X, Y);
            FSelecaoAoMover = r;
            return;
        }
    }
    x0 = X;
    y0 = Y;
}

void TImagesnEditar::pImagemMouseMove(Qt::KeyboardModifiers, int X, int Y) {
    if (!isMouseDown)
        return;
    if (FMovendo) {
        const QRect r = FSelecaoAoMover.translated(X - FInicioMover.x(), Y - FInicioMover.y());
        x0 = r.left();
        y0 = r.top();
        X = r.left() + r.width();
        Y = r.top() + r.height();
    } else if (FProporcao > 0) {
        // The longer side follows the pointer; the other keeps the shape.
        int w = X - x0, h = Y - y0;
        const int sw = w < 0 ? -1 : 1, sh = h < 0 ? -1 : 1;
        if (std::abs(w) >= std::abs(h) * FProporcao)
            h = sh * qRound(std::abs(w) / FProporcao);
        else
            w = sw * qRound(std::abs(h) * FProporcao);
        X = x0 + w;
        Y = y0 + h;
    }
    x1 = X;
    y1 = Y;
    if (Flargura)
        Flargura->setText(QString::number(X));
    if (Faltura)
        Faltura->setText(QString::number(Y));
    draw_res();
}

void TImagesnEditar::pImagemMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    isMouseDown = false;
}

void TImagesnEditar::pImagemClick() {
    pCopiarImagem();
}

void TImagesnEditar::pCopiarImagem() {
    SavePictureDialog1->setNameFilter(QStringLiteral("JPG (*.jpg *.jpeg)"));
    const int largura = std::abs(x0 - x1);
    const int altura = std::abs(y0 - y1);
    if (x1 < x0)
        x0 = x1;
    if (y1 < y0)
        y0 = y1;
    const QRect recorte(x0, y0, largura, altura);
    // Unscaled, unless the installation sets a largest side for stored pictures ([IMAGEM] LADO_MAXIMO).
    const int ladoMaximo = TImportacaoPasta::LadoMaximoConfigurado();
    platform::imaging::TJPEGImage copia;
    if (ladoMaximo > 0 && std::max(largura, altura) > ladoMaximo) {
        const QImage reduzido =
            platform::imaging::reduceToLargestSide(platform::imaging::copyRect(jpg_tmp.Bitmap(), recorte), ladoMaximo);
        copia = platform::imaging::cropToJpeg(reduzido, reduzido.rect(), 90);
    } else {
        copia = platform::imaging::cropToJpeg(jpg_tmp.Bitmap(), recorte, 90);
    }
    // The outline shows what was copied, also after a click that copied without a drag.
    if (FimagemPrincipal)
        FimagemPrincipal->SetOutline(recorte);
    FRecorte = copia.SaveToBytes();
    if (FimageCopia)
        FimageCopia->SetPicture(copia.Bitmap());
    if (OnCopia)
        OnCopia();
}

void TImagesnEditar::pDecodeImg(TImage*& imagem, const QByteArray& vBase64) {
    const std::optional<QByteArray> bytes = platform::imaging::base64Decode(vBase64);
    if (!bytes)
        throw platform::imaging::EInvalidGraphic(
            QStringLiteral("O texto da imagem armazenada não está em Base64 válido."));
    QImage picture;
    try {
        picture = platform::imaging::loadPicture(*bytes, platform::imaging::Damaged::Accept);
    } catch (const platform::imaging::EInvalidGraphic&) {
        return; // not a picture: the control keeps what it showed
    }
    if (imagem)
        imagem->SetPicture(picture);
}
