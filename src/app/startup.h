#pragma once
// Start-up and shutdown of the launcher process, in their fixed order.
#include <QString>

#include <functional>

class QApplication;

namespace vantor {

// Runs the launcher in `app` until it ends; returns the process exit code.
int RunLauncher(QApplication &app);

// The archive layer (zip and RAR readers) must work, or the launcher says that it is damaged and
// ends once its windows are up. `check` and `show` replace the real check and message box (tests).
// Returns whether the layer works.
using TArchiveCheckFn = std::function<bool(QString *why)>;
using TStartupMessageFn = std::function<void(const QString &caption, const QString &text)>;
bool CheckArchiveLayerAtStart(const TArchiveCheckFn &check = {}, const TStartupMessageFn &show = {});

} // namespace vantor
