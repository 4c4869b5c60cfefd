#include "WebBrowser.h"

#include <QVBoxLayout>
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
        m_view->setObjectName(objectName() + QStringLiteral("View"));
        layout()->addWidget(m_view);
    }
    m_url = url;
    m_view->load(url);
}

} // namespace platform::widgets
