// The floor of a Qt Widgets program's start: one empty window, shown.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow janela;
    janela.setWindowTitle(QStringLiteral("Janela vazia"));
    janela.resize(800, 600);
    janela.show();
    return app.exec();
}
