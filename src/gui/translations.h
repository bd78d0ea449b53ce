#pragma once
// Qt's own texts (the standard buttons of message boxes and dialogs) in the player's language:
// the launcher's own texts are Chinese, so a system language Qt has no translation for gets
// Chinese rather than English buttons.
#include <QLocale>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace vantor {

// Where Qt's translations are looked for, first found wins: a "translations" folder beside the
// executable (a copy shipped with the launcher), then Qt's own folder.
QStringList QtTranslationFolders();

// Installs Qt's translation for `locale`, else the Chinese one, from the first of `folders` that
// has it. Returns the translator installed (owned by `app`), null when none was found.
QTranslator *InstallQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale::system(),
                                   const QStringList &folders = QtTranslationFolders());

} // namespace vantor
