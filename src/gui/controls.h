#pragma once
// The skin control classes. Each is a small Qt widget named as the skin data names it; the skin
// registry (skinclasses.h) creates them by name and sets their published properties.
#include "gui/picture.h"
#include "gui/treeview.h"
#include "gui/windowdrag.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMovie;

namespace vantor {

// Values every skin control publishes but Qt has no place for.
int SkinTag(const QWidget *control);
void SetSkinTag(QWidget *control, int tag);
// The Hint text. Kept apart from the tool tip: the skin's hints are data (the phone button keeps
// its caption there), not something shown on hover.
QString SkinHint(const QWidget *control);
void SetSkinHint(QWidget *control, const QString &hint);

// Called by the loader after all properties of a control have been set.
class TSkinLoadable {
public:
    virtual ~TSkinLoadable() = default;
    virtual void Loaded() {}
};

// ---- image shape buttons -----------------------------------------------------------------------

// Paints one of its pictures by state: disabled, pressed, hot (pointer over it) or normal, falling
// back to the normal picture when the state's own is missing, with the pictures' alpha. Presses
// count only where the normal picture is not fully transparent (the button's shape).
class TuShapeButton : public QAbstractButton, public TSkinLoadable {
    Q_OBJECT
public:
    explicit TuShapeButton(QWidget *parent = nullptr);

    TPicture Picture, PictureHot, PictureDown, PictureDisabled;
    // The control's own OnClick event; runs before the class's action.
    std::function<void()> OnClick;

protected:
    // The class's action after OnClick.
    virtual void Click() {}
    // The picture for the current state, or nullptr when there is none.
    virtual const TPicture *StatePicture() const;
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void DoClick();
    bool FHot = false;
};

class TuImageButton : public TuShapeButton {
    Q_OBJECT
public:
    using TuShapeButton::TuShapeButton;
};

enum TuURLKind { ukCustom = 0, ukHomePage = 1, ukPayPage = 2, ukContactPage = 3 };

class TuURLButton : public TuImageButton {
    Q_OBJECT
public:
    using TuImageButton::TuImageButton;
    QString URL;
    TuURLKind URLKind = ukCustom;

protected:
    void Click() override;
};

class TuStartBtton : public TuImageButton {
    Q_OBJECT
public:
    using TuImageButton::TuImageButton;

protected:
    void Click() override;
};

class TuMinimizeButton : public TuImageButton {
    Q_OBJECT
public:
    using TuImageButton::TuImageButton;

protected:
    void Click() override;
};

class TuCloseButton : public TuImageButton {
    Q_OBJECT
public:
    using TuImageButton::TuImageButton;

protected:
    void Click() override;
};

#define VANTOR_CALL_BUTTON(ClassName)                                                                                  \
    class ClassName : public TuImageButton {                                                                           \
        Q_OBJECT                                                                                                       \
    public:                                                                                                            \
        using TuImageButton::TuImageButton;                                                                            \
                                                                                                                       \
    protected:                                                                                                         \
        void Click() override;                                                                                         \
    };
VANTOR_CALL_BUTTON(TuConfigButton)
VANTOR_CALL_BUTTON(TuRegisterButton)
VANTOR_CALL_BUTTON(TuChangePassButton)
VANTOR_CALL_BUTTON(TuGetBackPassButton)
VANTOR_CALL_BUTTON(TuRepairButton)
VANTOR_CALL_BUTTON(TuResolutionButton)
VANTOR_CALL_BUTTON(TuPhoneRepairButton)
#undef VANTOR_CALL_BUTTON

// A two-state image button. Its picture may be a strip of two frames, one above the other
// (unchecked on top, checked below), when it is twice as high as the button; a single-frame
// picture is drawn for both states with a check mark when checked.
class TCheckImageButton : public TuShapeButton {
    Q_OBJECT
public:
    explicit TCheckImageButton(QWidget *parent = nullptr);
    bool Check() const { return FCheck; }
    void SetCheck(bool check);

protected:
    const TPicture *StatePicture() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool FCheck = false;
};

class TLoginExchange : public TCheckImageButton {
    Q_OBJECT
public:
    using TCheckImageButton::TCheckImageButton;

protected:
    void Click() override;
};

// ---- web pane ----------------------------------------------------------------------------------

// Silent: no script dialogs of its own making; pages cannot open new windows.
class TuWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TuWebBrowser(QWidget *parent = nullptr);
    ~TuWebBrowser() override;

    QString OpenUrl; // the page the controller opens in the pane
    // Opens the page. Before the window has painted it is only noted, and opened right after the
    // first paint: the engine is loaded then (see gui/webpaneloader.h).
    void Navigate(const QString &url);
    QString CurrentUrl() const;
    // The view doing the work (the engine's view or the light text view); null before the first
    // navigation.
    QWidget *View() const { return FView; }
    // True when the view is the engine's.
    bool EngineView() const { return FEngine; }

signals:
    // A page finished loading (ok false: it failed).
    void LoadFinished(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // The engine's page process ended (it could not start, or it died): the light view takes over.
    void EngineGone();

private:
    QWidget *EnsureView();
    QWidget *MakeLightView();
    void Open(const QUrl &target);

    QWidget *FView = nullptr;
    bool FEngine = false;
    bool FEngineFailed = false;
    bool FPainted = false;
    QString FPending;
};

// ---- progress bars -----------------------------------------------------------------------------

enum TProgressBarStyle { pbsBlue, pbsRed, pbsGreen, pbsColor, pbsCustom };

class TuProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TuProgressBar(QWidget *parent = nullptr);

    QColor BackgroundColor{0xF0, 0xF0, 0xF0};
    bool Transparent = false;
    TProgressBarStyle Style = pbsBlue;
    QColor Color{0x33, 0x99, 0xFF}; // pbsColor
    QColor ColorStart, ColorEnd;    // pbsCustom (Colors.Start, Colors.End)
    QColor BorderColor{0xBC, 0xBC, 0xBC};

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TuCurProgressBar : public TuProgressBar {
    Q_OBJECT
public:
    using TuProgressBar::TuProgressBar;
};

class TuAllProgressBar : public TuProgressBar {
    Q_OBJECT
public:
    using TuProgressBar::TuProgressBar;
};

// ---- labels and images -------------------------------------------------------------------------

// A press with any mouse button drags the window the label sits on.
class TuLabelBase : public QLabel, public TSkinLoadable {
    Q_OBJECT
public:
    explicit TuLabelBase(QWidget *parent = nullptr);
    std::function<void(Qt::MouseButton, QPoint)> OnMouseDown;
    void SetFontColor(const QColor &color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TWindowDrag FDrag;
};

class TuLable : public TuLabelBase {
    Q_OBJECT
public:
    explicit TuLable(QWidget *parent = nullptr);
};

// The status line: opaque, black background unless the skin says otherwise.
class TuInfLable : public TuLabelBase {
    Q_OBJECT
public:
    explicit TuInfLable(QWidget *parent = nullptr);
    void SetBackgroundColor(const QColor &color);
};

class TuImage : public QWidget, public TSkinLoadable {
    Q_OBJECT
public:
    explicit TuImage(QWidget *parent = nullptr);
    ~TuImage() override;

    const TPicture &Picture() const { return FPicture; }
    void SetPicture(const TPicture &picture);
    bool Stretch = false;
    bool Center = false;
    bool Proportional = false;
    bool Transparent = false;
    bool AutoSize = false;
    std::function<void(Qt::MouseButton, QPoint)> OnMouseDown;

    // Starts an animated GIF playing once all properties are set.
    void Loaded() override;
    bool Animating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect TargetRect(QSize source) const;

    TPicture FPicture;
    QByteArray FMovieBytes; // before the movie, which reads from it: destroyed after it
    std::unique_ptr<QMovie> FMovie;
    TWindowDrag FDrag;
};

// ---- combo boxes -------------------------------------------------------------------------------

class TuServerCombobox : public QComboBox {
    Q_OBJECT
public:
    explicit TuServerCombobox(QWidget *parent = nullptr);
    std::function<void()> OnChange;
};

// With Ctl3D off it draws a flat frame and its ButtonPicture in a 17-pixel box at the right edge.
class TuResolutionCombobox : public QComboBox {
    Q_OBJECT
public:
    explicit TuResolutionCombobox(QWidget *parent = nullptr);

    TPicture ButtonPicture;
    bool Ctl3D = true;
    std::function<void()> OnChange;

    // Open as far as the list itself says: Qt may close it on its own (focus lost), and an empty
    // list never opens.
    bool DroppedDown() const { return FDropped && view() && view()->isVisible(); }
    void SetDroppedDown(bool dropped);
    // The frame colour of the flat look.
    static constexpr QRgb kFlatFrameColor = 0x7F9DB9;
    // Where the button picture goes, in widget coordinates.
    QRect ButtonRect() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool FDropped = false;
};

// ---- edits -------------------------------------------------------------------------------------

class TuEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TuEdit(QWidget *parent = nullptr);

    // The HelpText property: the first non-empty value assigned is also kept as HelpTextDef.
    QString HelpText() const { return FHelpText; }
    void SetHelpText(const QString &text);
    QString HelpTextDef() const { return FHelpTextDef; }
    QFont HelpTextFont() const { return FHelpTextFont; }
    QColor HelpTextColor() const { return FHelpTextColor; }
    void SetHelpTextFont(const QFont &font, const QColor &color);

    // True when the help text would be drawn now.
    bool HelpTextShown() const;

    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // For constructors of subclasses: sets the drawn help text without making it the default.
    void SetInitialHelpText(const QString &text) { FHelpText = text; }

private:
    QString FHelpText;
    QString FHelpTextDef;
    QFont FHelpTextFont;
    QColor FHelpTextColor{0xC0, 0xC0, 0xC0};
};

class TuIDEdit : public TuEdit {
    Q_OBJECT
public:
    explicit TuIDEdit(QWidget *parent = nullptr);
};

class TuPWEdit : public TuEdit {
    Q_OBJECT
public:
    explicit TuPWEdit(QWidget *parent = nullptr);
};

// ---- phone button ------------------------------------------------------------------------------

class TuPhoneBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TuPhoneBtn(QWidget *parent = nullptr);
    std::function<void()> OnClick;
    std::function<void(Qt::MouseButton, QPoint)> OnMouseDown;
    void SetFontColor(const QColor &color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// ---- forms -------------------------------------------------------------------------------------

struct TEmbeddedFileItem {
    QString Path;
    QString FileName;
    bool ZLib = false;
    bool Replace = false;
};

// A form of the skin. EmbeddedFiles are kept as data only: nothing is ever extracted, written or
// replaced because of them. A press on the form's own surface drags it.
class TuCustomForm : public QWidget {
    Q_OBJECT
public:
    explicit TuCustomForm(QWidget *parent = nullptr);

    std::vector<TEmbeddedFileItem> EmbeddedFiles;
    // Published form values that have no direct Qt counterpart.
    QColor Color{0xF0, 0xF0, 0xF0};
    bool TransparentColor = false;
    QColor TransparentColorValue;
    bool AlphaBlend = false;
    int AlphaBlendValue = 255;
    QByteArray BorderStyle = "bsSizeable";
    QByteArray Position = "poDefaultPosOnly";
    // Raised after every change of position or size.
    std::function<void(TuCustomForm *)> OnWindowPosChanged;

    void SetFormColor(const QColor &color);
    void SetClientSize(int width, int height);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TWindowDrag FDrag;
};

class TuForm : public TuCustomForm {
    Q_OBJECT
public:
    using TuCustomForm::TuCustomForm;
};

} // namespace vantor
