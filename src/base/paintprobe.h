#pragma once
// For start-up measurements: with VANTOR_QUIT_AFTER_PAINT=1 the application ends right after the
// given window's first paint; with VANTOR_QUIT_AFTER_PAINT=page right after the web pane's first
// page has loaded. Without the variable nothing happens.
class QObject;

namespace vantor {

void QuitAfterFirstPaintIfAsked(QObject *window);
// Called by the web pane when a page has finished loading.
void PageLoadedProbe();

} // namespace vantor
