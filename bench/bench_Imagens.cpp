// The picture path against its baselines, in the same run: crop and encode against tjCompress2, opening
// a photo against tjDecompress2, drag feedback on a large against a small picture, Base64 against
// memcpy, a search over stored pictures against one over empty rows, and a preview against
// tjDecompress2. Prints one line per goal.
#include "BenchDatabase.h"
#include "DragBench.h"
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
#include <map>

namespace {

QTemporaryDir* gDir = nullptr;

// A photo-like picture: smooth gradients with some texture, so that JPEG sizes are realistic.
QImage figura(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    quint32 ruido = 12345;
    for (int y = 0; y < h; ++y) {
        auto* l = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            ruido = ruido * 1103515245u + 12345u;
            const int n = int((ruido >> 16) & 15);
            l[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) * 255 / (w + h) + n) & 255);
        }
    }
    return img;
}

const QImage& fonteGrande() {
    static const QImage f = figura(6000, 4000);
    return f;
}

QByteArray jpegDe(const QImage& img, int q = 90) {
    return platform::imaging::encodeJpeg(img.constBits(), img.width(), img.height(), img.bytesPerLine(), q);
}

const QByteArray& jpeg24() {
    static const QByteArray j = jpegDe(fonteGrande(), 92);
    return j;
}

// ---- crop and encode

const QRect Recorte(1800, 1200, 2000, 1500);

void BM_RecorteNosso(benchmark::State& state) {
    for (auto _ : state) {
        platform::imaging::TJPEGImage copia = platform::imaging::cropToJpeg(fonteGrande(), Recorte, 90);
        benchmark::DoNotOptimize(copia.SaveToBytes().size());
    }
}

void BM_RecorteTjCompress2(benchmark::State& state) {
    tjhandle h = tjInitCompress();
    const QImage& f = fonteGrande();
    const uchar* origem = f.constBits() + Recorte.y() * f.bytesPerLine() + Recorte.x() * 4;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(h, origem, Recorte.width(), int(f.bytesPerLine()), Recorte.height(), TJPF_BGRX, &out, &size,
                    TJSAMP_420, 90, 0);
        benchmark::DoNotOptimize(size);
        tjFree(out);
    }
    tjDestroy(h);
}

// ---- opening a 24-megapixel photo

QString arquivo24() {
    static const QString caminho = [] {
        const QString c = gDir->filePath(QStringLiteral("foto24.jpg"));
        QFile f(c);
        f.open(QIODevice::WriteOnly);
        f.write(jpeg24());
        return c;
    }();
    return caminho;
}

void BM_AbrirNosso(benchmark::State& state) {
    const QString c = arquivo24();
    for (auto _ : state) {
        platform::imaging::TJPEGImage img;
        img.LoadFromFile(c);
        benchmark::DoNotOptimize(img.Width());
    }
}

// The baseline: a JPEG's bytes straight through tjDecompress2 into a picture's memory.
QImage tjDescomprimir(tjhandle h, const QByteArray& bytes) {
    int w = 0, hh = 0, ss = 0, cs = 0;
    tjDecompressHeader3(h, reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), &w, &hh, &ss, &cs);
    QImage px(w, hh, QImage::Format_RGB32);
    tjDecompress2(h, reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), px.bits(), w,
                  int(px.bytesPerLine()), hh, TJPF_BGRA, 0);
    return px;
}

void BM_AbrirTjDecompress2(benchmark::State& state) {
    const QString c = arquivo24();
    tjhandle h = tjInitDecompress();
    for (auto _ : state) {
        QFile f(c);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(tjDescomprimir(h, f.readAll()).bits());
    }
    tjDestroy(h);
}

long rssKb(const char* campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(campo))
            return l.mid(qsizetype(std::strlen(campo))).trimmed().split(' ').first().toLong();
    return -1;
}

// Peak memory of opening the photo, in decoded frames, measured in a child process.
double picoEmQuadros() {
    const QString c = arquivo24();
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        QFile g(QStringLiteral("/proc/self/clear_refs"));
        if (g.open(QIODevice::WriteOnly))
            g.write("5"); // resets the peak to the current use
        g.close();
        const long antes = rssKb("VmRSS:");
        double quadros = -1;
        {
            platform::imaging::TJPEGImage img;
            img.LoadFromFile(c);
            const long pico = rssKb("VmHWM:");
            quadros = double(pico - antes) * 1024.0 / (double(img.Width()) * img.Height() * 4);
        }
        if (write(pipefd[1], &quadros, sizeof quadros) != sizeof quadros)
            _exit(1);
        _exit(0);
    }
    close(pipefd[1]);
    double quadros = -1;
    if (read(pipefd[0], &quadros, sizeof quadros) != sizeof quadros)
        quadros = -1;
    close(pipefd[0]);
    waitpid(pid, nullptr, 0);
    return quadros;
}

// ---- drag feedback

double gAreaPorMovimento = 0;

void BM_Arrasto(benchmark::State& state) {
    const int megapixels = int(state.range(0));
    const QImage fonte = megapixels >= 24 ? fonteGrande() : figura(1200, 800);
    DragBench a(fonte, false);
    int i = 0;
    for (auto _ : state)
        a.move(++i);
    gAreaPorMovimento = double(a.image->LastOutlineUpdateArea());
}

// ---- Base64

QByteArray cincoMb() {
    QByteArray b(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < b.size(); ++i)
        b[i] = char((i * 7919) >> 3);
    return b;
}

void BM_Memcpy(benchmark::State& state) {
    const QByteArray fonte = cincoMb();
    QByteArray destino(fonte.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(destino.data(), fonte.constData(), size_t(fonte.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * fonte.size());
}

void BM_Base64Ida(benchmark::State& state) {
    const QByteArray fonte = cincoMb();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::imaging::base64Encode(fonte).size());
    state.SetBytesProcessed(state.iterations() * fonte.size());
}

void BM_Base64Volta(benchmark::State& state) {
    const QByteArray texto = platform::imaging::base64Encode(cincoMb());
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::imaging::base64Decode(texto)->size());
    state.SetBytesProcessed(state.iterations() * (texto.size() / 4 * 3));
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
        platform::data::TSQLQuery q(&conexao.FBConnection);
        q.SetSQL(QStringLiteral(
            "insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (:ID, '1', :D, 'NM', :I, :S)"));
        conexao.FBConnection.StartTransaction();
        for (int i = 1; i <= 4000; ++i) {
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
        fotoPreview = foto;
    }
    QString caminho;
    Workstation estacao;
    TDmConexao& conexao = estacao.connectionModule;
    std::unique_ptr<TImagensDao> dao;
    qsizetype tamanhoFoto = 0;
    QByteArray fotoPreview;
};

std::unique_ptr<Banco> gBanco;

Banco& banco() {
    if (!gBanco)
        gBanco = std::make_unique<Banco>();
    return *gBanco;
}

size_t heap() {
    return mallinfo2().uordblks;
}
double gCrescimentoMb = 0;

void pesquisar(benchmark::State& state, const char* sist) {
    Banco& b = banco();
    size_t maior = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t antes = heap();
        state.ResumeTiming();
        b.dao->fPesquisar(QStringLiteral("teste"), QString::fromLatin1(sist));
        state.PauseTiming();
        maior = std::max(maior, heap() - std::min(heap(), antes));
        if (b.dao->cdsPesquisa()->RecordCount() != 2000)
            state.SkipWithError("wrong row count");
        b.dao->cdsPesquisa()->Close();
        state.ResumeTiming();
    }
    if (std::string(sist) == "PR")
        gCrescimentoMb = double(maior) / (1024.0 * 1024.0);
}

void BM_PesquisaComFotos(benchmark::State& state) {
    pesquisar(state, "PR");
}
void BM_PesquisaSemFotos(benchmark::State& state) {
    pesquisar(state, "GP");
}

void BM_PreviewNosso(benchmark::State& state) {
    Banco& b = banco();
    platform::widgets::TImage imagem;
    platform::widgets::TImage* alvo = &imagem;
    TImagesnEditar& editor = *b.dao->ObjTratarImg();
    int id = 0;
    for (auto _ : state) {
        editor.pDecodeImg(alvo, b.dao->fLerImagem(1 + (id++ % 2000)));
        benchmark::DoNotOptimize(imagem.Picture().width());
    }
}

void BM_PreviewTjDecompress2(benchmark::State& state) {
    const QByteArray& foto = banco().fotoPreview;
    tjhandle h = tjInitDecompress();
    for (auto _ : state)
        benchmark::DoNotOptimize(tjDescomprimir(h, foto).bits());
    tjDestroy(h);
}

BENCHMARK(BM_RecorteTjCompress2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RecorteNosso)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AbrirTjDecompress2)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_AbrirNosso)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Arrasto)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64Ida)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64Volta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PesquisaSemFotos)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PesquisaComFotos)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PreviewTjDecompress2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PreviewNosso)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class Relator : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string nome = r.benchmark_name();
            nome = nome.substr(0, nome.find("/min_time")).substr(0, nome.find("/iterations"));
            tempos[nome] = r.GetAdjustedRealTime();
            if (r.counters.count("bytes_per_second"))
                vazao[nome] = r.counters.at("bytes_per_second").value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> tempos, vazao;
};

void meta(const char* o_que, double razao, const char* tipo, double limite) {
    std::printf("%s: %.2f (goal: %s %.2g)\n", o_que, razao, tipo, limite);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    gDir = &dir;
    benchmark::Initialize(&argc, argv);
    Relator r;
    benchmark::RunSpecifiedBenchmarks(&r);
    auto t = [&](const char* n) { return r.tempos[n]; };
    std::printf("\n");
    meta("crop and encode 2000 x 1500 of 6000 x 4000, ours / tjCompress2",
         t("BM_RecorteNosso") / t("BM_RecorteTjCompress2"), "at most", 1.3);
    meta("open a 24-megapixel JPEG, ours / tjDecompress2", t("BM_AbrirNosso") / t("BM_AbrirTjDecompress2"), "at most",
         1.3);
    meta("peak memory opening a 24-megapixel JPEG, in decoded frames", picoEmQuadros(), "at most", 2.0);
    meta("time per mouse move, 24-megapixel / 1-megapixel source", t("BM_Arrasto/24") / t("BM_Arrasto/1"), "at most",
         1.5);
    meta("area repainted per mouse move, as a share of the 24-megapixel picture", gAreaPorMovimento / (6000.0 * 4000.0),
         "at most", 0.01);
    meta("Base64 encode of 5 MB / memcpy throughput", r.vazao["BM_Base64Ida"] / r.vazao["BM_Memcpy"], "at least", 0.1);
    meta("Base64 decode of 5 MB / memcpy throughput", r.vazao["BM_Base64Volta"] / r.vazao["BM_Memcpy"], "at least",
         0.1);
    meta("search over 2,000 pictures of ~100 KB / over 2,000 empty pictures",
         t("BM_PesquisaComFotos") / t("BM_PesquisaSemFotos"), "at most", 1.5);
    meta("memory growth of that search, MB", gCrescimentoMb, "below", 50);
    meta("preview of a stored picture (read, Base64, decode) / tjDecompress2",
         t("BM_PreviewNosso") / t("BM_PreviewTjDecompress2"), "at most", 1.5);
    // The modules go before the application object does.
    gBanco.reset();
    benchmark::Shutdown();
    return 0;
}
