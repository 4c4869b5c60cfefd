#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

namespace platform::widgets {

// An embedded web browser. It stays a blank page, and the browser engine is not loaded, until the first
// Navigate: the engine lives in a library of its own (pixadro_navegador) loaded then, so a program that
// never opens a help page never pays for it.
class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);

    void Navigate(const QUrl& url);
    // The address of the last Navigate; empty for the blank page.
    QUrl LocationURL() const { return m_url; }
    // The engine's view (a QWebEngineView) once it is loaded; nullptr before, or when it could not be.
    QWidget* View() const { return m_view; }
    // Why the engine could not be loaded; empty when it was, or has not been tried.
    const QString& Erro() const { return m_erro; }

private:
    QWidget* m_view = nullptr;
    QUrl m_url;
    QString m_erro;
};

} // namespace platform::widgets
