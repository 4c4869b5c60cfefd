// Makes grouped invoices as one workstation would, for the test that runs two at once against one server.
//   cria_notas DATABASE FOLDER COUNT ORDER CUSTOMER
// FOLDER holds the workstation's config.ini. Each invoice takes order ORDER of customer CUSTOMER (dated in
// December 2026); prints the number of each invoice stored.
#include "registry/uDmCadastro.h"
#include "registry/uDmPesquisa.h"
#include "sales/uDmNota.h"

#include "Workstation.h"
#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6)
        return 2;
    platform::setExecutablePathForTesting(QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("cria_notas")));
    Workstation estacao;
    if (!estacao.connectLocal(QString::fromLocal8Bit(argv[1])))
        return 3;
    const int quantos = QString::fromLatin1(argv[3]).toInt();
    const QString pedido = QString::fromLatin1(argv[4]);
    const QString cliente = QString::fromLatin1(argv[5]);
    auto cadastro = std::make_unique<TdmCadastro>();
    dmCadastro = cadastro.get();
    auto cadastroGeral = std::make_unique<TdmCadastroGeral>();
    dmCadastroGeral = cadastroGeral.get();
    auto searchModule = std::make_unique<TdmPesquisa>();
    dmPesquisa = searchModule.get();
    auto nota = std::make_unique<TdmNota>();
    dmNota = nota.get();
    int resultado = 0;
    for (int i = 0; i < quantos && resultado == 0; ++i) {
        try {
            auto& lista = nota->cdsPesqPedido;
            lista.Close();
            lista.Open();
            if (!lista.Locate(QStringLiteral("NR_PEDIDO"), pedido))
                throw std::runtime_error("order not listed");
            lista.Edit();
            lista.FieldByName(QStringLiteral("IMPORTA")).SetAsString(QStringLiteral("S"));
            lista.Post();
            const QString nrNota = nota->ImportarNotaAgrupada(
                QDateTime(QDate(2026, 12, 1), QTime()), QDateTime(QDate(2026, 12, 31), QTime()),
                QDateTime(QDate(2027, 1, 2), QTime()), cliente, QString(), QStringLiteral("NF - NOTA FISCAL"));
            std::printf("%s\n", qPrintable(nrNota));
            std::fflush(stdout);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "invoice %d: %s\n", i + 1, e.what());
            resultado = 4;
        }
    }
    dmNota = nullptr;
    nota.reset();
    dmPesquisa = nullptr;
    searchModule.reset();
    dmCadastroGeral = nullptr;
    cadastroGeral.reset();
    dmCadastro = nullptr;
    cadastro.reset();
    return resultado;
}
