// Operations killed at random moments: a cut-out saved, a folder of photos imported, the CEST table loaded, a
// grouped invoice made, a product group's prices increased. Each runs once to its end in a child process on
// the loopback server, which measures how long it takes and what it stores; then it runs again ROUNDS times
// (20 unless given) on a fresh copy of the same database and is killed (SIGKILL) after a random delay within
// that duration. After every kill the database must validate clean (gfix -v -full) and hold the operation's
// rows as before it or as after it, nothing in between; a folder import stores its pictures one by one, so
// there each picture is stored whole or absent.
//   soak_interrupcoes [ROUNDS]        SOAK_SEED=n repeats a run's delays
// Prints one line per operation and exits 1 when any kill left a fault.
#include "SoakSupport.h"

#include "platform/imaging/JpegImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

struct Operacao {
    const char* nome;
    QStringList consultas; // what the operation stores, read back in a fixed order
    bool porLinha;         // stores row by row: each row whole or absent, instead of all or nothing
};

const Operacao Operacoes[] = {
    {"recorte", {QStringLiteral("select ID, CODIGO, DESCRICAO, TIPO, SIST, IMG from IMG order by ID")}, false},
    {"pasta", {QStringLiteral("select ID, CODIGO, DESCRICAO, TIPO, SIST, IMG from IMG order by ID")}, true},
    {"cest", {QStringLiteral("select CEST, NCM, DESCRICAO from TAB_CEST order by CEST")}, false},
    {"nota",
     {QStringLiteral("select NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA, CODCAD, NOME from NOTAS order by NR_INTEG"),
      QStringLiteral("select NR_INTEG, NR_ITENSNF, ITEM, COD_PRO, QTDE, PC_UNIT, PC_TOTAL from ITENS_NF order by "
                     "NR_ITENSNF"),
      QStringLiteral("select NR_INTEG, NR_PEDIDO, TIPO_NF, NR_NOTA, DT_NOTA from PEDIDO order by NR_INTEG"),
      QStringLiteral("select NR_NOTA, NR_PEDIDO, NR_INTEG from NOTASAUX order by NR_NOTA, NR_PEDIDO")},
     false},
    {"preco", {QStringLiteral("select ID, COD_PRO, PRECO from FABRICANTES order by ID")}, false},
};

constexpr int ProdutosDoGrupo = 3000;
constexpr int Pedidos = 6;
constexpr int LinhasPorPedido = 10;
constexpr int Fotos = 12;

QStringList retrato(soak::Consulta& c, const Operacao& op) {
    QStringList linhas;
    for (int i = 0; i < op.consultas.size(); ++i) {
        linhas << QStringLiteral("-- %1").arg(i);
        linhas += c.linhas(op.consultas[i]);
    }
    return linhas;
}

// The data every operation works on, over the demo data: a product group of 3,000 products with one
// manufacturer price each, six orders of customer 1 of 10 lines each, twelve photos of products, a CEST sheet
// of 6,000 rows.
void prepara(const QString& banco, const QString& pasta) {
    soak::Consulta c(banco);
    QSqlDatabase db = c.db();
    db.transaction();
    QSqlQuery q(db);
    auto exec = [&q](const QVariantList& valores) { soak::executaComValores(q, valores); };
    q.prepare(QStringLiteral("insert into GRUPOPROD (ID, CODIGO, NOME, TIPO) values (9000, '900', 'GRUPO REAJUSTE', "
                             "'GP')"));
    exec({});
    q.prepare(QStringLiteral("insert into PRODUTO (ID, CODIGO, DESCRICAO, COD_GRUPO, TIPO_PROD, UNIDADE, ATIVO) "
                             "values (?, ?, ?, '900', 'PR', 'UN', 'S')"));
    for (int i = 1; i <= ProdutosDoGrupo; ++i)
        exec({100000 + i, QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("PRODUTO %1").arg(i)});
    q.prepare(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, NOME_PRO, MARCA, PRECO) values (?, ?, ?, "
                             "'MARCA', ?)"));
    for (int i = 1; i <= ProdutosDoGrupo; ++i)
        exec({100000 + i, QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("PRODUTO %1").arg(i),
              QString::number(double((i * 7919) % 99991 + 1) / 100.0, 'f', 2)});
    q.prepare(QStringLiteral("insert into PEDIDO (NR_INTEG, NR_PEDIDO, COD_CLI, DATA_EMI, CFOP, FORMULARIO, TIPO_NF) "
                             "values (?, ?, 1, ?, '5102', 'PEDIDO', 'PD')"));
    for (int p = 1; p <= Pedidos; ++p)
        exec({QStringLiteral("%1").arg(8000 + p, 10, 10, QLatin1Char('0')), QString::number(8000 + p),
              QDate(2026, 12, p)});
    q.prepare(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, ITEM, COD_PRO, QTDE, PC_TOTAL, CFOP) values (?, ?, "
                             "?, ?, ?, ?, '5102')"));
    for (int p = 1; p <= Pedidos; ++p)
        for (int l = 1; l <= LinhasPorPedido; ++l) {
            // Each order's lines name products of their own, and the first line of each the same product.
            const int produto = l == 1 ? 1 : (p - 1) * LinhasPorPedido + l;
            exec({80000 + p * 100 + l, QStringLiteral("%1").arg(8000 + p, 10, 10, QLatin1Char('0')), l,
                  QStringLiteral("S%1").arg(produto, 5, 10, QLatin1Char('0')), 1 + (p + l) % 7,
                  QString::number(2.5 * (1 + (p + l) % 7) + l * 0.01, 'f', 2)});
        }
    db.commit();

    QDir().mkpath(pasta + QStringLiteral("/fotos"));
    for (int i = 1; i <= Fotos; ++i) {
        const QImage foto = soak::figura(1600, 1200, quint32(i));
        QFile f(pasta + QStringLiteral("/fotos/%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            soak::falha(QStringLiteral("cannot write %1").arg(f.fileName()));
        f.write(platform::imaging::encodeJpeg(foto.constBits(), foto.width(), foto.height(), foto.bytesPerLine(), 92));
    }
    soak::planilhaCest(pasta + QStringLiteral("/cest.xlsx"), 6000);
}

struct Filho {
    QProcess processo;
    QElapsedTimer relogio; // from "inicio"
};

// Starts the operation and waits until it says it begins.
void inicia(Filho& f, const QString& operacao, const QString& banco, const QString& pasta) {
    f.processo.setProcessChannelMode(QProcess::SeparateChannels);
    f.processo.start(QStringLiteral(PIXADRO_SOAK_OPERACAO), {operacao, banco, pasta});
    QByteArray lido;
    while (!lido.contains("inicio\n")) {
        if (!f.processo.waitForReadyRead(120000))
            soak::falha(QStringLiteral("%1 did not begin:\n%2")
                            .arg(operacao, QString::fromLocal8Bit(f.processo.readAllStandardError())));
        lido += f.processo.readAllStandardOutput();
    }
    f.relogio.start();
}

void copia(const QString& de, const QString& para) {
    QFile::remove(para);
    if (!QFile::copy(de, para))
        soak::falha(QStringLiteral("cannot copy %1 to %2").arg(de, para));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rodadas = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20;
    const QByteArray sementeEnv = qgetenv("SOAK_SEED");
    const quint64 semente = sementeEnv.isEmpty() ? quint64(std::chrono::system_clock::now().time_since_epoch().count())
                                                 : sementeEnv.toULongLong();
    std::mt19937_64 sorteio(semente);
    QElapsedTimer total;
    total.start();

    QTemporaryDir dir;
    const QString pasta = dir.path();
    soak::Servidor servidor(dir.filePath(QStringLiteral("servidor")));
    const QString base = dir.filePath(QStringLiteral("base.fdb"));
    soak::criaBanco(base, false);
    prepara(servidor.banco(base), pasta);
    {
        Filho f;
        inicia(f, QStringLiteral("preparar"), servidor.banco(base), pasta);
        f.processo.waitForFinished(60000);
        if (f.processo.exitCode() != 0)
            soak::falha(
                QStringLiteral("preparing failed:\n%1").arg(QString::fromLocal8Bit(f.processo.readAllStandardError())));
    }
    if (!soak::esperaSemConexoes(servidor.banco(base), 30))
        soak::falha(QStringLiteral("the base database stays in use"));
    std::printf("kills at random moments, %d per operation (seed %llu)\n", rodadas, (unsigned long long)semente);
    std::printf("%-8s %9s %6s %10s %5s %5s %8s %6s\n", "op", "duration", "kills", "validated", "none", "all", "partial",
                "faults");
    std::fflush(stdout);

    bool falhou = false;
    const QString rodada = dir.filePath(QStringLiteral("rodada.fdb"));
    for (const Operacao& op : Operacoes) {
        const QString nome = QString::fromLatin1(op.nome);
        // The uninterrupted run: how long, and what it stores.
        copia(base, rodada);
        QStringList antes, depois;
        {
            soak::Consulta c(servidor.banco(rodada));
            antes = retrato(c, op);
        }
        qint64 duracao = 0;
        {
            Filho f;
            inicia(f, nome, servidor.banco(rodada), pasta);
            // Until it says it is done: closing down afterwards is no part of the operation.
            QByteArray lido;
            while (!lido.contains("fim\n") && f.processo.waitForReadyRead(600000))
                lido += f.processo.readAllStandardOutput();
            duracao = f.relogio.elapsed();
            if (!f.processo.waitForFinished(60000) || f.processo.exitCode() != 0)
                soak::falha(QStringLiteral("%1 failed:\n%2")
                                .arg(nome, QString::fromLocal8Bit(f.processo.readAllStandardError())));
        }
        {
            soak::Consulta c(servidor.banco(rodada));
            depois = retrato(c, op);
        }
        if (depois == antes)
            soak::falha(QStringLiteral("%1 stored nothing").arg(nome));
        const QSet<QString> linhasAntes(antes.begin(), antes.end());
        const QSet<QString> linhasDepois(depois.begin(), depois.end());

        int validadas = 0, nenhum = 0, tudo = 0, parcial = 0, faltas = 0;
        for (int r = 1; r <= rodadas; ++r) {
            copia(base, rodada);
            Filho f;
            inicia(f, nome, servidor.banco(rodada), pasta);
            const qint64 espera = std::uniform_int_distribution<qint64>(0, duracao)(sorteio);
            f.processo.waitForFinished(int(espera)); // returns early when the operation ends first
            f.processo.kill();
            f.processo.waitForFinished(30000);
            QString saida;
            bool ok = soak::esperaSemConexoes(servidor.banco(rodada), 60);
            if (!ok)
                saida = QStringLiteral("the killed process's attachment stayed");
            else
                ok = soak::valida(servidor.banco(rodada), &saida);
            if (ok)
                ++validadas;
            else
                std::printf("  %s round %d (%lld ms): validation: %s\n", op.nome, r, (long long)espera,
                            qPrintable(saida.trimmed()));
            QStringList agora;
            {
                soak::Consulta c(servidor.banco(rodada));
                agora = retrato(c, op);
            }
            if (agora == antes) {
                ++nenhum;
            } else if (agora == depois) {
                ++tudo;
            } else {
                // Only a row-by-row operation may stop between rows: then every row it left is one of the
                // finished run's, and every row there before is still there.
                const QSet<QString> linhas(agora.begin(), agora.end());
                const bool inteiras = op.porLinha && linhas.contains(linhasAntes) && linhasDepois.contains(linhas);
                if (inteiras) {
                    ++parcial;
                } else {
                    ok = false;
                    QStringList estranhas;
                    for (const QString& l : agora)
                        if (!linhasDepois.contains(l) && !linhasAntes.contains(l))
                            estranhas << l.left(200);
                    std::printf("  %s round %d (%lld ms): %lld rows, neither before (%lld) nor after (%lld); "
                                "unknown rows: %s\n",
                                op.nome, r, (long long)espera, (long long)agora.size(), (long long)antes.size(),
                                (long long)depois.size(), qPrintable(estranhas.mid(0, 5).join(QStringLiteral("; "))));
                }
            }
            if (!ok)
                ++faltas;
            std::fflush(stdout);
        }
        falhou = falhou || faltas > 0;
        std::printf("%-8s %6lld ms %6d %10d %5d %5d %8d %6d\n", op.nome, (long long)duracao, rodadas, validadas, nenhum,
                    tudo, parcial, faltas);
        std::fflush(stdout);
    }
    QFile::remove(rodada);
    std::printf("kill runs: %s in %.1f min\n", falhou ? "FAILED" : "passed", total.elapsed() / 60000.0);
    return falhou ? 1 : 0;
}
