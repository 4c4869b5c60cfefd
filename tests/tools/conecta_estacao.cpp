// Opens the connection as one workstation starting up would, for the test that starts several at once on a
// database whose adjustments are pending. Says "pronto" once it is ready, then reads one database name a line
// from its standard input; for each it creates the modules, connects in local mode, answers one line ("ok", or
// "falha" and the reason) and lets the modules go. The line on standard input is the starting signal: every
// workstation waits on its own pipe until the test writes to all of them.
//   conecta_estacao
#include "Workstation.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("pronto\n");
    std::fflush(stdout);
    std::string linha;
    while (std::getline(std::cin, linha)) {
        const QString banco = QString::fromLocal8Bit(linha.c_str()).trimmed();
        if (banco.isEmpty())
            break;
        Workstation estacao;
        if (estacao.connectLocal(banco))
            std::printf("ok\n");
        else
            std::printf("falha: %s\n", qUtf8Printable(DmConexao->MotivoFalha.simplified()));
        std::fflush(stdout);
    }
    return 0;
}
