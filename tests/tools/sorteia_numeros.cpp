// Draws numbers as one workstation would, for the test that runs several at
// once against one server: prints one number per line.
//   sorteia_numeros DATABASE COUNT controle|procedimento
#include "common/uBiblioteca.h"

#include "Workstation.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    Workstation estacao;
    if (!estacao.connectLocal(QString::fromLocal8Bit(argv[1])))
        return 3;
    const int quantos = QString::fromLatin1(argv[2]).toInt();
    const bool controle = QByteArray(argv[3]) == "controle";
    TGerarCodigos gerador;
    for (int i = 0; i < quantos; ++i) {
        const QString n = controle ? gerador.fCriaNrInteg() : fCriaNrInteg();
        if (n.isEmpty())
            return 4;
        std::printf("%s\n", qPrintable(n));
    }
    std::fflush(stdout);
    return 0;
}
