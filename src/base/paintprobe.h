#pragma once
// For start-up measurements: with VANTOR_QUIT_AFTER_PAINT=1 the application ends right after the
// given window's first paint. Without the variable nothing is installed.
class QObject;

namespace vantor {

void QuitAfterFirstPaintIfAsked(QObject *window);

} // namespace vantor
