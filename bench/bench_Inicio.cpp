// The program's start on a fresh demo database, as the operator meets it: from starting the release
// program to its main window on the screen (an X server of its own, Xvfb), and the memory it holds once
// idle. Against the floor of any Qt program: one empty window of the same toolkit, started the same way,
// in the same run and in turns with it.
#include "Interleaved.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An X server of the benchmark's own, and a connection that sees every window mapped on it.
class Tela {
public:
    Tela() {
        int fds[2];
        if (pipe(fds) != 0)
            std::exit(1);
        m_xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        m_xvfb.setChildProcessModifier([fd = fds[1]] { fcntl(fd, F_SETFD, 0); });
        m_xvfb.start();
        ::close(fds[1]);
        std::string numero;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            numero += c;
        ::close(fds[0]);
        if (numero.empty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            std::exit(1);
        }
        m_display = ":" + numero;
        m_x = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_x))
            std::exit(1);
        m_raiz = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x, m_raiz, XCB_CW_EVENT_MASK, &mascara);
        xcb_flush(m_x);
    }
    ~Tela() {
        xcb_disconnect(m_x);
        m_xvfb.terminate();
        m_xvfb.waitForFinished();
    }
    const std::string& display() const { return m_display; }

    // Waits for a top-level window whose title is `titulo` to be mapped; false after `limite` seconds.
    bool esperarJanela(const QByteArray& titulo, double limite) {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(limite);
        while (std::chrono::steady_clock::now() < fim) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_x)) {
                const bool mapeada = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t janela = mapeada ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
                free(e);
                if (mapeada && tituloDe(janela) == titulo)
                    return true;
            }
            pollfd p{xcb_get_file_descriptor(m_x), POLLIN, 0};
            poll(&p, 1, 5);
        }
        return false;
    }

private:
    QByteArray tituloDe(xcb_window_t janela) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, janela, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (!r)
            return {};
        const QByteArray t(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        free(r);
        return t;
    }

    QProcess m_xvfb;
    std::string m_display;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_raiz = 0;
};

// Starts `programa` on the screen and answers once its window titled `titulo` is mapped; the process is
// kept running in `processo` (for its idle memory) until the caller ends it.
void iniciar(Tela& tela, QProcess& processo, const QString& programa, const QStringList& argumentos,
             const QByteArray& titulo) {
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DISPLAY"), QString::fromStdString(tela.display()));
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    processo.setProcessEnvironment(ambiente);
    processo.setProcessChannelMode(QProcess::MergedChannels);
    processo.setStandardOutputFile(QProcess::nullDevice());
    processo.start(programa, argumentos);
    if (!tela.esperarJanela(titulo, 30)) {
        std::fprintf(stderr, "%s showed no window \"%s\"\n", qPrintable(programa), titulo.constData());
        std::exit(1);
    }
}

void encerrar(QProcess& processo) {
    processo.terminate();
    if (!processo.waitForFinished(10000)) {
        processo.kill();
        processo.waitForFinished();
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    // The release program and the empty window, built beside this benchmark.
    const QString programa = QStringLiteral(PIXADRO_PROGRAMA);
    const QString vazia = QStringLiteral(PIXADRO_JANELA_VAZIA);

    // The program in a folder of its own with a fresh demo database, as "make run" prepares it.
    QTemporaryDir pasta;
    const QString copia = pasta.filePath(QStringLiteral("pixadro"));
    if (!QFile::copy(programa, copia) ||
        QProcess::execute(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/prepare-demo"), {pasta.path()}) != 0) {
        std::fprintf(stderr, "could not prepare the demo folder\n");
        return 1;
    }
    QFile::setPermissions(copia, QFile::permissions(programa));

    Tela tela;
    const QByteArray titulo = "Sistema de Tratamento e Cadastro de Imagens";
    auto ate = [&](const QString& executavel, const QByteArray& janela) {
        QProcess p;
        const double segundos = secondsOf([&] { iniciar(tela, p, executavel, {}, janela); });
        encerrar(p);
        return segundos;
    };
    const InterleavedRatio r = interleavedSelfTimed(
        "startup", 9, [&] { return ate(copia, titulo); }, [&] { return ate(vazia, "Janela vazia"); }, Start::Fresh);
    std::vector<double> ms;
    for (double s : r.timesA)
        ms.push_back(s * 1000);
    printValueGoal("from the program's start to its main window, ms", ms, "at most", 500);
    printReference("program start to its main window / an empty Qt window's start", r);

    std::vector<double> residentes;
    for (int i = 0; i < 5; ++i) {
        QProcess p;
        iniciar(tela, p, copia, {}, titulo);
        QThread::msleep(3000);
        residentes.push_back(statusMb("VmRSS", "/proc/" + std::to_string(p.processId()) + "/status"));
        encerrar(p);
    }
    printValueGoal("resident memory of the idle program with its main window, MB", residentes, "at most", 100);
    benchmark::Shutdown();
    return 0;
}
