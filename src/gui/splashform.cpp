/*
 * Runs the launcher's first window, which keeps the main window, held through a QPointer, moved
 * onto its own position and raised whenever it is shown, moved or the application is activated. In
 * layered mode, UpdateForm composes the main window's tagged pictures into surface_, and
 * paintEvent copies that image as the window's pixels. Without a compositor, the window takes the
 * main window's mask instead. A one-second timer drives TimerTimer, which reaps ended game
 * processes from GameProcessList and fires a pending automatic connection once.
 */
#include "gui/splashform.h"

#include "gui/compositing.h"
#include "gui/controls.h"
#include "gui/exactclass.h"
#include "gui/mainform.h"
#include "platform/display.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#endif

namespace vantor {

namespace {

// An entry counts as running only if it parses as a positive integer that fits pid_t, and signal 0
// to that process succeeds or fails with EPERM (the process exists but cannot be signalled).
// Outside Unix every entry counts as ended, so the next tick reaps the whole list.
bool ProcessRunningByDefault(const QString &entry)
{
    bool ok = false;
    const qint64 id = entry.toLongLong(&ok);
    if (!ok || id <= 0)
        return false;
#ifdef Q_OS_UNIX
    if (id > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
#else
    return false;
#endif
}

} // namespace

// ownState_ is declared before state_, so it already exists when state_ is pointed at it.
TSplashForm_Login_Vantorix::TSplashForm_Login_Vantorix(TAppState *state, QWidget *parent)
    : QWidget(parent), state_(state ? state : &ownState_)
{
    // Clicking this window does not take the focus from the main window or a dialog.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without a compositor a translucent window is black where it is transparent: this window
    // then lies opaque under the main window, cut to the same shape (UpdateForm).
    composited_ = DesktopComposited();
    // Layered mode needs both a 32-bit screen and a compositor. A composited screen of another
    // depth gets an ordinary titled window, and paintEvent draws nothing on it.
    layered_ = platform::ScreenColorDepth() == 32 && composited_;
    if (!composited_) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    } else if (layered_) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    } else {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowDoesNotAcceptFocus);
    }
    resize(kDesignClientWidth, kDesignClientHeight);
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect desk = s->availableGeometry();
        // The window is centred in the primary screen's available area, so a 1920x1040 area at the
        // origin puts it at (603, 348).
        move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
    }
    // The timer is a child of this window and starts at once, so TimerTimer first runs one second
    // after construction.
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TSplashForm_Login_Vantorix::TimerTimer);
    timer_->start();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationActivated();
    });
}

TSplashForm_Login_Vantorix::~TSplashForm_Login_Vantorix() = default;

void TSplashForm_Login_Vantorix::SetHooks(TSplashHooks hooks)
{
    hooks_ = std::move(hooks);
    // The caption is read only here; later changes behind the hook are not picked up.
    if (hooks_.Title)
        setWindowTitle(hooks_.Title());
}

void TSplashForm_Login_Vantorix::SetMainForm(TMainForm *form)
{
    mainForm_ = form;
    // The main form gets a back link. Because mainForm_ is a QPointer, it reads null after the
    // main form is destroyed, and every method then skips it.
    if (form)
        form->SetSplash(this);
}

void TSplashForm_Login_Vantorix::AlignMainForm()
{
    if (!mainForm_ || !mainForm_->SkinLoaded())
        return;
    // The main form is moved only when the positions differ, then raised so it stays above this
    // window.
    if (mainForm_->pos() != pos())
        mainForm_->move(pos());
    mainForm_->raise();
}

void TSplashForm_Login_Vantorix::UpdateForm()
{
    // An opaque window takes the main form's shape; an empty mask leaves the current one in place.
    if (!composited_ && mainForm_ && !mainForm_->mask().isEmpty())
        setMask(mainForm_->mask());
    if (!state_->Display.TrueColorDisplay)
        return;
    // The image is at least 1x1 so it is valid even for an empty size, and it is filled
    // transparent so uncovered areas stay see-through.
    QImage surface(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    if (mainForm_) {
        QPainter p(&surface);
        for (QObject *child : mainForm_->children()) {
            // Direct children only, exact class, marked by the main window when it bound them.
            auto image = qobject_cast<TuImage *>(child);
            // qobject_cast also admits subclasses; IsExactly drops them.
            if (!IsExactly<TuImage>(image) || SkinTag(image) != 9999)
                continue;
            const TPicture &picture = image->Picture();
            if (picture.isNull())
                continue;
            // Own pixel size at the control's position: the control's size and stretching do not
            // apply here.
            p.drawImage(image->pos(), picture.image);
        }
    }
    // surface_ is replaced even when nothing was drawn. update() schedules paintEvent, which shows
    // the image only in layered mode.
    surface_ = std::move(surface);
    update();
}

void TSplashForm_Login_Vantorix::BringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    AlignMainForm();
    if (mainForm_) {
        if (mainForm_->isMinimized())
            mainForm_->showNormal();
        mainForm_->raise();
        mainForm_->activateWindow();
    }
}

void TSplashForm_Login_Vantorix::ApplicationActivated()
{
    AlignMainForm();
    if (mainForm_ && mainForm_->isMinimized())
        mainForm_->showNormal();
    if (mainForm_ && mainForm_->isVisible())
        mainForm_->raise();
    if (hooks_.Dialogs) {
        for (QWidget *dialog : hooks_.Dialogs()) {
            if (dialog && dialog->isVisible())
                dialog->raise();
        }
    }
}

void TSplashForm_Login_Vantorix::TimerTimer()
{
    // The loop walks backwards so that removeAt does not shift entries still to be visited.
    for (qsizetype i = GameProcessList.size() - 1; i >= 0; --i) {
        const QString entry = GameProcessList.at(i);
        const bool running = hooks_.ProcessRunning ? hooks_.ProcessRunning(entry) : ProcessRunningByDefault(entry);
        if (running)
            continue;
        GameProcessList.removeAt(i);
        const int maxClient = hooks_.MaxClient ? hooks_.MaxClient() : 0;
        // The limit is checked after each removal and is 0 without a hook, so with no hook the
        // launcher never comes forward. With a limit of 2 and two entries, the first ended one
        // leaves 1 < 2 and calls BringToFront.
        if (GameProcessList.size() < maxClient)
            BringToFront();
    }
    if (state_->AutoConnectPending) {
        // The flag is cleared before the hook runs, and also when there is no hook, so each
        // setting triggers at most one attempt.
        state_->AutoConnectPending = false;
        if (hooks_.AutoConnect)
            hooks_.AutoConnect();
    }
}

void TSplashForm_Login_Vantorix::paintEvent(QPaintEvent *)
{
    if (!layered_ || surface_.isNull())
        return;
    QPainter p(this);
    // Source mode copies the surface's alpha as it is, instead of blending it over the old
    // contents.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, surface_);
}

void TSplashForm_Login_Vantorix::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing this window also shows or restores the main form, but only once its skin is loaded.
    if (mainForm_ && mainForm_->SkinLoaded())
        mainForm_->isMinimized() ? mainForm_->showNormal() : mainForm_->show();
    AlignMainForm();
}

void TSplashForm_Login_Vantorix::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    AlignMainForm();
}

void TSplashForm_Login_Vantorix::mousePressEvent(QMouseEvent *event)
{
    drag_.Press(this, this, event);
    event->accept();
}

void TSplashForm_Login_Vantorix::mouseMoveEvent(QMouseEvent *event)
{
    // Moves the drag does not take go to QWidget; releases are handled the same way.
    if (!drag_.Move(event))
        QWidget::mouseMoveEvent(event);
}

void TSplashForm_Login_Vantorix::mouseReleaseEvent(QMouseEvent *event)
{
    if (!drag_.Release(event))
        QWidget::mouseReleaseEvent(event);
}

} // namespace vantor
