#include "base/paintprobe.h"
#include "base/trace.h"
#include "gui/controls.h"
#include "gui/webpaneloader.h"

#include <QEvent>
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
    if (view_)
        return view_;
    QString why;
    if (qEnvironmentVariable("VANTOR_WEBENGINE") != QLatin1String("OFF"))
        view_ = CreateEngineView(this, &why);
    else
        why = QStringLiteral("VANTOR_WEBENGINE=OFF");
    engine_ = view_ != nullptr;
    if (engine_) {
        Trace(QStringLiteral("网页组件 %1").arg(why));
        connect(view_, SIGNAL(loadFinished(bool)), this, SIGNAL(LoadFinished(bool)));
    } else {
        Trace(QStringLiteral("网页组件不可用, 使用简易网页: %1").arg(why));
        auto view = new QTextBrowser(this);
        view->setOpenLinks(false); // links go through the controller, never a new window
        view->setFrameShape(QFrame::NoFrame);
        view_ = view;
    }
    layout()->addWidget(view_);
    view_->show();
    return view_;
}

void TuWebBrowser::Navigate(const QString &url)
{
    if (painted_) {
        Open(QUrl::fromUserInput(url));
        return;
    }
    // Wait for the window's first paint; a window already on screen paints again at once.
    if (pending_.isNull() && window()) {
        window()->installEventFilter(this);
        if (window()->isVisible())
            window()->update();
    }
    pending_ = url;
}

bool TuWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !painted_ && watched == window()) {
        painted_ = true;
        watched->removeEventFilter(this);
        // After this paint has been delivered.
        QTimer::singleShot(0, this, [this] {
            const QString url = std::exchange(pending_, QString());
            if (!url.isNull())
                Open(QUrl::fromUserInput(url));
        });
    }
    return QWidget::eventFilter(watched, event);
}

void TuWebBrowser::Open(const QUrl &target)
{
    QWidget *view = EnsureView();
    if (engine_) {
        view->setProperty("url", target);
        return;
    }
    auto text = static_cast<QTextBrowser *>(view);
    text->setSource(target);
    QTimer::singleShot(0, this, [this] { emit LoadFinished(true); });
}

QString TuWebBrowser::CurrentUrl() const
{
    if (!view_)
        return QString();
    if (engine_)
        return view_->property("url").toUrl().toString();
    return static_cast<const QTextBrowser *>(view_)->source().toString();
}

} // namespace vantor
