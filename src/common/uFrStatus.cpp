#include "common/uFrStatus.h"

#include <QApplication>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

TfrStatus* frStatus = nullptr;

TfrStatus::TfrStatus(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frStatus"));
    setWindowTitle(QStringLiteral("Status"));
    // A dialog border that cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(417, 81);

    lblTexto = new QLabel(QStringLiteral("Aguarde..."), this);
    lblTexto->setObjectName(QStringLiteral("lblTexto"));
    lblTexto->move(8, 8);
    lblTexto->adjustSize();

    ggBar = new QProgressBar(this);
    ggBar->setObjectName(QStringLiteral("ggBar"));
    ggBar->setGeometry(8, 30, 403, 33);
    ggBar->setRange(0, 100);
    ggBar->setValue(0);
    ggBar->setTextVisible(true);
    ggBar->setFormat(QStringLiteral("%p%"));
    ggBar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #808080; background-color: #FFFFFF; "
                                        "text-align: center; } "
                                        "QProgressBar::chunk { background-color: #87CEEB; }"));

    // Centred on the desktop.
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(tela->availableGeometry().center());
        move(r.topLeft());
    }
}

TfrStatus::~TfrStatus() {
    Solta();
}

void TfrStatus::Abrir() {
    show();
    raise();
    activateWindow();
    Atualiza();
}

void TfrStatus::SetText(const QString& text) {
    lblTexto->setText(text);
    lblTexto->adjustSize();
    Atualiza();
}

void TfrStatus::SetRange(int max) {
    // Nothing to count still draws an empty gauge at 0%, not the bar's busy animation.
    ggBar->setRange(0, std::max(max, 1));
    ggBar->setValue(0);
    Atualiza();
}

void TfrStatus::Step(int n) {
    ggBar->setValue(std::clamp(ggBar->value() + n, ggBar->minimum(), ggBar->maximum()));
    Atualiza();
}

void TfrStatus::Close() {
    close();
}

void TfrStatus::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (frStatus != this) {
        m_anterior = frStatus;
        frStatus = this;
    }
}

void TfrStatus::hideEvent(QHideEvent* event) {
    // Minimising hides the window without closing it.
    if (!event->spontaneous())
        Solta();
    QDialog::hideEvent(event);
}

void TfrStatus::Atualiza() {
    if (isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrStatus::Solta() {
    if (frStatus == this)
        frStatus = m_anterior && m_anterior->isVisible() ? m_anterior.data() : nullptr;
    m_anterior = nullptr;
}

std::unique_ptr<platform::StatusWindow> AbreFrStatus() {
    auto janela = std::make_unique<TfrStatus>();
    janela->Abrir();
    return janela;
}
