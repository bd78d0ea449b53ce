#include "gui/upgradedisplay.h"

#include "gui/controls.h"

#include <climits>

namespace vantor {

TUpgradeDisplay::TUpgradeDisplay(TDownManager *manager, QObject *parent) : QObject(parent), FManager(manager)
{
    FTimer.setInterval(kInterval);
    connect(&FTimer, &QTimer::timeout, this, &TUpgradeDisplay::DoTimer);
}

void TUpgradeDisplay::OpenDown(const TUpgradeControls &controls, const TDownContext &context)
{
    if (controls.Tree)
        controls.Tree->setEnabled(false);
    SetControls(controls);
    if (FManager->HasWorker())
        return;
    FManager->OpenDown(context);
    FTimer.start();
}

QString TUpgradeDisplay::DownloadText(const QString &fileName, qint64 cur, qint64 max)
{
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
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    bar->setMinimum(0);
    bar->setMaximum(int(maximum >> shift));
    bar->setValue(int(position >> shift));
}

void TUpgradeDisplay::DoTimer()
{
    const TUpgradeSnapshot s = FManager->Snapshot();
    TuInfLable *label = FControls.Label;
    if (label)
        label->setText(s.Status);
    switch (s.State) {
    case usDownLoad: {
        qint64 a = 0;
        if (s.HasCurrent) {
            a = s.CurrentIndex;
            if (s.Step == dDownLoad) {
                if (label) {
                    label->setText(DownloadText(s.FileName, s.WorkCountCur, s.WorkCountMax));
                    label->SetFontColor(kDownloadColour);
                }
            } else if (s.Step == dUnZipFile) {
                if (label) {
                    label->setText(UnpackText(s.FileName, s.WorkCountCur, s.WorkCountMax));
                    label->SetFontColor(kDoneColour);
                }
                a = s.CurrentIndex + 1;
            }
            if (FControls.CurBar)
                SetBar(FControls.CurBar, s.WorkCountCur, s.WorkCountMax);
        }
        if (FControls.AllBar)
            SetBar(FControls.AllBar, a, s.FileCount);
        break;
    }
    case usWorkerDone:
        FFailures = s.Failures;
        if (Failed()) {
            // The bars keep what really arrived: the overall one counts the packages in place, the
            // current one the bytes of the last transfer.
            if (FControls.AllBar)
                SetBar(FControls.AllBar, qMax(0, s.FileCount - int(s.Failures.size())), qMax(1, s.FileCount));
        } else {
            for (QProgressBar *bar : {static_cast<QProgressBar *>(FControls.CurBar.data()),
                                      static_cast<QProgressBar *>(FControls.AllBar.data())}) {
                if (!bar)
                    continue;
                if (bar->maximum() == 0)
                    bar->setMaximum(1);
                bar->setValue(bar->maximum());
            }
        }
        FManager->SetUpgradeState(usClosed);
        break;
    case usClosed:
        if (label && Failed()) {
            label->setText(FailureText(FFailures));
            label->SetFontColor(kFailedColour);
        } else if (label) {
            label->SetFontColor(kDoneColour);
        }
        FTimer.stop();
        FManager->FreeWorker();
        if (FControls.Tree)
            FControls.Tree->setEnabled(true);
        emit Closed();
        break;
    default:
        break;
    }
}

} // namespace vantor
