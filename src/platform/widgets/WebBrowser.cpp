#include "platform/widgets/WebBrowser.h"

#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace platform::widgets {

TWebBrowser::TWebBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TWebBrowser::Navigate(const QUrl& url) {
    if (!m_view) {
        m_view = new QWebEngineView(this);
        // The manual is a PDF, shown in place.
        m_view->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
        m_view->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
        m_view->setObjectName(objectName() + QStringLiteral("View"));
        layout()->addWidget(m_view);
    }
    m_url = url;
    m_view->load(url);
}

} // namespace platform::widgets
