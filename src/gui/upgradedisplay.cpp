/*
 * Shows a TDownManager package run on the main-window controls. Each status, progress or
 * package-state signal calls Show, which rebuilds label and bars from the manager's present state;
 * Finished calls ShowEnd, which records failures, fills or corrects the bars, re-enables the tree
 * and emits Closed. Controls are QPointers, so one deleted meanwhile is skipped.
 */
#include "gui/upgradedisplay.h"

#include "gui/controls.h"

#include <climits>

namespace vantor {

TUpgradeDisplay::TUpgradeDisplay(TDownManager *manager, QObject *parent) : QObject(parent), FManager(manager)
{
    connect(FManager, &TLongWork::StatusChanged, this, &TUpgradeDisplay::Show);
    connect(FManager, &TLongWork::ProgressChanged, this, &TUpgradeDisplay::Show);
    connect(FManager, &TDownManager::PackageStateChanged, this, &TUpgradeDisplay::Show);
    connect(FManager, &TLongWork::Finished, this, &TUpgradeDisplay::ShowEnd);
}

void TUpgradeDisplay::OpenDown(const TUpgradeControls &controls)
{
    if (controls.Tree)
        controls.Tree->setEnabled(false);
    SetControls(controls);
    // A run already going is only attached to, not restarted.
    if (FManager->IsRunning())
        return;
    FManager->Start();
}

QString TUpgradeDisplay::DownloadText(const QString &fileName, qint64 cur, qint64 max)
{
    // Bytes to MB with two decimals: 3,145,728 bytes shows as 3.00.
    return QStringLiteral("正在下载 %1 (%2 MB/%3 MB)")
        .arg(fileName)
        .arg(double(cur) / 1048576.0, 0, 'f', 2)
        .arg(double(max) / 1048576.0, 0, 'f', 2);
}

QString TUpgradeDisplay::UnpackText(const QString &fileName, qint64 cur, qint64 max)
{
    return QStringLiteral("正在解压缩 %1 (%2/%3)").arg(fileName).arg(cur).arg(max);
}

QString TUpgradeDisplay::FailureText(const QStringList &failures)
{
    return QStringLiteral("客户端下载失败: %1").arg(failures.join(QStringLiteral("; ")));
}

void TUpgradeDisplay::SetBar(QProgressBar *bar, qint64 position, qint64 maximum)
{
    maximum = qMax<qint64>(0, maximum);
    position = qBound<qint64>(0, position, maximum);
    int shift = 0;
    // Smallest shift bringing the maximum within int: 5,000,000,000 needs 2 (giving
    // 1,250,000,000), and the position is shifted alike so the ratio holds.
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    bar->setMinimum(0);
    bar->setMaximum(int(maximum >> shift));
    bar->setValue(int(position >> shift));
}

void TUpgradeDisplay::Show()
{
    const TPackageState &s = FManager->PackageState();
    const qint64 cur = FManager->Done();
    const qint64 max = qMax<qint64>(0, FManager->Total());
    TuInfLable *label = FControls.Label;
    if (label)
        label->setText(FManager->StatusText());
    // Only the download phase moves the bars; other phases show only the status text.
    if (s.Phase != TPackagePhase::DownLoad)
        return;
    qint64 a = 0;
    if (s.HasCurrent) {
        a = s.CurrentIndex;
        if (s.Step == dDownLoad) {
            if (label) {
                label->setText(DownloadText(s.FileName, cur, max));
                label->SetFontColor(kDownloadColour);
            }
        } else if (s.Step == dUnZipFile) {
            if (label) {
                label->setText(UnpackText(s.FileName, cur, max));
                label->SetFontColor(kDoneColour);
            }
            // While unpacking, the current package counts as in place on the overall bar; while
            // downloading, it does not yet.
            a = s.CurrentIndex + 1;
        }
        if (FControls.CurBar)
            SetBar(FControls.CurBar, cur, max);
    }
    if (FControls.AllBar)
        SetBar(FControls.AllBar, a, s.FileCount);
}

void TUpgradeDisplay::ShowEnd(const TWorkResult &result)
{
    TuInfLable *label = FControls.Label;
    if (label)
        label->setText(FManager->StatusText());
    // Failures are only read when the result is not Ok, so a run that succeeded clears any earlier
    // list.
    FFailures = result.Ok() ? QStringList() : FManager->Failures();
    if (Failed()) {
        // The bars keep what really arrived: the overall one counts the packages in place, the
        // current one the bytes of the last transfer.
        const int count = FManager->PackageState().FileCount;
        if (FControls.AllBar)
            SetBar(FControls.AllBar, qMax(0, count - int(FFailures.size())), qMax(1, count));
        if (label) {
            label->setText(FailureText(FFailures));
            label->SetFontColor(kFailedColour);
        }
    } else {
        for (QProgressBar *bar : {static_cast<QProgressBar *>(FControls.CurBar.data()),
                                  static_cast<QProgressBar *>(FControls.AllBar.data())}) {
            if (!bar)
                continue;
            // A bar with range 0 to 0 shows Qt's busy indicator; a maximum of 1 lets it show full.
            if (bar->maximum() == 0)
                bar->setMaximum(1);
            bar->setValue(bar->maximum());
        }
        if (label)
            label->SetFontColor(kDoneColour);
    }
    if (FControls.Tree)
        FControls.Tree->setEnabled(true);
    emit Closed();
}

} // namespace vantor
