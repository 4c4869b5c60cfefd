// The browser engine, in a library of its own that the program loads the first time a help page is
// opened: until then neither the engine nor its graphics are loaded.
#include <QWebEngineSettings>
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget* pixadroNovoNavegador(QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    // The manual is a PDF, shown in place.
    view->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    view->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    return view;
}
