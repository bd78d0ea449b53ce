// The web engine's view for the launcher's web pane, built as a module of its own so that the
// launcher's executable never maps the engine's libraries before its window has painted. The
// launcher loads it by path (see gui/webpaneloader.h) and knows the view only as a QWidget with
// the "url" property and the loadFinished(bool) signal.
#include "gui/webpaneloader.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Silent: console messages go nowhere, and a page asking for a new window gets none.
class TSilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

} // namespace

extern "C" Q_DECL_EXPORT int vantor_webpane_abi()
{
    return vantor::kWebPaneAbi;
}

extern "C" Q_DECL_EXPORT QWidget *vantor_webpane_create(QWidget *parent)
{
    auto view = new QWebEngineView(parent);
    view->setPage(new TSilentPage(view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}
