// A day of work in one process on the loopback server: 10,000 cut-outs saved as the picture window saves
// them, a search after every 100, 1,000 stored pictures previewed, 1,000 deleted, a 6,000-row CEST sheet
// imported ten times and the losses report built ten times, in ten equal rounds. The first round warms up.
// Prints the resident memory, the open file descriptors and the database attachments at the start, after the
// warm-up and at the end, then validates the database (gfix -v -full). The connection is the program's: with
// KeepConnection off it closes whenever no statement uses it, so at the start it is still open from connecting
// and afterwards it is closed between rounds. Exits 1 unless the resident memory
// grew less than 20 MB after the warm-up, descriptors and attachments stayed as they were, and the
// validation found nothing.
#include "Mouse.h"
#include "SoakSupport.h"
#include "Workstation.h"

#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Editar.h"
#include "platform/core/FileChooser.h"
#include "platform/data/SqlQuery.h"
#include "platform/widgets/Image.h"
#include "registry/uDmCadastro.h"
#include "reports/uDmRelatorios.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <memory>
#include <random>

namespace {

constexpr int LotesPorRodada = 10;
constexpr int FotosPorLote = 100;
constexpr int PreviasPorRodada = 100;
constexpr int ExclusoesPorRodada = 100;
constexpr int LinhasCest = 6000;
constexpr double CrescimentoMaximoMb = 20;
const QSize Fonte(1600, 1200);
const QSize Recorte(400, 300);

// Order lines and returns of 2025 for the losses report: 100 customers, 40 products.
constexpr int LinhasPedido = 20000;
constexpr int Devolvidos = 1000;
constexpr int Clientes = 100;
constexpr int Produtos = 40;

// Fills the losses report's tables in one transaction committed at the end: 100 customers, 2,000
// orders of ten lines each, and 1,000 returns whose keys are the first 1,000 order keys.
void preparaRelatorio(const QString& banco) {
    soak::Consulta c(banco);
    QSqlDatabase db = c.db();
    db.transaction();
    QSqlQuery q(db);
    auto exec = [&q](const QVariantList& valores) { soak::executaComValores(q, valores); };
    // Pads the number to ten digits, so 42 becomes "0000000042"; orders and returns share these
    // keys.
    auto chave = [](int i) { return QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')); };
    // Maps any index onto the 40 products, padded to six digits: 45 gives 1 + 45 % 40 = 6, so
    // "000006".
    auto produto = [](int i) { return QStringLiteral("%1").arg(1 + i % Produtos, 6, 10, QLatin1Char('0')); };
    q.prepare(QStringLiteral("insert into CADASTRO (CODCAD, NOME, FANTASIA, ATIVO) values (?, ?, ?, 'S')"));
    for (int i = 1; i <= Clientes; ++i)
        exec({i, QStringLiteral("CLIENTE %1").arg(i), QStringLiteral("FANTASIA %1").arg(i)});
    q.prepare(QStringLiteral("insert into PEDIDO (NR_INTEG, COD_CLI, DATA_EMI) values (?, ?, ?)"));
    for (int i = 0; i < LinhasPedido / 10; ++i)
        exec({chave(i), 1 + i % Clientes, QDate(2025, 1, 1).addDays(i * 364 / (LinhasPedido / 10))});
    q.prepare(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, COD_PRO, DESCRICAO, QTDE, QNTDE_A, PC_UNIT, "
                             "PC_TOTAL) values (?, ?, ?, ?, ?, ?, 2.5, ?)"));
    // Line i belongs to order i / 10, so each order gets ten consecutive lines.
    for (int i = 0; i < LinhasPedido; ++i)
        exec({i, chave(i / 10), produto(i * 7), QStringLiteral("PRODUTO %1").arg(produto(i * 7)), 1 + i % 9, 2 + i % 9,
              2.5 * (1 + i % 9)});
    q.prepare(QStringLiteral("insert into DEVOLUCAO (NR_INTEG, COD_CLI, DATA) values (?, ?, ?)"));
    for (int i = 0; i < Devolvidos; ++i)
        exec({chave(i), 1 + i % Clientes, QDate(2025, 1, 1).addDays(i * 364 / Devolvidos)});
    q.prepare(QStringLiteral("insert into ITENS_DV (ID, NR_INTEG, COD_PRO, DESCRICAO, QTDE) values (?, ?, ?, ?, 1)"));
    for (int i = 0; i < Devolvidos; ++i)
        exec({i, chave(i), produto(i * 3), QStringLiteral("PRODUTO %1").arg(produto(i * 3))});
    db.commit();
}

// One snapshot: resident memory in MB, open file descriptors, and the attachments counted by
// outrasConexoes.
struct Medida {
    double residente = 0;
    int descritores = 0;
    qint64 conexoes = 0;
};

// Memory and descriptors are read before the query connection opens, so that connection's own
// socket is not in the descriptor count.
Medida mede(const QString& banco) {
    Medida m;
    m.residente = soak::residenteMb();
    m.descritores = soak::descritoresAbertos();
    soak::Consulta c(banco);
    m.conexoes = c.outrasConexoes();
    return m;
}

int corre(int argc, char** argv) {
    // Fewer rounds for a quick look; the figures that count come from the full ten.
    const int Rodadas = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10;
    QElapsedTimer total;
    total.start();

    // The temporary directory holds the server's files, the database and the CEST sheet, and is
    // removed when it goes out of scope at the end of corre.
    QTemporaryDir dir;
    soak::Servidor servidor(dir.filePath(QStringLiteral("servidor")));
    const QString caminho = dir.filePath(QStringLiteral("dia.fdb"));
    const QString banco = servidor.banco(caminho);
    soak::criaBanco(caminho, true);
    preparaRelatorio(banco);
    const QString planilha = dir.filePath(QStringLiteral("cest.xlsx"));
    soak::planilhaCest(planilha, LinhasCest);
    platform::installFileChooser([planilha](const QString&, const QString&) { return planilha; });

    bool ok = true;
    Medida inicio, aquecido, fim;
    double validacaoS = 0;
    QString validacao;
    bool valida = false;
    // A fixed seed makes the preview picks repeat from one run to the next.
    std::mt19937 sorteio(20250101);
    {
        Workstation estacao;
        if (!estacao.connectLocal(banco))
            soak::falha(QStringLiteral("could not connect to %1").arg(banco));
        auto& conexao = estacao.connectionModule.FBConnection;
        auto cadastro = std::make_unique<TdmCadastro>();
        dmCadastro = cadastro.get();
        auto relatorios = std::make_unique<TdmRelatorios>();
        dmRelatorios = relatorios.get();
        {
            platform::widgets::TImage principal, copia, previa;
            // pDecodeImg takes a pointer, so the preview image is passed through alvo.
            platform::widgets::TImage* alvo = &previa;
            principal.AutoSize = true;
            TImagensDao dao(&TImagesnEditar::Criar);
            TImagesnEditar& editor = *dao.ObjTratarImg();
            editor.SetimagemPrincipal(&principal);
            editor.SetimageCopia(&copia);
            editor.Execute();
            editor.pAtribuirImagem(soak::figura(Fonte.width(), Fonte.height(), 1));

            auto verifica = [&ok](bool condicao, const QString& texto) {
                if (!condicao) {
                    std::printf("FAULT: %s\n", qPrintable(texto));
                    ok = false;
                }
                return condicao;
            };
            // Ids of the saved pictures, oldest first: deletions take from the front, previews
            // pick from anywhere.
            std::deque<int> guardadas;
            int salvas = 0;
            // Taken before the first round, while the connection is still open from connecting.
            inicio = mede(banco);
            std::printf("round  VmRSS MB  fds  attachments  seconds\n");
            for (int rodada = 1; rodada <= Rodadas && ok; ++rodada) {
                QElapsedTimer tempo;
                tempo.start();
                // The picture window's work keeps its link between statements; the rest opens and closes it
                // as the program does, thousands of times in a day.
                conexao.KeepConnection = true;
                for (int lote = 0; lote < LotesPorRodada && ok; ++lote) {
                    const QString nomeLote =
                        QStringLiteral("Lote %1 foto").arg(salvas / FotosPorLote, 3, 10, QLatin1Char('0'));
                    for (int k = 0; k < FotosPorLote && ok; ++k, ++salvas) {
                        // A different rectangle each time, dragged over the photo as the operator drags it.
                        const int x = (salvas * 37) % (Fonte.width() - Recorte.width());
                        const int y = (salvas * 53) % (Fonte.height() - Recorte.height());
                        mouseDrag(&principal, x, y, x + Recorte.width(), y + Recorte.height());
                        // Codes cycle through 500 values: 1,300 saves gives 1 + 300, so "000301".
                        dao.Setcodigo(QStringLiteral("%1").arg(1 + salvas % 500, 6, 10, QLatin1Char('0')));
                        dao.Setdescricao(QStringLiteral("%1 %2").arg(nomeLote).arg(k, 2, 10, QLatin1Char('0')));
                        dao.Settipo(QStringLiteral("NM"));
                        dao.Setsist(QStringLiteral("PR"));
                        dao.Setimg(editor.Recorte());
                        if (verifica(dao.fCadastrar(), QStringLiteral("save %1: %2").arg(salvas).arg(dao.UltimoErro())))
                            guardadas.push_back(dao.id());
                    }
                    dao.fPesquisar(nomeLote, QStringLiteral("PR"));
                    verifica(dao.cdsPesquisa()->RecordCount() == FotosPorLote,
                             QStringLiteral("the search for \"%1\" found %2 pictures")
                                 .arg(nomeLote)
                                 .arg(dao.cdsPesquisa()->RecordCount()));
                }
                const qint64 tSalvar = tempo.elapsed();
                for (int i = 0; i < PreviasPorRodada && ok; ++i) {
                    // Picks an index uniformly over all pictures still stored, including those of
                    // earlier rounds.
                    const int id = guardadas[std::uniform_int_distribution<size_t>(0, guardadas.size() - 1)(sorteio)];
                    // Clearing first means the size check only passes when this decode itself
                    // produced a 400x300 picture.
                    previa.ClearPicture();
                    editor.pDecodeImg(alvo, dao.fLerImagem(id));
                    verifica(previa.Picture().size() == Recorte, QStringLiteral("the preview of %1 failed").arg(id));
                }
                conexao.KeepConnection = false;
                const qint64 tPrevias = tempo.elapsed();
                for (int i = 0; i < ExclusoesPorRodada && ok; ++i) {
                    dao.FExcluir(QString::number(guardadas.front()));
                    guardadas.pop_front();
                }
                const qint64 tExcluir = tempo.elapsed();
                {
                    // Empties TAB_CEST in its own transaction, so each round's import starts from
                    // nothing and must leave exactly 6,000 rows.
                    platform::data::TSQLQuery q(&conexao);
                    q.SetSQL(QStringLiteral("delete from TAB_CEST"));
                    conexao.StartTransaction();
                    q.ExecSQL();
                    conexao.Commit();
                }
                dmCadastro->AtualizarTabelaCest();
                {
                    platform::data::TSQLQuery q(&conexao);
                    q.SetSQL(QStringLiteral("select count(*) from TAB_CEST"));
                    q.Open();
                    q.Next();
                    verifica(q.Value(0).toInt() == LinhasCest,
                             QStringLiteral("the CEST import stored %1 rows").arg(q.Value(0).toInt()));
                    q.Close();
                }
                const qint64 tCest = tempo.elapsed();
                dmRelatorios->pMontarRelQuebras(QDate(2025, 1, 1), QDate(2025, 12, 31), QString(), QString(), false);
                // The report must have at least one line per product, so 40 or more.
                verifica(
                    dmRelatorios->cdsRelQuebra.RecordCount() >= Produtos,
                    QStringLiteral("the losses report has %1 lines").arg(dmRelatorios->cdsRelQuebra.RecordCount()));

                const qint64 tRelatorio = tempo.elapsed();
                // Measured after the report, every round. Round 1 becomes the warm-up baseline,
                // and fim is overwritten each round so it ends with the last one.
                const Medida m = mede(banco);
                // The times are cumulative marks from one timer, so each phase is the difference
                // of two marks: saves ending at 50,000 ms and previews at 52,000 ms give 2.0 s of
                // previews.
                std::printf("%5d  %8.1f  %3d  %11lld  %7.1f  (saves and searches %.1f, previews %.1f, deletes %.1f, "
                            "CEST %.1f, report %.1f)\n",
                            rodada, m.residente, m.descritores, (long long)m.conexoes, tRelatorio / 1000.0,
                            tSalvar / 1000.0, (tPrevias - tSalvar) / 1000.0, (tExcluir - tPrevias) / 1000.0,
                            (tCest - tExcluir) / 1000.0, (tRelatorio - tCest) / 1000.0);
                std::fflush(stdout);
                if (rodada == 1)
                    aquecido = m;
                fim = m;
            }
            {
                platform::data::TSQLQuery q(&conexao);
                q.SetSQL(QStringLiteral("select count(*) from IMG"));
                q.Open();
                q.Next();
                // Each full round stores 1,000 pictures and deletes 100, so ten rounds leave
                // 9,000.
                verifica(
                    q.Value(0).toInt() == int(guardadas.size()),
                    QStringLiteral("%1 pictures stored, %2 expected").arg(q.Value(0).toInt()).arg(guardadas.size()));
                q.Close();
            }
            std::printf("pictures saved %d, deleted %d, left %zu\n", salvas, Rodadas * ExclusoesPorRodada,
                        guardadas.size());
        }
        // The modules are released and their globals cleared before the connection is closed.
        dmRelatorios = nullptr;
        relatorios.reset();
        dmCadastro = nullptr;
        cadastro.reset();
        conexao.Close();
    }
    // Validation runs only once the database has no attachments left. Otherwise validacao holds
    // the reason and valida stays false.
    if (!soak::esperaSemConexoes(banco, 60)) {
        validacao = QStringLiteral("the program's attachment stayed after it closed");
    } else {
        QElapsedTimer t;
        t.start();
        valida = soak::valida(banco, &validacao);
        validacaoS = t.elapsed() / 1000.0;
    }

    // Growth counts from the warm-up, so the first round's one-time allocations are excluded:
    // 180.0 MB after warm-up and 195.5 MB at the end gives 15.5, under the limit.
    const double crescimento = fim.residente - aquecido.residente;
    const bool memoriaOk = crescimento < CrescimentoMaximoMb;
    // Descriptors and attachments must match the warm-up figures exactly, not just stay within a
    // margin.
    const bool descritoresOk = aquecido.descritores == fim.descritores;
    const bool conexoesOk = aquecido.conexoes == fim.conexoes;
    std::printf("VmRSS: start %.1f MB, after warm-up %.1f MB, end %.1f MB; growth after warm-up %.1f MB (limit %.0f): "
                "%s\n",
                inicio.residente, aquecido.residente, fim.residente, crescimento, CrescimentoMaximoMb,
                memoriaOk ? "ok" : "FAILED");
    std::printf("open fds: start %d, after warm-up %d, end %d: %s\n", inicio.descritores, aquecido.descritores,
                fim.descritores, descritoresOk ? "ok" : "FAILED");
    std::printf("attachments: start %lld, after warm-up %lld, end %lld: %s\n", (long long)inicio.conexoes,
                (long long)aquecido.conexoes, (long long)fim.conexoes, conexoesOk ? "ok" : "FAILED");
    std::printf("gfix -v -full (%.1f s): %s%s\n", validacaoS, valida ? "clean" : "FAILED ",
                qPrintable(validacao.trimmed()));
    // The run passes only when no check failed during the rounds and all four end checks hold.
    const bool passou = ok && memoriaOk && descritoresOk && conexoesOk && valida;
    std::printf("day soak: %s in %.1f min\n", passou ? "passed" : "FAILED", total.elapsed() / 60000.0);
    return passou ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the widgets work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installMessageService(std::make_shared<soak::MensagensNoErro>());
    // An exception thrown out of corre ends the run through falha, with the error's text.
    try {
        return corre(argc, argv);
    } catch (const std::exception& e) {
        soak::falha(QStringLiteral("stopped by an error: %1").arg(QString::fromUtf8(e.what())));
    }
}
