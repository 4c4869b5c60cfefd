// Saves pictures as one workstation would, for the test that runs two at once against one server.
//   salva_imagens DATABASE COUNT PREFIX
// Picture i carries the description PREFIX-i and the bytes pictureBytes(PREFIX-i). Prints the IDs.
#include "images/Imagens.Controller.Dao.h"

#include "PictureBytes.h"
#include "Workstation.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4)
        return 2;
    Workstation estacao;
    if (!estacao.connectLocal(QString::fromLocal8Bit(argv[1])))
        return 3;
    const int quantos = QString::fromLatin1(argv[2]).toInt();
    const QString prefixo = QString::fromLocal8Bit(argv[3]);
    TImagensDao dao;
    for (int i = 0; i < quantos; ++i) {
        const QString nome = QStringLiteral("%1-%2").arg(prefixo).arg(i);
        dao.Setcodigo(prefixo.left(10));
        dao.Setdescricao(nome);
        dao.Settipo(QStringLiteral("NM"));
        dao.Setsist(QStringLiteral("PR"));
        dao.Setimg(pictureBytes(nome));
        if (!dao.fCadastrar()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(nome), qPrintable(dao.UltimoErro()));
            return 4;
        }
        std::printf("%d\n", dao.id());
    }
    std::fflush(stdout);
    return 0;
}
