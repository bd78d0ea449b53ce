#pragma once
// The splash window: the application's first window. On a true-colour display it lies exactly under
// the main window and shows the skin's background pictures with their partial transparency; it
// keeps the main window on top of itself, and runs the one-second timer that reaps ended game
// clients and makes the first automatic connection.
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "base/values.h"
#include "gui/windowdrag.h"

class QTimer;

namespace vantor {

class TMainForm;

// What the splash window needs from the controller and the start-up code. Every hook may be
// empty.
struct TSplashHooks {
    std::function<QString()> Title; // the window caption
    std::function<int()> MaxClient; // the catalogue's client limit
    // AutoConnectPending was set: connect to the server tree's selected node, if there is a tree.
    std::function<void()> AutoConnect;
    // Dialogs to bring to the front on activation, in order (change password, new account,
    // settings); null entries are skipped.
    std::function<QList<QWidget *>()> Dialogs;
    // Whether the game process with this list entry still runs (default: the entry as a process
    // id, asked of the system). Ended entries are removed.
    std::function<bool(const QString &entry)> ProcessRunning;
};

class TSplashForm_Login_Vantorix : public QWidget {
    Q_OBJECT
public:
    // `state` is the controller's (may be null: the window keeps its own); the window reads
    // TrueColorDisplay and consumes AutoConnectPending there.
    explicit TSplashForm_Login_Vantorix(TAppState *state = nullptr, QWidget *parent = nullptr);
    ~TSplashForm_Login_Vantorix() override;

    void SetHooks(TSplashHooks hooks);
    void SetMainForm(TMainForm *form);
    TMainForm *MainForm() const { return mainForm_; }
    // Running game clients started by this launcher (one entry per process).
    QStringList GameProcessList;

    // Moves the main window to this window's position and raises it, once the main window's skin
    // is loaded. Otherwise nothing.
    void AlignMainForm();
    // Recomposes the layered image from the main window's pictures marked 9999. Only on a
    // true-colour display.
    void UpdateForm();
    // Brings the launcher to the front (the first instance's answer to a second start).
    void BringToFront();
    // The activation handler: align the main window, then raise the main window and the visible
    // dialogs.
    void ApplicationActivated();
    // One tick of the one-second timer (public so it can be driven directly).
    void TimerTimer();

    // The composed layered image (transparent where no picture lies).
    const QImage &Surface() const { return surface_; }
    QTimer *Timer() const { return timer_; }

    static constexpr int kDesignClientWidth = 714;
    static constexpr int kDesignClientHeight = 344;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TAppState ownState_;
    TAppState *state_;
    QPointer<TMainForm> mainForm_;
    TSplashHooks hooks_;
    QTimer *timer_ = nullptr;
    QImage surface_;
    bool layered_ = false;
    bool composited_ = true;
    TWindowDrag drag_;
};

} // namespace vantor
