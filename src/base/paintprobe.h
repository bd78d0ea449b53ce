#pragma once
// For start-up measurements: with VANTOR_QUIT_AFTER_PAINT=1 the application ends right after the
// given window's first paint; with VANTOR_QUIT_AFTER_PAINT=page right after the web pane's first
// page has loaded. Without the variable nothing happens. With VANTOR_PAINT_CLOCK=<file> as well, the
// moment the first paint has been delivered (CLOCK_MONOTONIC, nanoseconds) is written to that file,
// so a benchmark can tell the time to the paint apart from the time the process takes to end.
class QObject;

namespace vantor {

void QuitAfterFirstPaintIfAsked(QObject *window);
// Called by the web pane when a page has finished loading.
void PageLoadedProbe();

} // namespace vantor
