// The picture path against its baselines, in the same run: crop and encode against tjCompress2, opening
// a photo against tjDecompress2, drag feedback on a large against a small picture, Base64 against
// memcpy, a search over stored pictures against one over empty rows, and a preview against
// tjDecompress2. Prints one line per goal.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "DragBench.h"
#include "Interleaved.h"
#include "Workstation.h"
#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Controller.h"
#include "images/Imagens.Editar.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"
#include "platform/widgets/Image.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Set by main to its QTemporaryDir before any file is written, and read when the 24-megapixel
// photo file and the benchmark database are created, so neither may be created before main sets
// it.
QTemporaryDir* gDir = nullptr;

// A photo-like picture: smooth gradients with some texture, so that JPEG sizes are realistic.
QImage figura(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    quint32 ruido = 12345;
    for (int y = 0; y < h; ++y) {
        auto* l = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A linear congruential generator with a fixed seed, so every call with the same size
            // yields the same pixels; n takes bits 16 to 19 and adds noise from 0 to 15 to each
            // channel.
            ruido = ruido * 1103515245u + 12345u;
            const int n = int((ruido >> 16) & 15);
            l[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) * 255 / (w + h) + n) & 255);
        }
    }
    return img;
}

const QImage& fonteGrande() {
    // Built once, on first call, and kept for the whole run: 6000 × 4000 × 4 bytes = 96,000,000
    // bytes, shared by the crop, the photo file and the drag test.
    static const QImage f = figura(6000, 4000);
    return f;
}

QByteArray jpegDe(const QImage& img, int q = 90) {
    return platform::imaging::encodeJpeg(img.constBits(), img.width(), img.height(), img.bytesPerLine(), q);
}

const QByteArray& jpeg24() {
    // Encoded once at quality 92; both the photo file and the peak-memory child use these bytes.
    static const QByteArray j = jpegDe(fonteGrande(), 92);
    return j;
}

// ---- crop and encode

const QRect Recorte(1800, 1200, 2000, 1500);

void recorteNosso() {
    platform::imaging::TJPEGImage copia = platform::imaging::cropToJpeg(fonteGrande(), Recorte, 90);
    benchmark::DoNotOptimize(copia.SaveToBytes().size());
}

// The baseline: the same rectangle of the same pixels straight through tjCompress2.
void recorteTjCompress2(tjhandle h) {
    const QImage& f = fonteGrande();
    // Points at pixel (1800, 1200) inside the big picture, at four bytes a pixel; passing the full
    // row stride as pitch lets tjCompress2 read the 2000 × 1500 window in place, without a copy.
    const uchar* origem = f.constBits() + Recorte.y() * f.bytesPerLine() + Recorte.x() * 4;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Format_RGB32 stores each pixel as B, G, R, X bytes on little-endian machines, hence
    // TJPF_BGRX; 4:2:0 sampling and quality 90 are the settings this baseline is held to.
    tjCompress2(h, origem, Recorte.width(), int(f.bytesPerLine()), Recorte.height(), TJPF_BGRX, &out, &size, TJSAMP_420,
                90, 0);
    benchmark::DoNotOptimize(size);
    tjFree(out);
}

// ---- opening a 24-megapixel photo

QString arquivo24() {
    // The lambda runs only on the first call, so no timed open pays for writing the file; later
    // calls return the same path.
    static const QString caminho = [] {
        const QString c = gDir->filePath(QStringLiteral("foto24.jpg"));
        QFile f(c);
        f.open(QIODevice::WriteOnly);
        f.write(jpeg24());
        return c;
    }();
    return caminho;
}

void abrirNosso() {
    platform::imaging::TJPEGImage img;
    img.LoadFromFile(arquivo24());
    benchmark::DoNotOptimize(img.Width());
}

// The baseline: a JPEG's bytes straight through tjDecompress2 into a picture's memory.
QImage tjDescomprimir(tjhandle h, const QByteArray& bytes) {
    int w = 0, hh = 0, ss = 0, cs = 0;
    // The header gives the size, so the picture is allocated before decoding; decoding then writes
    // straight into its rows at the picture's own stride.
    tjDecompressHeader3(h, reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), &w, &hh, &ss, &cs);
    QImage px(w, hh, QImage::Format_RGB32);
    tjDecompress2(h, reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), px.bits(), w,
                  int(px.bytesPerLine()), hh, TJPF_BGRA, 0);
    return px;
}

void abrirTjDecompress2(tjhandle h) {
    QFile f(arquivo24());
    f.open(QIODevice::ReadOnly);
    // Reading the file counts in the time, as it does for LoadFromFile on our side.
    benchmark::DoNotOptimize(tjDescomprimir(h, f.readAll()).bits());
}

// Peak memory of opening the photo, in decoded frames, measured in a child process.
double picoEmQuadros() {
    // Called before fork so the file already exists and the child inherits the initialized path.
    const QString c = arquivo24();
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    // A separate process, so the peak starts from a reset that the earlier runs and the 96 MB
    // source in this process do not touch.
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        resetPeakResident();
        const double antes = residentMb();
        double quadros = -1;
        {
            platform::imaging::TJPEGImage img;
            img.LoadFromFile(c);
            // Peak growth in bytes over one decoded frame of Width × Height × 4 bytes; a
            // 24,000,000-pixel frame is 96,000,000 bytes, so a growth of about 183 MB reads as
            // 2.0.
            quadros = (peakResidentMb() - antes) * 1024.0 * 1024.0 / (double(img.Width()) * img.Height() * 4);
        }
        if (write(pipefd[1], &quadros, sizeof quadros) != sizeof quadros)
            _exit(1);
        // _exit skips the atexit handlers and static destructors that the child shares with the
        // parent.
        _exit(0);
    }
    close(pipefd[1]);
    double quadros = -1;
    if (read(pipefd[0], &quadros, sizeof quadros) != sizeof quadros)
        quadros = -1;
    close(pipefd[0]);
    // Reaps the child so it does not stay a zombie.
    waitpid(pid, nullptr, 0);
    return quadros;
}

// ---- Base64

QByteArray cincoMb() {
    // 5 MiB, that is 5,242,880 bytes, filled with (i × 7919) >> 3 truncated to a byte, so the
    // input is not a constant run.
    QByteArray b(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < b.size(); ++i)
        b[i] = char((i * 7919) >> 3);
    return b;
}

// ---- search and preview on a real database

struct Banco {
    Banco() {
        caminho = gDir->filePath(QStringLiteral("imagens.fdb"));
        createBenchDatabase(caminho, false);
        connectBenchDatabase(estacao, caminho);
        dao = std::make_unique<TImagensDao>(&TImagesnEditar::Criar);
        // 2,000 pictures of about 100 KB of Base64 in kind "PR", 2,000 empty ones in kind "GP".
        const QByteArray foto = jpegDe(figura(560, 420), 90);
        // All 4000 inserts reuse one prepared statement inside a single transaction that is
        // committed at the end.
        platform::data::TSQLQuery q(&conexao.FBConnection);
        q.SetSQL(QStringLiteral(
            "insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (:ID, '1', :D, 'NM', :I, :S)"));
        conexao.FBConnection.StartTransaction();
        for (int i = 1; i <= 4000; ++i) {
            // Rows 1 to 2000 hold the picture and rows 2001 to 4000 an empty value; each
            // description contains "teste", so a search for it matches all 2000 rows of either
            // kind.
            const bool cheia = i <= 2000;
            q.Params.ParamByName(QStringLiteral("ID")).SetAsInteger(i);
            q.Params.ParamByName(QStringLiteral("D")).SetAsString(QStringLiteral("Produto de teste %1").arg(i));
            q.Params.ParamByName(QStringLiteral("I"))
                .SetValue(cheia ? platform::imaging::base64Encode(foto) : QByteArray());
            q.Params.ParamByName(QStringLiteral("S")).SetAsString(cheia ? QStringLiteral("PR") : QStringLiteral("GP"));
            q.ExecSQL();
        }
        conexao.FBConnection.Commit();
        tamanhoFoto = foto.size();
        // The raw JPEG, kept for the preview baseline, which decodes it without reading a row or
        // Base64.
        fotoPreview = foto;
    }
    QString caminho;
    Workstation estacao;
    // Bound to a member of estacao, which is declared before it and so is constructed first.
    TDmConexao& conexao = estacao.connectionModule;
    std::unique_ptr<TImagensDao> dao;
    qsizetype tamanhoFoto = 0;
    QByteArray fotoPreview;
};

std::unique_ptr<Banco> gBanco;

Banco& banco() {
    // Created on first use and kept until main resets it, so the table is filled only once.
    if (!gBanco)
        gBanco = std::make_unique<Banco>();
    return *gBanco;
}

// A search of 2,000 rows, its rows let go again: kind "PR" finds the pictures, "GP" the empty rows.
void pesquisar(const char* sist) {
    Banco& b = banco();
    b.dao->fPesquisar(QStringLiteral("teste"), QString::fromLatin1(sist));
    // Any other count means the search did not return every row of its kind, and the run stops
    // with status 1.
    if (b.dao->cdsPesquisa()->RecordCount() != 2000)
        std::exit(1);
    // Releases the rows, so every search starts with none held; the memory-growth test depends on
    // this.
    b.dao->cdsPesquisa()->Close();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must be set before QApplication is constructed, or the platform plugin is already chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    QTemporaryDir dir;
    gDir = &dir;
    tjhandle compressor = tjInitCompress();
    tjhandle decompressor = tjInitDecompress();
    // Turns f into one sample that runs it n times; f is captured by copy.
    auto vezes = [](int n, const std::function<void()>& f) {
        return [n, f] {
            for (int i = 0; i < n; ++i)
                f();
        };
    };

    printGoal("crop and encode 2000 x 1500 of 6000 x 4000, ours / tjCompress2",
              interleaved("crop", 15, vezes(5, recorteNosso), vezes(5, [&] { recorteTjCompress2(compressor); })),
              "at most", 1.3);
    printGoal("open a 24-megapixel JPEG, ours / tjDecompress2",
              interleaved("open", 9, abrirNosso, [&] { abrirTjDecompress2(decompressor); }), "at most", 1.3);
    std::printf("peak memory opening a 24-megapixel JPEG, in decoded frames: %.2f (goal: at most 2)\n",
                picoEmQuadros());

    {
        DragBench grande(fonteGrande(), false);
        DragBench pequena(figura(1200, 800), false);
        int passo = 0;
        // Both drags share passo, so each move goes to a position not used before by either
        // picture.
        auto mover = [&passo](DragBench& arrasto) {
            for (int i = 0; i < 50; ++i)
                arrasto.move(++passo);
        };
        printGoal("time per mouse move, 24-megapixel / 1-megapixel source",
                  interleaved(
                      "drag", 15, [&] { mover(grande); }, [&] { mover(pequena); }),
                  "at most", 1.5);
        std::printf("area repainted per mouse move, as a share of the 24-megapixel picture: %.4f (goal: at most "
                    "0.01)\n",
                    double(grande.image->LastOutlineUpdateArea()) / (6000.0 * 4000.0));
    }

    {
        // Throughput against memcpy's: the baseline side is the one timed first in the ratio.
        const QByteArray fonte = cincoMb();
        // Encoded once, outside the timing, so the decode side only decodes.
        const QByteArray texto = platform::imaging::base64Encode(fonte);
        QByteArray destino(fonte.size(), Qt::Uninitialized);
        auto copiar = [&] {
            std::memcpy(destino.data(), fonte.constData(), size_t(fonte.size()));
            benchmark::ClobberMemory();
        };
        printGoal("Base64 encode of 5 MB / memcpy throughput",
                  interleaved("b64encode", 15, copiar,
                              [&] { benchmark::DoNotOptimize(platform::imaging::base64Encode(fonte).size()); }),
                  "at least", 0.1);
        // Decoding writes three quarters of the text's size: memcpy copies as much.
        QByteArray decodificados(texto.size() / 4 * 3, Qt::Uninitialized);
        printGoal("Base64 decode of 5 MB / memcpy throughput",
                  interleaved(
                      "b64decode", 15,
                      [&] {
                          std::memcpy(decodificados.data(), texto.constData(), size_t(decodificados.size()));
                          benchmark::ClobberMemory();
                      },
                      [&] { benchmark::DoNotOptimize(platform::imaging::base64Decode(texto)->size()); }),
                  "at least", 0.1);
    }

    printGoal("search over 2,000 pictures of ~100 KB / over 2,000 empty pictures",
              interleaved(
                  "search", 15, [] { pesquisar("PR"); }, [] { pesquisar("GP"); }),
              "at most", 1.5);
    {
        std::vector<double> crescimento;
        for (int i = 0; i < 5; ++i) {
            // Each of the 5 runs starts from a fresh heap; the baseline is read before the peak is
            // reset, and the growth is the peak minus that baseline.
            freshHeap();
            const double antes = residentMb();
            resetPeakResident();
            pesquisar("PR");
            crescimento.push_back(peakResidentMb() - antes);
        }
        printValueGoal("memory growth of that search, MB", crescimento, "below", 50);
    }

    {
        Banco& b = banco();
        platform::widgets::TImage imagem;
        platform::widgets::TImage* alvo = &imagem;
        TImagesnEditar& editor = *b.dao->ObjTratarImg();
        int id = 0;
        printGoal("preview of a stored picture (read, Base64, decode) / tjDecompress2",
                  interleaved(
                      "preview", 15,
                      vezes(20,
                            [&] {
                                // id runs through 1, 2, …, 2000 and back to 1, so only rows
                                // holding a picture are read, never the empty ones.
                                editor.pDecodeImg(alvo, b.dao->fLerImagem(1 + (id++ % 2000)));
                                benchmark::DoNotOptimize(imagem.Picture().width());
                            }),
                      vezes(20, [&] { benchmark::DoNotOptimize(tjDescomprimir(decompressor, b.fotoPreview).bits()); })),
                  "at most", 1.5);
    }
    // Destroyed only after the last measurement that uses them.
    tjDestroy(decompressor);
    tjDestroy(compressor);
    // The modules go before the application object does.
    gBanco.reset();
    benchmark::Shutdown();
    return 0;
}
