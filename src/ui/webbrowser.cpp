/*
 * Wraps one of two views behind TuWebBrowser, chosen at build time by VANTOR_WEBENGINE: a web
 * engine view whose page drops console messages and refuses new windows, or a plain text browser.
 * Navigate and CurrentUrl cast view_ back to the type the constructor built, so all three must be
 * compiled under the same switch.
 */
#include "ui/controls.h"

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
    // Returning null means a link or script asking for a new window opens nothing.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

} // namespace
#endif

TuWebBrowser::TuWebBrowser(QWidget *parent) : QWidget(parent)
{
    auto layout = new QVBoxLayout(this);
    // Zero margins let the single view fill the whole control.
    layout->setContentsMargins(0, 0, 0, 0);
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
    layout->addWidget(view_);
}

TuWebBrowser::~TuWebBrowser() = default;

void TuWebBrowser::Navigate(const QString &url)
{
    // fromUserInput also accepts text without a scheme, not only full URLs.
    const QUrl target = QUrl::fromUserInput(url);
#ifdef VANTOR_WEBENGINE
    static_cast<QWebEngineView *>(view_)->setUrl(target);
#else
    static_cast<QTextBrowser *>(view_)->setSource(target);
#endif
}

QString TuWebBrowser::CurrentUrl() const
{
#ifdef VANTOR_WEBENGINE
    return static_cast<QWebEngineView *>(view_)->url().toString();
#else
    return static_cast<QTextBrowser *>(view_)->source().toString();
#endif
}

} // namespace vantor
