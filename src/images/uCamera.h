#pragma once

#include "platform/widgets/Image.h"

#include <QDialog>
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

// ---- camera frames ---------------------------------------------------------------

// Where the camera dialog's frames come from. The camera of this machine by default; tests give
// frames of their own.
class TFonteQuadros : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether a camera is there to be started.
    virtual bool Disponivel() const = 0;
    virtual void Iniciar() = 0;
    virtual void Parar() = 0;
signals:
    void quadro(const QImage& frame);
    // The camera failed while running; the text says why.
    void falha(const QString& texto);
};

// The camera (Qt Multimedia) that the system reports as default, or nothing when there is none.
std::unique_ptr<TFonteQuadros> criarFonteCamera();

// Replaces the source of frames of the camera dialogs created from now on (tests); an empty
// function puts this machine's camera back.
void setFonteQuadrosForTesting(std::function<std::unique_ptr<TFonteQuadros>()> fabrica);

// ---- the camera dialog -----------------------------------------------------------

// "Camera Dialog": a live preview with "Assign" (takes the frame shown and closes with OK), "Cancel"
// and "Snapshot" (holds the frame shown; pressed again, the preview goes live).
class TCameraDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCameraDialog(std::unique_ptr<TFonteQuadros> fonte, QWidget* parent = nullptr);
    ~TCameraDialog() override;

    // The frame taken by "Assign".
    const QImage& Quadro() const { return m_quadro; }
    bool Congelado() const { return m_congelado; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void mostrar(const QImage& frame);

    std::unique_ptr<TFonteQuadros> m_fonte;
    platform::widgets::TImage* m_preview = nullptr;
    QLabel* m_aviso = nullptr;
    QPushButton* m_assign = nullptr;
    QImage m_atual;
    QImage m_quadro;
    bool m_congelado = false;
};

// ---- the image control with its commands -----------------------------------------

// An image control that offers, in its context menu, to cut, copy, paste, delete, load from a file,
// save to a file and take a picture from the camera ("Assign From Ca&mera...").
class TImagemEditavel : public platform::widgets::TImage {
    Q_OBJECT
public:
    explicit TImagemEditavel(QWidget* parent = nullptr);

    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void Clear();
    // Loads a picture file (JPEG, PNG, BMP, GIF, ...); raises when it is not a picture.
    void LoadFromFile(const QString& path);
    // Saves the picture in the format of the file name's extension (JPEG at quality 90 otherwise).
    void SaveToFile(const QString& path) const;
    // Opens the camera dialog; with no camera says so.
    void AssignFromCamera();

private:
    void load();
    void save();
};

// ---- the webcam window -----------------------------------------------------------

// "Utilizar WebCam": the image control and "Utilzar Imagem", which closes the window with OK.
class TfrWebCam : public QDialog {
    Q_OBJECT
public:
    explicit TfrWebCam(QWidget* parent = nullptr);

    TImagemEditavel* cxImage1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

extern TfrWebCam* frWebCam;
