#include "images/uCamera.h"

#include "platform/core/MessageService.h"
#include "platform/imaging/JpegImage.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QBuffer>
#include <QCamera>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

TfrWebCam* frWebCam = nullptr;

namespace {

std::function<std::unique_ptr<TFonteQuadros>()>& fabricaTeste() {
    static std::function<std::unique_ptr<TFonteQuadros>()> fabrica;
    return fabrica;
}

// This machine's default camera through Qt Multimedia.
class FonteCamera final : public TFonteQuadros {
public:
    explicit FonteCamera(const QCameraDevice& device) : m_device(device) {}

    bool Disponivel() const override { return !m_device.isNull(); }

    void Iniciar() override {
        if (m_camera)
            return;
        m_camera = std::make_unique<QCamera>(m_device);
        m_sink = std::make_unique<QVideoSink>();
        m_session.setCamera(m_camera.get());
        m_session.setVideoSink(m_sink.get());
        connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            QImage image = frame.toImage();
            if (!image.isNull())
                emit quadro(image);
        });
        connect(m_camera.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString& texto) { emit falha(texto); });
        m_camera->start();
    }

    void Parar() override {
        if (!m_camera)
            return;
        m_camera->stop();
        m_session.setCamera(nullptr);
        m_session.setVideoSink(nullptr);
        m_camera.reset();
        m_sink.reset();
    }

    ~FonteCamera() override { Parar(); }

private:
    QCameraDevice m_device;
    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
};

std::unique_ptr<TFonteQuadros> novaFonte() {
    if (fabricaTeste())
        return fabricaTeste()();
    return criarFonteCamera();
}

} // namespace

std::unique_ptr<TFonteQuadros> criarFonteCamera() {
    return std::make_unique<FonteCamera>(QMediaDevices::defaultVideoInput());
}

void setFonteQuadrosForTesting(std::function<std::unique_ptr<TFonteQuadros>()> fabrica) {
    fabricaTeste() = std::move(fabrica);
}

// ---- the camera dialog -----------------------------------------------------------

TCameraDialog::TCameraDialog(std::unique_ptr<TFonteQuadros> fonte, QWidget* parent)
    : QDialog(parent), m_fonte(std::move(fonte)) {
    setObjectName(QStringLiteral("CameraDialog"));
    setWindowTitle(QStringLiteral("Camera Dialog"));
    resize(680, 560);
    auto* v = new QVBoxLayout(this);
    m_preview = new platform::widgets::TImage(this);
    m_preview->setObjectName(QStringLiteral("imgPreview"));
    m_preview->Center = true;
    m_preview->Proportional = true;
    m_preview->setMinimumSize(320, 240);
    m_preview->setAttribute(Qt::WA_StyledBackground);
    m_preview->setStyleSheet(QStringLiteral("background: black;"));
    v->addWidget(m_preview, 1);
    m_aviso = new QLabel(this);
    m_aviso->setObjectName(QStringLiteral("lblAviso"));
    m_aviso->setWordWrap(true);
    v->addWidget(m_aviso);
    auto* h = new QHBoxLayout;
    auto* snapshot = new QPushButton(QStringLiteral("Snapshot"), this);
    snapshot->setObjectName(QStringLiteral("btnSnapshot"));
    h->addWidget(snapshot);
    h->addStretch(1);
    m_assign = new QPushButton(QStringLiteral("Assign"), this);
    m_assign->setObjectName(QStringLiteral("btnAssign"));
    m_assign->setEnabled(false);
    m_assign->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    h->addWidget(m_assign);
    h->addWidget(cancel);
    v->addLayout(h);

    connect(snapshot, &QPushButton::clicked, this, [this] {
        if (m_atual.isNull())
            return;
        m_congelado = !m_congelado;
    });
    connect(m_assign, &QPushButton::clicked, this, [this] {
        m_quadro = m_atual;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (m_fonte) {
        connect(m_fonte.get(), &TFonteQuadros::quadro, this, &TCameraDialog::mostrar);
        connect(m_fonte.get(), &TFonteQuadros::falha, this,
                [this](const QString& texto) { m_aviso->setText(QStringLiteral("Falha na câmera: ") + texto); });
    }
}

TCameraDialog::~TCameraDialog() {
    if (m_fonte)
        m_fonte->Parar();
}

void TCameraDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_fonte)
        m_fonte->Iniciar();
}

void TCameraDialog::done(int result) {
    if (m_fonte)
        m_fonte->Parar();
    QDialog::done(result);
}

void TCameraDialog::mostrar(const QImage& frame) {
    if (m_congelado || frame.isNull())
        return;
    m_atual = frame.convertToFormat(QImage::Format_RGB32);
    m_preview->SetPicture(m_atual);
    m_assign->setEnabled(true);
}

// ---- the image control -----------------------------------------------------------

TImagemEditavel::TImagemEditavel(QWidget* parent) : platform::widgets::TImage(parent) {
    Center = true;
    Proportional = true;
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto acao = [this](const char* nome, const QString& texto, const QKeySequence& atalho, auto metodo) {
        auto* a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        a->setShortcut(atalho);
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, platform::widgets::Guarded(this, metodo));
        addAction(a);
        return a;
    };
    acao("actCut", QStringLiteral("Cu&t"), QKeySequence::Cut, &TImagemEditavel::CutToClipboard);
    acao("actCopy", QStringLiteral("&Copy"), QKeySequence::Copy, &TImagemEditavel::CopyToClipboard);
    acao("actPaste", QStringLiteral("&Paste"), QKeySequence::Paste, &TImagemEditavel::PasteFromClipboard);
    acao("actDelete", QStringLiteral("&Delete"), QKeySequence::Delete, &TImagemEditavel::Clear);
    auto* sep = new QAction(this);
    sep->setSeparator(true);
    addAction(sep);
    acao("actLoad", QStringLiteral("&Load..."), QKeySequence(), &TImagemEditavel::load);
    acao("actSave", QStringLiteral("&Save As..."), QKeySequence(), &TImagemEditavel::save);
    auto* sep2 = new QAction(this);
    sep2->setSeparator(true);
    addAction(sep2);
    acao("actCamera", QStringLiteral("Assign From Ca&mera..."), QKeySequence(), &TImagemEditavel::AssignFromCamera);
    setFocusPolicy(Qt::StrongFocus);
}

void TImagemEditavel::CutToClipboard() {
    CopyToClipboard();
    Clear();
}

void TImagemEditavel::CopyToClipboard() {
    if (HasPicture())
        QApplication::clipboard()->setImage(Picture());
}

void TImagemEditavel::PasteFromClipboard() {
    const QImage image = QApplication::clipboard()->image();
    if (!image.isNull())
        SetPicture(image.convertToFormat(QImage::Format_RGB32));
}

void TImagemEditavel::Clear() {
    ClearPicture();
}

void TImagemEditavel::LoadFromFile(const QString& path) {
    const QByteArray bytes = platform::imaging::readPictureFile(path, false);
    QImage image;
    try {
        image = platform::imaging::loadPicture(bytes);
    } catch (const platform::imaging::EInvalidGraphic& e) {
        throw platform::imaging::EInvalidGraphic(
            QStringLiteral("O arquivo \"%1\" não pôde ser aberto: %2").arg(path, e.Message()));
    }
    SetPicture(image, platform::imaging::isJpeg(bytes) && platform::imaging::exifOrientation(bytes) == 1
                          ? bytes
                          : QByteArray());
}

void TImagemEditavel::SaveToFile(const QString& path) const {
    if (!HasPicture())
        throw platform::imaging::EInvalidGraphic(QStringLiteral("Não há imagem para salvar."));
    // The bytes are made before the file is touched, so a failure leaves it as it was.
    const QByteArray ext = QFileInfo(path).suffix().toLower().toLatin1();
    QByteArray bytes;
    if (ext == "jpg" || ext == "jpeg" || ext.isEmpty()) {
        platform::imaging::TJPEGImage jpeg;
        if (PictureData().isEmpty())
            jpeg.Assign(Picture());
        else
            jpeg.Assign(Picture(), PictureData());
        bytes = jpeg.SaveToBytes();
    } else {
        if (!QImageWriter::supportedImageFormats().contains(ext))
            throw platform::imaging::EInvalidGraphic(
                QStringLiteral("O formato \"%1\" não é suportado; use JPG, PNG ou BMP.").arg(QString::fromLatin1(ext)));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, ext);
        if (!writer.write(Picture()))
            throw platform::imaging::EInvalidGraphic(
                QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, writer.errorString()));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw platform::imaging::EInvalidGraphic(
            QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, file.errorString()));
}

void TImagemEditavel::load() {
    QFileDialog dialogo(window(), QStringLiteral("Abrir imagem"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setNameFilter(QStringLiteral("Imagens (*.jpg *.jpeg *.png *.bmp *.gif);;Todos os arquivos (*)"));
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
        LoadFromFile(dialogo.selectedFiles().first());
}

void TImagemEditavel::save() {
    QFileDialog dialogo(window(), QStringLiteral("Salvar imagem"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setNameFilter(QStringLiteral("JPG (*.jpg *.jpeg);;PNG (*.png);;Bitmap (*.bmp)"));
    dialogo.setDefaultSuffix(QStringLiteral("jpg"));
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
        SaveToFile(dialogo.selectedFiles().first());
}

void TImagemEditavel::AssignFromCamera() {
    std::unique_ptr<TFonteQuadros> fonte = novaFonte();
    if (!fonte || !fonte->Disponivel()) {
        platform::messages().Msg(platform::MsgStyle::Warning, QStringLiteral("Nenhuma câmera foi encontrada."));
        return;
    }
    TCameraDialog dialogo(std::move(fonte), window());
    if (dialogo.exec() == QDialog::Accepted && !dialogo.Quadro().isNull())
        SetPicture(dialogo.Quadro());
}

// ---- the webcam window -----------------------------------------------------------

TfrWebCam::TfrWebCam(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frWebCam"));
    setWindowTitle(QStringLiteral("Utilizar WebCam"));
    resize(562, 323);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    cxImage1 = new TImagemEditavel(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setAttribute(Qt::WA_StyledBackground);
    cxImage1->setStyleSheet(QStringLiteral("#cxImage1 { background: white; border: 1px solid #A0A0A0; }"));
    cxImage1->setToolTip(QStringLiteral("Clique com o botão direito para capturar da câmera ou abrir uma imagem."));
    v->addWidget(cxImage1, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Utilzar Imagem"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedHeight(25);
    v->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}
