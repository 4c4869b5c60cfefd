// The picture tools for big phone photos and whole shelves: the drag at fit zoom on a 24-megapixel photo
// against a drag at 100 % on a 1-megapixel one; the background trim of a 12-megapixel photo (its time and
// how close its box comes to the true one); and "Importar Pasta" of 200 photos of 12 megapixels into a real
// database against the same files decoded and compressed again at quality 90 by libjpeg-turbo alone on one
// thread. Prints one line per goal.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "DragBench.h"
#include "Interleaved.h"
#include "Workstation.h"

#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Editar.h"
#include "images/Imagens.Miniaturas.h"
#include "images/uImportarPasta.h"
#include "platform/data/SqlQuery.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"
#include "platform/imaging/PictureTools.h"
#include "platform/widgets/Image.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QImage fotoDe(int largura, int altura) {
    QImage img(largura, altura, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, largura, altura);
    g.setColorAt(0, QColor(30, 40, 90));
    g.setColorAt(1, QColor(220, 180, 60));
    p.fillRect(img.rect(), g);
    return img;
}

// A product (a rounded box with a shadow and some texture) on a white sheet with a little noise.
QImage produtoNoBranco(int largura, int altura, const QRect& produto, quint32 semente) {
    QImage img(largura, altura, QImage::Format_RGB32);
    img.fill(qRgb(250, 250, 248));
    QRandomGenerator ruido(semente);
    for (int y = 0; y < altura; y += 3)
        for (int x = ruido.bounded(3); x < largura; x += 7) {
            const int v = 244 + ruido.bounded(10);
            img.setPixel(x, y, qRgb(v, v, v - 2));
        }
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40 + semente % 90, 90, 160));
    p.drawRect(produto);
    p.setBrush(QColor(230, 60, 40));
    p.drawRect(
        produto.adjusted(produto.width() / 5, produto.height() / 5, -produto.width() / 5, -produto.height() / 2));
    return img;
}

// The baseline: each file read, decoded and compressed again at quality 90, one after the other.
void recomprimirSozinho(const QStringList& arquivos) {
    tjhandle d = tjInitDecompress();
    tjhandle c = tjInitCompress();
    for (const QString& arquivo : arquivos) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            std::exit(1);
        const QByteArray jpeg = f.readAll();
        const auto* buf = reinterpret_cast<const unsigned char*>(jpeg.constData());
        int largura = 0, altura = 0, sub = 0, cor = 0;
        tjDecompressHeader3(d, buf, jpeg.size(), &largura, &altura, &sub, &cor);
        std::vector<unsigned char> pixels(size_t(largura) * altura * 4);
        tjDecompress2(d, buf, jpeg.size(), pixels.data(), largura, largura * 4, altura, TJPF_BGRX, 0);
        unsigned char* saida = nullptr;
        unsigned long tamanho = 0;
        tjCompress2(c, pixels.data(), largura, largura * 4, altura, TJPF_BGRX, &saida, &tamanho, TJSAMP_420, 90, 0);
        tjFree(saida);
    }
    tjDestroy(c);
    tjDestroy(d);
}

// "Importar Pasta" as the operator runs it: the folder examined, then "Salvar Todas"; every picture stored.
void importar(const QString& pasta, TDmConexao& conexao, int esperadas) {
    platform::data::TSQLQuery q(&conexao.FBConnection);
    TfrImportarPasta janela;
    janela.findChild<QLineEdit*>(QStringLiteral("edtPasta"))->setText(pasta);
    janela.findChild<QPushButton*>(QStringLiteral("btnExaminar"))->click();
    janela.findChild<QPushButton*>(QStringLiteral("btnSalvarTodas"))->click();
    q.SetSQL(QStringLiteral("select count(*) from IMG"));
    q.Open();
    q.Next();
    const int guardadas = q.Value(0).toInt();
    q.Close();
    if (guardadas != esperadas) {
        std::fprintf(stderr, "the import stored %d pictures of %d\n", guardadas, esperadas);
        std::exit(1);
    }
}

void esvaziarImagens(TDmConexao& conexao) {
    platform::data::TSQLQuery q(&conexao.FBConnection);
    q.SetSQL(QStringLiteral("delete from IMG"));
    conexao.FBConnection.StartTransaction();
    q.ExecSQL();
    conexao.FBConnection.Commit();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    // With arguments, only the parts named run: arrasto, aparar, importar, miniaturas.
    const QStringList partes = app.arguments().mid(1);
    auto roda = [&](const char* parte) { return partes.isEmpty() || partes.contains(QLatin1String(parte)); };

    // The drag: 50 moves a repetition, 15 repetitions each side.
    if (roda("arrasto")) {
        DragBench grande(fotoDe(6000, 4000), true);
        DragBench pequena(fotoDe(1200, 800), false);
        int passo = 0;
        auto mover = [&passo](DragBench& arrasto) {
            for (int i = 0; i < 50; ++i)
                arrasto.move(++passo);
        };
        const InterleavedRatio r = interleaved(
            "drag", 15, [&] { mover(grande); }, [&] { mover(pequena); });
        printGoal("time per mouse move at fit zoom on 24 megapixels / at 100 % on 1 megapixel", r, "at most", 1.5);
    }

    // The trim: its time on 12 megapixels, and how far its box lies from the product's on generated pictures.
    if (roda("aparar")) {
        const QRect verdade(1300, 700, 1500, 1700);
        const QImage foto = produtoNoBranco(4000, 3000, verdade, 7);
        std::vector<double> tempos;
        platform::imaging::trimBorder(foto, 40);
        for (int i = 0; i < 15; ++i)
            tempos.push_back(1000 *
                             secondsOf([&] { benchmark::DoNotOptimize(platform::imaging::trimBorder(foto, 40)); }));
        printValueGoal("background trim on a 12-megapixel photo, ms", tempos, "below", 50);
        int pior = 0;
        const QRect produtos[] = {verdade, QRect(10, 10, 900, 600), QRect(2000, 1500, 1990, 1490),
                                  QRect(1800, 40, 300, 2900), QRect(100, 1400, 3800, 200)};
        quint32 semente = 11;
        for (const QRect& produto : produtos) {
            const QRect caixa = platform::imaging::trimBorder(produtoNoBranco(4000, 3000, produto, semente++), 40);
            pior = std::max({pior, std::abs(caixa.left() - produto.left()), std::abs(caixa.top() - produto.top()),
                             std::abs(caixa.right() - produto.right()), std::abs(caixa.bottom() - produto.bottom())});
        }
        std::printf("trim box against the product's on generated product-on-white pictures, pixels off: %d "
                    "(goal: at most 2)\n",
                    pior);
    }

    // The folder import: 200 photos of 12 megapixels, 20 for each of ten products of the demo data.
    if (roda("importar")) {
        QTemporaryDir dir;
        const QString pasta = dir.filePath(QStringLiteral("fotos"));
        QDir().mkpath(pasta);
        QStringList arquivos;
        tjhandle c = tjInitCompress();
        for (int i = 0; i < 200; ++i) {
            const QImage foto = produtoNoBranco(4000, 3000, QRect(900 + i, 600, 2000, 1700), quint32(i));
            unsigned char* saida = nullptr;
            unsigned long tamanho = 0;
            tjCompress2(c, foto.constBits(), foto.width(), int(foto.bytesPerLine()), foto.height(), TJPF_BGRX, &saida,
                        &tamanho, TJSAMP_420, 92, 0);
            const QString nome =
                QStringLiteral("%1/%2-%3.jpg").arg(pasta).arg(1 + i % 10, 6, 10, QLatin1Char('0')).arg(1 + i / 10);
            QFile f(nome);
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            f.write(reinterpret_cast<const char*>(saida), qint64(tamanho));
            tjFree(saida);
            arquivos << nome;
        }
        tjDestroy(c);
        const QString banco = dir.filePath(QStringLiteral("importacao.fdb"));
        createBenchDatabase(banco, false);
        Workstation estacao;
        connectBenchDatabase(estacao, banco);
        const InterleavedRatio r = interleaved(
            "folderimport", 3, [&] { importar(pasta, estacao.connectionModule, 200); },
            [&] { recomprimirSozinho(arquivos); }, Start::Fresh, [&] { esvaziarImagens(estacao.connectionModule); });
        printGoal("folder import of 200 photos of 12 megapixels / libjpeg-turbo decode and q90 encode on one thread", r,
                  "at most", 1.0);
    }

    // The search over 2,000 stored pictures of about 100 KB: with the first screen of thumbnails (the nine
    // rows in view read, decoded at a reduced scale and kept) against the same search without them.
    if (roda("miniaturas")) {
        QTemporaryDir dir;
        const QString banco = dir.filePath(QStringLiteral("miniaturas.fdb"));
        createBenchDatabase(banco, false);
        Workstation estacao;
        connectBenchDatabase(estacao, banco);
        const QImage figura = produtoNoBranco(560, 420, QRect(100, 80, 300, 250), 3);
        const QByteArray texto = platform::imaging::base64Encode(platform::imaging::encodeJpeg(
            figura.constBits(), figura.width(), figura.height(), figura.bytesPerLine(), 90));
        platform::data::TSQLQuery q(&estacao.connectionModule.FBConnection);
        q.SetSQL(QStringLiteral("insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (:ID, '1', :D, 'NM', "
                                ":I, 'PR')"));
        estacao.connectionModule.FBConnection.StartTransaction();
        for (int i = 1; i <= 2000; ++i) {
            q.Params.ParamByName("ID").SetAsInteger(i);
            q.Params.ParamByName("D").SetAsString(QStringLiteral("Foto da prateleira %1").arg(i));
            q.Params.ParamByName("I").SetValue(texto);
            q.ExecSQL();
        }
        estacao.connectionModule.FBConnection.Commit();
        TImagensDao dao;
        auto pesquisar = [&] {
            dao.fPesquisar(QStringLiteral("prateleira"), QStringLiteral("PR"));
            if (dao.cdsPesquisa()->RecordCount() != 2000)
                std::exit(1);
        };
        auto primeiraTela = [&](TMiniaturas& miniaturas) {
            QList<int> ids;
            auto* cds = dao.cdsPesquisa();
            cds->First();
            for (int i = 0; i < 9 && !cds->Eof(); ++i, cds->Next())
                ids << cds->FieldByName("ID").AsInteger();
            miniaturas.Pedir(ids);
            while (!miniaturas.Pendentes().isEmpty())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        // The loader lives as long as the window's grid; each search starts with none of its thumbnails kept.
        TMiniaturas carregador(&dao);
        const InterleavedRatio r = interleaved(
            "thumbnails", 15,
            [&] {
                carregador.ManterSomente({});
                pesquisar();
                primeiraTela(carregador);
            },
            pesquisar);
        printGoal("search over 2,000 stored pictures with the first screen of thumbnails / without", r, "at most", 1.3);
        // Memory: the search with thumbnails five times, the peak measured from a reset.
        std::vector<double> crescimento;
        for (int i = 0; i < 5; ++i) {
            freshHeap();
            const double antes = residentMb();
            resetPeakResident();
            carregador.ManterSomente({});
            pesquisar();
            primeiraTela(carregador);
            crescimento.push_back(peakResidentMb() - antes);
        }
        printValueGoal("memory growth of the search with thumbnails, MB", crescimento, "below", 50);
    }
    return 0;
}
