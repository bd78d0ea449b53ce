/*
 * Builds the launcher's main window from a skin and hands its controls to the host. A skin arrives
 * as an executable's record, a raw block or an opened stream, and every path ends in BuildFrom.
 * BuildFrom builds the components once and chooses between a translucent colour-keyed surface and
 * an opaque one cut to shape. It binds each control through a table keyed by exact class and pairs
 * the window with the splash window. BindControls passes the bound controls to the host; when the
 * host is also an IuApplication, it registers it and calls SetLoginPasswd once per TLoginExchange.
 */
#include "gui/mainform.h"

#include "base/trace.h"
#include "format/binaryformat.h"
#include "format/skinblock.h"
#include "format/skinfile.h"
#include "gui/compositing.h"
#include "gui/exactclass.h"
#include "gui/servertree.h"
#include "gui/splashform.h"
#include "platform/display.h"
#include "platform/paths.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace vantor {

namespace {

// Used both as the form colour and as its transparent colour.
const QColor kBtnFace(0xF0, 0xF0, 0xF0);

// The launcher's icon (task bar, desktop and menu entries) is the picture of the skin's image
// named "Emblem": on Windows it comes from the executable, which an operator's copy shares with
// every other operator's.
void SetIconFromEmblem(const QWidget *form)
{
    // findChildren searches all descendants and includes TuImage subclasses; the name compare
    // ignores case, and the first match with a picture wins.
    for (const TuImage *image : form->findChildren<TuImage *>()) {
        if (image->objectName().compare(QLatin1String("Emblem"), Qt::CaseInsensitive) == 0 &&
            !image->Picture().isNull()) {
            QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image->Picture().image)));
            return;
        }
    }
}

} // namespace

TMainForm::TMainForm(IuMainFormHost *host, TSplashForm_Login_Vantorix *splash, TAppState *state, QWidget *parent)
    : TuForm(parent), host_(host), splash_(splash), state_(state ? state : &ownState_)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("MainForm"));
    move(0, 0);
    resize(kDesignClientWidth, kDesignClientHeight);
    SetFormColor(kBtnFace);
    TransparentColor = true;
    TransparentColorValue = kBtnFace;
    BorderStyle = "bsNone";
    Position = "poScreenCenter";
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
}

TMainForm::~TMainForm() = default;

TSplashForm_Login_Vantorix *TMainForm::Splash() const
{
    return splash_;
}

void TMainForm::SetSplash(TSplashForm_Login_Vantorix *splash)
{
    splash_ = splash;
}

void TMainForm::FormCreate(const TExecutableStructure &record)
{
    // The host's Open runs only after the skin is built and bound, so AttachMainForm has already
    // given it the controls.
    state_->uHomePath = platform::ExecutableDir();
    LoadFromSkinData(record);
    if (host_)
        host_->Open();
}

void TMainForm::LoadFromSkinData(const TExecutableStructure &record)
{
    // Set before building, because BindControls reads TrueColorDisplay to decide whether pictures
    // go to the splash window.
    state_->Display.TrueColorDisplay = platform::ScreenColorDepth() == 32;
    QString why;
    auto block = ReadSkinBlock(platform::ExecutablePath(), record, &why);
    // A failed read is only traced; the window is still built, empty, through BuildFrom(nullptr).
    if (!block)
        Trace(QStringLiteral("skin: %1").arg(why));
    LoadFromOwnedBlock(std::move(block));
}

void TMainForm::LoadFromExecutable(const QString &executable)
{
    QString why;
    const auto record = ReadRecordFile(executable, &why);
    std::optional<QByteArray> block;
    if (record)
        block = ReadSkinBlock(executable, *record, &why);
    if (!block)
        Trace(QStringLiteral("skin: %1").arg(why));
    LoadFromOwnedBlock(std::move(block));
}

void TMainForm::LoadFromSkinBlock(QByteArrayView block)
{
    // An empty view becomes no block at all, which LoadFromOwnedBlock turns into an empty window.
    LoadFromOwnedBlock(block.isEmpty() ? std::nullopt : std::optional<QByteArray>(block.toByteArray()));
}

void TMainForm::LoadFromOwnedBlock(std::optional<QByteArray> block)
{
    std::optional<QByteArray> stream;
    // Errors and exceptions from opening both end as no stream, so any failure reaches
    // BuildFrom(nullptr) instead of leaving this method.
    if (block && !block->isEmpty()) {
        try {
            QString why;
            stream = skin::OpenSkinBlock(*block, &why);
            if (!stream)
                Trace(QStringLiteral("skin: %1").arg(why));
        } catch (...) {
            stream.reset();
        }
    }
    // The raw block is dropped once the stream exists, so it is not kept alongside the parsed
    // tree.
    block.reset();
    if (!stream) {
        BuildFrom(nullptr);
        return;
    }
    skin::ReadResult read;
    try {
        read = skin::ReadBinary(*stream);
    } catch (...) {
        read = {};
    }
    stream.reset(); // the tree holds what it needs
    // The error is traced but does not stop the build: any root the reader returned is still used.
    if (read.error)
        Trace(QStringLiteral("skin: %1").arg(read.error->toString()));
    BuildFrom(read.root ? &*read.root : nullptr);
}

void TMainForm::LoadFromSkinStream(QByteArrayView stream)
{
    skin::ReadResult read;
    try {
        read = skin::ReadBinary(stream);
    } catch (...) {
        read = {};
    }
    if (read.error)
        Trace(QStringLiteral("skin: %1").arg(read.error->toString()));
    BuildFrom(read.root ? &*read.root : nullptr);
}

void TMainForm::BuildFrom(const skin::Object *root)
{
    // A second load does nothing, so building, binding and the host's AttachMainForm each happen
    // once per window.
    if (skinLoaded_)
        return; // the window is built once
    setUpdatesEnabled(false);
    try {
        Position = "poDesktopCenter";
        BorderStyle = "bsNone";
        if (root)
            components_ = BuildSkin(this, *root, &report_);
        Position = "poDesktopCenter";
    } catch (...) {
        // What was built stays; binding runs on it.
    }
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The colour-keyed surface: where the form shows its transparent colour, what lies below (the
    // splash window's pictures, or the desktop) shows through. Without a compositor nothing
    // would show through (the surface turns black): the form stays opaque, keeps its pictures,
    // and is cut to their shape instead.
    composited_ = DesktopComposited();
    // keyed is true only when transparency is on and its colour equals the form colour; a skin
    // that gives the form another colour yields an ordinary opaque window.
    const bool keyed =
        TransparentColor && TransparentColorValue.isValid() && TransparentColorValue.rgb() == Color.rgb();
    if (keyed && composited_) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }
    if (AlphaBlend)
        setWindowOpacity(AlphaBlendValue / 255.0);
    CentreOnDesktop();
    BindControls();
    SetIconFromEmblem(this);
    if (keyed && !composited_)
        ShapeToControls();
    if (splash_) {
        // The splash window takes this window's geometry before either is shown, so the two start
        // aligned.
        splash_->setGeometry(geometry());
        splash_->UpdateForm();
    }
    setUpdatesEnabled(true);
    // Set before AlignMainForm and show, so moves made from here on, including any made by
    // AlignMainForm, are mirrored by FollowSplash.
    skinLoaded_ = true;
    if (splash_) {
        // Kept above the splash window by the window manager, whichever of the two is clicked.
        winId();
        splash_->winId();
        if (windowHandle() && splash_->windowHandle())
            windowHandle()->setTransientParent(splash_->windowHandle());
        splash_->AlignMainForm();
    }
    show();
    update();
}

void TMainForm::ShapeToControls()
{
    QRegion shape;
    // Only direct children count; a hidden or top-level child adds nothing to the mask.
    for (QObject *child : children()) {
        auto w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        if (!IsExactly<TuImage>(w)) {
            shape += w->geometry(); // controls are opaque
            continue;
        }
        // A picture as it is drawn here, so its placement and stretching count.
        QImage drawn(w->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        w->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // Only the rendered picture's opaque pixels count, shifted from picture to form
        // coordinates by its position.
        shape += OpaqueRegion(drawn).translated(w->pos());
    }
    if (!shape.isEmpty())
        setMask(shape);
}

void TMainForm::CentreOnDesktop()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect desk = s->availableGeometry();
    // Centres within the available area, which excludes task bars: a 600-wide window in a
    // 1920-wide area at x 0 goes to x 660.
    move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
}

namespace {

// What binding one control may touch.
struct TBindContext {
    TBoundControls &bound;
    IuMainFormHost *host;
    std::vector<TLoginExchange *> &exchanges;
    bool layeredImages; // pictures go to the splash window (true colour, colour-keyed form)
};
using TBindFn = void (*)(QWidget *, TBindContext &);

void BindUrlButton(QWidget *w, TBindContext &c)
{
    auto b = static_cast<TuURLButton *>(w);
    // Each kind overwrites the earlier value, so the last button of a kind in component order
    // wins; ukCustom is not recorded.
    switch (b->URLKind) {
    case ukHomePage:
        c.bound.sHomePage = b->URL;
        Trace(QStringLiteral("sHomePage (%1)").arg(b->URL));
        break;
    case ukPayPage:
        c.bound.sPayPage = b->URL;
        Trace(QStringLiteral("sPayPage (%1)").arg(b->URL));
        break;
    case ukContactPage:
        c.bound.sContactPage = b->URL;
        Trace(QStringLiteral("sContactPage (%1)").arg(b->URL));
        break;
    case ukCustom:
        break;
    }
}

// Enabled by the server link once a connection is up.
void DisableUntilConnected(QWidget *w, TBindContext &)
{
    w->setEnabled(false);
}

void ResetProgressBar(QWidget *w)
{
    auto bar = static_cast<TuProgressBar *>(w);
    // A range of 0 to 0 makes a QProgressBar show a busy indicator instead of a percentage until a
    // real range is set.
    bar->setRange(0, 0);
    bar->setValue(0);
}

void BindTree(QWidget *w, TBindContext &c)
{
    auto tree = static_cast<TuTreeView *>(w);
    IuMainFormHost *host = c.host;
    tree->clear();
    // Selection may change when there is no host or while CheckVer is false; a version check in
    // progress freezes the tree.
    tree->OnChanging = [host](QTreeWidgetItem *) { return !host || !host->CheckVer(); };
    // Handlers capture the host and the control by value, not the context, which lives only during
    // BindControls; each checks the host on every call.
    tree->OnChange = [host, tree](QTreeWidgetItem *node) {
        if (host)
            host->TreeChangeNode(tree, node);
    };
    tree->OnMouseDown = [host, tree](Qt::MouseButton button, QPoint pos) {
        if (host)
            host->TreeMouseDown(tree, button, pos);
    };
    tree->OnAdvancedCustomDrawItem = &TMainForm::ColourNode;
    c.bound.TreeView = tree;
}

void BindServerCombobox(QWidget *w, TBindContext &c)
{
    auto combo = static_cast<TuServerCombobox *>(w);
    IuMainFormHost *host = c.host;
    combo->clear();
    combo->OnChange = [host, combo] {
        if (host)
            host->ServerComboboxChange(combo);
    };
}

void BindResolutionCombobox(QWidget *w, TBindContext &c)
{
    auto combo = static_cast<TuResolutionCombobox *>(w);
    IuMainFormHost *host = c.host;
    combo->update();
    combo->clear();
    combo->OnChange = [host, combo] {
        if (host)
            host->ResolutionComboboxChange(combo);
    };
    c.bound.ResolutionCombobox = combo;
}

void BindImage(QWidget *w, TBindContext &c)
{
    // On a true-colour display the splash window paints these with their translucency.
    if (c.layeredImages && !w->isHidden()) {
        w->hide();
        SetSkinTag(w, 9999);
    }
}

void BindEdit(TuEdit *edit, void (*enter)(TuEdit *))
{
    // OnChange gets an empty handler, so any handler set earlier is replaced.
    edit->OnEnter = [edit, enter] { enter(edit); };
    edit->OnExit = [edit] { TMainForm::EditExit(edit); };
    edit->OnChange = [] {};
}

void BindPhoneButton(QWidget *w, TBindContext &c)
{
    auto button = static_cast<TuPhoneBtn *>(w);
    IuMainFormHost *host = c.host;
    // The phone-code countdown restores the caption from here.
    SetSkinHint(button, button->text());
    button->OnMouseDown = [host, button](Qt::MouseButton b, QPoint pos) {
        if (host)
            host->PhoneLbMouseDown(button, b, pos);
    };
    c.bound.PhoneBtn = button;
}

// One binder per control class, matched by exact class; classes without one are left alone.
const QHash<const QMetaObject *, TBindFn> &BindTable()
{
    // Keyed by exact meta-object, so a subclass of a listed class finds no binder and stays
    // unbound; built once on first use.
    static const QHash<const QMetaObject *, TBindFn> table{
        // Silent and refusing new windows by construction.
        {&TuWebBrowser::staticMetaObject,
         [](QWidget *w, TBindContext &c) { c.bound.WebBrowser = static_cast<TuWebBrowser *>(w); }},
        {&TuURLButton::staticMetaObject, BindUrlButton},
        {&TuStartBtton::staticMetaObject,
         [](QWidget *w, TBindContext &c) {
             DisableUntilConnected(w, c);
             c.bound.StartBtton = static_cast<TuStartBtton *>(w);
         }},
        {&TuRegisterButton::staticMetaObject, DisableUntilConnected},
        {&TuGetBackPassButton::staticMetaObject, DisableUntilConnected},
        {&TuChangePassButton::staticMetaObject, DisableUntilConnected},
        {&TuCurProgressBar::staticMetaObject,
         [](QWidget *w, TBindContext &c) {
             ResetProgressBar(w);
             c.bound.CurProgressBar = static_cast<TuCurProgressBar *>(w);
         }},
        {&TuAllProgressBar::staticMetaObject,
         [](QWidget *w, TBindContext &c) {
             ResetProgressBar(w);
             c.bound.AllProgressBar = static_cast<TuAllProgressBar *>(w);
         }},
        {&TuInfLable::staticMetaObject,
         [](QWidget *w, TBindContext &c) {
             auto label = static_cast<TuInfLable *>(w);
             label->clear();
             c.bound.InfLable = label;
         }},
        {&TuTreeView::staticMetaObject, BindTree},
        {&TuServerCombobox::staticMetaObject, BindServerCombobox},
        {&TuResolutionCombobox::staticMetaObject, BindResolutionCombobox},
        {&TuImage::staticMetaObject, BindImage},
        {&TuIDEdit::staticMetaObject,
         [](QWidget *w, TBindContext &c) {
             Trace(QStringLiteral("绑定账号输入框事件"));
             auto edit = static_cast<TuIDEdit *>(w);
             BindEdit(edit, &TMainForm::AccountEnter);
             c.bound.EditID = edit;
         }},
        {&TuPWEdit::staticMetaObject,
         [](QWidget *w, TBindContext &c) {
             Trace(QStringLiteral("绑定密码输入框事件"));
             auto edit = static_cast<TuPWEdit *>(w);
             BindEdit(edit, &TMainForm::PasswordEnter);
             c.bound.EditPW = edit;
         }},
        {&TuPhoneBtn::staticMetaObject, BindPhoneButton},
        {&TLoginExchange::staticMetaObject,
         [](QWidget *w, TBindContext &c) {
             auto exchange = static_cast<TLoginExchange *>(w);
             c.bound.LoginExchange = exchange;
             c.exchanges.push_back(exchange);
         }},
    };
    return table;
}

} // namespace

void TMainForm::BindControls()
{
    // Cleared first so no pointer from an earlier binding survives.
    bound_ = {};
    std::vector<TLoginExchange *> exchanges;
    TBindContext context{bound_, host_, exchanges,
                         state_->Display.TrueColorDisplay && TransparentColor && composited_};
    const auto &table = BindTable();
    for (QWidget *w : components_) {
        // components_ is walked in component order, so for a class bound to a single field the
        // last control of that class is the one kept.
        if (const auto bind = table.constFind(w->metaObject()); bind != table.constEnd())
            (*bind)(w, context);
    }
    // Without a host the controls are still bound and their state set, but nothing is attached.
    if (!host_)
        return;
    host_->AttachMainForm(this, bound_);
    // The login mode and the phone button follow the switch's state from the skin.
    if (auto app = dynamic_cast<IuApplication *>(host_)) {
        SetWindowApplication(this, app);
        for (std::size_t i = 0; i < exchanges.size(); ++i)
            app->SetLoginPasswd();
    }
}

void TMainForm::ColourNode(const QTreeWidgetItem *node, bool selected, QFont &font, QColor &color)
{
    if (!node)
        return;
    // Top-level items are groups, shown yellow; server nodes are green when active and red
    // otherwise; any other child keeps the colour passed in.
    if (!node->parent()) {
        color = QColor(0xFF, 0xFF, 0x00); // a group
    } else if (IsServerNode(node)) {
        color = NodeActive(node) ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00);
    }
    if (selected)
        font.setBold(true);
}

void TMainForm::AccountEnter(TuEdit *edit)
{
    // The account field clears its text only while it shows help text, so an account already typed
    // survives re-entry.
    if (!edit->HelpText().isEmpty()) {
        edit->SetHelpText(QString());
        edit->clear();
    }
}

void TMainForm::PasswordEnter(TuEdit *edit)
{
    // The password field drops the help text and keeps what was typed.
    edit->SetHelpText(QString());
}

void TMainForm::EditExit(TuEdit *edit)
{
    // Help text comes back, from HelpTextDef, only when the field was left empty.
    if (edit->text().isEmpty())
        edit->SetHelpText(edit->HelpTextDef());
}

void TMainForm::mousePressEvent(QMouseEvent *event)
{
    // The surface drags the pair, as the splash window below it would.
    TuForm::mousePressEvent(event);
}

void TMainForm::moveEvent(QMoveEvent *event)
{
    TuForm::moveEvent(event);
    FollowSplash();
}

void TMainForm::FollowSplash()
{
    // Before the skin is built, or with no splash window, moves are not mirrored.
    if (!skinLoaded_ || !splash_)
        return;
    // Frame coordinates, as the splash window uses when it moves this one: mixing them with client
    // coordinates would make a bordered pair chase each other.
    if (splash_->pos() != pos())
        splash_->move(pos());
    if (splash_->size() != size())
        splash_->resize(size());
}

} // namespace vantor
