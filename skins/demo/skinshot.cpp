// vantor-skin-shot: renders a skinned launcher window offscreen into a PNG, as the player would see
// it on a desktop: the splash window's translucent pictures with the main window on top.
//
//   vantor-skin-shot (--launcher PACKED | --skin FILE) --out PNG
//
// FILE is a skin's text form or binary stream. The window gets demo content (servers, progress,
// a status line) so that every part of the skin shows.
#include "base/values.h"
#include "catalogue/selectedserver.h"
#include "catalogue/serverlist.h"
#include "format/skinblock.h"
#include "gui/controls.h"
#include "gui/gamesetting.h"
#include "gui/mainform.h"
#include "gui/servertree.h"
#include "gui/splashform.h"
#include "gui/webpaneloader.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <cstdio>

using namespace vantor;

namespace {

// Runs a nested event loop for `ms` milliseconds rather than sleeping, so queued paints, timers
// and network replies keep being handled while main's locals stay alive.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fills whichever controls the skin bound with sample data; each bound control may be null and is
// skipped when it is. The server items go into the caller's list, which lives on in main until the
// shot is saved.
void FillDemoContent(TMainForm &form, TServerList &servers)
{
    const TBoundControls &c = form.BoundControls();
    if (TuTreeView *tree = c.TreeView) {
        struct Group {
            const char *name;
            std::vector<const char *> servers;
        };
        // Two groups with three and two names give the tree two top-level nodes and five server
        // nodes, each backed by a new item in `servers`.
        const Group groups[] = {{"电信专区", {"星陨 [新区]", "苍穹之巅 [火爆]", "龙吟九霄 [流畅]"}},
                                {"网通专区", {"北境雪原 [流畅]", "烈焰战场 [维护]"}}};
        for (const Group &g : groups) {
            auto group = new QTreeWidgetItem(tree, {QString::fromUtf8(g.name)});
            for (const char *name : g.servers) {
                TServerItem *item = servers.Add();
                item->SetDisplayName(QString::fromUtf8(name));
                auto node = new QTreeWidgetItem(group, {item->DisplayName()});
                SetNodeServer(node, SelectedServerOf(*item), item->Active());
            }
        }
        tree->expandAll();
        // Selects the first server of the first group so the selection highlight shows; the fixed
        // groups above are never empty, so both lookups find a node.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    }
    // Combo boxes are found by type over the whole form rather than through BoundControls, so
    // every server combo gets the same two entries.
    for (auto combo : form.findChildren<TuServerCombobox *>())
        combo->addItems({QStringLiteral("星陨 [新区]"), QStringLiteral("苍穹之巅 [火爆]")});
    TDisplayValues display;
    LoadResolutions(&form, display);
    if (c.CurProgressBar) {
        c.CurProgressBar->setRange(0, 100);
        // The current bar at 62 matches the percentage in the status text below; the total bar at
        // 35 is shorter, so both fills are visibly different.
        c.CurProgressBar->setValue(62);
    }
    if (c.AllProgressBar) {
        c.AllProgressBar->setRange(0, 100);
        c.AllProgressBar->setValue(35);
    }
    if (c.InfLable) {
        c.InfLable->SetFontColor(QColor(0, 255, 0));
        c.InfLable->setText(QStringLiteral("  正在下载更新 patch_1.7.3.zip (62%)，已连接到服务器：星陨 [新区]"));
    }
    // Connected: the account buttons are usable.
    for (QWidget *w : form.Components()) {
        // Compares the exact meta-object, so subclasses of these button classes are not matched
        // and stay as the skin left them.
        const QMetaObject *meta = w->metaObject();
        if (meta == &TuStartBtton::staticMetaObject || meta == &TuRegisterButton::staticMetaObject ||
            meta == &TuChangePassButton::staticMetaObject || meta == &TuGetBackPassButton::staticMetaObject)
            w->setEnabled(true);
    }
    // Only a skin that names a page starts navigation; main waits for that page's LoadFinished
    // before grabbing.
    if (c.WebBrowser && !c.WebBrowser->OpenUrl.isEmpty())
        c.WebBrowser->Navigate(c.WebBrowser->OpenUrl);
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the shot still renders; a platform the user chose in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vantor::PrepareWebPane();
    QApplication app(argc, argv);
    QString launcher, skinFile, out;
    const QStringList args = app.arguments();
    // Arguments are read in flag/value pairs: a trailing flag with no value is dropped, an unknown
    // flag skips its value, and a repeated flag keeps the last value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--launcher")
            launcher = args[i + 1];
        else if (args[i] == "--skin")
            skinFile = args[i + 1];
        else if (args[i] == "--out")
            out = args[i + 1];
    }
    // The equality holds when both or neither of --launcher and --skin were given, so exactly one
    // is required; usage errors exit 2, run-time failures exit 1.
    if (out.isEmpty() || launcher.isEmpty() == skinFile.isEmpty()) {
        std::fprintf(stderr, "usage: vantor-skin-shot (--launcher PACKED | --skin FILE) --out PNG\n");
        return 2;
    }

    // The picture a 32-bit desktop shows.
    TAppState state;
    state.Display.TrueColorDisplay = true;
    TSplashForm_Login_Vantorix splash(&state);
    TMainForm form(nullptr, nullptr, &state);
    splash.SetMainForm(&form);
    if (!launcher.isEmpty()) {
        form.LoadFromExecutable(launcher);
    } else {
        QFile f(skinFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(skinFile));
            return 1;
        }
        QString error;
        // An empty block means the text or stream did not build, and `error` then carries the
        // reason.
        const QByteArray block = skin::BuildSkinBlock(f.readAll(), &error);
        if (block.isEmpty()) {
            std::fprintf(stderr, "skin: %s\n", qPrintable(error));
            return 1;
        }
        form.LoadFromSkinBlock(block);
    }
    // A skin that produced no controls would only give an empty picture, so it is treated as a
    // failure.
    if (form.Components().empty()) {
        std::fprintf(stderr, "the skin built no controls\n");
        return 1;
    }
    TServerList servers;
    FillDemoContent(form, servers);
    splash.show();
    form.show();
    // Waits at most 15000 ms for the page; a time-out still goes on to the shot.
    if (auto web = form.BoundControls().WebBrowser; web && !web->OpenUrl.isEmpty()) {
        QEventLoop loop;
        QObject::connect(web, &TuWebBrowser::LoadFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec(); // the page opens after the first paint
    }
    // Runs every time, with or without a web pane.
    Wait(1500); // let the web pane paint its first frames

    // A desktop behind the pair, so the translucent edges show what they blend with.
    const QSize margin(60, 50);
    // The canvas is the form plus the margin on every side: a 800x600 form gives 920x700, with the
    // form's top-left at (60, 50).
    QImage canvas(form.size() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in its own block so it has finished before the image is saved.
        QPainter p(&canvas);
        QLinearGradient desk(0, 0, canvas.width(), canvas.height());
        desk.setColorAt(0, QColor(58, 110, 165));
        desk.setColorAt(1, QColor(24, 52, 92));
        p.fillRect(canvas.rect(), desk);
        const QPoint at(margin.width(), margin.height());
        // The splash surface goes down first at the same corner, so the main window is drawn over
        // it and only the splash's translucent parts around it show.
        p.drawImage(at, splash.Surface());
        p.drawPixmap(at, form.grab());
    }
    // Creates the output folder if needed, since save does not.
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!canvas.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
