#include "gui/controls.h"

#include <QUrl>
#include <QVBoxLayout>

#ifdef VANTOR_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#else
#include <QTextBrowser>
#endif

namespace vantor {

#ifdef VANTOR_WEBENGINE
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
#endif

TuWebBrowser::TuWebBrowser(QWidget *parent) : QWidget(parent)
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The engine's view is made on the first navigation: starting the engine costs far more than
    // the whole rest of the window, and the pane shows nothing before its page is opened anyway.
}

TuWebBrowser::~TuWebBrowser() = default;

QWidget *TuWebBrowser::EnsureView()
{
    if (view_)
        return view_;
#ifdef VANTOR_WEBENGINE
    auto view = new QWebEngineView(this);
    view->setPage(new TSilentPage(view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view_ = view;
#else
    auto view = new QTextBrowser(this);
    view->setOpenLinks(false); // links go through the controller, never a new window
    view->setFrameShape(QFrame::NoFrame);
    view_ = view;
#endif
    layout()->addWidget(view_);
    view_->show();
    return view_;
}

void TuWebBrowser::Navigate(const QString &url)
{
    const QUrl target = QUrl::fromUserInput(url);
#ifdef VANTOR_WEBENGINE
    static_cast<QWebEngineView *>(EnsureView())->setUrl(target);
#else
    static_cast<QTextBrowser *>(EnsureView())->setSource(target);
#endif
}

QString TuWebBrowser::CurrentUrl() const
{
    if (!view_)
        return QString();
#ifdef VANTOR_WEBENGINE
    return static_cast<QWebEngineView *>(view_)->url().toString();
#else
    return static_cast<QTextBrowser *>(view_)->source().toString();
#endif
}

} // namespace vantor
