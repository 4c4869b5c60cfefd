#pragma once

#include <QMainWindow>

class QStackedWidget;

// The program's main window. For now it holds the frame: the button column and
// the page area with the welcome page.
class TFrImagensSistema : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrImagensSistema(QWidget* parent = nullptr);

private:
    QStackedWidget* PageControl1 = nullptr;
};

extern TFrImagensSistema* FrImagensSistema;
