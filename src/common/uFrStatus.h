#pragma once

#include "platform/core/StatusWindow.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;

// The "Aguarde..." window of the long routines: a line of text over a gauge with its percentage.
class TfrStatus : public QDialog, public platform::StatusWindow {
    Q_OBJECT
public:
    explicit TfrStatus(QWidget* parent = nullptr);
    ~TfrStatus() override;

    QLabel* lblTexto = nullptr;
    QProgressBar* ggBar = nullptr;

    // Shows the window centred on the desktop, in front of the others, and lets it paint.
    void Abrir();

    void SetText(const QString& text) override;
    void SetRange(int max) override;
    void Step(int n = 1) override;
    void Close() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Processes what is pending so the window repaints while the routine runs.
    void Atualiza();
    void Solta();

    // The window frStatus pointed at before this one opened, given back when this one closes.
    QPointer<TfrStatus> m_anterior;
};

// The status window open now; null when there is none.
extern TfrStatus* frStatus;

// The factory the program installs for platform::openStatusWindow: a new TfrStatus, already open.
std::unique_ptr<platform::StatusWindow> AbreFrStatus();
