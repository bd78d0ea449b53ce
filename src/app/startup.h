#pragma once
// Start-up and shutdown of the launcher process, in their fixed order.
class QApplication;

namespace vantor {

// Runs the launcher in `app` until it ends; returns the process exit code.
int RunLauncher(QApplication &app);

} // namespace vantor
