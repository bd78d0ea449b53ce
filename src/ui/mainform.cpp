/*
 * Builds the frameless main login window from a skin stored inside an executable and binds its
 * controls to the host. The path runs from the record in the executable through the skin block and
 * its stream to BuildFrom, and any missing or broken stage is traced and falls back to a bare
 * form. BuildFrom runs once: it applies the colour key and opacity, centres the window, binds the
 * controls, then lays the splash window under this one and ties the two together. Afterwards
 * moving this window drags the splash window along, so the pair stay on top of each other.
 */
#include "ui/mainform.h"

#include "app/globals.h"
#include "app/trace.h"
#include "catalogue/serverlist.h"
#include "platform/display.h"
#include "platform/paths.h"
#include "ui/exactclass.h"
#include "ui/skinfile.h"
#include "ui/splashform.h"
#include "ui/stream/binaryformat.h"
#include "ui/stream/skinblock.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace vantor {

namespace {

// The button-face grey, used both as the form colour and as the transparent colour key.
const QColor kBtnFace(0xF0, 0xF0, 0xF0);

} // namespace

// Starts at the design client size, with the form colour equal to the transparent colour so
// BuildFrom can make the background see-through.
TMainForm::TMainForm(IuMainFormHost *host, TSplashForm_Login_Vantorix *splash, QWidget *parent)
    : TuForm(parent), host_(host), splash_(splash)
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

void TMainForm::FormCreate()
{
    // The home path is set before the skin is loaded, and the host is opened only after the window
    // has been built and bound.
    uHomePath = platform::ExecutableDir();
    LoadFromSkinData();
    if (host_)
        host_->Open();
}

void TMainForm::LoadFromSkinData()
{
    // Kept for BindControls, which hides skin images on 32-bit displays.
    TrueColorDisplay = platform::ScreenColorDepth() == 32;
    TExecutableStructure record;
    ReadExeInfo(record);
    QString why;
    const auto block = ReadSkinBlock(platform::ExecutablePath(), record, &why);
    // A missing block is only traced; LoadFromSkinBlock then builds an empty form.
    if (!block)
        Trace(QStringLiteral("skin: %1").arg(why));
    LoadFromSkinBlock(block ? QByteArrayView(*block) : QByteArrayView());
}

void TMainForm::LoadFromExecutable(const QString &executable)
{
    QString why;
    // Reads the record from another executable rather than this one; a failure at either step
    // leaves block empty and the reason traced.
    const auto record = ReadRecordFile(executable, &why);
    std::optional<QByteArray> block;
    if (record)
        block = ReadSkinBlock(executable, *record, &why);
    if (!block)
        Trace(QStringLiteral("skin: %1").arg(why));
    LoadFromSkinBlock(block ? QByteArrayView(*block) : QByteArrayView());
}

void TMainForm::LoadFromSkinBlock(QByteArrayView block)
{
    std::optional<QByteArray> stream;
    if (!block.isEmpty()) {
        // Any exception while opening the block counts as no stream, so a corrupt skin still
        // yields a bare window.
        try {
            QString why;
            stream = skin::OpenSkinBlock(block, &why);
            if (!stream)
                Trace(QStringLiteral("skin: %1").arg(why));
        } catch (...) {
            stream.reset();
        }
    }
    if (stream)
        LoadFromSkinStream(*stream);
    else
        BuildFrom(nullptr);
}

void TMainForm::LoadFromSkinStream(QByteArrayView stream)
{
    skin::ReadResult read;
    try {
        read = skin::ReadBinary(stream);
    } catch (...) {
        // An exception discards the partial result, so BuildFrom gets no root.
        read = {};
    }
    if (read.error)
        Trace(QStringLiteral("skin: %1").arg(read.error->toString()));
    BuildFrom(read.root ? &*read.root : nullptr);
}

void TMainForm::BuildFrom(const skin::Object *root)
{
    // Later loads are ignored once a skin has been applied, so a second call cannot rebuild or
    // rebind controls.
    if (skinLoaded_)
        return; // the window is built once
    // Updates stay off while controls are created, so the half-built form is not repainted.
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
    // splash window's pictures, or the desktop) shows through.
    if (TransparentColor && TransparentColorValue.isValid() && TransparentColorValue.rgb() == Color.rgb()) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }
    if (AlphaBlend)
        setWindowOpacity(AlphaBlendValue / 255.0);
    // Centring comes before the splash window copies this geometry, and it happens while
    // skinLoaded_ is still false, so moveEvent does not yet drag the splash window.
    CentreOnDesktop();
    BindControls();
    if (splash_) {
        splash_->setGeometry(geometry());
        splash_->UpdateForm();
    }
    setUpdatesEnabled(true);
    // Set before show, so that from here on every move of this window is passed to the splash
    // window.
    skinLoaded_ = true;
    if (splash_) {
        // Kept above the splash window by the window manager, whichever of the two is clicked.
        winId();
        splash_->winId();
        if (windowHandle() && splash_->windowHandle())
            windowHandle()->setTransientParent(splash_->windowHandle());
        splash_->AlginMainForm();
    }
    show();
    update();
}

void TMainForm::CentreOnDesktop()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect desk = s->availableGeometry();
    // Centres in the available area; for example, an area at (0,0) sized 1920×1040 and an 800×600
    // form give (560,220).
    move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
}

void TMainForm::BindControls()
{
    // The bindings are reset first, so a control absent from this skin leaves its slot null.
    // Matching is by exact class, so a subclass of a listed type is not bound.
    bound_ = {};
    std::vector<TLoginExchange *> exchanges;
    IuMainFormHost *host = host_;
    for (QWidget *w : components_) {
        if (IsExactly<TuWebBrowser>(w)) {
            // Silent and refusing new windows by construction.
            bound_.WebBrowser = static_cast<TuWebBrowser *>(w);
        } else if (IsExactly<TuURLButton>(w)) {
            auto b = static_cast<TuURLButton *>(w);
            switch (b->URLKind) {
            case ukHomePage:
                bound_.sHomePage = b->URL;
                Trace(QStringLiteral("sHomePage (%1)").arg(b->URL));
                break;
            case ukPayPage:
                bound_.sPayPage = b->URL;
                Trace(QStringLiteral("sPayPage (%1)").arg(b->URL));
                break;
            case ukContactPage:
                bound_.sContactPage = b->URL;
                Trace(QStringLiteral("sContactPage (%1)").arg(b->URL));
                break;
            case ukCustom:
                break;
            }
        } else if (IsExactly<TuStartBtton>(w) || IsExactly<TuRegisterButton>(w) || IsExactly<TuGetBackPassButton>(w) ||
                   IsExactly<TuChangePassButton>(w)) {
            // Enabled by the server link once a connection is up.
            w->setEnabled(false);
            if (IsExactly<TuStartBtton>(w))
                bound_.StartBtton = static_cast<TuStartBtton *>(w);
        } else if (IsExactly<TuCurProgressBar>(w) || IsExactly<TuAllProgressBar>(w)) {
            auto bar = static_cast<TuProgressBar *>(w);
            // A zero range shows the bar as busy until progress is known.
            bar->setRange(0, 0);
            bar->setValue(0);
            if (IsExactly<TuCurProgressBar>(w))
                bound_.CurProgressBar = static_cast<TuCurProgressBar *>(w);
            else
                bound_.AllProgressBar = static_cast<TuAllProgressBar *>(w);
        } else if (IsExactly<TuInfLable>(w)) {
            auto label = static_cast<TuInfLable *>(w);
            label->clear();
            bound_.InfLable = label;
        } else if (IsExactly<TuTreeView>(w)) {
            auto tree = static_cast<TuTreeView *>(w);
            tree->clear();
            // Changing the selection is allowed when there is no host or when CheckVer returns
            // false.
            tree->OnChanging = [host](QTreeWidgetItem *) { return !host || !host->CheckVer(); };
            tree->OnChange = [host, tree](QTreeWidgetItem *node) {
                if (host)
                    host->TreeChangeNode(tree, node);
            };
            tree->OnMouseDown = [host, tree](Qt::MouseButton button, QPoint pos) {
                if (host)
                    host->TreeMouseDown(tree, button, pos);
            };
            // A static member with no state, so it is shared by any tree this form binds.
            tree->OnAdvancedCustomDrawItem = &TMainForm::ColourNode;
            bound_.TreeView = tree;
        } else if (IsExactly<TuServerCombobox>(w)) {
            auto combo = static_cast<TuServerCombobox *>(w);
            combo->clear();
            combo->OnChange = [host, combo] {
                if (host)
                    host->ServerComboboxChange(combo);
            };
        } else if (IsExactly<TuResolutionCombobox>(w)) {
            auto combo = static_cast<TuResolutionCombobox *>(w);
            combo->update();
            combo->clear();
            combo->OnChange = [host, combo] {
                if (host)
                    host->ResolutionComboboxChange(combo);
            };
            bound_.ResolutionCombobox = combo;
        } else if (IsExactly<TuImage>(w)) {
            // On a true-colour display the splash window paints these with their translucency.
            if (TrueColorDisplay && TransparentColor && !w->isHidden()) {
                w->hide();
                SetSkinTag(w, 9999);
            }
        } else if (IsExactly<TuIDEdit>(w)) {
            Trace(QStringLiteral("绑定账号输入框事件"));
            auto edit = static_cast<TuIDEdit *>(w);
            edit->OnEnter = [edit] { AccountEnter(edit); };
            edit->OnExit = [edit] { EditExit(edit); };
            edit->OnChange = [] {};
            bound_.EditID = edit;
        } else if (IsExactly<TuPWEdit>(w)) {
            Trace(QStringLiteral("绑定密码输入框事件"));
            auto edit = static_cast<TuPWEdit *>(w);
            edit->OnEnter = [edit] { PasswordEnter(edit); };
            edit->OnExit = [edit] { EditExit(edit); };
            edit->OnChange = [] {};
            bound_.EditPW = edit;
        } else if (IsExactly<TuPhoneBtn>(w)) {
            auto button = static_cast<TuPhoneBtn *>(w);
            // The phone-code countdown restores the caption from here.
            SetSkinHint(button, button->text());
            button->OnMouseDown = [host, button](Qt::MouseButton b, QPoint pos) {
                if (host)
                    host->PhoneLbMouseDown(button, b, pos);
            };
            bound_.PhoneBtn = button;
        } else if (IsExactly<TLoginExchange>(w)) {
            auto exchange = static_cast<TLoginExchange *>(w);
            bound_.LoginExchange = exchange;
            exchanges.push_back(exchange);
        }
    }
    // Without a host the controls are still prepared but nothing is attached.
    if (!host)
        return;
    host->AttachMainForm(this, bound_);
    // The login mode and the phone button follow the switch's state from the skin.
    if (auto app = dynamic_cast<IuApplication *>(host)) {
        for (std::size_t i = 0; i < exchanges.size(); ++i)
            app->SetLoginPasswd();
    }
}

void TMainForm::ColourNode(const QTreeWidgetItem *node, bool selected, QFont &font, QColor &color)
{
    if (!node)
        return;
    // A top-level node is a group and is drawn yellow. A server node is green when active and red
    // otherwise. A child with no server data keeps the colour it came with.
    if (!node->parent()) {
        color = QColor(0xFF, 0xFF, 0x00); // a group
    } else if (auto server = static_cast<const TServerItem *>(TuTreeView::NodeData(node))) {
        color = server->Active() ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00);
    }
    if (selected)
        font.setBold(true);
}

void TMainForm::AccountEnter(TuEdit *edit)
{
    // The field still holds its help text, so the first entry clears it before typing.
    if (!edit->HelpText().isEmpty()) {
        edit->SetHelpText(QString());
        edit->clear();
    }
}

void TMainForm::PasswordEnter(TuEdit *edit)
{
    // Only the help text is dropped; whatever was typed stays.
    edit->SetHelpText(QString());
}

void TMainForm::EditExit(TuEdit *edit)
{
    // Leaving an empty field restores the default help text.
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
    // Does nothing before the skin is built or when there is no splash window.
    if (!skinLoaded_ || !splash_)
        return;
    // Frame coordinates, as the splash window uses when it moves this one: mixing them with client
    // coordinates would make a bordered pair chase each other.
    if (splash_->pos() != pos())
        splash_->move(pos());
    // Sizes are matched as well, so a resize of this window also reshapes the splash window.
    if (splash_->size() != size())
        splash_->resize(size());
}

} // namespace vantor
