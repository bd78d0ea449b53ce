#include "gui/translations.h"

#include "base/trace.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace vantor {

namespace {
// The module whose texts the launcher shows; the "qt_" files only gather the modules' files.
constexpr char kQtBase[] = "qtbase";
const QLocale kFallback(QLocale::Chinese, QLocale::China);

// Loads "qtbase_<ui language>.qm" for `locale` from one of `folders` into `translator`.
bool LoadFrom(QTranslator &translator, const QLocale &locale, const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (translator.load(locale, QLatin1String(kQtBase), QStringLiteral("_"), folder))
            return true;
    }
    return false;
}
} // namespace

QStringList QtTranslationFolders()
{
    QStringList out{QDir(platform::ExecutableDir()).filePath(QStringLiteral("translations"))};
    const QString qt = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!qt.isEmpty() && !out.contains(qt))
        out << qt;
    return out;
}

QTranslator *InstallQtTranslations(QCoreApplication &app, const QLocale &locale, const QStringList &folders)
{
    // Owned by the application: it lives as long as the texts are shown.
    auto *translator = new QTranslator(&app);
    // QTranslator tries the locale's languages in turn and then the bare "qtbase.qm"; a locale Qt
    // does not translate (English among them: Qt's own texts are English) ends at the fallback.
    const bool own = locale.language() != QLocale::C && locale.language() != QLocale::English &&
                     LoadFrom(*translator, locale, folders);
    if (!own && !LoadFrom(*translator, kFallback, folders)) {
        Trace(QStringLiteral("Qt 翻译未找到 (%1): %2").arg(locale.name(), folders.join(QStringLiteral("; "))));
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    Trace(QStringLiteral("Qt 翻译 %1").arg(translator->filePath()));
    return translator;
}

} // namespace vantor
