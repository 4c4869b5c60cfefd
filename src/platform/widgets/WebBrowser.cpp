#include "platform/widgets/WebBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include <unistd.h>

// Qt's own: the context every OpenGL context of the program shares with. The browser engine needs one
// before it starts; made here, at the first help page, instead of at every start of the program.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace platform::widgets {

namespace {

using Fabrica = QWidget* (*)(QWidget*);

// Where the engine's library may be: beside the program, then where this build made it.
QStringList lugaresDoNavegador() {
    QStringList lugares{QCoreApplication::applicationDirPath()};
#ifdef PIXADRO_NAVEGADOR_DIR
    lugares << QStringLiteral(PIXADRO_NAVEGADOR_DIR);
#endif
    return lugares;
}

void prepararMotor() {
    if (!qt_gl_global_share_context()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        auto* contexto = new QOpenGLContext(QCoreApplication::instance());
        // Without OpenGL (a display with none) the engine draws in software: the context is still the
        // one it looks for.
        contexto->create();
        qt_gl_set_global_share_context(contexto);
    }
    // The engine refuses to start its sandbox as root; there it runs without one, as it must.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The engine's view made by its library; nullptr with the reason in erro.
QWidget* novoNavegador(QWidget* parent, QString& erro) {
    static Fabrica fabrica = nullptr;
    if (!fabrica) {
        QStringList tentativas;
        for (const QString& lugar : lugaresDoNavegador()) {
            QLibrary biblioteca(QDir(lugar).filePath(QStringLiteral("libpixadro_navegador.so")));
            if (!biblioteca.load()) {
                tentativas << biblioteca.errorString();
                continue;
            }
            fabrica = reinterpret_cast<Fabrica>(biblioteca.resolve("pixadroNovoNavegador"));
            if (fabrica)
                break;
            tentativas << biblioteca.errorString();
        }
        if (!fabrica) {
            qWarning("browser engine: %s", qUtf8Printable(tentativas.join(QStringLiteral("; "))));
            erro = QStringLiteral("O navegador das páginas de ajuda não está instalado.");
            return nullptr;
        }
    }
    prepararMotor();
    return fabrica(parent);
}

} // namespace

TWebBrowser::TWebBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TWebBrowser::Navigate(const QUrl& url) {
    m_url = url;
    if (!m_view && m_erro.isEmpty()) {
        m_view = novoNavegador(this, m_erro);
        if (m_view) {
            m_view->setObjectName(objectName() + QStringLiteral("View"));
            layout()->addWidget(m_view);
        } else {
            auto* aviso = new QLabel(m_erro, this);
            aviso->setObjectName(objectName() + QStringLiteral("Erro"));
            aviso->setAlignment(Qt::AlignCenter);
            layout()->addWidget(aviso);
        }
    }
    if (m_view)
        m_view->setProperty("url", url);
}

} // namespace platform::widgets
