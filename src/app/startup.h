#pragma once
// Start-up and shutdown of the launcher process, in their fixed order.
class QApplication;

namespace vantor {

// Runs the launcher in `app` until it ends; returns the process exit code.
int RunLauncher(QApplication &app);

// "Tell the application to terminate": the message loop ends as soon as it runs.
// Safe before the application object exists (start-up checks TerminateRequested()).
void RequestTerminate();
bool TerminateRequested();
void ClearTerminateRequest(); // tests

} // namespace vantor
