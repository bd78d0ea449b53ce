#include "base/paintprobe.h"
#include "base/trace.h"
#include "gui/controls.h"
#include "gui/webpaneloader.h"

#include <QEvent>
#include <QMetaMethod>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace vantor {

TuWebBrowser::TuWebBrowser(QWidget *parent) : QWidget(parent)
{
    connect(this, &TuWebBrowser::LoadFinished, this, [] { PageLoadedProbe(); });
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view is made on the first navigation: starting the engine costs far more than the whole
    // rest of the window, and the pane shows nothing before its page is opened anyway.
}

TuWebBrowser::~TuWebBrowser() = default;

QWidget *TuWebBrowser::EnsureView()
{
    if (FView)
        return FView;
    QString why;
    if (FEngineFailed)
        why = QStringLiteral("the engine could not run here");
    else if (qEnvironmentVariable("VANTOR_WEBENGINE") != QLatin1String("OFF"))
        FView = CreateEngineView(this, &why);
    else
        why = QStringLiteral("VANTOR_WEBENGINE=OFF");
    FEngine = FView != nullptr;
    if (FEngine) {
        Trace(QStringLiteral("网页组件 %1").arg(why));
        connect(FView, SIGNAL(loadFinished(bool)), this, SIGNAL(LoadFinished(bool)));
        // The page's process is where the engine fails when it cannot run on this machine.
        // Found by name: the launcher does not link the engine, so its types are not known here.
        const QMetaMethod gone = metaObject()->method(metaObject()->indexOfSlot("EngineGone()"));
        for (QObject *page : FView->findChildren<QObject *>()) {
            if (!page->inherits("QWebEnginePage"))
                continue;
            const QMetaObject *meta = page->metaObject();
            for (int i = 0; i < meta->methodCount(); ++i) {
                if (meta->method(i).methodType() == QMetaMethod::Signal &&
                    meta->method(i).name() == "renderProcessTerminated")
                    connect(page, meta->method(i), this, gone);
            }
        }
    } else {
        Trace(QStringLiteral("网页组件不可用, 使用简易网页: %1").arg(why));
        FView = MakeLightView();
    }
    layout()->addWidget(FView);
    FView->show();
    return FView;
}

QWidget *TuWebBrowser::MakeLightView()
{
    auto view = new QTextBrowser(this);
    view->setOpenLinks(false); // links go through the controller, never a new window
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

void TuWebBrowser::EngineGone()
{
    if (!FEngine || FEngineFailed)
        return;
    const QUrl target = FView->property("url").toUrl();
    Trace(QStringLiteral("网页组件的页面进程已结束, 改用简易网页 %1").arg(target.toString()));
    FEngineFailed = true;
    // Not deleted here: the signal comes from inside the view's page.
    FView->hide();
    FView->deleteLater();
    FView = nullptr;
    FEngine = false;
    Open(target);
}

void TuWebBrowser::Navigate(const QString &url)
{
    if (FPainted) {
        Open(QUrl::fromUserInput(url));
        return;
    }
    // Wait for the window's first paint; a window already on screen paints again at once.
    if (FPending.isNull() && window()) {
        window()->installEventFilter(this);
        if (window()->isVisible())
            window()->update();
    }
    FPending = url;
}

bool TuWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !FPainted && watched == window()) {
        FPainted = true;
        watched->removeEventFilter(this);
        // After this paint has been delivered.
        QTimer::singleShot(0, this, [this] {
            const QString url = std::exchange(FPending, QString());
            if (!url.isNull())
                Open(QUrl::fromUserInput(url));
        });
    }
    return QWidget::eventFilter(watched, event);
}

void TuWebBrowser::Open(const QUrl &target)
{
    QWidget *view = EnsureView();
    if (FEngine) {
        view->setProperty("url", target);
        return;
    }
    auto text = static_cast<QTextBrowser *>(view);
    text->setSource(target);
    QTimer::singleShot(0, this, [this] { emit LoadFinished(true); });
}

QString TuWebBrowser::CurrentUrl() const
{
    if (!FView)
        return QString();
    if (FEngine)
        return FView->property("url").toUrl().toString();
    return static_cast<const QTextBrowser *>(FView)->source().toString();
}

} // namespace vantor
