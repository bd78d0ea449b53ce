/*
 * Sets the client folder in the shared application state. The default button builds it from
 * FDefaultPath, "GameClient" and the channel number. The browse button takes the folder returned
 * by FBrowse, which is the toolkit's directory chooser unless replaced through SetBrowse. Either
 * way the dialog closes once ClientPath is set.
 */
#include "gui/selpath.h"

#include "base/trace.h"
#include "ui_selpath.h"

#include <QFileDialog>

namespace vantor {

namespace {
QString BrowseFolder(QWidget *parent, const QString &title, const QString &start)
{
    // Modal to the dialog, so the launcher's other windows wait while it is open.
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}
} // namespace

TFrmSelPath::TFrmSelPath(TAppState &state, qint32 channel, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmSelPath>()), FState(state), FChannel(channel), FBrowse(BrowseFolder)
{
    ui->setupUi(this);
    connect(ui->btndefault, &QPushButton::clicked, this, &TFrmSelPath::btndefaultClick);
    connect(ui->btnselpath, &QPushButton::clicked, this, &TFrmSelPath::btnselpathClick);
}

TFrmSelPath::~TFrmSelPath() = default;

void TFrmSelPath::btndefaultClick()
{
    // Plain concatenation with no separator added: with FDefaultPath empty and channel 3 the
    // result is "GameClient3". Any separator has to come from the end of FDefaultPath.
    FState.ClientPath = FDefaultPath + QStringLiteral("GameClient") + QString::number(FChannel);
    Trace(QStringLiteral("TFrmSelPath.btndefaultClick %1").arg(FState.ClientPath));
    close();
}

void TFrmSelPath::btnselpathClick()
{
    const QString folder = FBrowse(this, QStringLiteral("请选择下载客户端的目录"), FStartFolder);
    Trace(QStringLiteral("TFrmSelPath.btnselpathClick %1").arg(folder));
    if (folder.isEmpty())
        return;
    QString path = folder;
    // Drops trailing slashes but keeps a lone one: "C:/Games//" becomes "C:/Games", while "/"
    // stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    FState.ClientPath = path;
    close();
}

} // namespace vantor
