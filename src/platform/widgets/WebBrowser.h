#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace platform::widgets {

// An embedded web browser. It stays a blank page, and the browser engine is not started, until the
// first Navigate.
class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);

    void Navigate(const QUrl& url);
    // The address of the last Navigate; empty for the blank page.
    QUrl LocationURL() const { return m_url; }
    QWebEngineView* View() const { return m_view; }

private:
    QWebEngineView* m_view = nullptr;
    QUrl m_url;
};

} // namespace platform::widgets
