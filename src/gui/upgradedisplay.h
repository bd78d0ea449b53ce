#pragma once
// The package run on the main window: whenever the run's status, progress or package state
// changes, it becomes the information label's text and colour and the positions of the
// current-file and overall progress bars; once the run has finished, the bars are filled (or show
// what is in place) and the server tree can be used again.
#include "update/package/packagerun.h"

#include <QColor>
#include <QObject>
#include <QPointer>

class QProgressBar;

namespace vantor {

class TuCurProgressBar;
class TuAllProgressBar;
class TuInfLable;

// The controls of the main window the display writes to; any of them may be missing.
struct TUpgradeControls {
    QPointer<TuCurProgressBar> CurBar;
    QPointer<TuAllProgressBar> AllBar;
    QPointer<TuInfLable> Label;
    QPointer<QWidget> Tree; // disabled while the run goes on
};

class TUpgradeDisplay : public QObject {
    Q_OBJECT
public:
    static inline const QColor kDownloadColour{0xFF, 0xFF, 0x00}; // $00FFFF
    static inline const QColor kDoneColour{0x00, 0xFF, 0x00};     // $00FF00
    static inline const QColor kFailedColour{0xFF, 0x00, 0x00};   // $0000FF

    // Watches `manager` from now on; it must outlive the display.
    explicit TUpgradeDisplay(TDownManager *manager, QObject *parent = nullptr);

    // Opens the run: disables the tree, notes the controls, and starts the run unless it runs.
    void OpenDown(const TUpgradeControls &controls);
    // The controls written to (OpenDown sets them too).
    void SetControls(const TUpgradeControls &controls) { FControls = controls; }

    static QString DownloadText(const QString &fileName, qint64 cur, qint64 max);
    static QString UnpackText(const QString &fileName, qint64 cur, qint64 max);
    // The status line after a run in which packages failed.
    static QString FailureText(const QStringList &failures);
    // The run has ended with packages that could not be put in place.
    bool Failed() const { return !FFailures.isEmpty(); }
    const QStringList &Failures() const { return FFailures; }
    // A 64-bit position on an int-ranged bar: both values are scaled down alike when needed.
    static void SetBar(QProgressBar *bar, qint64 position, qint64 maximum);

signals:
    // The end has been shown.
    void Closed();

private:
    // The label and the bars from the run's status, progress and package state.
    void Show();
    void ShowEnd(const TWorkResult &result);

    TDownManager *FManager;
    TUpgradeControls FControls;
    QStringList FFailures;
};

} // namespace vantor
