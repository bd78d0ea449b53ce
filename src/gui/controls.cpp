/*
 * Gives the skin controls their behaviour. Image buttons pick a picture by state, accept presses
 * only where the normal picture is not fully transparent, and pass each click to the application
 * controller through CallApplication, which traces any failure. Labels, images and forms pass
 * presses, moves and releases to a TWindowDrag, so the window can be dragged from them. Edits draw
 * their help text over an empty, unfocused field. Tag and hint values are stored as dynamic Qt
 * properties on any widget.
 */
#include "gui/controls.h"

#include "base/trace.h"
#include "gui/iuapplication.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>

#include <exception>

namespace vantor {

namespace {

// Dynamic property names. Storing the values there means no control class needs a field for them,
// and the getters return 0 or an empty string on widgets that never had them set.
constexpr char kTagProperty[] = "vantorSkinTag";
constexpr char kHintProperty[] = "vantorSkinHint";

// Runs one controller call from a click. A failure inside the controller must not unwind through
// Qt's event delivery: it is traced and the click ends there.
template <typename Call> void CallApplication(const QWidget *control, const char *what, Call call)
{
    // With no controller found the call is skipped without a trace.
    IuApplication *app = ApplicationOf(control);
    if (!app)
        return;
    // Both catch clauses end the click here. A caller that disabled itself around the call
    // therefore always reaches its re-enable line.
    try {
        call(app);
    } catch (const std::exception &e) {
        Trace(QStringLiteral("%1 failed: %2").arg(QLatin1String(what), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        Trace(QStringLiteral("%1 failed").arg(QLatin1String(what)));
    }
}

// A null source rectangle means the whole image. Smoothing is on only when scaling: a 40x20
// picture in a 40x20 button is copied pixel for pixel, while in an 80x40 button it is filtered.
void DrawPicture(QPainter &p, const QRect &target, const TPicture &picture, QRect source = {})
{
    if (picture.isNull())
        return;
    if (source.isNull())
        source = picture.image.rect();
    p.setRenderHint(QPainter::SmoothPixmapTransform, source.size() != target.size());
    p.drawImage(target, picture.image, source);
}

} // namespace

int SkinTag(const QWidget *control)
{
    return control ? control->property(kTagProperty).toInt() : 0;
}

void SetSkinTag(QWidget *control, int tag)
{
    if (control)
        control->setProperty(kTagProperty, tag);
}

QString SkinHint(const QWidget *control)
{
    return control ? control->property(kHintProperty).toString() : QString();
}

void SetSkinHint(QWidget *control, const QString &hint)
{
    if (control)
        control->setProperty(kHintProperty, hint);
}

// ---- image shape buttons -----------------------------------------------------------------------

TuShapeButton::TuShapeButton(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // The button never takes keyboard focus on a click, so focus stays where it was, such as in an
    // edit.
    setFocusPolicy(Qt::NoFocus);
    // Every click goes through DoClick, so the skin's OnClick always runs before the subclass's
    // Click.
    connect(this, &QAbstractButton::clicked, this, &TuShapeButton::DoClick);
}

void TuShapeButton::DoClick()
{
    if (OnClick)
        OnClick();
    Click();
}

const TPicture *TuShapeButton::StatePicture() const
{
    // Fallbacks: disabled uses PictureDisabled, else Picture. Pressed uses PictureDown, else
    // PictureHot, else Picture. Hot uses PictureHot, else Picture. If the pick ends at a null
    // Picture, the result is nullptr and nothing is painted.
    const TPicture *picture = &Picture;
    if (!isEnabled()) {
        if (!PictureDisabled.isNull())
            picture = &PictureDisabled;
    } else if (isDown()) {
        if (!PictureDown.isNull())
            picture = &PictureDown;
        else if (!PictureHot.isNull())
            picture = &PictureHot;
    } else if (FHot && !PictureHot.isNull()) {
        picture = &PictureHot;
    }
    return picture->isNull() ? nullptr : picture;
}

void TuShapeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TPicture *picture = StatePicture();
    if (!picture)
        return;
    // Without a picture of its own the disabled state shows the normal one faded.
    if (!isEnabled() && picture == &Picture)
        p.setOpacity(0.45);
    // The chosen picture is stretched over the whole button rectangle.
    DrawPicture(p, rect(), *picture);
}

// Presses are tested against the normal picture even while another state's picture is shown.
bool TuShapeButton::hitButton(const QPoint &pos) const
{
    if (!rect().contains(pos))
        return false;
    if (Picture.isNull())
        return true;
    const QImage &image = Picture.image;
    // The widget point is mapped to an image pixel in proportion. For a 100x40 button with a 50x20
    // image, a press at (60,10) tests pixel (30,5). qMax guards against division by a zero size.
    const int x = pos.x() * image.width() / qMax(1, width());
    const int y = pos.y() * image.height() / qMax(1, height());
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return true;
    // Only pixels with alpha above zero count, so fully transparent corners let presses through.
    return qAlpha(image.pixel(x, y)) > 0;
}

void TuShapeButton::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    event->accept(); // a press of any button stays here instead of dragging the window
}

void TuShapeButton::enterEvent(QEnterEvent *event)
{
    // FHot is what StatePicture reads for the hot state; update repaints with the new choice.
    FHot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TuShapeButton::leaveEvent(QEvent *event)
{
    FHot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TuURLButton::Click()
{
    // Disabled for exactly the duration of the call.
    setEnabled(false);
    // The URL is read once before the call, so the controller gets the value as it stood at the
    // click.
    const QString url = URL;
    CallApplication(this, "OpenURL", [&](IuApplication *app) { app->OpenURL(url); });
    setEnabled(true);
}

void TuStartBtton::Click()
{
    setEnabled(false);
    // While disabled, the button paints its disabled picture and ignores further clicks.
    CallApplication(this, "StartGame", [](IuApplication *app) { app->StartGame(); });
    setEnabled(true);
}

void TuMinimizeButton::Click()
{
    // The application as a whole goes to the task bar: the splash window and the main window.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Each visible top-level window is minimized, not just the one holding the button.
        if (top->isVisible() && top->isWindow())
            top->showMinimized();
    }
}

void TuCloseButton::Click()
{
    // With no controller, the button closes its own window, unless it is itself a top-level window
    // (window() == this).
    if (ApplicationOf(this))
        CallApplication(this, "CloseLauncher", [](IuApplication *app) { app->CloseLauncher(); });
    else if (window() != this)
        window()->close();
}

void TuConfigButton::Click()
{
    // Each of these buttons forwards one controller call, and the name string appears in the trace
    // if it fails.
    CallApplication(this, "ShowSetting", [](IuApplication *app) { app->ShowSetting(); });
}
void TuRegisterButton::Click()
{
    CallApplication(this, "ShowNewAccount", [](IuApplication *app) { app->ShowNewAccount(); });
}
void TuChangePassButton::Click()
{
    CallApplication(this, "ShowChangePassword", [](IuApplication *app) { app->ShowChangePassword(); });
}
void TuGetBackPassButton::Click()
{
    CallApplication(this, "ShowGetBackPassword", [](IuApplication *app) { app->ShowGetBackPassword(); });
}
void TuRepairButton::Click()
{
    CallApplication(this, "RepairClient", [](IuApplication *app) { app->RepairClient(); });
}
void TuResolutionButton::Click()
{
    CallApplication(this, "ToggleResolutionList", [](IuApplication *app) { app->ToggleResolutionList(); });
}
void TuPhoneRepairButton::Click()
{
    CallApplication(this, "ShowPhoneRegister", [](IuApplication *app) { app->ShowPhoneRegister(); });
}

TCheckImageButton::TCheckImageButton(QWidget *parent) : TuShapeButton(parent)
{
    // Default geometry before the skin sets its own.
    setGeometry(0, 0, 150, 35);
}

void TCheckImageButton::SetCheck(bool check)
{
    // Setting the same state again does not repaint.
    if (FCheck == check)
        return;
    FCheck = check;
    update();
}

// Only the disabled and normal pictures are used; hot and pressed pictures are ignored.
const TPicture *TCheckImageButton::StatePicture() const
{
    if (!isEnabled() && !PictureDisabled.isNull())
        return &PictureDisabled;
    return Picture.isNull() ? nullptr : &Picture;
}

void TCheckImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TPicture *picture = StatePicture();
    if (!picture) {
        // No picture: a plain box so the switch can still be seen and used.
        p.setPen(QColor(0x7F, 0x9D, 0xB9));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    } else if (picture->image.height() >= 2 * height() && height() > 0) {
        const int frame = picture->image.height() / 2;
        DrawPicture(p, rect(), *picture, QRect(0, FCheck ? frame : 0, picture->image.width(), frame));
        return;
    } else {
        if (!isEnabled() && picture == &Picture)
            p.setOpacity(0.45);
        DrawPicture(p, rect(), *picture);
    }
    if (FCheck) {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0xFF, 0xD2, 0x4A), 2.5);
        p.setPen(pen);
        // The tick fits a square half the smaller side, set 4 px from the right edge and centred
        // vertically. For 150x35, s is 17.5 and the origin is (128.5, 8.75).
        const qreal s = qMin(width(), height()) * 0.5;
        const QPointF o(width() - s - 4, (height() - s) / 2.0);
        QPainterPath tick;
        tick.moveTo(o + QPointF(0, s * 0.55));
        tick.lineTo(o + QPointF(s * 0.38, s * 0.9));
        tick.lineTo(o + QPointF(s, s * 0.1));
        p.drawPath(tick);
    }
}

void TLoginExchange::Click()
{
    // The switch flips first: SetLoginPasswd reads the new state.
    SetCheck(!Check());
    CallApplication(this, "SetLoginPasswd", [](IuApplication *app) { app->SetLoginPasswd(); });
}

// ---- progress bars -----------------------------------------------------------------------------

TuProgressBar::TuProgressBar(QWidget *parent) : QProgressBar(parent)
{
    // A bar with no text and a range of 0..100 until the skin changes it.
    setTextVisible(false);
    setRange(0, 100);
    setValue(0);
}

void TuProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the antialiased 1-px border on pixel centres. The radius is capped
    // at 3 and at half the height, so thin bars stay round.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin<qreal>(3.0, r.height() / 2);
    if (!Transparent) {
        p.setPen(Qt::NoPen);
        p.setBrush(BackgroundColor);
        p.drawRoundedRect(r, radius, radius);
    }
    // Min = max (the bars start that way) shows an empty bar, not Qt's busy animation.
    const qint64 span = qint64(maximum()) - minimum();
    const qint64 done = qint64(value()) - minimum();
    // Differences are taken in 64 bits so extreme int ranges cannot overflow, and the result is
    // clamped to 0..1. Range 0..100 at value 40 gives 0.4.
    const qreal fraction = span > 0 ? qBound<qreal>(0.0, qreal(done) / qreal(span), 1.0) : 0.0;
    if (fraction > 0) {
        QColor top, bottom;
        // Gradient ends by style. pbsCustom falls back for each end separately to Color's lighter
        // or plain tone.
        switch (Style) {
        case pbsRed:
            top = QColor(0xFF, 0x7A, 0x6B), bottom = QColor(0xC8, 0x1E, 0x12);
            break;
        case pbsGreen:
            top = QColor(0x8B, 0xE3, 0x5A), bottom = QColor(0x2E, 0x9E, 0x1B);
            break;
        case pbsColor:
            top = Color.lighter(135), bottom = Color;
            break;
        case pbsCustom:
            top = ColorStart.isValid() ? ColorStart : Color.lighter(135);
            bottom = ColorEnd.isValid() ? ColorEnd : Color;
            break;
        case pbsBlue:
        default:
            top = QColor(0x6E, 0xC1, 0xFF), bottom = QColor(0x12, 0x6E, 0xD8);
            break;
        }
        // The fill sits 1 px inside the track and its width is scaled. A 200-wide bar has a
        // 199-wide track and a 197-wide fill, which is 78.8 wide at 0.4.
        QRectF fill = r.adjusted(1, 1, -1, -1);
        fill.setWidth(fill.width() * fraction);
        QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(fill, radius, radius);
        // A soft sheen on the upper half.
        QRectF sheen = fill;
        sheen.setHeight(fill.height() / 2);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(sheen, radius, radius);
    }
    // The border is drawn last, over the fill; an invalid BorderColor draws none.
    if (BorderColor.isValid()) {
        p.setPen(QPen(BorderColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
}

// ---- labels and images -------------------------------------------------------------------------

TuLabelBase::TuLabelBase(QWidget *parent) : QLabel(parent)
{
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TuLabelBase::SetFontColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TuLabelBase::mousePressEvent(QMouseEvent *event)
{
    // OnMouseDown sees the press in label coordinates before the drag starts. Accepting the press
    // keeps it from reaching the parent as well.
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint());
    FDrag.Press(this, window(), event);
    event->accept();
}

void TuLabelBase::mouseMoveEvent(QMouseEvent *event)
{
    // Moves and releases not taken by the drag go to QLabel's own handling.
    if (!FDrag.Move(event))
        QLabel::mouseMoveEvent(event);
}

void TuLabelBase::mouseReleaseEvent(QMouseEvent *event)
{
    if (!FDrag.Release(event))
        QLabel::mouseReleaseEvent(event);
}

TuLable::TuLable(QWidget *parent) : TuLabelBase(parent)
{
    setAutoFillBackground(false); // transparent
}

TuInfLable::TuInfLable(QWidget *parent) : TuLabelBase(parent)
{
    // Opaque black until the skin calls SetBackgroundColor.
    SetBackgroundColor(Qt::black);
}

void TuInfLable::SetBackgroundColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    // Without auto-fill the Window colour would not be painted.
    setAutoFillBackground(true);
}

TuImage::TuImage(QWidget *parent) : QWidget(parent)
{
    // Default size; AutoSize may replace it with the picture's size.
    resize(105, 105);
}

TuImage::~TuImage() = default;

void TuImage::SetPicture(const TPicture &picture)
{
    // A new picture stops any running animation. A new animated picture does not play until Loaded
    // runs again.
    FMovie.reset();
    FPicture = picture;
    if (AutoSize && !FPicture.isNull())
        resize(FPicture.size());
    update();
}

void TuImage::Loaded()
{
    if (AutoSize && !FPicture.isNull())
        resize(FPicture.size());
    // A movie is built only for animated pictures and only once; a second Loaded leaves a running
    // movie alone.
    if (!FPicture.animated || FMovie)
        return;
    // The buffer reads from FMovieBytes, which is declared before FMovie and so outlives it.
    FMovieBytes = FPicture.bytes;
    auto buffer = new QBuffer(&FMovieBytes);
    buffer->open(QIODevice::ReadOnly);
    FMovie = std::make_unique<QMovie>(buffer, "gif");
    // Parenting the buffer to the movie makes the movie delete it.
    buffer->setParent(FMovie.get());
    // Bytes that do not decode as GIF leave no movie, and the still picture is painted instead.
    if (!FMovie->isValid()) {
        FMovie.reset();
        return;
    }
    connect(FMovie.get(), &QMovie::frameChanged, this, [this] { update(); });
    FMovie->start();
}

bool TuImage::Animating() const
{
    return FMovie && FMovie->state() == QMovie::Running;
}

// Without Stretch, a picture keeps its size unless Proportional shrinks an oversized one. For a
// 105x105 widget, a 210x105 picture with Proportional becomes 105x52; Center then places it at
// (0,26).
QRect TuImage::TargetRect(QSize source) const
{
    QSize size = source;
    if (Stretch) {
        size = Proportional ? source.scaled(this->size(), Qt::KeepAspectRatio) : this->size();
    } else if (Proportional && (source.width() > width() || source.height() > height())) {
        size = source.scaled(this->size(), Qt::KeepAspectRatio);
    }
    QPoint at(0, 0);
    if (Center)
        at = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    return QRect(at, size);
}

void TuImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // While a movie exists, its current frame is drawn instead of the still picture.
    if (FMovie) {
        const QImage frame = FMovie->currentImage();
        p.drawImage(TargetRect(frame.size()), frame);
        return;
    }
    if (FPicture.isNull())
        return;
    DrawPicture(p, TargetRect(FPicture.size()), FPicture);
}

void TuImage::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint());
    FDrag.Press(this, window(), event);
    event->accept();
}

void TuImage::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDrag.Move(event))
        QWidget::mouseMoveEvent(event);
}

void TuImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (!FDrag.Release(event))
        QWidget::mouseReleaseEvent(event);
}

// ---- combo boxes -------------------------------------------------------------------------------

TuServerCombobox::TuServerCombobox(QWidget *parent) : QComboBox(parent)
{
    // activated fires only on a user's choice, not when code changes the current index.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange)
            OnChange();
    });
}

TuResolutionCombobox::TuResolutionCombobox(QWidget *parent) : QComboBox(parent)
{
    // The launcher carries no built-in button picture: it stays empty until the skin sets one.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange)
            OnChange();
    });
}

void TuResolutionCombobox::SetDroppedDown(bool dropped)
{
    if (dropped)
        showPopup();
    else
        hidePopup();
}

void TuResolutionCombobox::showPopup()
{
    // FDropped follows every open and close made through these overrides, including Qt's own calls
    // to them.
    FDropped = true;
    QComboBox::showPopup();
}

void TuResolutionCombobox::hidePopup()
{
    FDropped = false;
    QComboBox::hidePopup();
}

QRect TuResolutionCombobox::ButtonRect() const
{
    // The client rectangle's right edge is exclusive: the box spans right-18 .. right-1.
    const QRect r = rect();
    const int right = r.x() + r.width();
    // Both corners are inclusive, so the box is 17 pixels wide: x 102..118 for a 120-wide combo.
    return QRect(QPoint(right - 18, r.top() + 1), QPoint(right - 2, r.bottom() - 1));
}

void TuResolutionCombobox::paintEvent(QPaintEvent *event)
{
    // Qt paints the whole combo first; the flat frame and button picture are drawn over it.
    QComboBox::paintEvent(event);
    if (Ctl3D)
        return;
    QPainter p(this);
    p.setPen(QPen(QColor::fromRgb(kFlatFrameColor), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!ButtonPicture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(ButtonRect(), ButtonPicture.image);
    }
}

// ---- edits -------------------------------------------------------------------------------------

TuEdit::TuEdit(QWidget *parent) : QLineEdit(parent)
{
    // A list of families; the first one available on the system is used.
    FHelpTextFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    FHelpTextFont.setPointSize(9);
    setFrame(true);
    // textChanged also fires when code sets the text, so OnChange runs for programmatic changes
    // too.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
}

void TuEdit::SetHelpText(const QString &text)
{
    // HelpTextDef takes the first non-empty value and is never replaced after that.
    if (FHelpTextDef.isEmpty())
        FHelpTextDef = text;
    FHelpText = text;
    if (this->text().isEmpty() && text.isEmpty())
        clear();
    update();
}

void TuEdit::SetHelpTextFont(const QFont &font, const QColor &color)
{
    FHelpTextFont = font;
    if (color.isValid())
        FHelpTextColor = color;
    update();
}

bool TuEdit::HelpTextShown() const
{
    // Focus hides the help text, so it disappears as soon as the user enters the field.
    return !hasFocus() && text().isEmpty() && !FHelpText.isEmpty();
}

void TuEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!HelpTextShown())
        return;
    QPainter p(this);
    p.setFont(FHelpTextFont);
    p.setPen(FHelpTextColor);
    const int h = QFontMetrics(FHelpTextFont).height();
    // The text is centred vertically, then raised 2 px, and starts 5 px from the left.
    const int y = (height() - h) / 2 - 2;
    p.drawText(QRect(5, y, qMax(0, width() - 5), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FHelpText);
}

void TuEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter inserts nothing and stays out of the edit; the window may still use it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TuEdit::focusInEvent(QFocusEvent *event)
{
    // The base handler runs first, so focus is already set when OnEnter runs.
    QLineEdit::focusInEvent(event);
    if (OnEnter)
        OnEnter();
}

void TuEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (OnExit)
        OnExit();
}

TuIDEdit::TuIDEdit(QWidget *parent) : TuEdit(parent)
{
    // SetInitialHelpText leaves HelpTextDef empty, so the skin's first HelpText becomes the
    // default.
    SetInitialHelpText(QStringLiteral("用户名/邮箱/手机号"));
}

TuPWEdit::TuPWEdit(QWidget *parent) : TuEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    // The style sheet sets the mask character by its code point.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    SetInitialHelpText(QStringLiteral("请输入密码"));
}

// ---- phone button ------------------------------------------------------------------------------

TuPhoneBtn::TuPhoneBtn(QWidget *parent) : QPushButton(parent)
{
    // Not auto-default, so Enter in the window does not press this button.
    setAutoDefault(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

void TuPhoneBtn::SetFontColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
}

void TuPhoneBtn::mousePressEvent(QMouseEvent *event)
{
    // The base handler runs first so the pressed state is set; OnMouseDown follows.
    QPushButton::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint());
    event->accept(); // a press of any button stays here instead of dragging the window
}

// ---- forms -------------------------------------------------------------------------------------

TuCustomForm::TuCustomForm(QWidget *parent) : QWidget(parent)
{
    // Applies the default Color as an auto-filled background at construction.
    SetFormColor(Color);
}

void TuCustomForm::SetFormColor(const QColor &color)
{
    // An invalid colour changes nothing, not even Color.
    if (!color.isValid())
        return;
    Color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TuCustomForm::SetClientSize(int width, int height)
{
    // A negative value keeps that dimension: SetClientSize(-1, 300) on a 400x200 form gives
    // 400x300.
    resize(width < 0 ? this->width() : width, height < 0 ? this->height() : height);
}

void TuCustomForm::mousePressEvent(QMouseEvent *event)
{
    // Only presses on the form's own surface reach here; children that accept a press keep it.
    FDrag.Press(this, window(), event);
    event->accept();
}

void TuCustomForm::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDrag.Move(event))
        QWidget::mouseMoveEvent(event);
}

void TuCustomForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (!FDrag.Release(event))
        QWidget::mouseReleaseEvent(event);
}

void TuCustomForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Runs after the base handler, for moves and resizes alike.
    if (OnWindowPosChanged)
        OnWindowPosChanged(this);
}

void TuCustomForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (OnWindowPosChanged)
        OnWindowPosChanged(this);
}

} // namespace vantor
